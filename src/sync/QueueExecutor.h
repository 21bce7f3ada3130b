#pragma once

#include "sync/SyncExecutor.h"

#include "platform/OperationQueue.h"

// Runs posted work one task at a time, in posting order, on a background queue of its own.
class QueueExecutor : public SyncExecutor {
public:
    explicit QueueExecutor(const QString& name);
    void post(std::function<void()> work) override;
    void waitUntilIdle();

private:
    OperationQueue queue_;
};
