#pragma once

#include "shell/logic/ShellMenuValidation.h"

#include "platform/NotificationCenter.h"

#include <QObject>

#include <functional>
#include <memory>

class AppActivity;
class AutoLockManager;
class MainWindowController;

// The one place where the application locks itself: on "lockTheApplication", when the computer goes to sleep and
// when the screen is locked. Every modal element closes through its cancel path first; at sleep and screen lock
// the keys are wiped at once, before anything animates. A lock that comes while the door is opening, while the
// unlock works or while batch work runs is kept by the door and happens as soon as it can.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(MainWindowController& window, std::shared_ptr<AppActivity> activity);
    ~AppDelegate() override;

    // Start-up after the main window exists: translations of the categories, the fixed stores opened, then the
    // first set-up on an empty home. Shows the window.
    void applicationDidFinishLaunching();
    // The first set-up of the safe when it has no passcode: its end creates the default categories (once the local
    // store has started), records what a new safe needs no more, and opens the safe with the new passcode.
    void launchFirstSetupIfNecessary();
    // At quit: the window's frame is kept and the temporary directory emptied.
    void applicationWillTerminate();

    // Whether the safe is open and no batch work holds the application.
    [[nodiscard]] static bool canDoorBeClosed();
    // Answers whether the safe is open; otherwise says "Please open your safe first".
    [[nodiscard]] static bool canExecuteActionWarnInNot();
    // "lockTheApplication": only an open safe locks; while batch work runs or the unlock is still under way the
    // lock is kept and happens when that ends, closing nothing before.
    void lock();
    // Screen lock: the same, without a slide.
    void lockNow();
    // Sleep: the keys go now even while batch work runs (its store queues are paused with them, and its waiting
    // sheet closes); the work's next steps find the safe closed and stop.
    void lockForSleep();
    [[nodiscard]] AutoLockManager& autoLock() const { return *autoLock_; }
    // Erase everything: refused while batch work runs; otherwise a sheet asks for the typed confirmation, then
    // the stores and the settings are erased and the application quits.
    void resetquiVernDataContainer();
    // Runs a main-menu command (the menu's validation has already allowed it).
    void runCommand(MenuCommand command);

private:
    void lockWhenPossible(bool animated, bool evenWhileBusy = false);
    // Copy, Paste, Delete, Select All: the focused text field's, else the outline's, else the item list's.
    void editCommand(MenuCommand command);
    void createDefaultCategoriesWhenTheLocalStoreHasStarted();

    MainWindowController& window_;
    std::shared_ptr<AppActivity> activity_;
    NotificationObserver lockObserver_;
    NotificationObserver preferencesObserver_;
    std::unique_ptr<AutoLockManager> autoLock_;
};
