/*
 * Follows a watched store from the start of its file presenter to its stop, and checks where its
 * local changes end up. Changes pass through the store's operation queue or straight to the
 * recording bridge, depending on the kind of store and on whether it is in synchronisation. The
 * tests drive the store, wait for its queue or for a condition, and then read what the bridge and
 * the notification recorder collected. Reading earlier would race with work still under way.
 */
#include "WatchFixture.h"

#include "platform/UserDefaults.h"

#include <atomic>

namespace {

// Adds cloud stores to the watching fixture. A store's kind comes from its name alone, such as
// Dropboxacct1 or iCloud0, and its state from inSynch. The destructor stops each one, and it runs
// before the base fixture is torn down, so no presenter or queue of these stores outlives the
// objects it works with.
class StoreWatchingTest : public WatchFixture {
protected:
    // A Dropbox or iCloud store of its own, watched, not registered anywhere.
    ContextObjectPtr cloudStore(const QString& displayName, bool inSynch) {
        ContextObjectPtr store = ContextObject::contextWithName(displayName);
        store->regenerateAllContextPath();
        store->setIsInSynch(inSynch);
        store->startFilePresenter();
        // Kept so that the destructor can stop the store even when an assertion ends the test
        // early.
        stores_.append(store);
        return store;
    }
    ~StoreWatchingTest() override {
        for (const ContextObjectPtr& store : std::as_const(stores_))
            store->stopSynchronization();
    }
    QList<ContextObjectPtr> stores_;
};

TEST_F(StoreWatchingTest, PresenterAndQueueFollowTheStoresLife) {
    const ContextObjectPtr store = openLocal();
    ASSERT_TRUE(store->isFilePresenterRegistered());
    ASSERT_TRUE(store->presentedItemOperationQueue());
    EXPECT_EQ(store->presentedItemOperationQueue()->name(), QStringLiteral("FileContextDefaultFileAccess"));
    EXPECT_EQ(store->presentedItemOperationQueue()->maxConcurrentOperationCount(), 100);
    EXPECT_EQ(store->presentedItemURL(), store->directoryPath());

    // Presenter away while categories move: the queue keeps running.
    store->unregisterFilePresenter();
    EXPECT_FALSE(store->isFilePresenterRegistered());
    // Written by the block on the queue and read by the waiting test, hence atomic.
    std::atomic<bool> ran{false};
    ASSERT_TRUE(store->addOperationBlockInFileAccessQueue([&] { ran = true; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return ran.load(); }));
    store->registerFilePresenter();
    EXPECT_TRUE(store->isFilePresenterRegistered());

    // Unlike unregistering the presenter, stopping also drops the queue, after which new blocks
    // are refused with false.
    store->stopSynchronization();
    EXPECT_FALSE(store->isFilePresenterRegistered());
    EXPECT_EQ(store->presentedItemOperationQueue(), nullptr);
    EXPECT_FALSE(store->addOperationBlockInFileAccessQueue([] {}));

    // A store that is not watched never gets a presenter or a queue.
    const ContextObjectPtr config = ContextObjectFactory::fileContextConfig();
    // Starting is allowed on this store too; it simply leaves presenter and queue absent.
    config->startSynchronization();
    EXPECT_FALSE(config->isFilePresenterRegistered());
    EXPECT_EQ(config->presentedItemOperationQueue(), nullptr);
}

TEST_F(StoreWatchingTest, QueueSuspendedAtLogOutRunsNothingUntilLogIn) {
    const ContextObjectPtr store = openLocal();
    setUpAndLogIn();
    ASSERT_TRUE(AuthenticationManagement::logOut());
    ASSERT_TRUE(store->presentedItemOperationQueue()->isSuspended());
    std::atomic<int> ran{0};
    // A suspended queue still accepts blocks and returns true, so work handed in while logged out
    // is kept, not refused.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(store->addOperationBlockInFileAccessQueue([&] { ++ran; }));
    // Gives a queue that was wrongly left running time to show itself; checking at once could pass
    // by luck.
    testsupport::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(ran, 0);
    // Logging in resumes the queue, and all three waiting blocks run.
    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(passcode_));
    EXPECT_TRUE(testsupport::waitUntil([&] { return ran == 3; }));
}

// Each local change of a store goes where the store's kind and synchronisation state say.
TEST_F(StoreWatchingTest, LocalChangesAreHandedOverBySyncKind) {
    openLocal();
    // Remote files are known by their path inside the store, starting at /RootUserDocument, while
    // the store is told of changes by full local path. The store has to turn one into the other
    // for known.plist to count as known.
    bridge_->remoteFiles = {QStringLiteral("/RootUserDocument/known.plist")};
    const ContextObjectPtr dropbox = cloudStore(QStringLiteral("Dropbox") + QStringLiteral("acct1"), true);
    const ContextObjectPtr dropboxIdle = cloudStore(QStringLiteral("Dropboxacct2"), false);
    const ContextObjectPtr iCloud = cloudStore(QStringLiteral("iCloud0"), true);
    const ContextObjectPtr iCloudIdle = cloudStore(QStringLiteral("iCloud1"), false);
    NotificationRecorder recorder;

    const auto tree = [](const ContextObjectPtr& store, const char* name) {
        return store->contextRootDirectoryPath() + QLatin1Char('/') + QLatin1String(name);
    };
    dropbox->notifyRemoteSharingModificationIfNeededAtUrl(tree(dropbox, "known.plist"));
    dropbox->notifyRemoteSharingModificationIfNeededAtUrl(tree(dropbox, "new.plist"));
    dropbox->notifyRemoteSharingDeletionIfNeededAtUrl(tree(dropbox, "gone.plist"));
    dropboxIdle->notifyRemoteSharingModificationIfNeededAtUrl(tree(dropboxIdle, "new.plist"));
    local_->notifyRemoteSharingModificationIfNeededAtUrl(tree(local_, "new.plist"));
    iCloud->notifyRemoteSharingModificationIfNeededAtUrl(tree(iCloud, "up.plist"));
    iCloud->notifyRemoteSharingDeletionIfNeededAtUrl(tree(iCloud, "down.plist"));
    iCloudIdle->notifyRemoteSharingModificationIfNeededAtUrl(tree(iCloudIdle, "up.plist"));
    iCloudIdle->notifyRemoteSharingDeletionIfNeededAtUrl(tree(iCloudIdle, "down.plist"));
    // The remote lookup and the event that follows it are done on the store's queue, so the
    // bridge's records are complete only once it is empty. The short event loop run after it
    // leaves room for anything delivered that way.
    dropbox->presentedItemOperationQueue()->waitUntilAllOperationsAreFinished();
    testsupport::processEventsFor(std::chrono::milliseconds(20));

    // Dropbox: modify for a known remote file, create for a new one, delete without asking Dropbox.
    std::vector<RecordingSyncBridge::Event> events = bridge_->eventsCopy();
    // Sorting by kind makes the checks independent of the order of arrival. It relies on the
    // values of create, modify and delete rising in that order, and there is just one event of
    // each kind.
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, SyncBridge::EventCreate);
    EXPECT_EQ(events[0].path, tree(dropbox, "new.plist"));
    EXPECT_EQ(events[1].kind, SyncBridge::EventModify);
    EXPECT_EQ(events[1].path, tree(dropbox, "known.plist"));
    EXPECT_EQ(events[2].kind, SyncBridge::EventDelete);
    for (const auto& event : events) {
        EXPECT_EQ(event.side, SyncBridge::SideLocal);
        EXPECT_EQ(event.store, dropbox->name());
    }
    // One lookup each for known.plist and new.plist. The deletion adds none, and neither do the
    // idle Dropbox store, the local store or the iCloud stores.
    EXPECT_EQ(bridge_->lookups.size(), 2);
    // iCloud: a notification for the written file, the mirror told of the deletion at once.
    const auto updates = recorder.named(Notifications::iCloudFileUpdatedLocally);
    // Two iCloud stores reported up.plist, but only the one in synchronisation leads to a
    // notification; the same holds for down.plist below.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].object.toString(), tree(iCloud, "up.plist"));
    EXPECT_EQ(bridge_->iCloudDeletions, QStringList{tree(iCloud, "down.plist")});

    // A failed lookup hands nothing over.
    bridge_->failLookups = true;
    // With a working lookup this same call gave a create event. A failure must not be taken for
    // "not there", or an existing remote file could be announced as new, so the count stays at 3.
    dropbox->notifyRemoteSharingModificationIfNeededAtUrl(tree(dropbox, "new.plist"));
    dropbox->presentedItemOperationQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(bridge_->eventsCopy().size(), 3u);
}

TEST_F(StoreWatchingTest, DropboxFullSynchronisationKeepsAllUntilAFirstReconcileCompleted) {
    openLocal();
    const ContextObjectPtr dropbox = cloudStore(QStringLiteral("Dropboxacct1"), true);
    NotificationRecorder recorder;
    dropbox->markFirstUse();
    // Both flags are turned off first, so finding them on again afterwards shows that the
    // synchronisation did it, for the local store as well as its own.
    dropbox->setIsCategoryListRefreshAllowed(false);
    local_->setIsCategoryListRefreshAllowed(false);

    // A first reconcile that is cut short leaves the store in first use, also for a fresh object of the store.
    bridge_->reconcileCompletes = false;
    dropbox->startFullSynchronization();
    // The work runs in the background; the refresh notification marks the end of the interrupted
    // run.
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.count(Notifications::REFRESH_DB) == 1; }));
    EXPECT_EQ(bridge_->forcedCopy(), QList<bool>{true});
    EXPECT_TRUE(dropbox->isInFirstUse());
    // A second object made from the same name sees the mark too, so first use is remembered for
    // the store and not just in one object.
    EXPECT_TRUE(ContextObject::contextWithName(QStringLiteral("Dropboxacct1"))->isInFirstUse());
    EXPECT_TRUE(dropbox->isCategoryListRefreshAllowed());
    EXPECT_TRUE(local_->isCategoryListRefreshAllowed());

    bridge_->reconcileCompletes = true;
    // The forced flag passed to the bridge is true for the interrupted run, true again for the
    // next one, which completes and ends first use, and false for the last.
    for (const bool expected : {true, false}) {
        const qsizetype before = bridge_->forcedCopy().size();
        dropbox->startFullSynchronization();
        ASSERT_TRUE(testsupport::waitUntil([&] { return bridge_->forcedCopy().size() > before; }));
        EXPECT_EQ(bridge_->forcedCopy().last(), expected);
    }
    EXPECT_FALSE(dropbox->isInFirstUse());
    testsupport::processEventsFor(std::chrono::milliseconds(20));
    // Still the one notification from the interrupted run; the two completed runs added none.
    EXPECT_EQ(recorder.count(Notifications::REFRESH_DB), 1);
}

// Forcing always completes, with false when nothing was started.
TEST_F(StoreWatchingTest, ForcingCompletesOnce) {
    openLocal();
    const ContextObjectPtr iCloud = cloudStore(QStringLiteral("iCloud0"), true);
    struct Case {
        const char* name;
        ContextObjectPtr store;
        int activity;
        bool expected;
    };
    // Both iCloud rows use the same store, so the bridge's activity alone turns the answer from
    // false to true.
    const std::vector<Case> cases = {
        {"local store", local_, 0, false}, {"iCloud while busy", iCloud, 1, false}, {"iCloud", iCloud, 0, true}};
    for (const Case& c : cases) {
        bridge_->activity = c.activity;
        std::vector<bool> calls;
        c.store->forceContextSyncWithCompletion([&](bool ok) { calls.push_back(ok); });
        ASSERT_TRUE(testsupport::waitUntil([&] { return !calls.empty(); })) << c.name;
        // Waits a little longer so that a second call of the completion would be caught by the
        // size check.
        testsupport::processEventsFor(std::chrono::milliseconds(10));
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0], c.expected) << c.name;
    }
}

// A key file written in a Dropbox store in synchronisation is handed over; an unchanged one is not.
TEST_F(StoreWatchingTest, KeyFileWriterHandsOverOnlyWrittenFiles) {
    openLocal();
    const ContextObjectPtr dropbox = cloudStore(QStringLiteral("Dropboxacct1"), true);
    // No log-in happens in this test, so the store is given its master key directly.
    dropbox->setMasterKey(DataKeyFactory::generateRandomKey());
    const SecureBytes key = DataKeyFactory::generateRandomKey();
    const QString device = newId();
    ASSERT_EQ(dropbox->writeKeyFileWithDataKey(key, device, "Mac", "Mac", "Mac"), ContextObject::KeyFileWrite::Written);
    ASSERT_EQ(dropbox->writeKeyFileWithDataKey(key, device, "Mac", "Mac", "Mac"),
              ContextObject::KeyFileWrite::Unchanged);
    dropbox->presentedItemOperationQueue()->waitUntilAllOperationsAreFinished();
    const auto events = bridge_->eventsCopy();
    // Two writes, one event: the second had the same key, device and names and left the file
    // alone. It is a create because the bridge was given no remote files.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SyncBridge::EventCreate);
    EXPECT_EQ(events[0].path, dropbox->keyFilePathForDeviceID(device));
    // The lookup uses the path inside the store, whereas the event above carries the full local
    // path.
    EXPECT_EQ(bridge_->lookups, QStringList{QStringLiteral("/contextKeys/") + device + QStringLiteral(".plist")});
}

} // namespace
