#include "browser/review/NewItemCreationWorkflowViewController.h"

#include "browser/detail/MacItemDetailCollectionController.h"
#include "model/ModelFixture.h"
#include "model/categories/CurrentCategoryManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "shell/logic/DoorState.h"
#include "shell/logic/WindowManager.h"

#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <memory>

namespace {

// A stand-in importer: every record is a number, made into a web account titled "Record <n>" in the import
// category; it counts how often each record was prepared and how often its completion ran.
class ReviewFixture : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        CurrentCategoryManager::setSharedInstance(nullptr);
        category_ = makeCategory(QStringLiteral("Import"));
    }

    void TearDown() override {
        view_.reset();
        CurrentCategoryManager::setSharedInstance(nullptr);
        ModelFixture::TearDown();
    }

    // The review of `count` records, in `host` (a sheet) or on its own.
    void open(int count, QWidget* host = nullptr) {
        QVariantList records;
        for (int i = 0; i < count; ++i)
            records.append(i);
        auto prepare = [this](const QVariant& record, const CatICPtr& category) {
            ++prepared_[record.toInt()];
            if (!AuthenticationManagement::isAuthenticated())
                ++preparedWhileLocked_;
            ItemICPtr item = makeWebAccount(category);
            if (item) {
                (void)item->setTitle(QStringLiteral("Record %1").arg(record.toInt()));
                EXPECT_TRUE(item->commitChangesWithChangeNotification(false));
            }
            return item;
        };
        view_ = std::make_unique<NewItemCreationWorkflowViewController>(
            records, category_, prepare, nullptr, [this] { ++completions_; }, host);
        view_->resize(600, 420);
        (host ? host : view_.get())->show();
        view_->startWorkflow();
    }

    // Clicks a button the way a person would: only when it is on screen and enabled.
    void press(QPushButton* button) {
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // N next, P previous, A accept all (waits for the end), T types a title ("edited <step>").
    void run(const std::string& moves) {
        for (const char move : moves) {
            switch (move) {
            case 'N':
                press(view_->nextButton());
                break;
            case 'P':
                press(view_->previousButton());
                break;
            case 'A': {
                QSignalSpy done(&view_->workflow(), &ReviewWorkflow::finished);
                press(view_->acceptAllButton());
                EXPECT_TRUE(view_->activityView()->isVisible());
                EXPECT_FALSE(view_->nextButton()->isEnabled());
                EXPECT_FALSE(view_->cancelButton()->isEnabled());
                EXPECT_TRUE(done.count() == 1 || done.wait(5000));
                break;
            }
            case 'T':
                view_->titleField()->selectAll();
                QTest::keyClicks(view_->titleField(), QStringLiteral("edited %1").arg(view_->workflow().stepIndex()));
                break;
            default:
                FAIL() << "unknown move " << move;
            }
        }
    }

    [[nodiscard]] int itemsInCategory() const { return int(category_->itemInCategory().size()); }

    CatICPtr category_;
    std::unique_ptr<NewItemCreationWorkflowViewController> view_;
    std::map<int, int> prepared_;
    int preparedWhileLocked_ = 0;
    int completions_ = 0;
};

struct SequenceCase {
    const char* moves;
    int records;
    int step; // record shown at the end
    ReviewWorkflow::State state;
    int kept; // items the workflow keeps for going back
};

TEST_F(ReviewFixture, SequencesPrepareEachRecordOnceAndEndAsExpected) {
    using S = ReviewWorkflow::State;
    const SequenceCase cases[] = {
        {"NNPPN", 3, 1, S::Reviewing, 3}, {"NNA", 5, 4, S::Finished, 3}, // accept all from the middle
        {"NNNPPA", 5, 4, S::Finished, 4},                                // accept all after going back from 3 to 1
        {"NN", 3, 2, S::Reviewing, 3},    {"NNN", 3, 2, S::Finished, 3}, // Finish on the last record
        {"N", 1, 0, S::Finished, 1},      {"A", 20, 19, S::Finished, 1}, // several slices
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.moves);
        prepared_.clear();
        completions_ = 0;
        category_ = makeCategory(QStringLiteral("Import %1").arg(c.moves));
        open(c.records);
        run(c.moves);
        const ReviewWorkflow& flow = view_->workflow();
        EXPECT_EQ(flow.stepIndex(), c.step);
        EXPECT_EQ(flow.state(), c.state);
        EXPECT_EQ(flow.preparedItems().size(), c.kept);
        const int reached = c.state == S::Finished ? c.records : c.kept;
        EXPECT_EQ(int(prepared_.size()), reached);
        for (const auto& [record, times] : prepared_)
            EXPECT_EQ(times, 1) << "record " << record;
        EXPECT_EQ(itemsInCategory(), reached);
        EXPECT_EQ(completions_, c.state == S::Finished ? 1 : 0);
        if (c.state == S::Finished) {
            const CatICPtr current = CurrentCategoryManager::sharedInstance().currentCategoryIC();
            ASSERT_TRUE(current);
            EXPECT_EQ(current->catID(), category_->catID());
        }
    }
}

TEST_F(ReviewFixture, GoingBackShowsTheSameItemsWithTheirSavedTitles) {
    open(3);
    run("TN");
    const ItemICPtr first = view_->workflow().preparedItems().at(0);
    run("TNPP");
    EXPECT_EQ(view_->workflow().currentItem(), first);
    EXPECT_EQ(view_->titleField()->text(), QStringLiteral("edited 0"));
    EXPECT_EQ(first->title(), QStringLiteral("edited 0"));
    run("N");
    EXPECT_EQ(view_->titleField()->text(), QStringLiteral("edited 1"));
    EXPECT_EQ(view_->workflow().currentItem(), view_->workflow().preparedItems().at(1));
}

TEST_F(ReviewFixture, AcceptAllSavesTheShownItemAndLeavesTheRestAsPrepared) {
    open(5);
    run("NNT");
    run("A");
    EXPECT_EQ(view_->workflow().preparedItems().at(2)->title(), QStringLiteral("edited 2"));
    // Nothing moves once the review is over.
    EXPECT_FALSE(view_->nextButton()->isEnabled());
    view_->workflow().next();
    view_->workflow().cancel();
    EXPECT_EQ(completions_, 1);
    EXPECT_EQ(itemsInCategory(), 5);
}

TEST_F(ReviewFixture, ButtonsFollowTheStep) {
    open(3);
    EXPECT_EQ(view_->nextButton()->text(), QStringLiteral("Next"));
    EXPECT_TRUE(view_->acceptAllButton()->isVisible());
    EXPECT_FALSE(view_->previousButton()->isVisible());
    EXPECT_FALSE(view_->activityView()->isVisible());
    run("NN");
    EXPECT_EQ(view_->nextButton()->text(), QStringLiteral("Finish"));
    EXPECT_FALSE(view_->acceptAllButton()->isVisible());
    EXPECT_TRUE(view_->previousButton()->isVisible());

    open(1);
    EXPECT_EQ(view_->nextButton()->text(), QStringLiteral("Finish"));
    EXPECT_FALSE(view_->acceptAllButton()->isVisible());
    EXPECT_FALSE(view_->previousButton()->isVisible());
}

TEST_F(ReviewFixture, ZeroRecordsCannotGoOnButCanCancel) {
    open(0);
    EXPECT_FALSE(view_->nextButton()->isEnabled());
    EXPECT_FALSE(view_->acceptAllButton()->isEnabled());
    EXPECT_FALSE(view_->previousButton()->isVisible());
    view_->workflow().next();
    view_->workflow().acceptAll();
    QTest::qWait(10);
    EXPECT_EQ(view_->workflow().state(), ReviewWorkflow::State::Reviewing);
    EXPECT_EQ(completions_, 0);
    EXPECT_TRUE(prepared_.empty());
    press(view_->cancelButton());
    EXPECT_EQ(view_->workflow().state(), ReviewWorkflow::State::Cancelled);
}

// A shown record that cannot be written keeps the review on it: Next, Previous and Accept all stop there and say
// so; once writing works again the review goes on. The default save reports the store's refusal.
TEST_F(ReviewFixture, AFailedSaveKeepsTheReviewOnTheRecord) {
    const auto prepare = [this](const QVariant&, const CatICPtr& category) {
        ItemICPtr item = makeWebAccount(category);
        EXPECT_TRUE(item && item->commitChangesWithChangeNotification(false));
        return item;
    };
    bool failing = true;
    ReviewWorkflow flow(QVariantList{0, 1, 2}, category_, prepare, {}, [this] { ++completions_; });
    flow.setSaveBlock([&failing](const ReviewWorkflow::ItemPtr&) { return !failing; });
    QSignalSpy failed(&flow, &ReviewWorkflow::saveFailed);
    flow.startWorkflow();
    const struct {
        void (ReviewWorkflow::*move)();
        bool fails;
        int step;
    } moves[] = {
        {&ReviewWorkflow::next, true, 0},     {&ReviewWorkflow::acceptAll, true, 0}, {&ReviewWorkflow::next, false, 1},
        {&ReviewWorkflow::previous, true, 1}, {&ReviewWorkflow::previous, false, 0},
    };
    int failures = 0;
    for (const auto& m : moves) {
        failing = m.fails;
        (flow.*m.move)();
        failures += m.fails ? 1 : 0;
        EXPECT_EQ(flow.stepIndex(), m.step);
        EXPECT_EQ(flow.state(), ReviewWorkflow::State::Reviewing);
        EXPECT_EQ(failed.count(), failures);
    }
    EXPECT_EQ(completions_, 0);

    // The default save: a title the store refuses to write.
    ReviewWorkflow plain(QVariantList{0, 1}, category_, prepare);
    QSignalSpy plainFailed(&plain, &ReviewWorkflow::saveFailed);
    plain.startWorkflow();
    plain.setTitleText(QStringLiteral("Renamed"));
    ItemInterationController::PictureCommitter refusing;
    refusing.commitOnDiskCacheFullSizeCard = [](ItemInterationController&) { return false; };
    ItemInterationController::setPictureCommitter(refusing);
    plain.next();
    ItemInterationController::setPictureCommitter({});
    EXPECT_EQ(plain.stepIndex(), 0);
    EXPECT_EQ(plainFailed.count(), 1);
    plain.next();
    EXPECT_EQ(plain.stepIndex(), 1);
    EXPECT_EQ(plainFailed.count(), 1);
    EXPECT_EQ(plain.preparedItems().first()->title().value_or(QString()), QStringLiteral("Renamed"));
}

TEST_F(ReviewFixture, CancelDeletesTheCategoryWithItsItemsAndPostsARefresh) {
    open(4);
    run("NN");
    ASSERT_EQ(itemsInCategory(), 3);
    const QString categoryId = category_->catID().value_or(QString());
    int refreshes = 0;
    const NotificationObserver observer = NotificationCenter::defaultCenter().addObserver(
        Notifications::REFRESH_DB, [&refreshes](const Notification&) { ++refreshes; });
    bool told = false;
    view_->setCancelHandler([&told] { told = true; });
    press(view_->cancelButton());
    EXPECT_TRUE(told);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(completions_, 0);
    EXPECT_FALSE(CategoryInteractionController::categoryIdsInContext(local_).contains(categoryId));
    EXPECT_FALSE(view_->nextButton()->isEnabled());
}

} // namespace

namespace {

// A save that cannot be written is reported, and the review stays on the item with what was typed, whether the
// person pressed Next, Previous or Accept all.
TEST_F(ReviewFixture, AFailedSaveKeepsTheItemOnScreen) {
    open(3);
    run("NT");
    const ItemICPtr shown = view_->workflow().currentItem();
    ASSERT_TRUE(view_->detailPanel());
    EXPECT_TRUE(view_->detailPanel()->isInCreationMode());
    view_->workflow().setSaveBlock([](const ItemICPtr&) { return false; });
    QSignalSpy failed(&view_->workflow(), &ReviewWorkflow::saveFailed);
    for (QPushButton* button : {view_->nextButton(), view_->previousButton(), view_->acceptAllButton()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        press(button);
        QTest::qWait(5);
        EXPECT_EQ(view_->workflow().state(), ReviewWorkflow::State::Reviewing);
        EXPECT_EQ(view_->workflow().stepIndex(), 1);
        EXPECT_EQ(view_->workflow().currentItem(), shown);
        EXPECT_EQ(view_->titleField()->text(), QStringLiteral("edited 1"));
    }
    EXPECT_EQ(failed.count(), 3);
    EXPECT_EQ(completions_, 0);
}

// Accepting everything is one batch: a lock asked for meanwhile waits until every record is made, and a lock that
// does not wait (the computer going to sleep) closes the sheet under the review, which then makes the rest before
// the keys go. Either way the import is whole and nothing is made while the safe is locked.
TEST_F(ReviewFixture, ALockWhileAcceptingAllLeavesTheImportWhole) {
    constexpr int kRecords = 3 * ReviewWorkflow::kAcceptSlice + 1;
    WindowManager& manager = WindowManager::sharedInstance();
    for (const bool evenWhileBusy : {false, true}) {
        SCOPED_TRACE(evenWhileBusy ? "a lock that does not wait" : "a lock that waits for the batch");
        prepared_.clear();
        preparedWhileLocked_ = 0;
        category_ = makeCategory(QStringLiteral("Import %1").arg(int(evenWhileBusy)));
        // The door's rules as the application wires them: a lock waits for the busy flag, and closing the door
        // closes the sheets before the keys go.
        DoorState door;
        door.setBusyCheck([&manager] { return manager.isAppInBatch(); });
        QObject::connect(&manager, &WindowManager::busyChanged, &door, [&door](bool busy) {
            if (!busy)
                door.busyEnded();
        });
        QDialog sheet;
        QObject::connect(&door, &DoorState::willClose, &sheet, [&sheet] {
            sheet.done(QDialog::Rejected);
            EXPECT_TRUE(AuthenticationManagement::logOut());
        });
        ASSERT_TRUE(door.open(false));
        open(kRecords, &sheet);

        press(view_->acceptAllButton());
        EXPECT_TRUE(manager.isAppInBatch());
        (void)door.lock(false, evenWhileBusy);
        EXPECT_EQ(door.isDoorOpen(), !evenWhileBusy);
        ASSERT_TRUE(QTest::qWaitFor([&] { return door.state() == DoorState::State::Closed; }, 5000));
        QTest::qWait(20); // no slice is left to run
        EXPECT_EQ(int(prepared_.size()), kRecords);
        EXPECT_EQ(preparedWhileLocked_, 0);
        EXPECT_FALSE(manager.isAppInBatch());
        EXPECT_EQ(view_->workflow().state(), ReviewWorkflow::State::Finished);
        ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));
        EXPECT_EQ(itemsInCategory(), kRecords);
        view_.reset();
    }
}

} // namespace
