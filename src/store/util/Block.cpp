/*
 * Runs blocks on the main queue, delayed or as soon as it gets to them. The delayed path wraps the
 * block in a handle, which the timer later calls with false. Copies of the handle share one
 * cancelled flag, so cancelling any copy also reaches the scheduled run.
 */
#include "store/util/Block.h"

#include "platform/OperationQueue.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>

namespace {

std::chrono::nanoseconds delayFromSeconds(double seconds) {
    if (!(seconds > 0)) // negative, zero or NaN
        return std::chrono::nanoseconds(0);
    constexpr double longest = double(std::numeric_limits<int>::max()) * 1e6; // the timers count milliseconds
    return std::chrono::nanoseconds(static_cast<qint64>(std::min(seconds * 1e9, longest)));
}

void startTimer(std::chrono::nanoseconds delay, std::function<void()> fire) {
    // Rounding up keeps a timer from firing early: 1.2 ms becomes 2 ms.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
    QTimer::singleShot(ms, Qt::PreciseTimer, std::move(fire));
}

} // namespace

Block::CancelHandle Block::performBlockBV(std::function<void()> block, double delaySeconds) {
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    // Running leaves the flag alone, so an early call with false doesn't stop the scheduled run.
    const CancelHandle handle = [cancelled, block = std::move(block)](bool cancel) {
        if (cancel) {
            cancelled->store(true);
            return;
        }
        if (!cancelled->load() && block)
            block();
    };
    const std::chrono::nanoseconds delay = delayFromSeconds(delaySeconds);
    auto fire = [handle] { handle(false); };
    if (MainQueue::isMainThread()) {
        startTimer(delay, std::move(fire));
    } else {
        // The delay counts from now, not from when the main thread picks the timer up.
        const QDeadlineTimer deadline(delay, Qt::PreciseTimer);
        // With a 500 ms delay picked up 200 ms late, the timer gets 300 ms; an overdue one starts
        // at zero.
        MainQueue::async([deadline, fire = std::move(fire)]() mutable {
            startTimer(std::max(deadline.remainingTimeAsDuration(), std::chrono::nanoseconds(0)), std::move(fire));
        });
    }
    return handle;
}

void Block::performBlockBVOnMainThread(std::function<void()> block) {
    if (block)
        MainQueue::async(std::move(block));
}
