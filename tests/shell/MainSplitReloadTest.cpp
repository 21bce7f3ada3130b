#include "ShellFixture.h"

#include "shell/door/DoorContainerController.h"
#include "shell/main/AppDelegate.h"
#include "shell/main/MainSplitController.h"
#include "shell/main/MainWindowController.h"
#include "shell/services/BrowserServices.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/categories/SmartViewFactory.h"
#include "platform/AppActivity.h"
#include "platform/Notifications.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include "common/TestSupport.h"

#include <QSignalSpy>
#include <QSplitter>

namespace {

// The browser's panes as placeholders, counting how often the shell asks them to reload.
class CountingBrowser : public BrowserServices {
public:
    int reloads = 0;
    void reloadData() override { ++reloads; }
};

class MainSplitReloadTest : public ShellFixture {
protected:
    MainSplitReloadTest() {
        BrowserServices::setInstance(browser_);
        EXPECT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
            QStringLiteral("correct horse"), PasswordClass::LongPassword, {}, {}, {}, {}));
        window_ = std::make_unique<MainWindowController>();
        delegate_ = std::make_unique<AppDelegate>(*window_, std::make_shared<AppActivity>());
    }
    ~MainSplitReloadTest() override {
        delegate_.reset();
        window_.reset();
        BrowserServices::setInstance(nullptr);
        // The category shown here must not be the next test's.
        CurrentCategoryManager::setSharedInstance(nullptr);
    }
    void unlock() {
        window_->mainSplit()->openDoorWithPassword(QStringLiteral("correct horse"), PasswordClass::LongPassword,
                                                   window_->door());
        ASSERT_TRUE(window_->door()->isDoorOpen());
    }

    std::shared_ptr<CountingBrowser> browser_ = std::make_shared<CountingBrowser>();
    std::unique_ptr<MainWindowController> window_;
    std::unique_ptr<AppDelegate> delegate_;
};

// A restore (or a share import, or the cloud switched on) and a change from another device reload the outline
// and the list of the open safe at once; a closed safe waits for its next unlock.
TEST_F(MainSplitReloadTest, OutsideChangesReloadTheOpenSafe) {
    for (const QString& name : {Notifications::REFRESH_DB, Notifications::changeOnCategory}) {
        const int before = browser_->reloads;
        NotificationCenter::defaultCenter().post(name);
        EXPECT_EQ(browser_->reloads, before) << "closed safe, " << name.toStdString();
    }
    unlock();
    for (const QString& name : {Notifications::REFRESH_DB, Notifications::changeOnCategory}) {
        const int before = browser_->reloads;
        NotificationCenter::defaultCenter().post(name);
        EXPECT_EQ(browser_->reloads, before + 1) << name.toStdString();
    }
}

// A changed favourite runs the shown search again when the shown view looks at favourites, and only then.
TEST_F(MainSplitReloadTest, FavouriteChangeSearchesAgainInAFavouriteView) {
    unlock();
    // The saved searches live in a store that opens in the background.
    ASSERT_TRUE(testsupport::waitUntil([] {
        ContextManagement& registry = ContextManagement::sharedInstance();
        return registry.userSmartViewsManagedObjectContext() &&
               registry.isStartedForType(ContextObjectFactory::fileContextSmartViews());
    }));
    CurrentCategoryManager& current = CurrentCategoryManager::sharedInstance();
    const auto view = SmartViewFactory::createSmartViewFavorite();
    ASSERT_TRUE(view);
    current.setCurrentCategoryIC(view);
    const struct {
        const char* searchText;
        int searches;
    } cases[] = {{"favorite:yes", 1}, {"FAVORITE:no kind:pdf", 1}, {"kind:pdf", 0}};
    for (const auto& c : cases) {
        (void)view->coreDataCategory()->setValue(QStringLiteral("search_text"), QLatin1String(c.searchText));
        current.setCurrentSearchingCriteria(QStringLiteral("bank"));
        QSignalSpy searches(&current, &CurrentCategoryManager::currentSearchingCriteriaChanged);
        NotificationCenter::defaultCenter().post(Notifications::categoryFavoriteNeedToRefresh);
        EXPECT_EQ(searches.count(), c.searches) << c.searchText;
        EXPECT_EQ(current.currentSearchingCriteria(), QStringLiteral("bank"));
    }
}

// In a narrow window the divider leaves the list its 800 points, wherever it is dropped.
TEST_F(MainSplitReloadTest, DroppedDividerLeavesTheListItsRoom) {
    window_->resize(1050, 700);
    window_->show();
    unlock();
    QCoreApplication::processEvents();
    QSplitter* split = window_->mainSplit()->splitView();
    ASSERT_LT(split->width(), 1080);
    split->setSizes({280, split->width() - 280});
    ASSERT_EQ(split->sizes().value(0), 280);
    emit split->splitterMoved(280, 1);
    EXPECT_EQ(split->sizes().value(0), split->width() - 800);
}

} // namespace
