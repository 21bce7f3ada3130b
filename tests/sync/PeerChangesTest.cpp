#include "TwoDevices.h"

#include "store/crypto/Crypto.h"
#include "store/crypto/DataKeyFactory.h"
#include "sync/StoreLayout.h"
#include "sync/cloud/CloudFile.h"

#include <functional>

namespace {

const QString kCategory = QStringLiteral("/RootUserDocument/c_0C0C0C0C-1111-4111-8111-0C0C0C0C0C0C");
const QString kItem = kCategory + QStringLiteral("/i_0A0A0A0A-2222-4222-8222-0A0A0A0A0A0A");
const QString kInfo = kItem + QStringLiteral("/item-info.plist");

QDateTime at(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, Qt::UTC);
}

// Two running devices on one cloud folder, in sync over one item.
class PeerChangesTest : public TwoDeviceFixture {
protected:
    void SetUp() override { startFresh(QStringLiteral("main")); }

    void startFresh(const QString& folder) {
        makeDevices(folder);
        a_->writeQuietly(kInfo, propertyList(kInfo, "agreed"), at(0));
        startBoth();
        ASSERT_EQ(b_->read(kInfo), propertyList(kInfo, "agreed"));
    }
};

// Both devices change the one file, and the second change is handed over before its device looked at the cloud
// folder again (the hand-over is queued ahead of the scan). Whatever the order, no version is lost: the first
// to reach the cloud stays there and on both devices, the other is kept aside on the device that made it.
TEST_F(PeerChangesTest, ConcurrentChangesKeepBothVersions) {
    struct Case {
        const char* name;
        // What the first device does (its change reaches the cloud at once), then the second, unaware.
        std::function<void(SimulatedDevice& first)> first;
        std::function<void(SimulatedDevice& second)> second;
        QByteArray expectedEverywhere;
        QByteArray keptAsideBySecond;
    };
    const Case cases[] = {
        {"edit, then an edit of the old version",
         [](SimulatedDevice& d) { d.write(kInfo, propertyList(kInfo, "first edit"), at(10)); },
         [](SimulatedDevice& d) { d.write(kInfo, propertyList(kInfo, "second edit"), at(20)); },
         propertyList(kInfo, "first edit"), propertyList(kInfo, "second edit")},
        {"edit, then a newer edit of the old version, saved as a new file",
         [](SimulatedDevice& d) { d.write(kInfo, propertyList(kInfo, "first edit"), at(30)); },
         [](SimulatedDevice& d) {
             d.writeQuietly(kInfo, propertyList(kInfo, "second edit, longer"), at(40));
             d.handOver(kInfo, CoordinationManager::Create);
         },
         propertyList(kInfo, "first edit"), propertyList(kInfo, "second edit, longer")},
        {"edit, then a deletion of the old version: the edit comes back",
         [](SimulatedDevice& d) { d.write(kInfo, propertyList(kInfo, "first edit"), at(10)); },
         [](SimulatedDevice& d) { d.remove(kInfo); },
         propertyList(kInfo, "first edit"),
         {}},
        {"edit, then a deletion of the item's folder: the item comes back",
         [](SimulatedDevice& d) { d.write(kInfo, propertyList(kInfo, "first edit"), at(10)); },
         [](SimulatedDevice& d) {
             ASSERT_TRUE(QDir(d.storeFile(kItem)).removeRecursively());
             d.handOver(kItem, CoordinationManager::Delete);
         },
         propertyList(kInfo, "first edit"),
         {}},
        {"deletion, then an edit of the old version: the edit goes up again",
         [](SimulatedDevice& d) { d.remove(kInfo); },
         [](SimulatedDevice& d) { d.write(kInfo, propertyList(kInfo, "second edit"), at(20)); },
         propertyList(kInfo, "second edit"),
         {}},
    };
    int row = 0;
    for (const Case& c : cases) {
        for (const bool aFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (aFirst ? " (A first)" : " (B first)"));
            startFresh(QStringLiteral("row%1").arg(++row));
            SimulatedDevice& first = aFirst ? *a_ : *b_;
            SimulatedDevice& second = aFirst ? *b_ : *a_;
            c.first(first);
            c.second(second);
            ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
            EXPECT_EQ(cloudBytes(kInfo).toStdString(), c.expectedEverywhere.toStdString());
            EXPECT_EQ(a_->read(kInfo).toStdString(), c.expectedEverywhere.toStdString());
            EXPECT_EQ(b_->read(kInfo).toStdString(), c.expectedEverywhere.toStdString());
            EXPECT_EQ(second.conflictContent().toStdString(), c.keptAsideBySecond.toStdString());
            EXPECT_TRUE(first.conflictCopies().isEmpty());
            // A kept version is readable by the user alone, as the safe's own files are.
            QDirIterator kept(second.conflictDirectory(), QDir::AllEntries | QDir::NoDotAndDotDot,
                              QDirIterator::Subdirectories);
            while (kept.hasNext()) {
                kept.next();
                EXPECT_EQ(kept.fileInfo().permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                          QFile::Permissions())
                    << kept.filePath().toStdString();
            }
            expectConverged();
        }
    }
}

// A deletion that could not reach the cloud waits in the journal; when a peer edited the file meanwhile, the
// next start brings the peer's version here instead of deleting it in the cloud.
TEST_F(PeerChangesTest, AWaitingDeletionYieldsToAPeerEdit) {
    ASSERT_TRUE(QDir().rename(cloud_, cloud_ + QStringLiteral("-away")));
    b_->remove(kInfo);
    ASSERT_EQ(b_->sync().journalForStore(b_->store())->pendingChange(kInfo), SyncJournal::Delete);
    ASSERT_TRUE(QDir().rename(cloud_ + QStringLiteral("-away"), cloud_));
    a_->write(kInfo, propertyList(kInfo, "edited by A"), at(50));
    ASSERT_TRUE(syncUntilIdle({a_.get()}));

    b_->restart();
    ASSERT_TRUE(b_->reconcile(false));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(cloudBytes(kInfo).toStdString(), propertyList(kInfo, "edited by A").toStdString());
    EXPECT_EQ(b_->read(kInfo).toStdString(), propertyList(kInfo, "edited by A").toStdString());
    EXPECT_FALSE(b_->sync().journalForStore(b_->store())->pendingChange(kInfo));
    expectConverged();
}

// A peer that empties the cloud folder (its marker kept) while both devices run: nothing is deleted here, the
// pause is reported once, and only the user's confirmation applies the deletion.
TEST_F(PeerChangesTest, APeerEmptyingTheFolderDeletesNothingUntilConfirmed) {
    for (int i = 0; i < 14; ++i)
        a_->write(kCategory +
                      QStringLiteral("/i_0B0B0B0B-3333-4333-8333-%1/item-info.plist").arg(i, 12, 10, QLatin1Char('0')),
                  propertyList(kCategory + QStringLiteral("/i_0B0B0B0B-3333-4333-8333-%1/item-info.plist")
                                               .arg(i, 12, 10, QLatin1Char('0')),
                               "item"),
                  at(i));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    const QMap<QString, QString> before = treeOf(b_->store()->directoryPath());
    ASSERT_EQ(before.size(), 15);
    QList<DeletionBrake::Pause> reported;
    b_->sync().deletionBrake().setReport([&reported](const DeletionBrake::Pause& pause) { reported << pause; });

    for (const char* top : {"/RootUserDocument", "/contextKeys"}) {
        QDir folder(cloud_ + QLatin1String(top));
        ASSERT_TRUE(folder.removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder.path()));
    }
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    EXPECT_EQ(treeOf(b_->store()->directoryPath()), before);
    EXPECT_EQ(treeOf(a_->store()->directoryPath()), before);
    EXPECT_EQ(reported, (QList<DeletionBrake::Pause>{{15, 15}}));
    EXPECT_TRUE(b_->sync().deletionBrake().paused());

    DropboxLinkingUtil::confirmPausedDeletions(b_->sync());
    ASSERT_TRUE(syncUntilIdle({b_.get()}));
    EXPECT_TRUE(treeOf(b_->store()->directoryPath()).isEmpty());
    EXPECT_FALSE(b_->sync().deletionBrake().paused());
    EXPECT_EQ(treeOf(a_->store()->directoryPath()), before);
}

// Every file below a store's folder (its private information folder aside) with its content; a folder that does
// not fit the store's layout is listed too.
QMap<QString, QByteArray> wholeTree(const QString& root) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size());
        if (relative.startsWith(QLatin1String("/contextInformation.nosync")))
            continue;
        QFile file(path);
        if (it.fileInfo().isDir()) {
            if (!StoreLayout::fits(relative, true))
                entries.insert(relative, "<strange folder>");
        } else {
            entries.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
    return entries;
}

// What a hostile or broken peer puts in the cloud folder: an information or key file that does not read, is empty,
// describes something else or is larger than any the store reads, or a name outside the store's layout. Neither
// device's store changes; the cloud folder keeps what the peer put there.
TEST_F(PeerChangesTest, GarbageAndStrangeNamesFromAPeerChangeNothingHere) {
    const QString newItem = kCategory + QStringLiteral("/i_0D0D0D0D-4444-4444-8444-0D0D0D0D0D0D");
    const QByteArray emptyDictionary(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n");
    const QByteArray huge = propertyList(kInfo, QByteArray(17 << 20, 'x').constData());
    const struct {
        const char* name;
        QString path;
        QByteArray content;
    } cases[] = {
        {"empty dictionary over a readable information file", kInfo, emptyDictionary},
        {"information file of another item over a readable one", kInfo,
         propertyList(newItem + QStringLiteral("/item-info.plist"), "x")},
        {"information file of a category in an item's place", kInfo,
         propertyList(kCategory + QStringLiteral("/category-info.plist"), "x")},
        {"information file larger than any the store reads", kInfo, huge},
        {"empty information file of a new category", kCategory + QStringLiteral("/category-info.plist"),
         emptyDictionary},
        {"empty key file", QStringLiteral("/contextKeys/DEVICE-C.plist"), emptyDictionary},
        {"key file naming another device", QStringLiteral("/contextKeys/DEVICE-C.plist"),
         propertyList(QStringLiteral("/contextKeys/DEVICE-D.plist"), "x")},
        {"unreadable information file over a readable one", kInfo, "\x00\x01 not a property list"},
        {"information file that is no dictionary", kInfo, "<plist version=\"1.0\"><string>x</string></plist>"},
        {"unreadable information file of a new item", newItem + QStringLiteral("/item-info.plist"), "garbage"},
        {"folder that is no category", QStringLiteral("/RootUserDocument/notauuid/item-info.plist"),
         propertyList(QStringLiteral("/RootUserDocument/notauuid/item-info.plist"), "x")},
        {"over-long name", kCategory + QLatin1Char('/') + QString(200, QLatin1Char('x')), "long"},
        {"category name with dots", QStringLiteral("/RootUserDocument/c_../item-info.plist"),
         propertyList(QStringLiteral("/RootUserDocument/c_../item-info.plist"), "x")},
        {"unknown file in an item", kItem + QStringLiteral("/script.sh"), "echo"},
        {"stray file at the top", QStringLiteral("/stray.txt"), "stray"},
        {"key file of another form", QStringLiteral("/contextKeys/a key.plist"),
         propertyList(QStringLiteral("/contextKeys/a key.plist"), "x")},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(QStringLiteral("garbage%1").arg(++row));
        const QMap<QString, QByteArray> beforeA = wholeTree(a_->store()->directoryPath());
        const QMap<QString, QByteArray> beforeB = wholeTree(b_->store()->directoryPath());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(cloud_ + c.path).path()));
        ASSERT_TRUE(testsupport::writeBytes(cloud_ + c.path, c.content));
        ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
        // A later start reconciles the same folder and takes nothing either.
        b_->restart();
        ASSERT_TRUE(b_->reconcile(false));
        ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
        EXPECT_EQ(wholeTree(a_->store()->directoryPath()), beforeA);
        EXPECT_EQ(wholeTree(b_->store()->directoryPath()), beforeB);
        EXPECT_EQ(cloudBytes(c.path), c.content);
    }
}

// A peer's document that cannot be the item's (not whole cipher blocks, or blocks that do not decrypt with the
// key of the device that encrypts the item) replaces this computer's readable version only once that version is kept
// aside; a document that can be the item's replaces it as any change does.
TEST_F(PeerChangesTest, ADocumentThatCannotBeTheItemsKeepsTheVersionHere) {
    const QString device = DataKeyFactory::ConfigurationDeviceID; // its key is at hand, locked or not
    const std::optional<SecureBytes> key = DataKeyFactory::sharedInstance().getDataKeyForDevice(device);
    ASSERT_TRUE(key);
    const QString document = kItem + QStringLiteral("/file");
    const QByteArray readable = Crypto::encryptedCopy(QByteArrayView("the document"), key->view());
    const QByteArray undecryptable(48, 'z');
    ASSERT_FALSE(Crypto::decryptedCopy(QByteArrayView(undecryptable).last(32), key->view()));
    const struct {
        const char* name;
        QByteArray fromPeer;
        bool keptHere;
    } cases[] = {
        {"not whole cipher blocks", "garbage", true},
        {"blocks that do not decrypt", undecryptable, true},
        {"the item's document, changed", Crypto::encryptedCopy(QByteArrayView("a new document"), key->view()), false},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(QStringLiteral("document%1").arg(++row));
        a_->write(kInfo, propertyList(kInfo, "encrypted", {{"ENCRYPT_DEVICE", device}}), at(1));
        a_->write(document, readable, at(2));
        ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
        ASSERT_EQ(b_->read(document), readable);

        ASSERT_TRUE(testsupport::writeBytes(cloud_ + document, c.fromPeer));
        ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
        EXPECT_EQ(b_->read(document), c.fromPeer);
        EXPECT_EQ(b_->conflictContent(), c.keptHere ? readable : QByteArray());
    }
}

// A file above the size cap (a huge sparse file a peer put there) is refused without being read, new or in place
// of a file here; below the cap a large file is copied in pieces, whole.
TEST_F(PeerChangesTest, FilesAboveTheSizeCapAreRefused) {
    b_->sync().setLargestCloudFile(1 << 20);
    const QString document = kItem + QStringLiteral("/file");
    a_->write(document, "small document", at(5));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    ASSERT_EQ(b_->read(document), QByteArray("small document"));

    const QString fresh = kCategory + QStringLiteral("/i_0E0E0E0E-5555-4555-8555-0E0E0E0E0E0E/file");
    for (const QString& path : {document, fresh}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(cloud_ + path).path()));
        QFile sparse(cloud_ + path);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(sparse.resize(qint64(64) << 20));
    }
    ASSERT_TRUE(syncUntilIdle({b_.get()}));
    EXPECT_EQ(b_->read(document), QByteArray("small document"));
    EXPECT_FALSE(QFileInfo::exists(b_->storeFile(fresh)));

    // Under the cap, a file of many pieces arrives whole.
    QByteArray large(3 << 20, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 % 251);
    b_->sync().setLargestCloudFile(SyncContext::kLargestCloudFile);
    ASSERT_TRUE(testsupport::writeBytes(cloud_ + fresh, large));
    ASSERT_TRUE(syncUntilIdle({b_.get()}));
    EXPECT_TRUE(b_->read(fresh) == large);
}

// A change of a file the cloud client still holds open is tried again, a few times: when the client lets go in
// time the change goes up; when it never does, the change waits in the journal (the item shows "needs upload")
// and the next start sends it.
TEST_F(PeerChangesTest, AFileHeldOpenIsTriedAgainThenLeftPending) {
    const struct {
        const char* name;
        int releaseAfterWaits; // 0: never
        int expectedWaits;
        bool uploadedAtOnce;
    } cases[] = {
        {"released after two waits", 2, 2, true},
        {"never released", 0, 4, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(QStringLiteral("held%1").arg(++row));
        std::unique_ptr<CloudFile> held = b_->fileSystem()->openFile(kInfo);
        ASSERT_TRUE(held);
        int waits = 0;
        b_->sync().setRetryWait([&] {
            if (++waits == c.releaseAfterWaits)
                held.reset();
        });
        b_->sync().pathService().setStatusValue(DropboxItemStatusManager::NeedsUpload, b_->storeFile(kInfo));
        b_->write(kInfo, propertyList(kInfo, "edit on B"), at(30));
        EXPECT_EQ(waits, c.expectedWaits);
        EXPECT_EQ(cloudBytes(kInfo) == propertyList(kInfo, "edit on B"), c.uploadedAtOnce);
        const std::shared_ptr<SyncJournal> journal = b_->sync().journalForStore(b_->store());
        EXPECT_EQ(journal->pendingChange(kInfo).has_value(), !c.uploadedAtOnce);
        if (!c.uploadedAtOnce) {
            EXPECT_EQ(b_->sync().pathService().getStatusValueForKey(b_->storeFile(kInfo)),
                      DropboxItemStatusManager::NeedsUpload);
        }

        held.reset();
        b_->restart();
        ASSERT_TRUE(b_->reconcile(false));
        ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
        EXPECT_EQ(cloudBytes(kInfo).toStdString(), propertyList(kInfo, "edit on B").toStdString());
        EXPECT_EQ(a_->read(kInfo).toStdString(), propertyList(kInfo, "edit on B").toStdString());
        expectConverged();
    }
}

} // namespace
