#include "RecordingPresenter.h"
#include "model/ModelFixture.h"

#include "shell/door/DoorContainerController.h"
#include "shell/logic/DoorState.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/AppDelegate.h"
#include "shell/main/MainSplitController.h"
#include "shell/main/MainWindowController.h"

#include "model/pictures/ThumbnailCardManager.h"
#include "platform/AppActivity.h"
#include "platform/Clock.h"
#include "platform/Motion.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/upgrades/UpgradeManager.h"

#include <QCoreApplication>
#include <QLabel>

namespace {

// The unlock over a real safe whose pictures are out of date: they are made again behind the door's progress
// before the door opens, and only a store whose items all succeeded is recorded as done.
class UnlockPicturesTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        Motion::setEnabled(false);
        Clock::setShared(clock_);
        NotificationCenter::setDefaultCenter(nullptr);
        WindowManager::setSharedInstance(nullptr);
        WindowManager::sharedInstance().setPresenter(presenter_);
        // As after a first set-up: nothing left to upgrade, the welcome sheets seen.
        UpgradeManager::markUpgradesDoneAtFirstSetUp(QCoreApplication::applicationVersion());
        for (const char* seen : {"DropboxWelcomeScreenAlreadyShown", "ItemSharingWelcomeScreenAlreadyShown"})
            UserDefaults::sharedInstance().setValue(QLatin1String(seen), true);
        category_ = makeCategory(QStringLiteral("Web"));
        (void)makeWebAccount(category_);
        ThumbnailCardManager::contextsHaveBeenRegenerated(
            QStringList{ContextObjectFactory::configName(), local_->name()});
        ThumbnailCardManager::forceRegenerationForContext(local_->name()); // as after items were encrypted again
    }
    void TearDown() override {
        WindowManager::setSharedInstance(nullptr);
        Clock::setShared(nullptr);
        Motion::setEnabled(true);
    }

    // Unlocks and follows the door until it opens: whether the progress was shown on the way.
    bool unlockShowingProgress(MainWindowController& window) {
        EXPECT_TRUE(AuthenticationManagement::logOut());
        DoorContainerController* door = window.door();
        window.mainSplit()->openDoorWithPassword(kPasscode, PasswordClass::LongPassword, door);
        const bool shown = door->isActivityShown() && !door->isDoorOpen();
        EXPECT_FALSE(door->doorState().acceptsPasscode());
        EXPECT_TRUE(testsupport::waitUntil([door] { return door->isDoorOpen(); }, std::chrono::seconds(20)));
        EXPECT_FALSE(door->isActivityShown());
        return shown;
    }

    std::shared_ptr<AppActivity> activity_ = std::make_shared<AppActivity>();
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingPresenter> presenter_ = std::make_shared<RecordingPresenter>();
    CatICPtr category_;
};

TEST_F(UnlockPicturesTest, ProgressIsShownAndAStoreIsRecordedOnlyWhenAllItsItemsSucceeded) {
    // An item whose pictures cannot be made yet: the store stays due, the safe opens all the same.
    const ItemICPtr unfinished =
        ItemInterationController::createNewItemInterationControllerIntoCatIC(category_, templateIC(kWebAccount));
    ASSERT_TRUE(unfinished);
    save();
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    window.show();
    EXPECT_TRUE(unlockShowingProgress(window));
    EXPECT_TRUE(ThumbnailCardManager::cacheNeedToBeRegeneratedForContext(local_->name()));

    window.lockSafe();
    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));
    unfinished->setItemInNormalState();
    save();
    EXPECT_TRUE(unlockShowingProgress(window));
    EXPECT_FALSE(ThumbnailCardManager::cacheNeedToBeRegeneratedForContext(local_->name()));

    // Up to date: the next unlock shows nothing and opens at once.
    window.lockSafe();
    EXPECT_FALSE(unlockShowingProgress(window));
}

// A lock asked while the pictures are being made is kept: the work ends, the door stays closed and the keys go.
TEST_F(UnlockPicturesTest, LockDuringThePicturesKeepsTheDoorClosed) {
    MainWindowController window;
    AppDelegate delegate(window, activity_);
    window.show();
    ASSERT_TRUE(AuthenticationManagement::logOut());
    DoorContainerController* door = window.door();
    window.mainSplit()->openDoorWithPassword(kPasscode, PasswordClass::LongPassword, door);
    ASSERT_TRUE(door->isActivityShown());
    window.lockSafe();
    EXPECT_TRUE(testsupport::waitUntil([door] { return !door->isActivityShown(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(door->isDoorOpen());
    EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
    EXPECT_TRUE(door->doorState().acceptsPasscode());
}

} // namespace
