#include "shell/main/MainSplitController.h"
#include "shell/main/ThumbnailRegenerationStep.h"

#include "shell/door/DoorContainerController.h"
#include "shell/logic/DoorState.h"
#include "shell/logic/StoreRekeyer.h"
#include "shell/logic/WindowManager.h"
#include "shell/services/BackupServices.h"
#include "shell/services/BrowserServices.h"
#include "shell/services/SharingServices.h"
#include "shell/sheets/DropboxWelcomeWindowController.h"
#include "shell/sheets/HelpViewController.h"
#include "shell/sheets/ItemSharingWindowController.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"
#include "shell/workflows/SecurityQuestionUpgrade.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/text/StringUtil.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/errors/ErrorManagement.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/passcodes/WexDotUtils.h"
#include "store/resources/LocaleManager.h"

#include <QPointer>

#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

MainSplitController::MainSplitController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainSplitController"));
    splitView_ = new QSplitter(Qt::Horizontal, this);
    splitView_->setObjectName(QStringLiteral("splitView"));
    splitView_->setChildrenCollapsible(false);
    splitView_->setHandleWidth(1);
    std::shared_ptr<BrowserServices> browser = BrowserServices::instance();
    QWidget* outline = browser->makeCategoryOutline(splitView_);
    outline->setMinimumWidth(200);
    outline->setMaximumWidth(300);
    splitView_->addWidget(outline);
    splitView_->addWidget(browser->makeItemList(splitView_));
    splitView_->setStretchFactor(0, 0);
    splitView_->setStretchFactor(1, 1);
    splitView_->setSizes({240, 800});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitView_);
    helpObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("displayHideHelpController"), [this](const Notification&) { displayHideHelpController(); }, {},
        this);
    largeTypeObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("displayInLargeString"),
        [this](const Notification& note) {
            displayInLargeString(note.userInfo.value(QStringLiteral("text")).toString());
        },
        {}, this);
    // Changes made outside the window (a restore, a share import, another device, the cloud switched on) show at
    // once instead of at the next unlock.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const QString& name : {Notifications::REFRESH_DB, Notifications::changeOnCategory})
        reloadObservers_.push_back(center.addObserver(
            name, [this](const Notification&) { reloadData(); }, {}, this));
    reloadObservers_.push_back(center.addObserver(
        Notifications::categoryFavoriteNeedToRefresh, [this](const Notification&) { refreshFavoriteSearch(); }, {},
        this));
    // The split keeps the outline between its bounds and leaves the list its room.
    splitView_->setCollapsible(0, true);
    splitView_->setCollapsible(1, false);
    connect(splitView_, &QSplitter::splitterMoved, this, [this](int position, int) {
        const int allowed = constrainDividerPosition(position, splitView_->width());
        if (allowed != position && allowed > 0)
            splitView_->setSizes({allowed, splitView_->width() - allowed - splitView_->handleWidth()});
    });
}

void MainSplitController::reloadData() {
    if (!AuthenticationManagement::isAuthenticated())
        return;
    BrowserServices::instance()->reloadData();
}

void MainSplitController::refreshFavoriteSearch() {
    if (!AuthenticationManagement::isAuthenticated())
        return;
    CurrentCategoryManager& current = CurrentCategoryManager::sharedInstance();
    const auto& category = current.currentCategoryIC();
    const ManagedObjectPtr record = category ? category->coreDataCategory() : nullptr;
    if (!record ||
        !StringUtil::contain(record->stringValue(QStringLiteral("search_text")), QStringLiteral("favorite:")))
        return;
    // Setting the search text to itself makes the item list search again.
    current.setCurrentSearchingCriteria(current.currentSearchingCriteria());
}

void MainSplitController::displayHideHelpController() {
    if (helpView_) {
        helpView_->deleteLater();
        helpView_ = nullptr;
        return;
    }
    helpView_ = new HelpViewController(this);
    helpView_->setGeometry(splitView_->geometry());
    helpView_->show();
    helpView_->raise();
}

void MainSplitController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (helpView_)
        helpView_->setGeometry(splitView_->geometry());
}

int MainSplitController::constrainDividerPosition(int proposed, int splitWidth) {
    return qMin(qBound(200, proposed, 300), splitWidth - 800);
}

bool MainSplitController::checkPassword(const QString& password) {
    auto main = PasswordClass::mainPassword();
    return main->isPasswordGood(password, main->passwordType());
}

void MainSplitController::openDoorWithPassword(const QString& entry, const QString& passwordType,
                                               DoorContainerController* door) {
    if (!door)
        return;
    QString password = entry;
    if (passwordType == PasswordClass::WexDot)
        password = WexDotUtils::goodWexdotPasswordFromPasswords(entry, {&MainSplitController::checkPassword});
    if (password.isEmpty() || !checkPassword(password)) {
        door->authenticationFailedWithAnimation(true);
        return;
    }
    // A safe whose security questions were kept the older way renews them before it opens; the unlock then
    // runs again. Until the renewal is saved the safe stays closed and the old questions keep working.
    if (SecurityQuestionUpgrade::isNeeded()) {
        QPointer<DoorContainerController> guarded(door);
        (void)SecurityQuestionUpgrade::upgradeMavericksSecurityQuestionWithPassword(
            password, [this, guarded, password, passwordType](bool success) {
                if (success && guarded && !SecurityQuestionUpgrade::isNeeded())
                    openDoorWithPassword(password, passwordType, guarded);
            });
        return;
    }
    DoorState& state = door->doorState();
    state.beginWork();
    if (!AuthenticationManagement::authenticateWithMainPassword(password)) {
        // The passcode was right but the keys could not be loaded: the safe stays closed.
        (void)state.endWork();
        (void)AuthenticationManagement::logOut();
        door->authenticationFailedWithAnimation(false);
        WindowManager::sharedInstance().displayCriticalWithTitle(
            QStringLiteral("Your safe could not be opened"),
            QStringLiteral("The keys of your safe could not be read. Nothing was changed; please try again."));
        return;
    }
    // Watched stores that missed the last passcode change get it now.
    StoreRekeyer::sharedInstance().retryPending();

    // Out-of-date pictures are made again behind the door's progress, then the backup that is due runs.
    QPointer<DoorContainerController> unlocking(door);
    ThumbnailRegenerationStep::run(door, [this, unlocking] {
        if (unlocking)
            runAutomatedBackup(unlocking);
    });
}

void MainSplitController::runAutomatedBackup(DoorContainerController* door) {
    std::shared_ptr<BackupServices> backup = BackupServices::instance();
    // A lock asked during the unlock work is honoured now rather than after a backup.
    if (door->doorState().hasPendingLock() || !backup->needBackupToBePerformed()) {
        finishUnlock(door);
        return;
    }
    door->showSpinningActivityWithText(
        LocaleManager::translate(QStringLiteral("Your app is performing a backup of your data")));
    QPointer<DoorContainerController> guarded(door);
    backup->performAutomatedBackup([this, guarded](bool ok, const QString& error) {
        if (!guarded)
            return;
        guarded->hideSpinningActivity();
        // A failed backup is reported; the safe opens all the same.
        if (!ok)
            ErrorManagement::displayCriticalErrorMessage(error);
        finishUnlock(guarded);
    });
}

void MainSplitController::finishUnlock(DoorContainerController* door) {
    if (!door->doorState().endWork())
        return; // a lock came during the unlock: the keys are already wiped and the door stays closed
    NotificationCenter::defaultCenter().post(QStringLiteral("displayBarButtonWithAnimation"));
    door->openDoorWithAnimation(true);
}

void MainSplitController::promptInfoIfNecessary() {
    // A welcome sheet not seen yet comes first, and alone.
    UserDefaults& defaults = UserDefaults::sharedInstance();
    WelcomeSheetController* welcome = nullptr;
    if (!defaults.boolForKey(DropboxWelcomeWindowController::FlagKey, false))
        welcome = new DropboxWelcomeWindowController();
    else if (!defaults.boolForKey(ItemSharingWindowController::FlagKey, false))
        welcome = new ItemSharingWindowController();
    if (welcome) {
        welcome->setAttribute(Qt::WA_DeleteOnClose);
        if (WindowManager::sharedInstance().displaySheet(welcome))
            return;
        delete welcome;
    }
    // Only the first of these is offered after an unlock; the others wait for a later one.
    std::shared_ptr<BackupServices> backup = BackupServices::instance();
    if (const QString file = backup->pendingRestoreFile(); !file.isEmpty()) {
        backup->showRestoreSheet(file);
        return;
    }
    const auto remindOfExpiredPasscode = [] {
        if (!PasswordClassMain::isPasswordExpired())
            return;
        WindowManager::sharedInstance().displayInformation(
            QStringLiteral("Reminder"), QStringLiteral("Your password has expired, would you like to change it?"),
            AlertButton{LocaleManager::translate(QStringLiteral("Change Password")),
                        [] {
                            WindowManager& shown = WindowManager::sharedInstance();
                            (void)shown.startWorkFlow(
                                ChangePasswordWorkFlow::changePassword(PasswordClass::mainPassword(), [](bool) {
                                    WindowManager::sharedInstance().dismissWorkflow();
                                }).release());
                        }},
            AlertButton{LocaleManager::translate(QStringLiteral("Thanks, I'll do it later")), {}},
            WindowManager::Informational);
    };
    std::shared_ptr<SharingServices> sharing = SharingServices::instance();
    if (sharing->hasPendingShareImport()) {
        sharing->showShareImportSheet();
        // A waiting share must not cost the reminder: it comes once the import sheet (and the alert it ends with)
        // has left the main window. A lock closes the sheet too, and then nothing is shown.
        WindowManager& manager = WindowManager::sharedInstance();
        if (manager.isMasked()) {
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = connect(&manager, &WindowManager::maskRemoved, this, [this, once, remindOfExpiredPasscode] {
                QObject::disconnect(*once);
                // Looked at once the lock that may have closed the sheet has logged out: only an open safe with
                // nothing else on screen gets the reminder.
                QTimer::singleShot(0, this, [remindOfExpiredPasscode] {
                    const WindowManager& now = WindowManager::sharedInstance();
                    if (AuthenticationManagement::isAuthenticated() && !now.hasAlert() && !now.sheet())
                        remindOfExpiredPasscode();
                });
            });
            return;
        }
    }
    remindOfExpiredPasscode();
}

void MainSplitController::doorAuthenticateWithPassword(DoorContainerController* door, const QString& password) {
    openDoorWithPassword(password, doorPasswordType(door), door);
}

QString MainSplitController::doorPasswordType(DoorContainerController*) {
    return PasswordClass::mainPassword()->passwordType();
}

void MainSplitController::doorWillOpen(DoorContainerController*) {
    reloadData();
}

void MainSplitController::doorDidOpen(DoorContainerController*) {
    AuthenticationManagement::sharedInstance().setIsLoggued(true);
    promptInfoIfNecessary();
}

void MainSplitController::doorWillClose(DoorContainerController*) {
    // Every alert, sheet, popover, wizard and the preferences close through their cancel paths while the keys
    // are still there, then the keys go.
    WindowManager::sharedInstance().closeAll();
    closeHUD();
    NotificationCenter::defaultCenter().post(QStringLiteral("deleselectAll"));
    NotificationCenter::defaultCenter().post(QStringLiteral("hideBarButtonWithAnimation"));
    // Keys, and the clear copies of documents, go before anything moves.
    AuthenticationManagement::sharedInstance().setIsLoggued(false);
    (void)AuthenticationManagement::logOut();
    if (!Paths::clearTempDirectory())
        QV_WARN(QStringLiteral("The temporary directory could not be emptied"));
}

void MainSplitController::doorDidClose(DoorContainerController* door) {
    if (AuthenticationManagement::isAuthenticated())
        (void)AuthenticationManagement::logOut();
    if (door)
        door->makeKeyBoardAvailable();
}

bool MainSplitController::doorMustRefreshPasswordTypeOnPasswordTypeChange(const QVariant& passwordObject) {
    auto* object = passwordObject.value<QObject*>();
    return object && object->inherits("PasswordClassMain");
}
