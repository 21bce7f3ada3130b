/*
 * Checks, without opening a window, the rules for listing remote storage, selecting categories,
 * moving them and waiting for their downloads. The provider and selection tests call static
 * functions on prepared rows and state. The waiting phase and the worker depend on timers and
 * notifications, so their tests run the event loop through waitUntil, processEventsFor or a signal
 * spy. MoveRecorder stands in for the worker's surroundings and keeps the completion callbacks,
 * which lets a test choose when, in which order and whether a move reports.
 */
#include "common/TestSupport.h"
#include "model/categories/CategoryInteractionController.h"
#include "platform/NotificationCenter.h"
#include "sync/CategoryMoveWaitingPhase.h"
#include "sync/CategoryMoveWorker.h"
#include "sync/CategoryToMoveObject.h"
#include "sync/RemoteStorageProvider.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using testsupport::processEventsFor;
using testsupport::waitUntil;

namespace {

// Each test gets its own notification centre, so nothing it observes leaks into the next.
class SyncWindowCores : public ::testing::Test {
protected:
    void SetUp() override { NotificationCenter::setDefaultCenter(std::make_unique<NotificationCenter>()); }
    void TearDown() override { NotificationCenter::setDefaultCenter(nullptr); }

    // Counts what is delivered while the action runs: the total is returned straight afterwards,
    // so an announcement queued for later would be missed.
    int countPosts(const QString& name, const std::function<void()>& action) {
        int posts = 0;
        auto observer = NotificationCenter::defaultCenter().addObserver(name, [&](const Notification&) { ++posts; });
        action();
        return posts;
    }
};

CategoryToMoveList movableRows(int count) {
    CategoryToMoveList rows;
    for (int i = 0; i < count; ++i) {
        auto row = std::make_shared<CategoryToMoveObject>();
        row->setIsSelectable(true);
        row->setSendNotificationOnUpdate(true);
        rows.append(row);
    }
    return rows;
}

} // namespace

TEST(RemoteStorageProviderRules, ANewICloudStoreTakesOneMoreThanTheLargestKnownNumber) {
    struct Case {
        QStringList known;
        int expected;
    };
    // Suffixes compare as numbers: with 10 and 9 known the answer is 11, where text order would
    // pick 9 and answer 10, which is taken. Gaps stay unfilled, so 0, 2 and 10 also give 11. Names
    // with another prefix or a suffix that is no number are passed over, and with nothing left to
    // count the answer is 1.
    const QList<Case> cases = {
        {{}, 1},
        {{"FileContextiCloud0"}, 1},
        {{"FileContextiCloud0", "FileContextiCloud2", "FileContextiCloud10"}, 11},
        {{"FileContextiCloud10", "FileContextiCloud9"}, 11},
        {{"FileContextiCloud3", "FileContextiCloudx", "FileContextDefault"}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteStorageProviderFactory::nextiCloudStoreNumber(c.known), c.expected)
            << c.known.join(',').toStdString();
}

TEST(RemoteStorageProviderRules, RowsComeICloudFirstAndFollowTheSettingAndTheStoresInSynch) {
    RemoteStorageState state;
    auto rows = RemoteStorageProviderFactory::allAvailableRemoteStorageProviders(state);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].isICloud());
    EXPECT_EQ(rows[0].providerImage, "ExternalAccount_iCloud.png");
    EXPECT_TRUE(rows[1].isDropbox());
    EXPECT_EQ(rows[1].matchingContextName, "FileContextDropbox");
    for (const auto& row : rows) {
        EXPECT_FALSE(row.alreadyActivated);
        EXPECT_EQ(row.activationButtonName, "Activate");
    }

    state.iCloudSettingActivated = true;
    state.linkedDropboxUserID = "acc42";
    // No iCloud store is listed here, yet the iCloud row comes out activated: it follows the
    // setting alone. The Dropbox row needs its own name in this list, the prefix plus the linked
    // user ID.
    state.storesInSynch = {"FileContextDefault", "FileContextDropboxacc42"};
    rows = RemoteStorageProviderFactory::allAvailableRemoteStorageProviders(state);
    EXPECT_TRUE(rows[0].alreadyActivated);
    EXPECT_EQ(rows[1].matchingContextName, "FileContextDropboxacc42");
    EXPECT_TRUE(rows[1].alreadyActivated);
    EXPECT_EQ(rows[1].activationButtonName, "Deactivate");

    // A linked account whose store is not in synchronisation leaves the row off.
    state.storesInSynch = {"FileContextiCloud1"};
    rows = RemoteStorageProviderFactory::allAvailableRemoteStorageProviders(state);
    EXPECT_FALSE(rows[1].alreadyActivated);
}

TEST_F(SyncWindowCores, RowsAnnounceTheirChangesOnlyWhenAskedAndSelectAllIsTriState) {
    auto rows = movableRows(2);
    EXPECT_EQ(CategoryMoveSelection::selectAllState(rows), CategoryMoveSelection::State::Off);

    // A new row announces nothing; a row set to announce does so on each change.
    CategoryToMoveObject fresh;
    EXPECT_FALSE(fresh.isSelected() || fresh.isSelectable() || fresh.sendNotificationOnUpdate());
    EXPECT_EQ(countPosts(CategoryToMoveObject::CategoryToMoveSelectionChanged, [&] { fresh.setIsSelected(true); }), 0);
    EXPECT_EQ(countPosts(CategoryToMoveObject::CategoryToMoveSelectionChanged, [&] { rows[0]->setIsSelected(true); }),
              1);
    EXPECT_EQ(CategoryMoveSelection::selectAllState(rows), CategoryMoveSelection::State::Mixed);

    // Pressing the mixed box selects everything, without a single announcement.
    CategoryMoveSelection::State state{};
    EXPECT_EQ(countPosts(CategoryToMoveObject::CategoryToMoveSelectionChanged,
                         [&] {
                             // The state passed in is the one the box shows when pressed, and
                             // Mixed is turned into On. The rows' announcements are muted during
                             // the change and restored afterwards; otherwise selecting rows[1]
                             // would post once.
                             state = CategoryMoveSelection::selectAllValueChanged(rows,
                                                                                  CategoryMoveSelection::State::Mixed);
                         }),
              0);
    EXPECT_EQ(state, CategoryMoveSelection::State::On);
    EXPECT_EQ(CategoryMoveSelection::selectAllState(rows), CategoryMoveSelection::State::On);
    EXPECT_TRUE(rows[1]->sendNotificationOnUpdate()) << "announcing comes back after the select-all";

    CategoryMoveSelection::selectAllValueChanged(rows, CategoryMoveSelection::State::Off);
    EXPECT_EQ(CategoryMoveSelection::selectAllState(rows), CategoryMoveSelection::State::Off);
    // An empty list counts as Off, although "every row is selected" would hold for it too.
    EXPECT_EQ(CategoryMoveSelection::selectAllState({}), CategoryMoveSelection::State::Off);
}

TEST_F(SyncWindowCores, OnlySelectedSelectableRowsAreMovedInListOrder) {
    auto rows = movableRows(3);
    rows[0]->setIsSelected(true);
    rows[2]->setIsSelected(true);
    auto fixed = std::make_shared<CategoryToMoveObject>();
    fixed->setIsSelected(true); // a row of the cloud's own list: selected, but not selectable
    rows.append(fixed);
    const auto chosen = CategoryMoveSelection::rowsToMove(rows);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0], rows[0]);
    EXPECT_EQ(chosen[1], rows[2]);
}

TEST_F(SyncWindowCores, TheWaitEndsAtTheExactCountOfArrivalsEvenFromOtherThreads) {
    for (const QString& cloud : {QStringLiteral("iCloud"), QStringLiteral("Dropbox")}) {
        // Three arrivals are expected, and the 60000 ms before skipping is allowed is far longer
        // than the test takes, so only the count can end the wait.
        CategoryMoveWaitingPhase phase(cloud, 3, 60000);
        QSignalSpy finished(&phase, &CategoryMoveWaitingPhase::finished);
        ASSERT_TRUE(phase.start());
        // The other cloud's arrivals do not count.
        NotificationCenter::defaultCenter().post(cloud == "iCloud" ? QStringLiteral("DropboxItemDownloaded")
                                                                   : QStringLiteral("iCloudItemDownloaded"));
        std::thread poster([&] {
            for (int i = 0; i < 4; ++i)
                NotificationCenter::defaultCenter().post(phase.downloadedNotificationName());
        });
        poster.join();
        ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
        // The extra event processing gives a wrongly repeated finished signal time to show up
        // before the count is checked.
        processEventsFor(50ms);
        EXPECT_EQ(finished.count(), 1) << cloud.toStdString();
        EXPECT_EQ(phase.arrived(), 3) << "a fourth arrival is no longer watched";
        EXPECT_FALSE(phase.isWaiting());
    }
}

TEST_F(SyncWindowCores, NothingToWaitForAndSkipAfterTheDelay) {
    CategoryMoveWaitingPhase empty("iCloud", 0);
    EXPECT_FALSE(empty.start());

    CategoryMoveWaitingPhase phase("Dropbox", 5, 30);
    QSignalSpy allowed(&phase, &CategoryMoveWaitingPhase::skipAllowed);
    QSignalSpy finished(&phase, &CategoryMoveWaitingPhase::finished);
    ASSERT_TRUE(phase.start());
    NotificationCenter::defaultCenter().post("DropboxItemDownloaded");
    EXPECT_EQ(phase.arrived(), 1);
    // No events have been processed since start(), so the 30 ms timer can't have fired unseen;
    // wait() runs the loop and catches the signal.
    EXPECT_TRUE(allowed.wait(2000));
    phase.skip();
    // A second skip changes nothing: finished is emitted once, directly from the first call, and
    // arrivals after it are no longer counted.
    phase.skip();
    EXPECT_EQ(finished.count(), 1);
    NotificationCenter::defaultCenter().post("DropboxItemDownloaded");
    EXPECT_EQ(phase.arrived(), 1);
}

namespace {
// Records what the worker asks of the stores and the window, and holds the moves' reports until the test sends them.
struct MoveRecorder {
    // Entries of started and pending with the same index belong to the same move.
    QList<CategoryMoveWorker::CatICPtr> started;
    QList<std::function<void(bool)>> pending;
    QList<bool> busy;
    QList<bool> refresh;

    // The order is move, refresh allowed, busy. The last two take the same type, so swapping them
    // would still compile. The callbacks capture this recorder, which must therefore be declared
    // before the worker and outlive it.
    CategoryMoveWorker::Ports ports() {
        return {[this](const CategoryMoveWorker::CatICPtr& c, std::function<void(bool)> done) {
                    started.append(c);
                    pending.append(std::move(done));
                },
                [this](bool allowed) { refresh.append(allowed); }, [this](bool b) { busy.append(b); }};
    }
};

QList<CategoryMoveWorker::CatICPtr> twoCategories() {
    // The worker never looks inside a category: placeholders tell the moves apart.
    return {
        CategoryInteractionController::CategoryInteractionControllerSmartView(CategoryInteractionController::Favorites),
        CategoryInteractionController::CategoryInteractionControllerSmartView(CategoryInteractionController::AllItems)};
}
} // namespace

TEST_F(SyncWindowCores, TwoCategoriesMoveOneAfterTheOtherAndTheBusyFlagFallsAfterTheLastReport) {
    MoveRecorder recorder;
    // The third figure is the time-out. At 5000 both reports come in well before it; the next test
    // uses 50 to let it run out.
    CategoryMoveWorker worker(recorder.ports(), {10, 10, 5000});
    QSignalSpy finished(&worker, &CategoryMoveWorker::finished);
    int refreshes = 0;
    auto observer =
        NotificationCenter::defaultCenter().addObserver("REFRESH_DB", [&](const Notification&) { ++refreshes; });

    const auto categories = twoCategories();
    ASSERT_TRUE(worker.start(categories));
    EXPECT_FALSE(worker.start(categories)) << "one run at a time";
    EXPECT_EQ(recorder.busy, QList<bool>{true});
    EXPECT_EQ(recorder.refresh, QList<bool>{false});
    EXPECT_EQ(recorder.started.size(), 1);
    // The second move starts although the first hasn't reported: the worker spaces out the starts
    // and does not wait for a result in between.
    ASSERT_TRUE(waitUntil([&] { return recorder.started.size() == 2; }));
    EXPECT_EQ(recorder.started, categories);

    // Reports may come in reverse order. One success and one failure give 1 and 1 in the finished
    // signal, whose third argument tells whether the run timed out.
    recorder.pending[1](true);
    recorder.pending[0](false);
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    EXPECT_EQ(finished.at(0).at(1).toInt(), 1);
    EXPECT_FALSE(finished.at(0).at(2).toBool());
    EXPECT_EQ(recorder.busy, (QList<bool>{true, false}));
    EXPECT_EQ(recorder.refresh, (QList<bool>{false, true}));
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(worker.isRunning());
}

TEST_F(SyncWindowCores, AMoveThatNeverReportsEndsAtTheTimeOutAndALateReportIsIgnored) {
    MoveRecorder recorder;
    CategoryMoveWorker worker(recorder.ports(), {5, 5, 50});
    QSignalSpy finished(&worker, &CategoryMoveWorker::finished);
    ASSERT_TRUE(worker.start(twoCategories()));
    ASSERT_TRUE(waitUntil([&] { return recorder.started.size() == 2; }));
    recorder.pending[0](true);
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_TRUE(finished.at(0).at(2).toBool());
    EXPECT_EQ(recorder.busy, (QList<bool>{true, false}));
    // The run is already over, so this report must neither raise finishedCount() from 1 to 2 nor
    // emit finished again.
    recorder.pending[1](true);
    processEventsFor(30ms);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(worker.finishedCount(), 1);

    // A worker that goes away mid-run lowers the flag too.
    MoveRecorder second;
    {
        // The recorder lives outside this block because the worker's destructor still calls its
        // busy and refresh callbacks.
        CategoryMoveWorker dropped(second.ports(), {5, 5, 5000});
        ASSERT_TRUE(dropped.start(twoCategories()));
    }
    EXPECT_EQ(second.busy, (QList<bool>{true, false}));
    EXPECT_EQ(second.refresh, (QList<bool>{false, true}));
    // The recorder still holds this callback after its worker is destroyed, so the callback has to
    // cope with having no worker to report to.
    second.pending[0](true); // the report of a worker that went is harmless
}
