#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>

// Blocks run later, or soon, on the main queue.
class Block {
public:
    // The handle of a delayed block. Called with true it cancels the block: a later call with false, and the
    // scheduled run, do nothing. Called with false it runs the block at once unless cancelled. May be called
    // from any thread (the cancelled flag is atomic); the block runs on the calling thread.
    using CancelHandle = std::function<void(bool cancel)>;

    // Schedules a call of the returned handle with false on the main queue after `delaySeconds` (whole
    // nanoseconds from now, rounded up to the timers' milliseconds; a negative or NaN delay counts as none,
    // and a delay past what the timers hold, about 24 days, is shortened to that).
    static CancelHandle performBlockBV(std::function<void()> block, double delaySeconds);

    // The form for an object: the block gets the receiver as its one argument. The handle does not keep the
    // receiver alive: once it is destroyed the block no longer runs.
    template <class T, class F> static CancelHandle performBlockBV(T* receiver, F block, double delaySeconds) {
        static_assert(std::is_base_of_v<QObject, T>, "the receiver must be a QObject");
        return performBlockBV(
            [guard = QPointer<T>(receiver), block = std::move(block)]() mutable {
                if (guard)
                    block(guard.data());
            },
            delaySeconds);
    }

    // Queues the block on the main queue and returns at once.
    static void performBlockBVOnMainThread(std::function<void()> block);
};
