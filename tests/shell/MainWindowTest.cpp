/*
 * Runs the real main window, its door and the app delegate through set-up, unlocking, locking,
 * sleep, quitting and passcode changes. An entry goes from the keypad through its hand-over to the
 * door, and the tests read the outcome from the door's state and from AuthenticationManagement, as
 * an open door and held keys are separate facts. Most waiting is done by advancing a fake clock;
 * waitUntil and qWait cover what runs in real time. Where a test looks at the door's keypad, the
 * passcode is stored before the window is built, because its kind decides which keypad appears.
 * The last two tests check plain rules for the menus and the divider and need no window.
 */
#include "KeypadDrivers.h"
#include "SetUpWizardDriver.h"
#include "ShellFixture.h"

#include "shell/door/DoorContainedViewController.h"
#include "shell/door/DoorContainerController.h"
#include "shell/keypads/KeyboardInputChangePassword.h"
#include "shell/logic/DoorState.h"
#include "shell/logic/JWSetupWindowStage.h"
#include "shell/logic/KeypadHandOver.h"
#include "shell/logic/ShellMenuValidation.h"
#include "shell/main/AppDelegate.h"
#include "shell/main/MainSplitController.h"
#include "shell/main/MainWindowController.h"
#include "shell/services/ApplicationShellServices.h"
#include "shell/services/BackupServices.h"
#include "shell/services/SharingServices.h"
#include "shell/services/ShellStoreServices.h"
#include "shell/windows/JWSetupWindowView.h"
#include "shell/windows/WidgetModalPresenter.h"

#include "platform/AppActivity.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/services/StoreServices.h"
#include "store/stores/ContextManagement.h"

#include "common/TestSupport.h"
#include "store/passcodes/PasswordClassMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// Runs once for each passcode kind; the parameter is the kind chosen in the wizard and later
// expected from the stored passcode.
class MainWindowTest : public ShellFixture, public ::testing::WithParamInterface<QString> {
protected:
    // The wizard has to appear as real widgets here, since the driver operates it as a user would.
    // A presenter that merely logs would leave it nothing to press.
    MainWindowTest() { manager().setPresenter(std::make_shared<WidgetModalPresenter>(manager())); }

    std::shared_ptr<AppActivity> activity_ = std::make_shared<AppActivity>(); // a fake: the test emits its signals

    // An event handled in one pass may queue more work for the next, so a single pass is not
    // enough. The fixed count keeps the helper from hanging when events never run out.
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Lets every keypad hand its entry over.
    void handOver() {
        // The hand-over is due after kDelayMs on the fake clock, so no real time passes. The
        // events it sets off still have to be delivered, hence settle() afterwards.
        clock_->advance(KeypadHandOver::kDelayMs);
        settle();
    }
    // Launching without a stored passcode brings up the wizard, and the driver needs it on screen,
    // so events are settled first. The callback lets the driver trigger the hand-over itself at
    // the moment it has made an entry.
    void setUpThroughTheWizard(AppDelegate& delegate, const QString& kind) {
        delegate.applicationDidFinishLaunching();
        settle();
        setupwizard::run(kind, [this] { handOver(); });
    }
};

TEST_P(MainWindowTest, SetUpThenLockAndUnlockWithEachKind) {
    const QString kind = GetParam();
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    DoorContainerController* door = window.door();
    EXPECT_FALSE(door->isDoorOpen());
    setUpThroughTheWizard(delegate, kind);

    // Finishing the wizard opens the safe without a second entry (once the first pictures are made).
    EXPECT_FALSE(manager().isWorkflowInProgress());
    EXPECT_EQ(PasswordClass::mainPassword()->passwordType(), kind);
    // The 30 seconds are a ceiling for slow machines and not a delay: the wait ends as soon as the
    // door is open.
    EXPECT_TRUE(testsupport::waitUntil([door] { return door->isDoorOpen(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(AuthenticationManagement::isAuthenticated());
    EXPECT_TRUE(window.toolbar()->isVisible());
    EXPECT_TRUE(window.lockAction()->isEnabled());
    // The new safe holds the default categories once its local store has started.
    EXPECT_TRUE(testsupport::waitUntil([] {
        // Fetched again on each poll, because the local context may not be ready when the first
        // polls run. A count above zero is enough; the number of default categories is not fixed
        // here.
        ContextManagement& registry = ContextManagement::sharedInstance();
        return ContextManagement::categoryCountInManagedContext(registry.userLocalManagedObjectContext()) > 0;
    }));

    // Stands for a clear-text preview left in the temporary directory. Locking must delete it, or
    // readable content would outlive the session. It is closed before the lock because some
    // platforms refuse to delete an open file.
    QFile clearCopy(Paths::tempDirectory() + QStringLiteral("/TEMP_UNENCRYPTED-preview.txt"));
    ASSERT_TRUE(clearCopy.open(QIODevice::WriteOnly));
    clearCopy.close();
    window.lockAction()->trigger(); // the toolbar's and the menu's command
    EXPECT_FALSE(QFile::exists(clearCopy.fileName()));
    EXPECT_FALSE(door->isDoorOpen());
    EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
    EXPECT_FALSE(window.toolbar()->isVisible());
    EXPECT_FALSE(window.lockAction()->isEnabled());

    // A wrong entry must leave both the door shut and the keys absent; checking the door alone
    // would miss keys that were loaded behind it.
    keypads::enter(door, false);
    handOver();
    EXPECT_FALSE(door->isDoorOpen());
    EXPECT_FALSE(AuthenticationManagement::isAuthenticated());

    // The right passcode follows the wrong one on the same door, so this also shows that a failed
    // try does not block the next.
    keypads::enter(door, true);
    handOver();
    EXPECT_TRUE(testsupport::waitUntil([door] { return door->isDoorOpen(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(AuthenticationManagement::isAuthenticated());
    EXPECT_TRUE(window.toolbar()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Kinds, MainWindowTest,
                         ::testing::Values(PasswordClass::LongPassword, PasswordClass::FourDigit,
                                           PasswordClass::Pattern, PasswordClass::WexDot),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // kind is cut at its first capital C and loses its hyphens:
                             // "Ab-cCode" would become "Abc". Without a C, indexOf gives -1 and
                             // left(-1) keeps the whole text. A new kind must still yield a name
                             // that is unique and not empty.
                             return info.param.left(info.param.indexOf(QLatin1Char('C'))).remove('-').toStdString();
                         });

// Leaves the passcode and the window to each test, so that a test can store the kind it needs
// before the door picks its keypad.
class MainDoorTest : public ShellFixture {
protected:
    std::shared_ptr<AppActivity> activity_ = std::make_shared<AppActivity>();
};

TEST_F(MainDoorTest, WheelSafeOpensAndALockDuringTheSlideIsHonoured) {
    // The wheel is never offered at set-up: the fixture safe is made directly.
    ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(QStringLiteral("4000"), PasswordClass::Wheel,
                                                                          {}, {}, {}, {}));
    // With motion on, the door passes through Opening and Closing and does not jump to its end
    // state. The lock below needs that interval to fall into.
    Motion::setEnabled(true);
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    window.show();
    DoorContainerController* door = window.door();
    // Door and keypad each have a timer of their own, so both get the fake clock. With either left
    // on real time, the advances below would not move the whole sequence.
    door->doorState().setClock(clock_);
    ASSERT_TRUE(door->keyboardInputController()->inherits("WheelKeypad"));
    door->keyboardInputController()->handOver()->setClock(clock_);
    keypads::enter(door, true);
    clock_->advance(KeypadHandOver::kDelayMs);
    QCoreApplication::processEvents();
    // Asserted, as the rest makes sense only if the lock arrives mid-slide. The keys are already
    // loaded at this point, before the door is fully open.
    ASSERT_EQ(door->doorState().state(), DoorState::State::Opening);
    EXPECT_TRUE(AuthenticationManagement::isAuthenticated());
    window.lockSafe(); // during the slide: kept
    // Ends the opening slide. The lock that was kept now takes effect: the keys go at once, while
    // the door still has its closing slide ahead.
    clock_->advance(DoorState::kSlideMs);
    EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
    // A second full slide brings the door back to Closed, so the whole run takes two slide times
    // after the hand-over.
    clock_->advance(DoorState::kSlideMs);
    EXPECT_EQ(door->doorState().state(), DoorState::State::Closed);
}

// Sleep wipes the keys at once, also while batch work runs (the work's waiting sheet goes with the door); any
// other lock waits for the work to end.
TEST_F(MainDoorTest, SleepWipesTheKeysAtOnceEvenWhileBusyAndOtherLocksWaitForTheWork) {
    ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(QStringLiteral("correct horse"),
                                                                          PasswordClass::LongPassword, {}, {}, {}, {}));
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    window.show();
    // Goes straight to the main split and skips the keypad, so no clock has to be advanced. With
    // motion not switched on in this test, the door is open when the call returns.
    auto open = [&window] {
        window.mainSplit()->openDoorWithPassword(QStringLiteral("correct horse"), PasswordClass::LongPassword,
                                                 window.door());
    };
    for (const bool busy : {false, true}) {
        open();
        ASSERT_TRUE(window.door()->isDoorOpen());
        manager().setIsAppInBatch(busy);
        // Sent on the activity object shared with the delegate, which is how the test plays the
        // system's part.
        emit activity_->willSleep();
        EXPECT_FALSE(AuthenticationManagement::isAuthenticated()) << busy;
        EXPECT_FALSE(window.door()->isDoorOpen()) << busy;
        // Clears the flag for the idle start of what follows; a batch left running would also hold
        // back the plain lock tested after the loop.
        manager().setIsAppInBatch(false);
    }

    open();
    manager().setIsAppInBatch(true);
    window.lockSafe();
    EXPECT_TRUE(window.door()->isDoorOpen()); // batch work is under way: the lock waits ...
    EXPECT_TRUE(AuthenticationManagement::isAuthenticated());
    manager().setIsAppInBatch(false);
    EXPECT_FALSE(window.door()->isDoorOpen()); // ... and happens when it ends
    EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
}

// The toolbar's lock button leaves a fresh passcode entry behind the door, then locks.
TEST_F(MainDoorTest, LockButtonRenewsThePasscodeEntryThenLocks) {
    ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(QStringLiteral("correct horse"),
                                                                          PasswordClass::LongPassword, {}, {}, {}, {}));
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    window.show();
    window.mainSplit()->openDoorWithPassword(QStringLiteral("correct horse"), PasswordClass::LongPassword,
                                             window.door());
    ASSERT_TRUE(window.door()->isDoorOpen());
    // A QPointer turns null when its widget is destroyed, so it can prove that the old keypad is
    // gone and not just hidden. A raw pointer would dangle.
    const QPointer<QWidget> before = window.door()->keyboardInputController();
    window.lockButton()->click();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents() does not carry out deleteLater() requests made outside a running event loop,
    // so they are sent explicitly. Without this the old keypad could still exist and the check
    // below would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());
    EXPECT_FALSE(window.door()->isDoorOpen());
    EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
}

TEST_F(MainDoorTest, AFailedAuthenticationKeepsTheDoorClosed) {
    ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(QStringLiteral("correct horse"),
                                                                          PasswordClass::LongPassword, {}, {}, {}, {}));
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    window.show();
    // The passcode is right, but the safe's keys file no longer opens with it.
    const QString keys = DataKeyFactory::sharedInstance().fileCurrentAppKeys();
    // These are assertions because the test means nothing unless the damaged file is really in
    // place: with intact keys the door would rightly open.
    ASSERT_FALSE(keys.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keys).absolutePath()));
    QFile damaged(keys);
    // Truncate drops the whole old content, so no valid part of a keys file stays behind the new
    // bytes. Closing the file then flushes it before the unlock reads it.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a keys file");
    damaged.close();

    window.mainSplit()->openDoorWithPassword(QStringLiteral("correct horse"), PasswordClass::LongPassword,
                                             window.door());
    // Gives a queued opening the chance to run, so that a door that opens late is caught as well.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.door()->isDoorOpen());
    EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
    EXPECT_FALSE(AuthenticationManagement::sharedInstance().isLoggued());
    EXPECT_FALSE(window.toolbar()->isVisible());
    EXPECT_FALSE(window.lockAction()->isEnabled());
}

TEST_F(MainDoorTest, QuitWhileBusyAsksAndWaitsByDefault) {
    MainWindowController window;
    window.show();
    manager().setIsAppInBatch(true);
    // close() returns false when the window refuses the close event; the question is then on
    // screen and the window stays.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(manager().hasAlert());
    manager().closeAlert(); // a lock, Escape: the cancel path waits
    EXPECT_TRUE(window.isVisible());
    manager().setIsAppInBatch(false);
    // Once the work has ended, the same call is accepted, which shows that the earlier refusal
    // came from the batch flag alone.
    EXPECT_TRUE(window.close());
}

// After a wrong passcode, by Return or by a click on OK, the door says so, the passcode area is back in its place
// and the next attempt goes straight into the empty field (a space is typed, it does not press OK).
TEST_F(MainDoorTest, FailedTrySaysWhyAndKeepsTheFieldReady) {
    ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(QStringLiteral("correct horse"),
                                                                          PasswordClass::LongPassword, {}, {}, {}, {}));
    // The shake exists only as motion, and it is what could leave the passcode area out of place.
    Motion::setEnabled(true);
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    window.show();
    window.activateWindow();
    // Keyboard focus is real only in an active window. Without this wait the hasFocus() checks
    // would fail whatever the door did.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    DoorContainerController* door = window.door();
    door->doorState().setClock(clock_);
    auto* keypad = qobject_cast<LongPasswordKeypad*>(door->keyboardInputController());
    ASSERT_TRUE(keypad);
    keypad->handOver()->setClock(clock_);
    auto* field = keypad->findChild<QLineEdit*>(QStringLiteral("passwordField"));
    ASSERT_TRUE(field);
    // Taken before any shake, as the position the passcode area must return to after each failed
    // try.
    const QRect home = door->frontGeometry();
    for (const bool byClick : {false, true}) {
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("wrong"));
        // The two ways differ in focus: clicking OK can take it from the field, whereas Return
        // leaves it there. After both, the door has to give it back to the field.
        if (byClick)
            QTest::mouseClick(keypad->okButton(), Qt::LeftButton);
        else
            QTest::keyClick(field, Qt::Key_Return);
        clock_->advance(KeypadHandOver::kDelayMs);
        QCoreApplication::processEvents(); // the entry is handed over: the door shakes
        ASSERT_TRUE(door->doorState().isShaking()) << byClick;
        // Advances one step at a time, kShakeStepCount + 1 times in all, so that the clock is past
        // the last step when the position is checked. The real wait after it covers animations
        // that the fake clock does not drive.
        for (int step = 0; step <= DoorState::kShakeStepCount; ++step)
            clock_->advance(DoorState::kShakeStepMs);
        QTest::qWait(3 * DoorState::kShakeStepMs); // a step animation still running would move the area now
        EXPECT_TRUE(door->failureLabel()->isVisibleTo(door)) << byClick;
        EXPECT_FALSE(door->failureLabel()->text().isEmpty());
        EXPECT_EQ(door->passcodeArea()->geometry(), home) << byClick;
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_TRUE(field->hasFocus()) << byClick;
    }
    // Sent to whichever widget has the focus, not to the field by name. If OK held it, the space
    // would press the button and the field would stay empty.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
}

// Backups and shares as the tests script them.
class ScriptedBackup : public BackupServices {
public:
    // The test sets this before unlocking; it decides whether the door has to wait for a backup
    // first.
    bool due = false;
    QString restoreFile;
    // Holds the completion instead of calling it, which freezes the unlock in mid-backup. The test
    // can then inspect the door, or lock it, before it reports the result. It is empty until a
    // backup has been asked for.
    std::function<void(bool, const QString&)> pending;
    QStringList shown;
    bool needBackupToBePerformed() const override { return due; }
    void performAutomatedBackup(std::function<void(bool, const QString&)> completion) override {
        pending = std::move(completion);
    }
    // An empty name means that no restore is waiting; the tests clear it to withdraw the offer.
    QString pendingRestoreFile() const override { return restoreFile; }
    void showRestoreSheet(const QString& file) override { shown << QStringLiteral("restore:") + file; }
};

class ScriptedSharing : public SharingServices {
public:
    bool waiting = false;
    // Points into the backup's list, so that both services write to one log and their order can be
    // compared. It is not owned and must be set before a sheet is shown, since
    // showShareImportSheet() dereferences it unchecked.
    QStringList* shown = nullptr;
    bool hasPendingShareImport() const override { return waiting; }
    void showShareImportSheet() override { *shown << QStringLiteral("share"); }
};

class UnlockWorkTest : public MainDoorTest {
protected:
    // The members are complete before this body runs, so the window is built before the passcode
    // is stored. That does no harm here because unlock() does not use the door's keypad. The
    // services only have to be in place before the first unlock.
    UnlockWorkTest() {
        sharing_->shown = &backup_->shown;
        BackupServices::setInstance(backup_);
        SharingServices::setInstance(sharing_);
        EXPECT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
            QStringLiteral("correct horse"), PasswordClass::LongPassword, {}, {}, {}, {}));
        // As after a first set-up: the welcome sheets were seen.
        for (const char* seen : {"DropboxWelcomeScreenAlreadyShown", "ItemSharingWelcomeScreenAlreadyShown"})
            UserDefaults::sharedInstance().setValue(QLatin1String(seen), true);
        window_.show();
    }
    // The instances are global, so they are taken back here; otherwise the next test would find
    // this one's scripted answers.
    ~UnlockWorkTest() override {
        BackupServices::setInstance(nullptr);
        SharingServices::setInstance(nullptr);
    }
    void unlock() {
        window_.mainSplit()->openDoorWithPassword(QStringLiteral("correct horse"), PasswordClass::LongPassword,
                                                  window_.door());
    }

    // The order of declaration matters: the sharing object is destroyed before the backup whose
    // list it points to, and the delegate before the window it refers to.
    std::shared_ptr<ScriptedBackup> backup_ = std::make_shared<ScriptedBackup>();
    std::shared_ptr<ScriptedSharing> sharing_ = std::make_shared<ScriptedSharing>();
    MainWindowController window_;
    AppDelegate delegate_{window_, activity_};
};

TEST_F(UnlockWorkTest, DueBackupRunsBehindTheSpinnerAndTheSafeOpensEvenWhenItFails) {
    manager().setPresenter(presenter_);
    ApplicationShellServices::install();
    backup_->due = true;
    unlock();
    // The passcode was accepted, but the completion is still held: the spinner runs, the door
    // stays shut and a further entry is refused.
    EXPECT_TRUE(window_.door()->isActivityShown());
    EXPECT_FALSE(window_.door()->isDoorOpen());
    EXPECT_FALSE(window_.door()->doorState().acceptsPasscode());
    // Calling an empty std::function throws, so the test stops here if no backup was started.
    ASSERT_TRUE(backup_->pending);
    // A failed backup must not shut users out of their own safe: the spinner ends, the door opens
    // and the failure is reported in an alert.
    backup_->pending(false, QStringLiteral("The backup folder is full."));
    EXPECT_FALSE(window_.door()->isActivityShown());
    EXPECT_TRUE(window_.door()->isDoorOpen());
    EXPECT_TRUE(presenter_->log.contains(QStringLiteral("alert:Unexpected Error[OK]")));
}

TEST_F(UnlockWorkTest, LockDuringTheBackupKeepsTheDoorClosed) {
    backup_->due = true;
    unlock();
    // The lock comes while the completion is outstanding. Its later success belongs to an unlock
    // that has been cancelled, so it must neither open the door nor bring the keys back.
    window_.lockSafe();
    backup_->pending(true, {});
    EXPECT_FALSE(window_.door()->isDoorOpen());
    EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
}

TEST_F(UnlockWorkTest, OnlyTheFirstPendingOfferIsMade) {
    manager().setPresenter(presenter_);
    backup_->restoreFile = QStringLiteral("family.qvbu");
    sharing_->waiting = true;
    unlock();
    // Both offers are waiting, yet the log holds exactly one entry: the restore goes first and the
    // share is left for a later unlock.
    EXPECT_EQ(backup_->shown, QStringList{"restore:family.qvbu"});
    window_.lockSafe();
    // With the restore withdrawn, the next unlock reaches the share. The log is never cleared, so
    // the new entry is looked up with last().
    backup_->restoreFile.clear();
    unlock();
    EXPECT_EQ(backup_->shown.last(), QStringLiteral("share"));
    EXPECT_FALSE(presenter_->log.join(" ").contains(QStringLiteral("Reminder")));
}

// No delegate or passcode is needed, because the window itself answers the two notifications that
// fade its toolbar.
TEST_F(MainDoorTest, ToolbarFadesWithTheDoorAndTakesNoClickWhileFadingOut) {
    Motion::setEnabled(true);
    MainWindowController window;
    window.show();
    NotificationCenter::defaultCenter().post(QStringLiteral("displayBarButtonWithAnimation"));
    EXPECT_TRUE(window.toolbar()->isVisible());
    EXPECT_TRUE(window.toolbar()->isEnabled());
    NotificationCenter::defaultCenter().post(QStringLiteral("hideBarButtonWithAnimation"));
    EXPECT_FALSE(window.toolbar()->isEnabled()); // at once
    EXPECT_TRUE(window.toolbar()->isVisible());  // until the fade ends
    // The fade runs in real time, so its end is awaited and not produced by the fake clock.
    EXPECT_TRUE(testsupport::waitUntil([&window] { return !window.toolbar()->isVisible(); }));
}

TEST_F(MainDoorTest, UnrecoverableErrorIsShownAndItsEndQuits) {
    ShellStoreServices::install();
    StoreServices::instance().terminateAfterUnrecoverableError(QStringLiteral("FirstInstallation"));
    // Lets a queued alert reach the presenter before its log is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter_->log.contains(QStringLiteral("alert:quiVern must close[OK]")));
    EXPECT_EQ(CategoryPasswordController::currentCategory(), nullptr);
}

TEST_F(MainDoorTest, DoorTakesTheKeypadOfTheNewKindAfterAPasscodeChange) {
    ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(QStringLiteral("correct horse"),
                                                                          PasswordClass::LongPassword, {}, {}, {}, {}));
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    window.show();
    ASSERT_TRUE(window.door()->keyboardInputController()->inherits("LongPasswordKeypad"));
    window.mainSplit()->openDoorWithPassword(QStringLiteral("correct horse"), PasswordClass::LongPassword,
                                             window.door());
    // The kind changes while the safe is open and the door still has the old keypad. The new
    // passcode is "2468" because keypads::enter types just that on a four-digit keypad.
    ASSERT_TRUE(PasswordClass::mainPassword()->changeCurrentPassword(
        QStringLiteral("correct horse"), QStringLiteral("2468"), PasswordClass::FourDigit, {}, {}, {}, {}));
    // The keypad is checked after this lock, the moment from which the user needs the one for the
    // new kind.
    window.lockSafe();
    EXPECT_TRUE(window.door()->keyboardInputController()->inherits("FourDigitKeypad"));
    keypads::enter(window.door(), true);
    clock_->advance(KeypadHandOver::kDelayMs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.door()->isDoorOpen());
}

// An inside controller whose door offers the passcode buttons.
class PanelOwner : public DoorContainedViewController {
public:
    // Read by the door through doorPasswordType(). Unset, it describes a safe without a passcode,
    // for which the panel offers set-up.
    QString kind;
    // One log for all buttons and for the entry, so the final comparison checks their order as
    // well as their arrival.
    QStringList pressed;
    void doorAuthenticateWithPassword(DoorContainerController*, const QString& password) override {
        pressed << QStringLiteral("entered:") + password;
    }
    QString doorPasswordType(DoorContainerController*) override { return kind; }
    // Makes the door begin with the button panel in place of a keypad.
    bool doorNeedChangePasswordCapability() override { return true; }
    void doorChangePasswordRequiered() override { pressed << QStringLiteral("change"); }
    void doorSetupPasswordPressed() override { pressed << QStringLiteral("setup"); }
    void doorResetPasswordPressed() override { pressed << QStringLiteral("reset"); }
};

TEST_F(MainDoorTest, ButtonPanelForwardsItsButtonsAndEnterShowsTheKeypad) {
    PanelOwner owner;
    DoorContainerController withoutPasscode(new QWidget, &owner);
    auto* setup = qobject_cast<KeyboardInputChangePassword*>(withoutPasscode.keyboardInputController());
    ASSERT_TRUE(setup);
    EXPECT_FALSE(withoutPasscode.titleLabel()->isVisibleTo(&withoutPasscode));
    setup->button(QStringLiteral("setupButton"))->click();

    // Set before the second door is built, so that this one knows a passcode exists and can offer
    // change, reset and enter.
    owner.kind = PasswordClass::FourDigit;
    DoorContainerController door(new QWidget, &owner);
    auto* panel = qobject_cast<KeyboardInputChangePassword*>(door.keyboardInputController());
    ASSERT_TRUE(panel);
    panel->button(QStringLiteral("changeButton"))->click();
    panel->button(QStringLiteral("resetButton"))->click();
    // This click swaps the panel for the keypad, so the panel pointer is not used again. The new
    // keypad exists only from here on, which is why it gets the fake clock afterwards.
    panel->button(QStringLiteral("enterButton"))->click();
    ASSERT_TRUE(door.keyboardInputController()->inherits("FourDigitKeypad"));
    door.keyboardInputController()->handOver()->setClock(clock_);
    keypads::enter(&door, true);
    clock_->advance(KeypadHandOver::kDelayMs);
    QCoreApplication::processEvents();
    // "setup" comes from the first door and the rest from the second. The last entry shows that
    // the keypad's passcode reaches the owner unchanged.
    EXPECT_EQ(owner.pressed, (QStringList{"setup", "change", "reset", "entered:2468"}));
}

// In these rows, lock follows the first flag alone. Changing the passcode needs the second flag
// set and the third and fourth clear, and does not depend on the first: the first row allows the
// change while lock is off.
TEST(ShellMenuValidationTest, Table) {
    const struct {
        ShellMenuState state;
        bool lock;
        bool change;
    } cases[] = {
        {{false, true, false, false}, false, true}, {{true, true, false, false}, true, true},
        {{true, true, true, false}, true, false},   {{true, true, false, true}, true, false},
        {{true, false, false, false}, true, false},
    };
    for (const auto& c : cases) {
        const ShellMenuValidation valid = ShellMenuValidation::validate(c.state);
        EXPECT_EQ(valid.lock, c.lock);
        EXPECT_EQ(valid.changePasscode, c.change);
    }
}

// The position is kept between 200 and 300, and the list must also keep 800. At width 1200 that
// leaves 400, so the limit of 300 decides and 400 becomes 300; at 1050 only 250 remains, so 280
// becomes 250. A proposal of 150 is raised to 200.
TEST(MainSplitTest, DividerClamp) {
    const struct {
        int proposed;
        int width;
        int expected;
    } cases[] = {{150, 1200, 200}, {250, 1200, 250}, {400, 1200, 300}, {280, 1050, 250}};
    for (const auto& c : cases)
        EXPECT_EQ(MainSplitController::constrainDividerPosition(c.proposed, c.width), c.expected) << c.proposed;
}

} // namespace
