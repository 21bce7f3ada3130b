/*
 * Hands out stopwatches that read the switch once, when obtained: one taken while timing is off
 * stays inert until initialised directly, and one taken while it is on keeps logging after timing
 * is turned off.
 */
#include "store/errors/TimeWatcher.h"

#include "platform/Log.h"

#include <atomic>

namespace {
std::atomic<bool> enabled{false};
}

TimeWatcher TimeWatcher::timeWatcherInContext(const QString& context) {
    TimeWatcher watcher;
    if (enabled.load())
        watcher.initTimeWatcherInContext(context);
    return watcher;
}

void TimeWatcher::setEnabled(bool on) {
    enabled.store(on);
}

bool TimeWatcher::isEnabled() {
    return enabled.load();
}

void TimeWatcher::initTimeWatcherInContext(const QString& context) {
    active_ = true;
    startTime_ = QDateTime::currentDateTimeUtc();
    lastLogTime_ = startTime_;
    context_ = context;
}

void TimeWatcher::logTimeSinceLastLogWithStep(const QString& step) {
    if (!active_)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QV_LOG(QStringLiteral("%1: %2: %3-%4")
               .arg(context_, step)
               .arg(static_cast<double>(startTime_.msecsTo(now)) / 1000.0, 0, 'f', 6)
               .arg(static_cast<double>(lastLogTime_.msecsTo(now)) / 1000.0, 0, 'f', 6));
    // Moving the mark makes the second figure a lap time: lines at 2 s and 5 s end in
    // 2.000000-2.000000 and 5.000000-3.000000.
    lastLogTime_ = now;
}
