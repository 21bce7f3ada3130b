/*
 * Hands each task to an operation queue created with a width of one.
 */
#include "sync/QueueExecutor.h"

QueueExecutor::QueueExecutor(const QString& name) : queue_(name, 1) {}

void QueueExecutor::post(std::function<void()> work) {
    queue_.addOperation(std::move(work));
}

void QueueExecutor::waitUntilIdle() {
    queue_.waitUntilAllOperationsAreFinished();
}
