#pragma once

#include "platform/AppActivity.h"

// The desktop session's events on top of Qt's application state: the computer about to sleep (logind on the
// system bus) and the screen saver starting (the session bus' screen-saver service). Where a bus is missing,
// those events simply never come.
class SessionAppActivity : public QtAppActivity {
    Q_OBJECT
public:
    SessionAppActivity();

    // Whether each source could be watched.
    [[nodiscard]] bool watchesSleep() const { return watchesSleep_; }
    [[nodiscard]] bool watchesScreenSaver() const { return watchesScreenSaver_; }

private slots:
    void prepareForSleep(bool starting);
    void screenSaverActiveChanged(bool active);

private:
    bool watchesSleep_ = false;
    bool watchesScreenSaver_ = false;
};
