#pragma once

#include "platform/AppActivity.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

// The desktop session's events on top of Qt's application state: the computer about to sleep (logind on the
// system bus) and the screen saver starting (the session bus' screen-saver service). Where a bus is missing,
// those events simply never come.
//
// While the safe is open it holds a logind "delay" inhibitor for sleep, so the system waits until the lock has
// wiped the keys; the inhibitor is let go right after willSleep() has been handled and taken again after the
// wake-up when the safe is open then. All bus calls are asynchronous.
class SessionAppActivity : public QtAppActivity {
    Q_OBJECT
public:
    // The desktop's system and session buses.
    SessionAppActivity();
    // The given buses, where logind and the screen saver are looked for (a private bus in tests).
    SessionAppActivity(const QDBusConnection& system, QDBusConnection session);

    // Whether each source could be watched.
    [[nodiscard]] bool watchesSleep() const { return watchesSleep_; }
    [[nodiscard]] bool watchesScreenSaver() const { return watchesScreenSaver_; }

    // Whether a sleep delay is held now.
    [[nodiscard]] bool holdsSleepDelay() const { return sleepDelay_.isValid(); }

private slots:
    void prepareForSleep(bool starting);
    void screenSaverActiveChanged(bool active);

private:
    void wantSleepDelay(bool wanted);
    void takeSleepDelay();

    QDBusConnection system_;
    QDBusUnixFileDescriptor sleepDelay_;
    bool sleepDelayWanted_ = false;
    bool sleepDelayAsked_ = false;
    bool watchesSleep_ = false;
    bool watchesScreenSaver_ = false;
};
