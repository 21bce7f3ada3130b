#include "TwoDevices.h"

#include <functional>

namespace {

const QString kItem =
    QStringLiteral("/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/i_BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB");
const QString kItemFile = kItem + QStringLiteral("/file2");
const QString kFile = kItem + QStringLiteral("/file");
const QString kKey = QStringLiteral("/contextKeys/DEVICE-A.plist");

QDateTime at(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, Qt::UTC);
}

class TwoDevicesTest : public TwoDeviceFixture {
public:
    QString cloudFile(const QString& relative) const { return QString::fromUtf8(cloudBytes(relative)); }

protected:
    void SetUp() override { makeDevices(QStringLiteral("main")); }
};

// Changes made on one running device reach the other, file for file, with the same modification times.
TEST_F(TwoDevicesTest, CreateEditAndDeleteTravelBothWays) {
    a_->writeQuietly(kKey, propertyList(kKey, "key of A"), at(0));
    startBoth();
    expectConverged();
    EXPECT_EQ(b_->read(kKey), propertyList(kKey, "key of A"));

    a_->write(kItemFile, "item v1", at(10));
    a_->write(kFile, "document", at(11));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(b_->read(kItemFile), QByteArray("item v1"));
    expectConverged();

    b_->write(kItemFile, "item v2 from B", at(20));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(a_->read(kItemFile), QByteArray("item v2 from B"));
    expectConverged();

    a_->remove(kFile);
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_FALSE(QFileInfo::exists(b_->storeFile(kFile)));
    expectConverged();

    // Nothing is left waiting: no badge, no activity.
    for (SimulatedDevice* device : {a_.get(), b_.get()}) {
        EXPECT_TRUE(device->sync().pathService().statusTable().isEmpty());
        EXPECT_TRUE(device->conflictCopies().isEmpty());
    }
}

// Upload bookkeeping of a new item document: uploading while it goes, nothing once the client stored it.
TEST_F(TwoDevicesTest, AnItemUploadEndsWithItsTwoCalls) {
    startBoth();
    a_->writeQuietly(kItemFile, "item", at(5));
    a_->handOver(kItemFile, CoordinationManager::Create);
    const QString local = a_->storeFile(kItemFile);
    EXPECT_EQ(a_->sync().pathService().getStatusValueForKey(local), DropboxItemStatusManager::Uploading);
    EXPECT_EQ(DropboxItemStatusManager::statusForFiles(a_->sync(), {local}), DropboxItemStatusManager::Uploading);
    ASSERT_TRUE(syncUntilIdle({a_.get()}));
    EXPECT_TRUE(a_->sync().pathService().statusTable().isEmpty());
    EXPECT_EQ(QFileInfo(local).lastModified(), QFileInfo(cloud_ + kItemFile).lastModified());
}

// What a device finds when it starts again after time away: the journal says what each difference means.
TEST_F(TwoDevicesTest, TheJournalDecidesWhatAReconcileDoes) {
    struct Case {
        const char* name;
        std::function<void(SimulatedDevice& a, SimulatedDevice& b)> whileBIsAway;
        bool firstUse;
        std::function<void(TwoDevicesTest& t, SimulatedDevice& a, SimulatedDevice& b)> check;
    };
    const Case cases[] = {
        {"local-only file, first use: sent up",
         [](SimulatedDevice&, SimulatedDevice& b) { b.writeQuietly(kFile, "only on B", at(30)); }, true,
         [](TwoDevicesTest& t, SimulatedDevice& a, SimulatedDevice&) {
             EXPECT_EQ(a.read(kFile), QByteArray("only on B"));
             EXPECT_EQ(t.cloudFile(kFile), QStringLiteral("only on B"));
         }},
        {"local-only file never synchronised, later start: sent up, not deleted",
         [](SimulatedDevice&, SimulatedDevice& b) { b.writeQuietly(kFile, "new on B", at(30)); }, false,
         [](TwoDevicesTest& t, SimulatedDevice&, SimulatedDevice& b) {
             EXPECT_EQ(b.read(kFile), QByteArray("new on B"));
             EXPECT_EQ(t.cloudFile(kFile), QStringLiteral("new on B"));
         }},
        {"deleted in the cloud, unchanged here: deleted here",
         [](SimulatedDevice& a, SimulatedDevice&) { a.remove(kItemFile); }, false,
         [](TwoDevicesTest&, SimulatedDevice&, SimulatedDevice& b) {
             EXPECT_FALSE(QFileInfo::exists(b.storeFile(kItemFile)));
         }},
        {"deleted in the cloud, edited here meanwhile: sent up again",
         [](SimulatedDevice& a, SimulatedDevice& b) {
             a.remove(kItemFile);
             b.writeQuietly(kItemFile, "edited offline on B", at(40));
         },
         false,
         [](TwoDevicesTest& t, SimulatedDevice& a, SimulatedDevice&) {
             EXPECT_EQ(t.cloudFile(kItemFile), QStringLiteral("edited offline on B"));
             EXPECT_EQ(a.read(kItemFile), QByteArray("edited offline on B"));
         }},
        {"edited on both sides: the cloud's version stays, ours is kept aside",
         [](SimulatedDevice& a, SimulatedDevice& b) {
             a.write(kItemFile, "edit of A", at(50));
             b.writeQuietly(kItemFile, "edit of B", at(60));
         },
         false,
         [](TwoDevicesTest& t, SimulatedDevice& a, SimulatedDevice& b) {
             EXPECT_EQ(t.cloudFile(kItemFile), QStringLiteral("edit of A"));
             EXPECT_EQ(b.read(kItemFile), QByteArray("edit of A"));
             EXPECT_EQ(b.conflictContent(), QByteArray("edit of B"));
             EXPECT_TRUE(a.conflictCopies().isEmpty());
         }},
        {"edited here only: our version goes up even when older",
         [](SimulatedDevice&, SimulatedDevice& b) { b.writeQuietly(kItemFile, "older edit of B", at(-100)); }, false,
         [](TwoDevicesTest& t, SimulatedDevice& a, SimulatedDevice&) {
             EXPECT_EQ(t.cloudFile(kItemFile), QStringLiteral("older edit of B"));
             EXPECT_EQ(a.read(kItemFile), QByteArray("older edit of B"));
         }},
        {"edited in the cloud only: the cloud's version comes down",
         [](SimulatedDevice& a, SimulatedDevice&) { a.write(kItemFile, "newer from A", at(70)); }, false,
         [](TwoDevicesTest&, SimulatedDevice&, SimulatedDevice& b) {
             EXPECT_EQ(b.read(kItemFile), QByteArray("newer from A"));
             EXPECT_TRUE(b.conflictCopies().isEmpty());
         }},
        {"one local-only and one cloud-only file in one folder: both handled",
         [](SimulatedDevice& a, SimulatedDevice& b) {
             a.write(kFile, "cloud only", at(80));
             b.writeQuietly(kItem + QStringLiteral("/icon"), "local only", at(81));
         },
         false,
         [](TwoDevicesTest& t, SimulatedDevice& a, SimulatedDevice& b) {
             EXPECT_EQ(b.read(kFile), QByteArray("cloud only"));
             EXPECT_EQ(t.cloudFile(kItem + QStringLiteral("/icon")), QStringLiteral("local only"));
             EXPECT_EQ(a.read(kItem + QStringLiteral("/icon")), QByteArray("local only"));
         }},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeDevices(QStringLiteral("row%1").arg(++row));
        a_->writeQuietly(kItemFile, "item", at(0));
        startBoth();
        ASSERT_EQ(b_->read(kItemFile), QByteArray("item"));

        c.whileBIsAway(*a_, *b_);
        ASSERT_TRUE(syncUntilIdle({a_.get()}));
        b_->restart();
        ASSERT_TRUE(b_->reconcile(c.firstUse));
        ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
        c.check(*this, *a_, *b_);
        expectConverged();
    }
}

} // namespace

namespace {

class TwoDevicesEdgeTest : public TwoDevicesTest {};

// A peer that writes our tree in lower case, or a cloud client's conflict copy, adds nothing to the store: the
// file lands on its tree name, and the copy is kept aside here and removed from the cloud.
TEST_F(TwoDevicesEdgeTest, LetterCaseTwinsAndConflictCopies) {
    a_->writeQuietly(kItemFile, "item", at(0));
    startBoth();

    // A peer names a key file in lower case: each store gets it under the tree's name, and later writes go to
    // the one file the cloud holds.
    ASSERT_TRUE(testsupport::writeBytes(cloud_ + QStringLiteral("/contextKeys/device-b.plist"),
                                        propertyList(QStringLiteral("/contextKeys/DEVICE-B.plist"), "peer key")));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    const QString treeName = QStringLiteral("/contextKeys/DEVICE-B.plist");
    EXPECT_EQ(a_->read(treeName), propertyList(QStringLiteral("/contextKeys/DEVICE-B.plist"), "peer key"));
    EXPECT_EQ(b_->read(treeName), propertyList(QStringLiteral("/contextKeys/DEVICE-B.plist"), "peer key"));
    a_->write(treeName, propertyList(treeName, "peer key, new"), at(20));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(QDir(cloud_ + QStringLiteral("/contextKeys")).entryList(QDir::Files),
              QStringList{QStringLiteral("device-b.plist")});
    EXPECT_EQ(cloudFile(QStringLiteral("/contextKeys/device-b.plist")),
              QString::fromUtf8(propertyList(treeName, "peer key, new")));
    EXPECT_EQ(b_->read(treeName), propertyList(treeName, "peer key, new"));

    const QString copy = kItem + QStringLiteral("/item-info (Conflicted Copy 2024).plist");
    ASSERT_TRUE(testsupport::writeBytes(cloud_ + copy, "their version"));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_FALSE(QFileInfo::exists(cloud_ + copy));
    EXPECT_FALSE(QFileInfo::exists(a_->storeFile(copy)));
    EXPECT_FALSE(QFileInfo::exists(b_->storeFile(copy)));
    EXPECT_EQ(a_->conflictContent().isEmpty() ? b_->conflictContent() : a_->conflictContent(),
              QByteArray("their version"));
}

// A cloud folder that goes away during a run is never read as "everything was deleted".
TEST_F(TwoDevicesEdgeTest, CloudRootRenamedMidRunDeletesNothingLocally) {
    a_->writeQuietly(kItemFile, "item", at(0));
    a_->writeQuietly(kFile, "document", at(1));
    a_->writeQuietly(kKey, propertyList(kKey, "key"), at(2));
    startBoth();
    const QMap<QString, QString> before = treeOf(b_->store()->directoryPath());
    ASSERT_EQ(before.size(), 3);

    ASSERT_TRUE(QDir().rename(cloud_, cloud_ + QStringLiteral("-moved")));
    EXPECT_FALSE(b_->reconcile(false));
    EXPECT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    b_->write(kItemFile, "edit while the folder is away", at(10));
    EXPECT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(treeOf(b_->store()->directoryPath()).size(), 3);
    EXPECT_EQ(treeOf(a_->store()->directoryPath()), treeOf(cloud_ + QStringLiteral("-moved")));

    // An empty folder in its place, without the marker, is no better.
    ASSERT_TRUE(QDir().mkpath(cloud_));
    EXPECT_FALSE(b_->reconcile(false));
    EXPECT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(treeOf(b_->store()->directoryPath()).size(), 3);
    EXPECT_EQ(treeOf(a_->store()->directoryPath()).size(), 3);

    // Back in place: the edit made meanwhile goes up.
    ASSERT_TRUE(QDir(cloud_).removeRecursively());
    ASSERT_TRUE(QDir().rename(cloud_ + QStringLiteral("-moved"), cloud_));
    b_->restart();
    ASSERT_TRUE(b_->reconcile(false));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(a_->read(kItemFile), QByteArray("edit while the folder is away"));
    expectConverged();
}

// An upload that fails shows "needs upload" and waits in the journal; the next start sends it.
TEST_F(TwoDevicesEdgeTest, AFailedUploadIsSentAfterARestart) {
    startBoth();
    ASSERT_TRUE(QDir().rename(cloud_, cloud_ + QStringLiteral("-away")));
    b_->writeQuietly(kItemFile, "made while the folder was away", at(5));
    b_->handOver(kItemFile, CoordinationManager::Create);
    EXPECT_EQ(b_->sync().pathService().getStatusValueForKey(b_->storeFile(kItemFile)),
              DropboxItemStatusManager::NeedsUpload);
    EXPECT_EQ(b_->sync().journalForStore(b_->store())->pendingChange(kItemFile), SyncJournal::Create);

    ASSERT_TRUE(QDir().rename(cloud_ + QStringLiteral("-away"), cloud_));
    b_->restart();
    EXPECT_EQ(b_->sync().journalForStore(b_->store())->pendingChange(kItemFile), SyncJournal::Create);
    ASSERT_TRUE(b_->reconcile(false));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(a_->read(kItemFile), QByteArray("made while the folder was away"));
    EXPECT_FALSE(b_->sync().journalForStore(b_->store())->pendingChange(kItemFile));
    expectConverged();
}

// Unlinking stops the traffic; linking the same folder again merges what each side did meanwhile.
TEST_F(TwoDevicesEdgeTest, UnlinkAndLinkAgainMergesWithoutLoss) {
    a_->writeQuietly(kItemFile, "item", at(0));
    startBoth();
    b_->unlink();

    a_->write(kFile, "new on A", at(10));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_FALSE(QFileInfo::exists(b_->storeFile(kFile)));
    b_->write(
        QStringLiteral(
            "/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/i_CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC/file2"),
        "new on B", at(11));
    EXPECT_EQ(
        cloudFile(QStringLiteral(
            "/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/i_CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC/file2")),
        QStringLiteral("<missing>"));

    b_->link(cloud_);
    ASSERT_TRUE(b_->reconcile(true));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(b_->read(kFile), QByteArray("new on A"));
    EXPECT_EQ(
        a_->read(QStringLiteral(
            "/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/i_CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC/file2")),
        QByteArray("new on B"));
    expectConverged();
}

// First use with a file on both sides: the newer one wins and the other is kept aside.
TEST_F(TwoDevicesEdgeTest, FirstUseKeepsTheNewerVersionAndTheOtherAside) {
    a_->writeQuietly(kItemFile, "older on A", at(0));
    a_->link(cloud_);
    ASSERT_TRUE(a_->reconcile(true));
    b_->writeQuietly(kItemFile, "newer on B", at(100));
    b_->link(cloud_);
    ASSERT_TRUE(b_->reconcile(true));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(cloudFile(kItemFile), QStringLiteral("newer on B"));
    EXPECT_EQ(a_->read(kItemFile), QByteArray("newer on B"));
    EXPECT_EQ(b_->conflictContent(), QByteArray("older on A"));
    expectConverged();
}

} // namespace

namespace {

class TwoDevicesTroubleshootingTest : public TwoDevicesTest {};

// A reset erases the store here and in the cloud (so on the other device too), only when confirmed, and
// completes once.
TEST_F(TwoDevicesTroubleshootingTest, ResetClearsBothSidesOnceConfirmed) {
    a_->writeQuietly(kItemFile, "item", at(0));
    a_->writeQuietly(kKey, propertyList(kKey, "key"), at(1));
    startBoth();
    int completions = 0;
    EXPECT_FALSE(DropboxLinkingUtil::resetDropboxContextWithCompletion(b_->sync(), false, [&] { ++completions; }));
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(treeOf(b_->store()->directoryPath()).size(), 2);

    EXPECT_TRUE(DropboxLinkingUtil::resetDropboxContextWithCompletion(b_->sync(), true, [&] { ++completions; }));
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_TRUE(treeOf(cloud_).isEmpty());
    EXPECT_TRUE(treeOf(a_->store()->directoryPath()).isEmpty());
    EXPECT_TRUE(treeOf(b_->store()->directoryPath()).isEmpty());
    EXPECT_TRUE(QFileInfo(b_->storeFile(QStringLiteral("/RootUserDocument"))).isDir());
}

// A cloud folder that lost most of the store (emptied by mistake, or an old copy linked) deletes nothing here
// until that is confirmed.
TEST_F(TwoDevicesTroubleshootingTest, AMassDeletionWaitsForConfirmation) {
    for (int i = 0; i < 12; ++i)
        a_->writeQuietly(
            QStringLiteral(
                "/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/i_00000000-0000-4000-8000-0000000000%1/file2")
                .arg(i, 2, 10, QLatin1Char('0')),
            "item", at(i));
    startBoth();
    ASSERT_EQ(treeOf(b_->store()->directoryPath()).size(), 12);

    // While B is away the folder is emptied behind everyone's back (A is away too).
    ASSERT_TRUE(
        QDir(cloud_ + QStringLiteral("/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA")).removeRecursively());
    b_->restart();
    EXPECT_FALSE(b_->reconcile(false));
    EXPECT_EQ(treeOf(b_->store()->directoryPath()).size(), 12);

    EXPECT_TRUE(b_->reconcile(false, true));
    ASSERT_TRUE(syncUntilIdle({b_.get()}));
    EXPECT_TRUE(treeOf(b_->store()->directoryPath()).isEmpty());
}

} // namespace

namespace {

class TwoDevicesTimingTest : public TwoDevicesTest {};

// Times compare to the second: an edit of the same size within the same second is still told apart.
TEST_F(TwoDevicesTimingTest, AnEditAlikeInSizeAndSecondStillTravels) {
    startBoth();
    a_->write(kItemFile, "AAAA", at(30));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    ASSERT_EQ(b_->read(kItemFile), QByteArray("AAAA"));
    b_->write(kItemFile, "BBBB", at(30));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(a_->read(kItemFile), QByteArray("BBBB"));
    EXPECT_TRUE(a_->conflictCopies().isEmpty());
    expectConverged();
}

} // namespace

namespace {

class TwoDevicesReconcileTest : public TwoDevicesTest {};

// The store's own files never travel: its information folder, databases; a local folder tree goes up whole on
// first use.
TEST_F(TwoDevicesReconcileTest, PrivateFilesStayAndLocalTreesGoUpWhole) {
    a_->writeQuietly(QStringLiteral("/UserQuiVern.sqlite"), "database", at(0));
    a_->writeQuietly(QStringLiteral("/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/notes.sqlite-wal"),
                     "journal", at(0));
    a_->writeQuietly(QStringLiteral("/contextInformation.nosync/info.plist"), "private", at(0));
    a_->writeQuietly(kItem + QStringLiteral("/file2"), "item", at(1));
    a_->writeQuietly(
        QStringLiteral(
            "/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/i_CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC/file"),
        "document", at(2));
    ASSERT_TRUE(testsupport::writeBytes(cloud_ + QStringLiteral("/peer.sqlite"), "peer database"));
    startBoth();

    EXPECT_EQ(
        cloudFile(QStringLiteral(
            "/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/i_CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC/file")),
        QStringLiteral("document"));
    EXPECT_EQ(b_->read(kItem + QStringLiteral("/file2")), QByteArray("item"));
    for (const char* path :
         {"/UserQuiVern.sqlite", "/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/notes.sqlite-wal",
          "/contextInformation.nosync/info.plist"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(QFileInfo::exists(cloud_ + QLatin1String(path)));
        EXPECT_FALSE(QFileInfo::exists(b_->storeFile(QLatin1String(path))));
    }
    EXPECT_FALSE(QFileInfo::exists(b_->storeFile(QStringLiteral("/peer.sqlite"))));

    // A later reconcile leaves them where they are too.
    ASSERT_TRUE(a_->reconcile(false));
    EXPECT_EQ(a_->read(QStringLiteral("/UserQuiVern.sqlite")), QByteArray("database"));
    EXPECT_EQ(a_->read(QStringLiteral("/contextInformation.nosync/info.plist")), QByteArray("private"));
    EXPECT_EQ(a_->read(QStringLiteral("/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/notes.sqlite-wal")),
              QByteArray("journal"));
}

// Observer calls already waiting when the folder goes away find it unavailable and delete nothing.
TEST_F(TwoDevicesReconcileTest, TheFolderGoingAwayWhileCallsWaitDeletesNothing) {
    a_->writeQuietly(kItemFile, "item", at(0));
    a_->writeQuietly(kFile, "document", at(1));
    startBoth();
    a_->remove(kFile);
    ASSERT_TRUE(syncUntilIdle({a_.get()}));
    // B's client sees the deletion, then the folder is moved away before B handles it.
    ASSERT_TRUE(b_->fileSystem()->scanNow());
    ASSERT_TRUE(QDir().rename(cloud_, cloud_ + QStringLiteral("-away")));
    EXPECT_TRUE(syncUntilIdle({b_.get()}));
    EXPECT_EQ(b_->read(kFile), QByteArray("document"));
    EXPECT_EQ(b_->read(kItemFile), QByteArray("item"));
}

} // namespace
