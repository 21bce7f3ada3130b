#pragma once

#include <QObject>

#include <memory>

// What happens to the application as a whole: it becomes active or stops being the active one, it is about to
// quit, the computer is about to sleep, the screen gets locked. The shell locks the safe on these; tests drive a
// fake, since an offscreen application always reports itself active.
class AppActivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static std::shared_ptr<AppActivity> shared();
    // nullptr restores the platform's source.
    static void setShared(std::shared_ptr<AppActivity> activity);

signals:
    void becameActive();
    void resignedActive();
    void willTerminate();
    void willSleep();
    void screenLocked();
};

// The platform's source: Qt's application state and quit signals (sleep and screen lock come from the desktop's
// session services where the shell connects them).
class QtAppActivity : public AppActivity {
    Q_OBJECT
public:
    QtAppActivity();
};
