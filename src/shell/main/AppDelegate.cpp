/*
 * Turns application-wide events into work for the main window, its door and the shared
 * WindowManager. Menu actions connected in the constructor arrive in runCommand, which acts
 * directly, posts a notification, or hands a wizard or sheet to WindowManager. The lock requests
 * handled here meet in lockWhenPossible and go on to the door; one that arrives during batch work
 * stays pending until busyChanged(false) is passed to the door's state. At launch the window is
 * shown first, then the stores are requested, and the set-up wizard starts last if no passcode
 * exists; its passcode callback prepares the settings and opens the door.
 */
#include "shell/main/AppDelegate.h"

#include "shell/door/DoorContainerController.h"
#include "shell/logic/AutoLockManager.h"
#include "shell/logic/DoorState.h"
#include "shell/logic/EraseAllContent.h"
#include "shell/logic/JWSetupWindow.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"

#include "platform/AppActivity.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "shell/main/MainSplitController.h"
#include "shell/preferences/PreferencesWindowController.h"
#include "shell/services/BackupServices.h"
#include "shell/services/BrowserServices.h"
#include "shell/windows/EraseAllConfirmation.h"
#include "shell/workflows/CPWFSocialMediaSubscription.h"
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

#include "shell/toolkit/AdvancedOutlineView.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The newsletter page alone in a wizard of its own.
class NewsletterWorkflow : public JWSetupWindow {
public:
    // The completion ignores its bool, so the wizard is dismissed whether it was finished or
    // cancelled.
    explicit NewsletterWorkflow(CPWFSocialMediaSubscription* stage)
        : JWSetupWindow({stage}, [](bool) { WindowManager::sharedInstance().dismissWorkflow(); }) {
        // This is the only stage, so there is no earlier one to return to.
        stage->setCanGoBack(false);
    }
};

// Opens an address kept in the settings; says so when none is configured.
void openConfiguredAddress(const char* key) {
    const QString address = UserDefaults::sharedInstance().stringForKey(QString::fromLatin1(key));
    // An empty address short-circuits the test, so openURL is tried only with a real value; a
    // failed opening gives the same message as a missing setting.
    if (address.isEmpty() || !CPWFSocialMediaSubscription::openURL(address))
        WindowManager::sharedInstance().displayWarningWithMessage(
            LocaleManager::translate(QStringLiteral("This page is not available.")));
}

// One template serves QLineEdit, QTextEdit and QPlainTextEdit, which share these method names but
// no base class that declares them. Commands other than copy, paste and deleteSelection select
// everything.
template <typename TextWidget> void editText(TextWidget* text, MenuCommand command) {
    switch (command) {
    case MenuCommand::copy:
        text->copy();
        break;
    case MenuCommand::paste:
        text->paste();
        break;
    case MenuCommand::deleteSelection:
        // The test must be made at compile time, because QLineEdit has no textCursor() and the
        // other two have no del(). The cursor returned by textCursor() is a copy, yet removing
        // text through it changes the document itself, so it need not be set back.
        if constexpr (std::is_same_v<TextWidget, QLineEdit>)
            text->del();
        else
            text->textCursor().removeSelectedText();
        break;
    default:
        text->selectAll();
        break;
    }
}

// The focused text field's own edit command; false when the focus is in no text field.
bool editFocusedText(MenuCommand command) {
    // Without a focused widget this is null; qobject_cast passes null through, so the function
    // then answers false.
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        editText(line, command);
    else if (auto* text = qobject_cast<QTextEdit*>(focus))
        editText(text, command);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        editText(plain, command);
    else
        return false;
    // True means that a text field took the command, even if nothing was selected in it. A copy in
    // an empty field therefore never falls through to the item list.
    return true;
}

} // namespace

// The window is held by reference and must outlive this object. The activity may be null:
// becameActive is then not connected, while the lock signals and menu actions still are.
AppDelegate::AppDelegate(MainWindowController& window, std::shared_ptr<AppActivity> activity)
    : window_(window), activity_(std::move(activity)) {
    // This route goes through lock() and may animate the door, unlike the two AutoLockManager
    // signals connected below.
    lockObserver_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::lockTheApplication, [this](const Notification&) { lock(); }, {}, this);
    preferencesObserver_ = PreferencesWindowController::observeShowPreferences();
    // Sleep and screen lock, when their options are on, wipe the keys before anything animates; the idle lock
    // posts "lockTheApplication" like any other lock request.
    autoLock_ = std::make_unique<AutoLockManager>(activity_, nullptr);
    connect(autoLock_.get(), &AutoLockManager::lockNowRequested, this, &AppDelegate::lockNow);
    connect(autoLock_.get(), &AutoLockManager::sleepLockRequested, this, &AppDelegate::lockForSleep);
    if (activity_) {
        connect(activity_.get(), &AppActivity::becameActive, this, [this] {
            // With the door open nothing is done, so returning to the application leaves the
            // keyboard focus alone.
            if (!window_.door()->isDoorOpen())
                window_.door()->makeKeyBoardAvailable();
        });
    }
    // The loop relies on MenuCommand running without gaps from 0 to quit as its last value; a
    // command added after quit would never be connected.
    for (int i = 0; i <= static_cast<int>(MenuCommand::quit); ++i) {
        const auto command = static_cast<MenuCommand>(i);
        // Lock and change passcode are the main window's own.
        if (command == MenuCommand::lockDoor || command == MenuCommand::changePassword)
            continue;
        // A command for which the window has no action is skipped.
        if (QAction* action = window_.commandAction(command))
            connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    }
    // A lock kept while batch work ran happens when the work ends.
    connect(&WindowManager::sharedInstance(), &WindowManager::busyChanged, this, [this](bool busy) {
        // Only the falling edge matters: this call lets the door carry out a lock that
        // lockWhenPossible left pending.
        if (!busy)
            window_.door()->doorState().busyEnded();
    });
}

// Defined here because destroying autoLock_ needs the complete AutoLockManager type, which this
// file includes.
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
    // Comes last so that the wizard appears over a window already shown, after the stores have
    // been requested.
    launchFirstSetupIfNecessary();
}

// Creates the categories at once if the local store is running, otherwise once, on its
// storeStarted signal.
void AppDelegate::createDefaultCategoriesWhenTheLocalStoreHasStarted() {
    ContextManagement& registry = ContextManagement::sharedInstance();
    const ContextObjectPtr local = ContextObjectFactory::fileContextDefault();
    auto create = [] {
        ContextManagement& registry = ContextManagement::sharedInstance();
        (void)registry.initDefaultCategoryFromConfigToManagedContext(registry.userLocalManagedObjectContext());
    };
    // A store that has already started would not announce it again for this call, so waiting for
    // the signal here could wait for ever.
    if (local && registry.isStartedForType(local)) {
        create();
        return;
    }
    // The slot has to disconnect itself, but its connection is known only after connect returns.
    // The shared pointer lets the lambda hold the place into which the result is then written.
    // Connecting comes before the context is requested below, so a start announced during that
    // request is not missed.
    auto connection = std::make_shared<QMetaObject::Connection>();
    const QString localName = local ? local->name() : QString();
    *connection = connect(&registry, &ContextManagement::storeStarted, this,
                          [connection, localName, create](const QString& name) {
                              // The registry announces other stores through the same signal; those
                              // leave the connection in place.
                              if (name != localName)
                                  return;
                              // Disconnecting before create() keeps a repeated storeStarted from
                              // creating the categories a second time.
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
    // Two callbacks follow: the first receives the new passcode, the second ends the wizard.
    // release() passes ownership to startWorkFlow, which destroys the wizard after dismissal and
    // also when it refuses it, so nothing may be deleted here.
    auto flow = ChangePasswordWorkFlow::firstMainPasswordSetupWithPassword(
        [this](const QString& passcode) {
            createDefaultCategoriesWhenTheLocalStoreHasStarted();
            UpgradeManager::upgradeSecurityQuestionDone();
            UpgradeManager::upgradeMavericksSecurityQuestionDone();
            UserDefaults& settings = UserDefaults::sharedInstance();
            // These flags and the running version are stored before the door opens, so code that
            // runs on opening already finds them.
            for (const char* key : {"DropboxWelcomeScreenAlreadyShown", "ItemSharingWelcomeScreenAlreadyShown",
                                    "dropboxAccountManagementUpgrade"})
                (void)settings.setValue(QString::fromLatin1(key), true);
            (void)settings.setValue(QStringLiteral("quiVernLastVersionBeforeUpgrade"),
                                    QCoreApplication::applicationVersion());
            window_.openDoorWithPassword(passcode);
        },
        [](bool) {
            // Runs for either outcome, so the settings are synchronized and persisted even when
            // the set-up is cancelled.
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

// Needs both an open safe and no batch work. lockWhenPossible has already checked the first, so
// there a false answer means that batch work is running.
bool AppDelegate::canDoorBeClosed() {
    return AuthenticationManagement::isAuthenticated() && !WindowManager::sharedInstance().isAppInBatch();
}

bool AppDelegate::canExecuteActionWarnInNot() {
    if (AuthenticationManagement::isAuthenticated())
        return true;
    WindowManager::sharedInstance().displayWarningWithMessage(QStringLiteral("Please open your safe first"));
    return false;
}

// A minimized window gets no animation, as nobody would see it.
void AppDelegate::lock() {
    lockWhenPossible(!WindowManager::sharedInstance().isMainWindowMinimized());
}

void AppDelegate::lockNow() {
    lockWhenPossible(false);
}

// The only route that passes evenWhileBusy, because sleep does not wait for batch work to end.
void AppDelegate::lockForSleep() {
    lockWhenPossible(false, true);
}

void AppDelegate::lockWhenPossible(bool animated, bool evenWhileBusy) {
    // A closed safe has nothing to lock: what is on screen (the first set-up, the reset of a forgotten passcode,
    // the erase confirmation) stays as it is.
    if (!AuthenticationManagement::isAuthenticated())
        return;
    // Batch work, an unlock under way or a door still opening keep the lock pending, and nothing closes until it
    // is honoured; the door then closes every modal element before it wipes the keys (MainSplitController).
    if (!canDoorBeClosed() && !evenWhileBusy)
        QV_LOG(QStringLiteral("Lock kept until the current work ends"));
    // Reached even when the lock cannot happen yet, since the door is what remembers it. For
    // example, lock() during batch work logs the line above and still calls this with
    // evenWhileBusy false; busyEnded() follows when the work stops.
    window_.door()->lockDoorWithAnimation(animated, evenWhileBusy);
}

// Offers the command to the focused text field, then to a focused outline, and finally to the item
// list by notification. The first taker ends the search.
void AppDelegate::editCommand(MenuCommand command) {
    if (editFocusedText(command))
        return;
    // The outline answers its own copy, paste and delete; everything else acts on the item list's selection.
    if (auto* outline = qobject_cast<AdvancedOutlineView*>(QApplication::focusWidget())) {
        if (command == MenuCommand::copy)
            outline->copy();
        else if (command == MenuCommand::paste)
            outline->paste();
        else if (command == MenuCommand::deleteSelection)
            outline->deleteSelection();
        // Select all is the one command the outline does not take, so it goes on to the item list.
        if (command != MenuCommand::selectAll)
            return;
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    switch (command) {
    case MenuCommand::copy:
        center.post(Notifications::copySelectedItems);
        break;
    case MenuCommand::paste:
        center.post(Notifications::pasteSelectedItems);
        break;
    case MenuCommand::deleteSelection:
        center.post(Notifications::deleteSelectedItems);
        break;
    default:
        center.post(Notifications::selectAllItems);
        break;
    }
}

void AppDelegate::resetquiVernDataContainer() {
    WindowManager& manager = WindowManager::sharedInstance();
    // Captures nothing and is copied into the eraseConfirmed slot, which runs after this method
    // has returned.
    const auto busyWarning = [] {
        WindowManager::sharedInstance().displayWarningWithMessage(LocaleManager::translate(
            QStringLiteral("quiVern is busy. Please try again when the current work has ended.")));
    };
    if (manager.isAppInBatch()) {
        busyWarning();
        return;
    }
    // An open sheet would make displaySheet refuse the new one, so it is cancelled first.
    manager.closeSheetWithCancelCode();
    auto* sheet = new EraseAllConfirmation(&window_);
    // Deletion is deferred because the sheet may finish while its own eraseConfirmed signal is
    // still being delivered: the slot below calls closeSheet.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    connect(sheet, &EraseAllConfirmation::eraseConfirmed, this, [busyWarning] {
        WindowManager::sharedInstance().closeSheet();
        // Batch work may have begun while the confirmation was on screen, so erase() can still
        // refuse although the check above passed.
        switch (EraseAllContent::erase()) {
        case EraseAllContent::Result::RefusedWhileBusy:
            busyWarning();
            return;
        // Quit is the only button and so also the cancel button: if the program ends this alert
        // through closeAlert, quiVern quits as well.
        case EraseAllContent::Result::SettingsKept:
            // Quits once the user has read why.
            WindowManager::sharedInstance().displayInformation(
                LocaleManager::translate(QStringLiteral("Reset all quiVern content")),
                LocaleManager::translate(
                    QStringLiteral("Your data was erased, but quiVern's settings could not be reset. quiVern will "
                                   "quit; erase again at the next start to reset them.")),
                AlertButton{LocaleManager::translate(QStringLiteral("Quit")), [] { QCoreApplication::quit(); }},
                std::nullopt, WindowManager::Critical);
            return;
        case EraseAllContent::Result::Erased:
            QCoreApplication::quit();
            return;
        }
    });
    // A refused sheet is never shown and so never emits finished; it has to be released here.
    if (!manager.displaySheet(sheet))
        sheet->deleteLater();
}

void AppDelegate::runCommand(MenuCommand command) {
    WindowManager& manager = WindowManager::sharedInstance();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Commands that need the open safe say so when it is closed; some first close a sheet of the preferences.
    const auto guarded = [](bool closeSheets) {
        if (!canExecuteActionWarnInNot())
            return false;
        // Reached only with the safe open, so a refused command leaves the preferences' sheet as
        // it was.
        if (closeSheets)
            WindowManager::sharedInstance().closeIndependantWindowSheet();
        return true;
    };
    switch (command) {
    case MenuCommand::openPreferences:
        if (guarded(false))
            center.post(Notifications::showPreferences);
        break;
    case MenuCommand::showHideHelpView:
        center.post(QStringLiteral("displayHideHelpController"));
        break;
    case MenuCommand::createNewCreation:
        window_.newButtonPressed();
        break;
    case MenuCommand::createNewCategory:
        center.post(Notifications::CreateNewCategory);
        break;
    case MenuCommand::lockDoor:
        window_.lockSafe();
        break;
    case MenuCommand::importBackup:
        if (guarded(true))
            BackupServices::instance()->showRestoreSheet(QString());
        break;
    case MenuCommand::exportBackup:
        if (guarded(true))
            BackupServices::instance()->showExportSheet();
        break;
    case MenuCommand::importKeyChains:
        if (guarded(false))
            BackupServices::instance()->showKeyringImportSheet();
        break;
    case MenuCommand::exportCSVAll:
    // Both exports share one notification and differ in its value: true for all items, false for
    // the selection.
    case MenuCommand::exportCSVSelected:
        if (guarded(true))
            center.post(Notifications::exportCSV, command == MenuCommand::exportCSVAll);
        break;
    case MenuCommand::importCSV:
        if (guarded(true))
            center.post(Notifications::importCSV);
        break;
    case MenuCommand::shareSelected:
        if (guarded(true))
            center.post(Notifications::shareSelectedItems);
        break;
    case MenuCommand::importItems:
        if (guarded(true))
            center.post(Notifications::importSharedItems);
        break;
    case MenuCommand::search:
        BrowserServices::instance()->focusSearchField();
        break;
    case MenuCommand::togglePreviewPanel:
        BrowserServices::instance()->togglePreviewPanel();
        break;
    case MenuCommand::changePassword:
        window_.changePasscode();
        break;
    case MenuCommand::resetPassword:
        // Not guarded by the open safe, since a forgotten passcode has to be reset with the door
        // closed. Without a passcode the command does nothing.
        if (PasswordClassMain::isPasswordAlreadySetup())
            (void)manager.startWorkFlow(ChangePasswordWorkFlow::resetPassword(PasswordClass::mainPassword(), [](bool) {
                                            WindowManager::sharedInstance().dismissWorkflow();
                                        }).release());
        break;
    case MenuCommand::resetquiVernDataContainer:
        resetquiVernDataContainer();
        break;
    case MenuCommand::connectWithUs:
        (void)manager.startWorkFlow(new NewsletterWorkflow(new CPWFSocialMediaSubscription()));
        break;
    case MenuCommand::rateInMacAppStore:
        openConfiguredAddress("BV_RateInMacAppStoreURL");
        break;
    case MenuCommand::openOnlineUserGuide:
        openConfiguredAddress("onlineUserGuideURL");
        break;
    case MenuCommand::contactUs:
        openConfiguredAddress("contactUsURL");
        break;
    case MenuCommand::copy:
    case MenuCommand::paste:
    case MenuCommand::deleteSelection:
    case MenuCommand::selectAll:
        editCommand(command);
        break;
    case MenuCommand::quit:
        // The same road as the window's close button: a question while batch work runs, then the normal end.
        window_.close();
        break;
    }
}
