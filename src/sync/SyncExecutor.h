#pragma once

#include <functional>

// Where the synchronisation work of one device runs: the cloud client's callbacks and everything they start.
// The application runs it on a serial background queue; tests run it by hand.
class SyncExecutor {
public:
    virtual ~SyncExecutor() = default;
    virtual void post(std::function<void()> work) = 0;
};
