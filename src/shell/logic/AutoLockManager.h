#pragma once

#include "shell/logic/TimePickerModel.h"

#include <QObject>

#include <memory>

class AppActivity;
class Clock;

// Locks the safe by itself: after the idle period while another application is in front, when the computer goes
// to sleep and when the screen saver locks the screen. The idle lock posts "lockTheApplication" (the application
// decides whether it can lock now); the screen lock asks for lockNowRequested and sleep for sleepLockRequested,
// so the keys go before anything animates.
//
// While the application stays inactive the idle lock is asked again: every period, or every second when the
// period is 0 ("Immediately", asked at once), so a lock refused during batch work happens once the work ends.
class AutoLockManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isTimeAutoLockActivated READ isTimeAutoLockActivated WRITE setIsTimeAutoLockActivated NOTIFY
                   settingsChanged)
    Q_PROPERTY(bool isSleepAutoLockActivated READ isSleepAutoLockActivated WRITE setIsSleepAutoLockActivated NOTIFY
                   settingsChanged)
    Q_PROPERTY(bool isScreenSaverAutoLockActivated READ isScreenSaverAutoLockActivated WRITE
                   setIsScreenSaverAutoLockActivated NOTIFY settingsChanged)
    Q_PROPERTY(int idleTimeIndex READ idleTimeIndex WRITE setIdleTimeIndex NOTIFY settingsChanged)
public:
    static constexpr qint64 kRetryMs = 1000;

    AutoLockManager(std::shared_ptr<AppActivity> activity, std::shared_ptr<Clock> clock, QObject* parent = nullptr);
    ~AutoLockManager() override;

    [[nodiscard]] bool isTimeAutoLockActivated() const;
    void setIsTimeAutoLockActivated(bool on);
    [[nodiscard]] bool isSleepAutoLockActivated() const;
    void setIsSleepAutoLockActivated(bool on);
    [[nodiscard]] bool isScreenSaverAutoLockActivated() const;
    void setIsScreenSaverAutoLockActivated(bool on);

    // Seconds; a stored value outside the table is kept and used as it is.
    [[nodiscard]] double idleTime() const;
    void setIdleTime(double seconds);
    // The pop-up's rows: the short table without "Never", plus a row for a stored value it does not show.
    [[nodiscard]] TimePeriodTable idleTimeAvailable() const;
    [[nodiscard]] int idleTimeIndex() const;
    void setIdleTimeIndex(int index);

    // Whether an idle countdown runs.
    [[nodiscard]] bool isCounting() const { return task_ != 0; }

    // Posts "lockTheApplication".
    static void lockApp();

signals:
    void settingsChanged();
    // The screen lock, with its option on.
    void lockNowRequested();
    // The computer goes to sleep, with its option on: the keys must go now, even during batch work.
    void sleepLockRequested();

private:
    void resignedActive();
    void becameActive();
    void scheduleNext(qint64 delayMs);
    void setFlag(const QString& key, bool on);

    std::shared_ptr<AppActivity> activity_;
    std::shared_ptr<Clock> clock_;
    quint64 task_ = 0;
};
