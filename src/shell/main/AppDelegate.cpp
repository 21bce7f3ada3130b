#include "shell/main/AppDelegate.h"

#include "shell/door/DoorContainerController.h"
#include "shell/logic/DoorState.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"

#include "platform/AppActivity.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "shell/main/MainSplitController.h"
#include "shell/preferences/PreferencesWindowController.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/upgrades/UpgradeManager.h"

#include <QCoreApplication>

AppDelegate::AppDelegate(MainWindowController& window, std::shared_ptr<AppActivity> activity)
    : window_(window), activity_(std::move(activity)) {
    lockObserver_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::lockTheApplication, [this](const Notification&) { lock(); }, {}, this);
    preferencesObserver_ = PreferencesWindowController::observeShowPreferences();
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

void AppDelegate::applicationDidFinishLaunching() {
    LocaleManager::updateCategoriesLocalization();
    // The safe stays behind the closed door while the fixed stores open.
    window_.show();
    ContextManagement& registry = ContextManagement::sharedInstance();
    (void)registry.configManagedObjectContext();
    (void)registry.userLocalManagedObjectContext();
    (void)registry.userSmartViewsManagedObjectContext();
    (void)registry.userFakeLocalManagedObjectContext();
    launchFirstSetupIfNecessary();
}

void AppDelegate::createDefaultCategoriesWhenTheLocalStoreHasStarted() {
    ContextManagement& registry = ContextManagement::sharedInstance();
    const ContextObjectPtr local = ContextObjectFactory::fileContextDefault();
    auto create = [] {
        ContextManagement& registry = ContextManagement::sharedInstance();
        (void)registry.initDefaultCategoryFromConfigToManagedContext(registry.userLocalManagedObjectContext());
    };
    if (local && registry.isStartedForType(local)) {
        create();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    const QString localName = local ? local->name() : QString();
    *connection = connect(&registry, &ContextManagement::storeStarted, this,
                          [connection, localName, create](const QString& name) {
                              if (name != localName)
                                  return;
                              QObject::disconnect(*connection);
                              create();
                          });
    (void)registry.userLocalManagedObjectContext();
}

void AppDelegate::launchFirstSetupIfNecessary() {
    if (PasswordClassMain::isPasswordAlreadySetup())
        return;
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // A new safe on this computer gets a device identifier of its own.
    (void)defaults.removeObjectForKey(QStringLiteral("DEVICE_UUID"));
    window_.door()->setRotatingViewVisible(false);
    auto flow = ChangePasswordWorkFlow::firstMainPasswordSetupWithPassword(
        [this](const QString& passcode) {
            createDefaultCategoriesWhenTheLocalStoreHasStarted();
            UpgradeManager::upgradeSecurityQuestionDone();
            UpgradeManager::upgradeMavericksSecurityQuestionDone();
            UserDefaults& settings = UserDefaults::sharedInstance();
            for (const char* key : {"DropboxWelcomeScreenAlreadyShown", "ItemSharingWelcomeScreenAlreadyShown",
                                    "dropboxAccountManagementUpgrade"})
                (void)settings.setValue(QString::fromLatin1(key), true);
            (void)settings.setValue(QStringLiteral("quiVernLastVersionBeforeUpgrade"),
                                    QCoreApplication::applicationVersion());
            window_.openDoorWithPassword(passcode);
        },
        [](bool) {
            WindowManager::sharedInstance().dismissWorkflow();
            (void)UserDefaults::sharedInstance().synchronize();
            EncFileManagement::persistAppPreferences();
        });
    (void)WindowManager::sharedInstance().startWorkFlow(flow.release());
}

void AppDelegate::applicationWillTerminate() {
    window_.saveFrame();
    (void)Paths::clearTempDirectory();
}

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
