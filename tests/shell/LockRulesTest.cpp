/*
 * Checks what a lock request does to whatever is on screen. The table test crosses three
 * situations with two sources of the request: a wizard over a closed safe must survive it, and a
 * sheet shown during batch work must stay until the batch ends. The other test locks an open safe
 * and expects file panels to be cancelled and the dimming to go. Both use a real main window and
 * an AppDelegate listening to an activity object through which the tests send their signals.
 */
#include "ShellFixture.h"

#include "shell/door/DoorContainerController.h"
#include "shell/logic/AutoLockManager.h"
#include "shell/logic/ShellMenuValidation.h"
#include "shell/main/AppDelegate.h"
#include "shell/main/MainSplitController.h"
#include "shell/main/MainWindowController.h"
#include "shell/windows/WaitingProcessWindowController.h"

#include "platform/AppActivity.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/upgrades/UpgradeManager.h"

#include "shell/windows/WidgetModalPresenter.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>

namespace {

// What is on screen when a lock request comes.
enum class Element { FirstSetUp, ResetWhileLocked, WaitingSheetDuringBatch };
// Where the request comes from.
enum class Trigger { IdleLock, ScreenLock };

const QString kPasscode = QStringLiteral("correct horse");

// The parameter pairs the situation with the source of the request, so each test case runs with a
// fresh fixture.
class LockRulesTest : public ShellFixture, public ::testing::WithParamInterface<std::tuple<Element, Trigger>> {
protected:
    // A failed ASSERT in here leaves only this helper, not the test that called it.
    void setPasscode() {
        ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
            kPasscode, PasswordClass::LongPassword, QStringLiteral("Pet?"), QStringLiteral("Rex"),
            QStringLiteral("Town?"), QStringLiteral("Lyon")));
        // Leaves the state of an installation already in use, with no upgrade or welcome screen
        // due that could take the place of the window under test.
        UpgradeManager::markUpgradesDoneAtFirstSetUp(QCoreApplication::applicationVersion());
        for (const char* seen : {"DropboxWelcomeScreenAlreadyShown", "ItemSharingWelcomeScreenAlreadyShown"})
            (void)UserDefaults::sharedInstance().setValue(QLatin1String(seen), true);
    }
    void requestLock(Trigger trigger) {
        if (trigger == Trigger::ScreenLock) {
            emit activity_->screenLocked();
            return;
        }
        // Away for two idle periods: the request comes, then comes again.
        emit activity_->resignedActive();
        // 60,010 ms: two periods of 30 seconds and a small margin, so the second request falls
        // inside the advance as well.
        clock_->advance(2 * 30'000 + 10);
    }

    // Shared with the AppDelegate, so a signal emitted here reaches the code under test as if it
    // came from the system.
    std::shared_ptr<AppActivity> activity_ = std::make_shared<AppActivity>();
};

// A lock request never takes away what a closed safe shows, and during batch work it waits for the end without
// closing anything; then it closes everything and wipes the keys.
TEST_P(LockRulesTest, ElementStaysAndABatchLockHappensWhenItEnds) {
    const auto [element, trigger] = GetParam();
    // First set-up is the situation without a passcode, so creating one here would remove what is
    // tested.
    if (element != Element::FirstSetUp)
        setPasscode();
    // Declared before the delegate, which is given a reference to it, and so destroyed after it.
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    DoorContainerController* door = window.door();

    // Used only to compare identity after the request: the same object must still be there, not
    // one that was rebuilt.
    QObject* shown = nullptr;
    switch (element) {
    case Element::FirstSetUp:
        delegate.applicationDidFinishLaunching();
        shown = manager().workFlowWindow();
        break;
    case Element::ResetWhileLocked:
        // Brings the enabled states up to date first; a disabled action would ignore trigger() and
        // no wizard would appear.
        window.validateMenus();
        ASSERT_TRUE(window.commandAction(MenuCommand::resetPassword)->isEnabled());
        window.commandAction(MenuCommand::resetPassword)->trigger();
        shown = manager().workFlowWindow();
        break;
    case Element::WaitingSheetDuringBatch: {
        window.mainSplit()->openDoorWithPassword(kPasscode, PasswordClass::LongPassword, door);
        ASSERT_TRUE(door->isDoorOpen());
        auto* waiting = new WaitingProcessWindowController(&window);
        waiting->setObjectName(QStringLiteral("waiting"));
        ASSERT_TRUE(manager().displaySheet(waiting));
        // Set once the safe is open and the sheet is up; from here until it is cleared, lock
        // requests are only remembered.
        manager().setIsAppInBatch(true);
        shown = waiting;
        break;
    }
    }
    // Without this, comparing a null pointer with an absent window would pass for the wrong
    // reason.
    ASSERT_NE(shown, nullptr);

    requestLock(trigger);
    if (element == Element::WaitingSheetDuringBatch) {
        EXPECT_EQ(manager().sheet(), shown);
        EXPECT_TRUE(manager().isMasked());
        EXPECT_TRUE(door->isDoorOpen());
        EXPECT_TRUE(AuthenticationManagement::isAuthenticated());
        // The checks follow without an event loop pass, so the lock has to be carried out within
        // this call.
        manager().setIsAppInBatch(false); // the batch ends: the kept lock happens now
        EXPECT_EQ(manager().sheet(), nullptr);
        EXPECT_FALSE(door->isDoorOpen());
        EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
    } else {
        EXPECT_EQ(manager().workFlowWindow(), shown);
        // The window could be the same and still have been dismissed, so the log of the fixture's
        // presenter is searched too.
        EXPECT_FALSE(presenter_->log.join(' ').contains(QStringLiteral("dismissWizard")));
        EXPECT_FALSE(door->isDoorOpen());
    }
}

// Has no parameters, as its test always starts from an open safe. The passcode is set with empty
// questions and answers, which is accepted.
class OpenPanelsLockTest : public ShellFixture {
protected:
    void setPasscode() {
        ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(kPasscode, PasswordClass::LongPassword,
                                                                              {}, {}, {}, {}));
        for (const char* seen : {"DropboxWelcomeScreenAlreadyShown", "ItemSharingWelcomeScreenAlreadyShown"})
            (void)UserDefaults::sharedInstance().setValue(QLatin1String(seen), true);
    }
    std::shared_ptr<AppActivity> activity_ = std::make_shared<AppActivity>();
};

std::string caseName(const ::testing::TestParamInfo<std::tuple<Element, Trigger>>& info) {
    // Indexed by the numeric values of the enums, so the names must keep the order of the
    // enumerators, and a new enumerator needs a name here. ResetWhileLocked with ScreenLock picks
    // index 1 in both and gives "ResetWhileLockedScreenLock".
    static const char* const elements[] = {"FirstSetUp", "ResetWhileLocked", "WaitingSheetDuringBatch"};
    static const char* const triggers[] = {"IdleLock", "ScreenLock"};
    return std::string(elements[int(std::get<0>(info.param))]) + triggers[int(std::get<1>(info.param))];
}

// Three situations times two sources make six test cases.
INSTANTIATE_TEST_SUITE_P(Table, LockRulesTest,
                         ::testing::Combine(::testing::Values(Element::FirstSetUp, Element::ResetWhileLocked,
                                                              Element::WaitingSheetDuringBatch),
                                            ::testing::Values(Trigger::IdleLock, Trigger::ScreenLock)),
                         caseName);

// A lock cancels every open file panel: one opened over the main window with its own dimming (as the item list
// opens its export panels) and one shown as a sheet of the window manager; the dimming goes with them.
TEST_F(OpenPanelsLockTest, LockCancelsOpenFilePanels) {
    setPasscode();
    // Replaces the fixture's logging presenter, so that sheets are real widgets whose visibility
    // can be checked.
    manager().setPresenter(std::make_shared<WidgetModalPresenter>(manager()));
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    window.show();
    window.mainSplit()->openDoorWithPassword(kPasscode, PasswordClass::LongPassword, window.door());
    ASSERT_TRUE(window.door()->isDoorOpen());

    auto* ownPanel = new QFileDialog(&window, QStringLiteral("Export to a Folder"));
    // Keeps the panel an ordinary Qt widget, so its visibility does not depend on a platform
    // dialog.
    ownPanel->setOption(QFileDialog::DontUseNativeDialog);
    ownPanel->setWindowModality(Qt::WindowModal);
    // Raised by hand because the window manager does not know this panel; the finished handler
    // below takes it back, however the panel ends.
    manager().addDisableView();
    QStringList ended;
    // With the panel as context object, the connection ends when the panel is destroyed.
    QObject::connect(ownPanel, &QDialog::finished, ownPanel, [&ended](int result) {
        WindowManager::sharedInstance().removeDisableView();
        ended << QStringLiteral("own:%1").arg(result);
    });
    // Returns at once, unlike exec(), so the test can lock the safe while the panel is up.
    ownPanel->open();
    ASSERT_TRUE(ownPanel->isVisible());
    window.lockSafe();
    EXPECT_FALSE(window.door()->isDoorOpen());
    EXPECT_FALSE(ownPanel->isVisible());
    // Result 0 is QDialog::Rejected, so the lock counts as a cancel and not as a choice; one entry
    // shows that the handler ran once and the dimming was removed once.
    EXPECT_EQ(ended, QStringList{QStringLiteral("own:0")});
    EXPECT_FALSE(manager().isMasked());

    // The first lock closed the door, so it has to be opened again for the second panel.
    window.mainSplit()->openDoorWithPassword(kPasscode, PasswordClass::LongPassword, window.door());
    auto* sheetPanel = new QFileDialog(&window, QStringLiteral("Export as CSV"));
    sheetPanel->setOption(QFileDialog::DontUseNativeDialog);
    // This panel goes through the window manager, so the test adds and removes no dimming itself.
    ASSERT_TRUE(manager().displaySheet(sheetPanel));
    ASSERT_TRUE(sheetPanel->isVisible());
    window.lockSafe();
    EXPECT_FALSE(sheetPanel->isVisible());
    EXPECT_EQ(manager().sheet(), nullptr);
    EXPECT_FALSE(manager().isMasked());
}

} // namespace
