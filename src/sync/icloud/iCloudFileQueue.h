#pragma once

#include "sync/SyncExecutor.h"

#include <QMutex>

#include <deque>
#include <memory>

// The mirror's file queue: work runs on the runner only while the queue is started and not suspended. Suspended
// (the safe is locked), work waits and runs once the queue resumes; stopped, new work is dropped and work already
// handed to the runner does nothing when its turn comes, so nothing of an earlier start runs after a stop.
class iCloudFileQueue : public SyncExecutor, public std::enable_shared_from_this<iCloudFileQueue> {
public:
    explicit iCloudFileQueue(std::shared_ptr<SyncExecutor> runner);

    void post(std::function<void()> work) override;
    void start();
    void stop();
    void suspend();
    void resume();
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] bool isSuspended() const;

private:
    void hand(quint64 generation, std::function<void()> work);

    const std::shared_ptr<SyncExecutor> runner_;
    mutable QMutex mutex_;
    std::deque<std::function<void()>> held_;
    quint64 generation_ = 0;
    bool running_ = false;
    bool suspended_ = false;
};
