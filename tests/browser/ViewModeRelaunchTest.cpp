#include "WholeAppFixture.h"

#include "app/Application.h"
#include "browser/BrowserServicesProvider.h"
#include "browser/list/MainContentViewController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "platform/AppActivity.h"
#include "platform/Clock.h"
#include "platform/Motion.h"
#include "platform/NotificationCenter.h"
#include "shell/door/DoorContainerController.h"
#include "shell/logic/KeypadHandOver.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"
#include "store/StoreFixture.h"
#include "store/passcodes/PasswordClass.h"
#include "store/resources/LocaleManager.h"

#include <QTreeView>

namespace {

// Two launches of the whole application over one home, as a user quits and starts it again.
class ViewModeRelaunchTest : public WholeAppFixture {
protected:
    void launch() {
        app_.reset();
        WindowManager::setSharedInstance(nullptr);
        CurrentCategoryManager::setSharedInstance(nullptr);
        app_ = std::make_unique<Application>();
        ASSERT_TRUE(app_->start({QStringLiteral("quivern"), QStringLiteral("--home"), home_->path()}));
        app_->mainWindow()->resize(1100, 760);
        settle();
    }
    static MainContentViewController* itemList() { return browser() ? browser()->itemList() : nullptr; }
};

// The display mode the user chose is shown again after a relaunch, once the safe is open.
TEST_F(ViewModeRelaunchTest, ViewModeSurvivesARelaunch) {
    ASSERT_NO_FATAL_FAILURE(launch());
    setupwizard::run(PasswordClass::FourDigit, [this] { handOver(); });
    // The door opens once the unlock work behind it has ended.
    ASSERT_TRUE(
        testsupport::waitUntil([this] { return app_->mainWindow()->door()->isDoorOpen(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(itemList());
    EXPECT_EQ(itemList()->shownMode(), 0);
    CurrentCategoryManager::sharedInstance().setViewMode(2); // what the window's mode control does
    settle();
    EXPECT_EQ(itemList()->shownMode(), 2);

    ASSERT_NO_FATAL_FAILURE(launch());
    DoorContainerController* door = app_->mainWindow()->door();
    EXPECT_FALSE(door->isDoorOpen());
    keypads::enter(door, true);
    handOver();
    ASSERT_TRUE(testsupport::waitUntil([door] { return door->isDoorOpen(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(itemList());
    EXPECT_EQ(itemList()->shownMode(), 2);
    EXPECT_TRUE(itemList()->extendedListView()->isVisibleTo(itemList()));
    EXPECT_FALSE(itemList()->gridView()->isVisibleTo(itemList()));
}

} // namespace
