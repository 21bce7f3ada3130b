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

#include <QAction>
#include <QCoreApplication>

namespace {

// What is on screen when a lock request comes.
enum class Element { FirstSetUp, ResetWhileLocked, WaitingSheetDuringBatch };
// Where the request comes from.
enum class Trigger { IdleLock, ScreenLock };

const QString kPasscode = QStringLiteral("correct horse");

class LockRulesTest : public ShellFixture, public ::testing::WithParamInterface<std::tuple<Element, Trigger>> {
protected:
    void setPasscode() {
        ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
            kPasscode, PasswordClass::LongPassword, QStringLiteral("Pet?"), QStringLiteral("Rex"),
            QStringLiteral("Town?"), QStringLiteral("Lyon")));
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
        clock_->advance(2 * 30'000 + 10);
    }

    std::shared_ptr<AppActivity> activity_ = std::make_shared<AppActivity>();
};

// A lock request never takes away what a closed safe shows, and during batch work it waits for the end without
// closing anything; then it closes everything and wipes the keys.
TEST_P(LockRulesTest, ElementStaysAndABatchLockHappensWhenItEnds) {
    const auto [element, trigger] = GetParam();
    if (element != Element::FirstSetUp)
        setPasscode();
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    DoorContainerController* door = window.door();

    QObject* shown = nullptr;
    switch (element) {
    case Element::FirstSetUp:
        delegate.applicationDidFinishLaunching();
        shown = manager().workFlowWindow();
        break;
    case Element::ResetWhileLocked:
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
        manager().setIsAppInBatch(true);
        shown = waiting;
        break;
    }
    }
    ASSERT_NE(shown, nullptr);

    requestLock(trigger);
    if (element == Element::WaitingSheetDuringBatch) {
        EXPECT_EQ(manager().sheet(), shown);
        EXPECT_TRUE(manager().isMasked());
        EXPECT_TRUE(door->isDoorOpen());
        EXPECT_TRUE(AuthenticationManagement::isAuthenticated());
        manager().setIsAppInBatch(false); // the batch ends: the kept lock happens now
        EXPECT_EQ(manager().sheet(), nullptr);
        EXPECT_FALSE(door->isDoorOpen());
        EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
    } else {
        EXPECT_EQ(manager().workFlowWindow(), shown);
        EXPECT_FALSE(presenter_->log.join(' ').contains(QStringLiteral("dismissWizard")));
        EXPECT_FALSE(door->isDoorOpen());
    }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Element, Trigger>>& info) {
    static const char* const elements[] = {"FirstSetUp", "ResetWhileLocked", "WaitingSheetDuringBatch"};
    static const char* const triggers[] = {"IdleLock", "ScreenLock"};
    return std::string(elements[int(std::get<0>(info.param))]) + triggers[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Table, LockRulesTest,
                         ::testing::Combine(::testing::Values(Element::FirstSetUp, Element::ResetWhileLocked,
                                                              Element::WaitingSheetDuringBatch),
                                            ::testing::Values(Trigger::IdleLock, Trigger::ScreenLock)),
                         caseName);

} // namespace
