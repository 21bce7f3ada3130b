/*
 * Turns changes in the application's activity into requests to lock, filtered by options read from
 * the settings at the moment of each event. Leaving the front starts a countdown whose id is kept
 * in task_; when it fires, it posts the lock and arms itself again, until becameActive() cancels
 * it. Sleep and screen lock skip the countdown and emit their own signals. The setters announce a
 * change with settingsChanged once the settings have taken the value.
 */
#include "shell/logic/AutoLockManager.h"

#include "platform/AppActivity.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"

#include <cmath>

namespace {

const QString kTimeKey = QStringLiteral("isTimeAutoLockActivated");
const QString kSleepKey = QStringLiteral("isSleepAutoLockActivated");
const QString kScreenSaverKey = QStringLiteral("isScreenSaverAutoLockActivated");
const QString kIdleTimeKey = QStringLiteral("idleTime");
constexpr double kDefaultIdleSeconds = 30;

} // namespace

AutoLockManager::AutoLockManager(std::shared_ptr<AppActivity> activity, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), activity_(std::move(activity)), clock_(clock ? std::move(clock) : Clock::shared()) {
    // Without an activity source nothing is connected, so the object only serves the settings and
    // never locks by itself.
    if (activity_) {
        connect(activity_.get(), &AppActivity::resignedActive, this, &AutoLockManager::resignedActive);
        connect(activity_.get(), &AppActivity::becameActive, this, &AutoLockManager::becameActive);
        connect(activity_.get(), &AppActivity::willSleep, this, [this] {
            if (isSleepAutoLockActivated())
                emit sleepLockRequested();
        });
        connect(activity_.get(), &AppActivity::screenLocked, this, [this] {
            if (isScreenSaverAutoLockActivated())
                emit lockNowRequested();
        });
    }
}

AutoLockManager::~AutoLockManager() {
    // A task_ of 0 means no countdown is pending, here as in resignedActive() and becameActive().
    if (task_)
        clock_->cancel(task_);
}

bool AutoLockManager::isTimeAutoLockActivated() const {
    return UserDefaults::sharedInstance().boolForKey(kTimeKey, true);
}

void AutoLockManager::setIsTimeAutoLockActivated(bool on) {
    setFlag(kTimeKey, on);
}

bool AutoLockManager::isSleepAutoLockActivated() const {
    return UserDefaults::sharedInstance().boolForKey(kSleepKey, true);
}

void AutoLockManager::setIsSleepAutoLockActivated(bool on) {
    setFlag(kSleepKey, on);
}

bool AutoLockManager::isScreenSaverAutoLockActivated() const {
    return UserDefaults::sharedInstance().boolForKey(kScreenSaverKey, true);
}

void AutoLockManager::setIsScreenSaverAutoLockActivated(bool on) {
    setFlag(kScreenSaverKey, on);
}

void AutoLockManager::setFlag(const QString& key, bool on) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // When the settings do not take the value, nothing is persisted and no change is announced.
    if (!defaults.setValue(key, on))
        return;
    EncFileManagement::persistAppPreferences();
    emit settingsChanged();
}

double AutoLockManager::idleTime() const {
    const QVariant stored = UserDefaults::sharedInstance().value(kIdleTimeKey);
    bool ok = false;
    const double seconds = stored.toDouble(&ok);
    // A missing or non-numeric entry falls back to 30 seconds.
    return ok ? seconds : kDefaultIdleSeconds;
}

void AutoLockManager::setIdleTime(double seconds) {
    // NaN and infinity have no whole-number value, so converting them below would be undefined.
    // Fractions are cut off: 90.7 is stored as 90.
    if (!std::isfinite(seconds))
        return;
    if (UserDefaults::sharedInstance().setValue(kIdleTimeKey, static_cast<qint64>(std::trunc(seconds))))
        emit settingsChanged();
}

TimePeriodTable AutoLockManager::idleTimeAvailable() const {
    return TimePickerModel::withStoredValue(TimePickerModel::timePickerShortPeriodWithNever(false, false), idleTime(),
                                            TimePickerModel::Unit::Seconds);
}

int AutoLockManager::idleTimeIndex() const {
    return TimePickerModel::indexForInterval(idleTime(), idleTimeAvailable());
}

void AutoLockManager::setIdleTimeIndex(int index) {
    // The rows depend on the stored idle time, so the table is taken before the change; the index
    // then refers to the rows that idleTimeAvailable() gave for the old value.
    const TimePeriodTable table = idleTimeAvailable();
    if (index < 0 || index >= table.size())
        return;
    setIdleTime(TimePickerModel::timeIntervalAtIndex(index, table));
}

void AutoLockManager::lockApp() {
    NotificationCenter::defaultCenter().post(Notifications::lockTheApplication);
}

void AutoLockManager::resignedActive() {
    if (task_)
        return; // already counting since the last time the application left the front
    // Cutting the fraction makes 0.5 count as 0, which locks at once. A period of -1 or less
    // starts no countdown.
    const double seconds = std::trunc(idleTime());
    if (seconds < 0 || !isTimeAutoLockActivated())
        return;
    // Zero needs its own branch: passed on as the delay, it would repeat the request without a
    // pause.
    if (seconds == 0) {
        lockApp();
        scheduleNext(kRetryMs);
        return;
    }
    scheduleNext(static_cast<qint64>(seconds) * 1000);
}

void AutoLockManager::scheduleNext(qint64 delayMs) {
    // With a period of 60 seconds the lock is posted after 60, 120, 180 seconds and so on. The
    // delay is captured here, so a new idle time counts from the next time the application leaves
    // the front. task_ is zeroed first because its id belongs to a task that has already fired.
    task_ = clock_->schedule(delayMs, this, [this, delayMs] {
        task_ = 0;
        lockApp();
        scheduleNext(delayMs);
    });
}

void AutoLockManager::becameActive() {
    if (task_)
        clock_->cancel(task_);
    // Without this reset, resignedActive() would take the old id for a running countdown and never
    // start another.
    task_ = 0;
}
