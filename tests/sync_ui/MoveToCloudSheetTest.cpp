/*
 * Checks a sheet that offers to move local categories to a cloud folder, with the real moves
 * replaced by callbacks that the test holds. The fixture builds the sheet from fixed lists and
 * ports, and a click on OK makes the sheet's worker call those ports. Progress comes in as
 * notifications and the busy state goes out to the window manager, so both shared instances are
 * replaced around each test. The cases cover the wait for remote items, the selection, completed
 * moves, a timeout and an empty choice.
 */
#include "common/TestSupport.h"

#include "model/categories/CategoryInteractionController.h"
#include "platform/NotificationCenter.h"
#include "shell/logic/WindowManager.h"
#include "sync/ui/FirstCategoryMoveToCloudWindowController.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The sheet over two movable categories and one already in the cloud folder, with moves the test answers.
class MoveToCloudSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        NotificationCenter::setDefaultCenter(std::make_unique<NotificationCenter>());
        // The reset comes before the presenter is set, or the presenter would go to the instance
        // being dropped.
        WindowManager::setSharedInstance(nullptr);
        WindowManager::sharedInstance().setPresenter(std::make_shared<ModalPresenter>());
    }
    void TearDown() override {
        // The sheet goes first, while the window manager and notification centre it was used with
        // are still in place.
        sheet_.reset();
        WindowManager::setSharedInstance(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
    }

    static std::shared_ptr<CategoryToMoveObject> row(int type, bool selectable, bool selected = false) {
        auto object = std::make_shared<CategoryToMoveObject>(
            CategoryInteractionController::CategoryInteractionControllerSmartView(type));
        object->setIsSelectable(selectable);
        object->setIsSelected(selected);
        object->setSendNotificationOnUpdate(selectable);
        return object;
    }

    // May be called twice in one test: the new sheet replaces the old one, but moved_ and pending_
    // keep their earlier entries.
    void open(bool keep, qint64 remoteItems, int timeoutMs = 5000) {
        FirstCategoryMoveToCloudWindowController::Lists lists;
        lists.computerName = QStringLiteral("This computer");
        lists.local = {row(CategoryInteractionController::Favorites, true),
                       row(CategoryInteractionController::AllItems, true)};
        lists.dropbox = {row(CategoryInteractionController::Conflicts, false, true)};
        CategoryMoveWorker::Ports ports;
        // The answer is stored, not given, so a test decides when a move ends, or leaves it
        // unanswered to reach the timeout.
        ports.moveCategory = [this](const CategoryMoveWorker::CatICPtr& category, std::function<void(bool)> done) {
            moved_ << category;
            pending_ << std::move(done);
        };
        ports.setBusy = [](bool busy) { WindowManager::sharedInstance().setIsAppInBatch(busy); };
        sheet_ = std::make_unique<FirstCategoryMoveToCloudWindowController>(
            QStringLiteral("Dropbox"), keep, remoteItems, lists, ports, nullptr,
            CategoryMoveWorker::Timing{5, 5, timeoutMs});
    }

    // Filled in step with pending_: the same index in both is the same move.
    QList<CategoryMoveWorker::CatICPtr> moved_;
    QList<std::function<void(bool)>> pending_;
    std::unique_ptr<FirstCategoryMoveToCloudWindowController> sheet_;
};

} // namespace

TEST_F(MoveToCloudSheetTest, TheSheetWaitsForTheCountedItemsThenListsTheCategories) {
    open(false, 3);
    EXPECT_TRUE(sheet_->isWaiting());
    EXPECT_FALSE(sheet_->okButton()->isEnabled());
    EXPECT_FALSE(sheet_->skipButton()->isEnabled());
    EXPECT_EQ(sheet_->progressBar()->maximum(), 3);
    // Three posts match the three counted items, and the wait must end within the last post, as no
    // event loop runs before the check.
    for (int i = 0; i < 3; ++i)
        NotificationCenter::defaultCenter().post(QStringLiteral("DropboxItemDownloaded"));
    EXPECT_FALSE(sheet_->isWaiting());
    EXPECT_TRUE(sheet_->okButton()->isEnabled());
    // Two sections: this computer's categories, then those already in the cloud folder.
    ASSERT_EQ(sheet_->outlineView()->topLevelItemCount(), 2);
    EXPECT_EQ(sheet_->outlineView()->topLevelItem(0)->text(0), "This computer");
    // The Conflicts row, built as selected but not selectable, hence ticked and disabled.
    QTreeWidgetItem* cloudRow = sheet_->outlineView()->topLevelItem(1)->child(0);
    EXPECT_EQ(cloudRow->checkState(0), Qt::Checked);
    EXPECT_FALSE(cloudRow->flags() & Qt::ItemIsEnabled) << "the cloud's own categories cannot be changed";

    // A known cloud store skips the wait, whatever the cloud holds.
    open(true, 3);
    EXPECT_FALSE(sheet_->isWaiting());
    EXPECT_TRUE(sheet_->okButton()->isEnabled());
}

TEST_F(MoveToCloudSheetTest, SelectAllIsTriStateAndOkMovesTheTwoCategories) {
    open(true, 0);
    QTreeWidgetItem* first = sheet_->outlineView()->topLevelItem(0)->child(0);
    first->setCheckState(0, Qt::Checked);
    EXPECT_EQ(sheet_->selectAllCheckbox()->checkState(), Qt::PartiallyChecked);
    // With one of two rows ticked, the click must go from partial to fully checked, not to
    // unchecked.
    sheet_->selectAllCheckbox()->click();
    EXPECT_EQ(sheet_->selectAllCheckbox()->checkState(), Qt::Checked);
    EXPECT_TRUE(sheet_->lists().local[1]->isSelected());

    QSignalSpy finished(sheet_->worker(), &CategoryMoveWorker::finished);
    sheet_->okButton()->click();
    EXPECT_TRUE(WindowManager::sharedInstance().isAppInBatch());
    // Both moves are requested before either is answered; the assertion also guards the indexing
    // below.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pending_.size() == 2; }));
    EXPECT_EQ(moved_[0], sheet_->lists().local[0]->catIC());
    EXPECT_EQ(moved_[1], sheet_->lists().local[1]->catIC());
    pending_[0](true);
    pending_[1](true);
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
    EXPECT_FALSE(WindowManager::sharedInstance().isAppInBatch());
}

TEST_F(MoveToCloudSheetTest, TheBusyFlagFallsWhenAMoveNeverReportsAndNothingChosenJustCloses) {
    open(true, 0, 40);
    sheet_->lists().local[0]->setIsSelected(true);
    QSignalSpy finished(sheet_->worker(), &CategoryMoveWorker::finished);
    sheet_->okButton()->click();
    EXPECT_TRUE(WindowManager::sharedInstance().isAppInBatch());
    // No answer is given, so the 40 ms limit has to end the run, well inside this wait.
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_TRUE(finished.at(0).at(2).toBool());
    EXPECT_FALSE(WindowManager::sharedInstance().isAppInBatch());

    open(true, 0);
    sheet_->okButton()->click();
    // The one entry is left from the first sheet, so the second OK added none.
    EXPECT_TRUE(moved_.size() == 1) << "choosing nothing moves nothing";
    EXPECT_FALSE(WindowManager::sharedInstance().isAppInBatch());
}
