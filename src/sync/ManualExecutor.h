#pragma once

#include "sync/SyncExecutor.h"

#include <QMutex>

#include <deque>

// Keeps posted work until a test runs it, in posting order, on the test's thread.
class ManualExecutor : public SyncExecutor {
public:
    void post(std::function<void()> work) override;
    // Runs work (including work posted meanwhile) until none is left or `limit` tasks ran; answers how many ran.
    int runUntilIdle(int limit = 10000);
    [[nodiscard]] int pendingCount() const;

private:
    mutable QMutex mutex_;
    std::deque<std::function<void()>> pending_;
};
