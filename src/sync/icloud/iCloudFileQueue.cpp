/*
 * Passes work on to a runner only while the queue is started and not suspended. The state is
 * checked twice under the mutex: in post(), and again in the closure that hand() gives the runner,
 * just before the work runs. A generation number, raised by start() and stop(), tells that closure
 * whether its work belongs to the current start.
 */
#include "sync/icloud/iCloudFileQueue.h"

iCloudFileQueue::iCloudFileQueue(std::shared_ptr<SyncExecutor> runner) : runner_(std::move(runner)) {}

void iCloudFileQueue::post(std::function<void()> work) {
    QMutexLocker lock(&mutex_);
    if (!running_)
        return;
    if (suspended_) {
        held_.push_back(std::move(work));
        return;
    }
    hand(generation_, std::move(work));
}

// Called with the mutex held, so the runner must not run the closure inside its own post(): the
// closure takes the same non-recursive mutex.
void iCloudFileQueue::hand(quint64 generation, std::function<void()> work) {
    std::weak_ptr<iCloudFileQueue> weak = weak_from_this();
    runner_->post([weak, generation, work = std::move(work)] {
        const std::shared_ptr<iCloudFileQueue> self = weak.lock();
        if (!self)
            return;
        {
            QMutexLocker lock(&self->mutex_);
            if (!self->running_ || generation != self->generation_)
                return;
            if (self->suspended_) {
                // Suspended after it was handed over: it waits with the rest.
                self->held_.push_back(work);
                return;
            }
        }
        // Runs without the mutex, so the work may itself post to the queue or stop it.
        work();
    });
}

// A suspension outlasts a start: work posted then is held until resume().
void iCloudFileQueue::start() {
    QMutexLocker lock(&mutex_);
    ++generation_;
    held_.clear();
    running_ = true;
}

void iCloudFileQueue::stop() {
    QMutexLocker lock(&mutex_);
    ++generation_;
    held_.clear();
    running_ = false;
}

void iCloudFileQueue::suspend() {
    QMutexLocker lock(&mutex_);
    suspended_ = true;
}

void iCloudFileQueue::resume() {
    QMutexLocker lock(&mutex_);
    suspended_ = false;
    if (!running_)
        return;
    std::deque<std::function<void()>> held;
    held.swap(held_);
    for (std::function<void()>& work : held)
        hand(generation_, std::move(work));
}

bool iCloudFileQueue::isRunning() const {
    QMutexLocker lock(&mutex_);
    return running_;
}

bool iCloudFileQueue::isSuspended() const {
    QMutexLocker lock(&mutex_);
    return suspended_;
}
