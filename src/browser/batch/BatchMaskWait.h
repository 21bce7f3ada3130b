#pragma once

#include "platform/Clock.h"

#include <QObject>

#include <functional>
#include <memory>

// Batch work of the browser (delete, paste, moves from the outline) starts only once no alert or sheet dims the
// main window any more. The wait is bounded: when the dimming is still there after the time-out, the batch gives
// up instead of waiting for ever, so that nothing it raised (the busy flag) stays up and blocks the lock.
namespace BatchMaskWait {

inline constexpr qint64 kTimeoutMs = 10000;

// Runs `start` at once when the window is not dimmed, else as soon as the dimming goes; when it is still there
// after the time-out, runs `gaveUp` instead. Exactly one of the two runs, once, unless `context` is destroyed
// first (then neither does).
void whenUnmasked(QObject* context, std::function<void()> start, std::function<void()> gaveUp,
                  const std::shared_ptr<Clock>& clock = Clock::shared());

// The message a batch that gave up shows: nothing was changed.
void tellGaveUp();

} // namespace BatchMaskWait
