/*
 * Queues tasks under a mutex and runs them one by one on the thread that calls runUntilIdle().
 */
#include "sync/ManualExecutor.h"

void ManualExecutor::post(std::function<void()> work) {
    QMutexLocker lock(&mutex_);
    pending_.push_back(std::move(work));
}

int ManualExecutor::runUntilIdle(int limit) {
    int ran = 0;
    while (ran < limit) {
        std::function<void()> next;
        {
            QMutexLocker lock(&mutex_);
            if (pending_.empty())
                break;
            next = std::move(pending_.front());
            pending_.pop_front();
        }
        // Run with the mutex released, because a task may post further work, which this loop then
        // picks up.
        next();
        ++ran;
    }
    return ran;
}

int ManualExecutor::pendingCount() const {
    QMutexLocker lock(&mutex_);
    return int(pending_.size());
}
