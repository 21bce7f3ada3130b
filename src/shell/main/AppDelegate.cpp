#include "shell/main/AppDelegate.h"

#include "shell/door/DoorContainerController.h"
#include "shell/logic/DoorState.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"

#include "platform/AppActivity.h"
#include "platform/Paths.h"
#include "store/passcodes/AuthenticationManagement.h"

AppDelegate::AppDelegate(MainWindowController& window, std::shared_ptr<AppActivity> activity)
    : window_(window), activity_(std::move(activity)) {
    lockObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lockTheApplication"), [this](const Notification&) { lock(); }, {}, this);
    if (activity_) {
        connect(activity_.get(), &AppActivity::willSleep, this, &AppDelegate::lockNow);
        connect(activity_.get(), &AppActivity::screenLocked, this, &AppDelegate::lockNow);
        connect(activity_.get(), &AppActivity::becameActive, this, [this] {
            if (!window_.door()->isDoorOpen())
                window_.door()->makeKeyBoardAvailable();
        });
    }
    // A lock kept while batch work ran happens when the work ends.
    connect(&WindowManager::sharedInstance(), &WindowManager::busyChanged, this, [this](bool busy) {
        if (!busy)
            window_.door()->doorState().busyEnded();
    });
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::canDoorBeClosed() {
    return AuthenticationManagement::isAuthenticated() && !WindowManager::sharedInstance().isAppInBatch();
}

bool AppDelegate::canExecuteActionWarnInNot() {
    if (AuthenticationManagement::isAuthenticated())
        return true;
    WindowManager::sharedInstance().displayWarningWithMessage(QStringLiteral("Please open your safe first"));
    return false;
}

void AppDelegate::lock() {
    WindowManager& manager = WindowManager::sharedInstance();
    manager.closeAll();
    window_.door()->lockDoorWithAnimation(!manager.isMainWindowMinimized());
}

void AppDelegate::lockNow() {
    WindowManager::sharedInstance().closeAll();
    if (AuthenticationManagement::isAuthenticated() && !WindowManager::sharedInstance().isAppInBatch()) {
        AuthenticationManagement::sharedInstance().setIsLoggued(false);
        (void)AuthenticationManagement::logOut();
        (void)Paths::clearTempDirectory();
    }
    window_.door()->lockDoorWithAnimation(false);
}
