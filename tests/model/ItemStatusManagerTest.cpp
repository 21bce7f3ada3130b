/*
 * Drives the thumbnail queue and the batch regeneration of stores without drawing a picture. In
 * the queue tests a fake item notes its start in a journal and leaves its completion there; the
 * test answers it later, which lets the manager go on to the next item. Starts are scheduled on
 * the event loop, so a test can change the queue or the lock between a request and its start, and
 * must run the loop before it looks at the journal. The batch tests pass plain functions instead
 * and check progress, order and which stores are recorded as done.
 */
#include "model/pictures/ItemStatusManager.h"
#include "model/pictures/ThumbnailCardManager.h"

#include "../common/TestSupport.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Records the order of generations; answers when the test says so.
struct Journal {
    QStringList started;
    // Completions not yet answered, oldest first. While one stays here the manager regards its
    // item as being generated.
    QList<ThumbnailItem::RegenerationCompletion> pending;
    QStringList announced;
};

// Holds a plain pointer to the journal, so the journal must outlive the items and whatever queue
// still holds them.
class FakeItem : public ThumbnailItem {
public:
    FakeItem(QString id, Journal* journal, bool key = true) : id_(std::move(id)), journal_(journal), key_(key) {}
    QString itemID() const override { return id_; }
    bool isEncryptionKeyAvailable() const override { return key_; }
    void regenerateCacheInformationAsychWithCompletionBlock(const RegenerationCompletion& completion) override {
        journal_->started.append(id_);
        // The identifier is copied into the closure, which therefore does not depend on the item
        // staying alive. It also replaces the text given by the caller, so tests can answer with
        // an empty string.
        journal_->pending.append([completion, id = id_](bool success, const QString&) { completion(success, id); });
    }
    void sendChangeStatusNotificationFromContext(const QString&) override { journal_->announced.append(id_); }

private:
    QString id_;
    Journal* journal_;
    bool key_;
};

class ItemStatusManagerTest : public ::testing::Test {
protected:
    // Drops the shared manager with its queue, errors and lock; the next fixture then obtains a
    // new one through its member initialiser. The manager reference must not be used after this.
    void TearDown() override { ItemStatusManager::setSharedInstance(nullptr); }

    ThumbnailItemPtr item(const QString& id, bool key = true) { return std::make_shared<FakeItem>(id, &journal, key); }
    // Lets the scheduled generation start, then answers the oldest running one.
    void answer(bool success) {
        // A fatal assertion leaves only this helper, not the test that called it, so a timeout
        // here shows up as further failures in the caller.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !journal.pending.isEmpty(); }));
        // Taken off the list before it is called, because the call may lead to another generation
        // that appends to the same list.
        const auto completion = journal.pending.takeFirst();
        completion(success, QString());
    }
    // Runs the event loop for a short fixed time. Needed where a test claims that nothing more
    // starts, since there is no condition to wait for.
    void settle() { testsupport::processEventsFor(std::chrono::milliseconds(20)); }

    ItemStatusManager& manager = ItemStatusManager::sharedInstance();
    Journal journal;
};

TEST_F(ItemStatusManagerTest, GeneratesOldestFirstOneAtATimeWithoutDuplicates) {
    // A becomes the current item at once, before the event loop has run, while B and C wait behind
    // it.
    manager.queueItemForThumbnailGeneration(item("A"));
    manager.queueItemForThumbnailGeneration(item("B"));
    manager.queueItemForThumbnailGeneration(item("C"));
    manager.queueItemForThumbnailGeneration(item("B")); // waits already
    EXPECT_TRUE(ItemStatusManager::isGeneratingThumbnail("A"));
    EXPECT_EQ(ItemStatusManager::statusForItem("A", true, true), ItemStatusManager::CacheThumbnailGenerating);
    // Duplicates are refused only among waiting items. A is already running, so it joins behind C
    // and the queue becomes B, C, A.
    manager.queueItemForThumbnailGeneration(item("A")); // being generated: queued once more
    answer(true);
    answer(true);
    answer(true);
    answer(true);
    settle();
    EXPECT_EQ(journal.started, (QStringList{"A", "B", "C", "A"}));
    // Each generation is announced once, so the second run of A gives a second entry.
    EXPECT_EQ(journal.announced, (QStringList{"A", "B", "C", "A"}));
    EXPECT_EQ(manager.queueLength(), 0);
}

TEST_F(ItemStatusManagerTest, FailedItemsStayInErrorUntilReset) {
    manager.queueItemForThumbnailGeneration(item("A"));
    answer(false);
    settle();
    EXPECT_TRUE(ItemStatusManager::isInError("A"));
    EXPECT_EQ(ItemStatusManager::statusForItem("A", true, true), ItemStatusManager::CacheThumbnailErrorInGeneration);
    // An item in error is not taken again: after the loop has run, the journal still holds a
    // single start.
    manager.queueItemForThumbnailGeneration(item("A"));
    settle();
    EXPECT_EQ(journal.started, QStringList{"A"});

    // The reset also forgets the errors, which makes A acceptable again.
    manager.resetQueueForItemThumbnailGeneration();
    EXPECT_EQ(ItemStatusManager::statusForItem("A", true, true), ItemStatusManager::OK);
    manager.queueItemForThumbnailGeneration(item("A"));
    answer(true);
    EXPECT_EQ(journal.started, (QStringList{"A", "A"}));
}

TEST_F(ItemStatusManagerTest, AnswerAfterResetIsIgnoredEvenForTheSameItem) {
    manager.queueItemForThumbnailGeneration(item("A"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !journal.pending.isEmpty(); }));
    // Keeps the answer of the first run so that it can arrive after the reset, when a second run
    // of A is already under way.
    const auto late = journal.pending.takeFirst();
    manager.resetQueueForItemThumbnailGeneration();
    manager.queueItemForThumbnailGeneration(item("A")); // the same item runs again
    ASSERT_TRUE(testsupport::waitUntil([&] { return !journal.pending.isEmpty(); }));
    // Matching answers by identifier alone would take this failure for the second run and put A in
    // error. The manager has to tell the runs apart.
    late(false, QString());
    EXPECT_FALSE(ItemStatusManager::isInError("A"));
    EXPECT_TRUE(ItemStatusManager::isGeneratingThumbnail("A"));
    answer(true);
    EXPECT_FALSE(ItemStatusManager::isGeneratingThumbnail("A"));
}

TEST_F(ItemStatusManagerTest, LockDropsRequestsAndReleaseStartsWhatWaited) {
    // A request made under the lock is lost, not postponed: A does not appear in the journal even
    // after the release.
    manager.lockItemForThumbnailGeneration(true);
    manager.queueItemForThumbnailGeneration(item("A"));
    settle();
    EXPECT_EQ(manager.queueLength(), 0);
    EXPECT_TRUE(journal.started.isEmpty());

    manager.lockItemForThumbnailGeneration(false);
    manager.queueItemForThumbnailGeneration(item("B"));
    manager.queueItemForThumbnailGeneration(item("C"));
    // The lock is taken before the event loop runs, so B is current but has not started. Both B
    // and C were accepted earlier and are kept until the release.
    manager.lockItemForThumbnailGeneration(true); // B was launched, its generation waits for the lock
    settle();
    EXPECT_TRUE(journal.started.isEmpty());
    manager.lockItemForThumbnailGeneration(false);
    answer(true);
    answer(true);
    EXPECT_EQ(journal.started, (QStringList{"B", "C"}));

    // D is current but not started when the safe locks, and it must be forgotten together with the
    // queue.
    manager.queueItemForThumbnailGeneration(item("D"));
    manager.safeDidLock();
    settle();
    EXPECT_EQ(manager.queueLength(), 0);
    EXPECT_FALSE(ItemStatusManager::isGeneratingThumbnail("D"));
}

TEST_F(ItemStatusManagerTest, ItemWithoutKeyIsDroppedAndTheQueueGoesOn) {
    manager.queueItemForThumbnailGeneration(item("A", false));
    manager.queueItemForThumbnailGeneration(item("B"));
    // Waits for the first pending completion, which is B's: A is passed over without a start, and
    // a missing key is not recorded as an error.
    answer(true);
    EXPECT_EQ(journal.started, QStringList{"B"});
    EXPECT_FALSE(ItemStatusManager::isInError("A"));
    // With the key at hand the item is fine even when the store is not open. Without it, the
    // second flag decides between a missing key (2) and a store not yet authenticated (1).
    const struct {
        bool key, open;
        int status;
    } cases[] = {{false, true, 2}, {false, false, 1}, {true, false, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(ItemStatusManager::statusForItem("A", c.key, c.open), c.status);
    }
}

TEST_F(ItemStatusManagerTest, StatusNamesAndNotification) {
    // A code outside the table, such as 3, gives an empty name.
    const std::pair<int, const char*> names[] = {{1, "UnknownAsNotAuthenticated"},
                                                 {2, "MissingKey"},
                                                 {60, "CacheThumbnailNeedToBeGenerated"},
                                                 {61, "CacheThumbnailGenerating"},
                                                 {62, "CacheThumbnailErrorInGeneration"},
                                                 {100, "OK"},
                                                 {3, ""}};
    for (const auto& [code, name] : names) {
        EXPECT_EQ(ItemStatusManager::descriptionForStatus(code), QLatin1String(name));
    }
    QStringList ids;
    auto observer =
        NotificationCenter::defaultCenter().addObserver(Notifications::StatusItemChanged, [&](const Notification& n) {
            ids.append(n.userInfo.value(Notifications::Key::itemID).toString());
        });
    manager.updateStatus(61, "X");
    // An empty identifier names no item and sends nothing. The list is checked without running the
    // event loop, so the notification is delivered during the call.
    manager.updateStatus(61, QString());
    EXPECT_EQ(ids, QStringList{"X"});
}

TEST(ThumbnailCardManagerTest, StoresAreRegeneratedWhenTheirIdentifierChanges) {
    testsupport::ScopedHome home;
    const QString store = QStringLiteral("FileContextDefault");
    EXPECT_EQ(ThumbnailCardManager::cacheKeyForContext(store), "cacheKeyForContextFileContextDefault");
    const QString identifier = ThumbnailCardManager::uniqueCacheIdentifierForContext(store);
    EXPECT_TRUE(identifier.endsWith("-Mac-2X-FileContextDefault")) << qPrintable(identifier);
    // The scoped home starts without a recorded identifier, which counts as a store that needs
    // regeneration.
    EXPECT_TRUE(ThumbnailCardManager::doesRequieredForContext(store, true, true));
    EXPECT_FALSE(ThumbnailCardManager::doesRequieredForContext(store, true, false)); // key not loaded: later
    ThumbnailCardManager::contextsHaveBeenRegenerated({store});
    EXPECT_FALSE(ThumbnailCardManager::cacheNeedToBeRegeneratedForContext(store));
    // The stored text is compared as a whole, so a single added character is enough to make the
    // cache outdated.
    UserDefaults::sharedInstance().setValue(ThumbnailCardManager::cacheKeyForContext(store),
                                            identifier + QStringLiteral("x")); // another language or layout version
    EXPECT_TRUE(ThumbnailCardManager::cacheNeedToBeRegeneratedForContext(store));
    // Recorded as current again first, so that the last check can only succeed through the forced
    // regeneration.
    ThumbnailCardManager::contextsHaveBeenRegenerated({store});
    ThumbnailCardManager::forceRegenerationForContext(store);
    EXPECT_TRUE(ThumbnailCardManager::cacheNeedToBeRegeneratedForContext(store));
}

TEST(ThumbnailCardManagerTest, BatchReportsProgressFromZeroToOneAndRunsEveryItem) {
    // An empty batch must still complete: it reports 1.0 once. Three items give four reports, the
    // first 0.0 and the last 1.0.
    for (int count : {0, 3}) {
        QObject owner;
        QList<double> progress;
        QStringList done;
        bool completed = false;
        QList<ThumbnailCardManager::Regeneration> items;
        for (int i = 0; i < count; ++i) {
            // The index is captured by value because the loop changes it before the functions run;
            // the list is captured by reference to collect the order.
            items.append({QStringLiteral("S"), [&done, i] {
                              done.append(QString::number(i));
                              return true;
                          }});
        }
        ThumbnailCardManager::generateThumbnailForItems(
            items, [&](double f) { progress.append(f); },
            [&](const ThumbnailCardManager::BatchResult& result) { completed = result.success(); }, &owner);
        // The flag takes the batch's success, so this wait also fails if the batch ends with an
        // error.
        ASSERT_TRUE(testsupport::waitUntil([&] { return completed; }));
        EXPECT_EQ(progress.size(), count + 1);
        EXPECT_DOUBLE_EQ(progress.first(), count == 0 ? 1.0 : 0.0);
        EXPECT_DOUBLE_EQ(progress.last(), 1.0);
        EXPECT_EQ(done.size(), count);
        if (count == 3) {
            EXPECT_EQ(done, (QStringList{"2", "1", "0"})); // the last of the list first
        }
    }
}

// Only the stores all of whose items were regenerated are recorded; a store with one failed item (a missing key,
// a failed write) is asked for again at the next unlock. A store without items has nothing left to do.
TEST(ThumbnailCardManagerTest, BatchRecordsOnlyStoresWhoseItemsAllSucceeded) {
    struct Case {
        const char* name;
        QList<std::pair<QString, std::optional<bool>>> items; // store, outcome (none: no work given)
        QStringList recorded;
    };
    // Store C has no items in these cases and is recorded each time. In the second case one
    // failure outweighs two successes, so B is left out.
    const QList<Case> cases{
        {"all succeed", {{"A", true}, {"A", true}, {"B", true}}, {"A", "B", "C"}},
        {"one failure in B", {{"A", true}, {"B", true}, {"B", false}, {"B", true}}, {"A", "C"}},
        {"only failures", {{"A", false}, {"B", false}}, {"C"}},
        {"an item without work", {{"A", true}, {"B", std::nullopt}}, {"A", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, or the stores recorded by one case would still count as
        // current in the next.
        testsupport::ScopedHome home;
        const QStringList stores{"A", "B", "C"};
        QList<ThumbnailCardManager::Regeneration> items;
        for (const auto& [store, outcome] : c.items) {
            // An outcome of none becomes an empty function, which must count as a failure of its
            // store rather than be called.
            items.append(
                {store, outcome ? std::function<bool()>([ok = *outcome] { return ok; }) : std::function<bool()>()});
        }
        QObject owner;
        // Being optional, it separates a batch still running from one that ended with failures,
        // which has to report a result too.
        std::optional<ThumbnailCardManager::BatchResult> result;
        ThumbnailCardManager::generateThumbnailForItems(
            items, {}, [&](const ThumbnailCardManager::BatchResult& r) { result = r; }, &owner);
        ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(ThumbnailCardManager::contextsHaveBeenRegenerated(stores, *result), c.recorded);
        for (const QString& store : stores) {
            // Checks the stored state as well as the returned list: a store left out must still
            // ask for regeneration.
            EXPECT_EQ(ThumbnailCardManager::cacheNeedToBeRegeneratedForContext(store), !c.recorded.contains(store))
                << qPrintable(store);
        }
    }
}

} // namespace
