#include "InformationFile.h"
#include "iCloudDevice.h"

#include "store/crypto/Crypto.h"
#include "store/crypto/DataKeyFactory.h"

#include <optional>

namespace {

const QString kCategory = QStringLiteral("/RootUserDocument/c_0C0C0C0C-1111-4111-8111-0C0C0C0C0C0C");
const QString kItem = kCategory + QStringLiteral("/i_0A0A0A0A-2222-4222-8222-0A0A0A0A0A0A");
const QString kFile = kItem + QStringLiteral("/file");
const QString kInfo = kItem + QStringLiteral("/item-info.plist");

// The path of a file of the n-th item of the category.
QString itemFile(int n, const char* name) {
    return kCategory + QStringLiteral("/i_0B0B0B0B-3333-4333-8333-%1/").arg(n, 12, 10, QLatin1Char('0')) +
           QLatin1String(name);
}

struct Version {
    QByteArray content;
    qint64 modified;
};

// What a start finds on both sides, and what both sides hold after its reconcile.
struct StartRow {
    const char* name;
    bool firstUse;
    std::optional<Version> local;
    std::optional<Version> container;
    // The state both sides last agreed on, as the journal keeps it.
    std::optional<Version> agreed;
    QByteArray expectedLocal;
    QByteArray expectedContainer;
    bool conflictCopy;
};

TEST_F(iCloudFixture, StartReconcileFollowsTheJournal) {
    const QByteArray none("<missing>");
    const StartRow rows[] = {
        {"container only", false, {}, Version{"cloud", 10}, {}, "cloud", "cloud", false},
        {"local only, never agreed", false, Version{"mine", 10}, {}, {}, "mine", "mine", false},
        {"local only, agreed and unchanged", false, Version{"mine", 10}, {}, Version{"mine", 10}, none, none, false},
        {"local only, agreed, first use", true, Version{"mine", 10}, {}, Version{"mine", 10}, "mine", "mine", false},
        {"local only, changed since agreed",
         false,
         Version{"mine v2", 20},
         {},
         Version{"mine", 10},
         "mine v2",
         "mine v2",
         false},
        {"local earlier, never agreed", false, Version{"old", 10}, Version{"new", 20}, {}, "new", "new", true},
        {"container earlier, first use", true, Version{"new", 20}, Version{"old", 10}, {}, "new", "new", true},
        {"container earlier, not first use", false, Version{"new", 20}, Version{"old", 10}, {}, "old", "old", true},
        {"same version", false, Version{"same", 10}, Version{"same", 10}, {}, "same", "same", false},
        {"only the container changed", false, Version{"v1", 10}, Version{"v2!", 20}, Version{"v1", 10}, "v2!", "v2!",
         false},
        {"only the local file changed", false, Version{"v2!", 20}, Version{"v1", 10}, Version{"v1", 10}, "v2!", "v2!",
         false},
        {"both changed", false, Version{"mine", 30}, Version{"theirs", 20}, Version{"v1", 10}, "theirs", "theirs",
         true},
    };
    int index = 0;
    for (const StartRow& row : rows) {
        SCOPED_TRACE(row.name);
        const QString tag = QString::number(index++);
        const QString container = home_.filePath(QStringLiteral("Container") + tag);
        iCloudTestDevice device(home_.path(), QStringLiteral("Device") + tag);
        device.choose(container);
        if (row.container)
            writeFileAt(container + kFile, row.container->content, at(row.container->modified));
        if (row.local)
            device.writeQuietly(kFile, row.local->content, at(row.local->modified));
        if (row.agreed)
            device.journal().recordSynchronised(
                kFile, SyncJournal::State::of(row.agreed->content.size(), at(row.agreed->modified)));
        if (row.firstUse)
            device.store()->markFirstUse();
        else
            device.store()->clearFirstUse();

        device.start();
        device.run();

        EXPECT_EQ(device.read(kFile), row.expectedLocal);
        QFile cloud(container + kFile);
        EXPECT_EQ(cloud.open(QIODevice::ReadOnly) ? cloud.readAll() : none, row.expectedContainer);
        EXPECT_EQ(!device.conflictCopies().isEmpty(), row.conflictCopy);
        if (device.has(kFile) && cloud.exists()) {
            EXPECT_EQ(QFileInfo(device.file(kFile)).lastModified().toSecsSinceEpoch(),
                      QFileInfo(container + kFile).lastModified().toSecsSinceEpoch());
        }
        EXPECT_FALSE(device.store()->isInFirstUse());
    }
}

// Key files pair up by name between the container's "iCloudKeys" and the store's "contextKeys"; a local folder the
// container dropped goes with its unchanged files; the item files copied down are announced.
TEST_F(iCloudFixture, StartMapsKeyFilesAndAnnouncesItemFiles) {
    iCloudTestDevice device(home_.path(), QStringLiteral("A"));
    device.choose(container_);
    const QByteArray theirKey = propertyList(QStringLiteral("/iCloudKeys/THEIRS.plist"), "their key");
    writeInContainer(QStringLiteral("/iCloudKeys/THEIRS.plist"), theirKey, at(5));
    writeInContainer(kInfo, propertyList(kInfo, "info"), at(5));
    writeInContainer(kFile, "doc", at(5));
    device.writeQuietly(QStringLiteral("/contextKeys/MINE.plist"), "my key", at(6));
    device.writeQuietly(QStringLiteral("/RootUserDocument/c_GONE/category-info.plist"), "gone", at(1));
    device.journal().recordSynchronised(QStringLiteral("/RootUserDocument/c_GONE/category-info.plist"),
                                        SyncJournal::State::of(4, at(1)));
    int downloaded = 0;
    const NotificationObserver observer = NotificationCenter::defaultCenter().addObserver(
        iCloudLocalSynchronizationManager::iCloudItemDownloaded, [&downloaded](const Notification&) { ++downloaded; });

    device.start();
    device.run();

    EXPECT_EQ(device.read(QStringLiteral("/contextKeys/THEIRS.plist")), theirKey);
    EXPECT_EQ(inContainer(QStringLiteral("/iCloudKeys/MINE.plist")), QByteArray("my key"));
    EXPECT_FALSE(QFileInfo::exists(device.file(QStringLiteral("/RootUserDocument/c_GONE"))));
    EXPECT_EQ(downloaded, 2);
}

TEST_F(iCloudFixture, AccountTokenTable) {
    struct Row {
        const char* name;
        // nullptr: no previous token; "same": the container's own; else another account's.
        const char* previous;
        int alerts;
        bool foldersMade;
    };
    const Row rows[] = {
        {"first start", nullptr, 0, true}, {"same account", "same", 0, false}, {"another account", "other", 1, true}};
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString tag = QString::number(index++);
        const QString container = home_.filePath(QStringLiteral("Container") + tag);
        shell_->alerts.clear();
        iCloudTestDevice device(home_.path(), QStringLiteral("Device") + tag);
        device.choose(container);
        const QByteArray token = device.keys().identityToken();
        ASSERT_FALSE(token.isEmpty());
        if (row.previous) {
            ASSERT_TRUE(device.settings().setValue(QStringLiteral("ubiquityToken"),
                                                   QByteArray(row.previous) == "same" ? token : QByteArray("OTHER")));
        }
        device.start();
        device.run();
        device.start(); // a second start with the same account says nothing more
        device.run();
        ASSERT_EQ(shell_->alerts.size(), row.alerts);
        if (row.alerts) {
            EXPECT_EQ(shell_->alerts.first().title, QStringLiteral("Your iCloud account has changed"));
        }
        EXPECT_EQ(device.settings().dataForKey(QStringLiteral("ubiquityToken")), token);
        EXPECT_EQ(QFileInfo(container + QStringLiteral("/synchInfo")).isDir(), row.foldersMade);
        EXPECT_TRUE(QFileInfo(container + QStringLiteral("/iCloudKeys")).isDir());
        EXPECT_TRUE(QFileInfo(container + QStringLiteral("/RootUserDocument")).isDir());
    }
}

TEST_F(iCloudFixture, ContainerChangesReachTheStore) {
    const std::unique_ptr<iCloudTestDevice> device = startDevice();
    const QString kept = itemFile(1, "file");

    struct Step {
        const char* name;
        std::function<void()> outside;
        int turns;
        QStringList present;
        QStringList absent;
    };
    const Step steps[] = {
        {"created", [&] { writeInContainer(kFile, "v1", at(1)); }, 1, {kFile}, {}},
        {"modified", [&] { writeInContainer(kFile, "v2", at(2)); }, 1, {kFile}, {}},
        {"hidden and synchInfo entries",
         [&] {
             writeInContainer(QStringLiteral("/RootUserDocument/c_AA/.hidden"), "x");
             writeInContainer(QStringLiteral("/synchInfo/state"), "x");
             writeInContainer(QStringLiteral("/RootUserDocument/c_AA/synchInfo"), "x");
         },
         1,
         {},
         {QStringLiteral("/RootUserDocument/c_AA/.hidden"), QStringLiteral("/synchInfo/state"),
          QStringLiteral("/RootUserDocument/c_AA/synchInfo")}},
        {"deleted, first scan", [&] { ASSERT_TRUE(QFile::remove(container_ + kFile)); }, 1, {kFile}, {}},
        {"deleted, second scan", [] {}, 1, {}, {kFile}},
        {"away for one scan only",
         [&] {
             writeInContainer(kept, "stays", at(3));
             device->turn();
             ASSERT_TRUE(QFile::rename(container_ + kept, container_ + kept + QStringLiteral("-moved")));
             device->turn();
             ASSERT_TRUE(QFile::rename(container_ + kept + QStringLiteral("-moved"), container_ + kept));
         },
         2,
         {kept},
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.outside();
        for (int i = 0; i < step.turns; ++i)
            device->turn();
        for (const QString& path : step.present)
            EXPECT_TRUE(device->has(path)) << path.toStdString();
        for (const QString& path : step.absent)
            EXPECT_FALSE(device->has(path)) << path.toStdString();
    }
    EXPECT_EQ(device->read(kFile), QByteArray("<missing>"));
    EXPECT_EQ(device->read(kept), QByteArray("stays"));
}

// The process's memory in KiB as /proc tells it: "VmRSS" now, or "VmHWM" the peak since the last reset.
qint64 mirrorMemoryKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Container files are copied in pieces: a file of many MiB reaches the store without being held in memory, and one
// above the cap stays out. Memory is the peak measured around the copy (the peak is reset before it).
TEST_F(iCloudFixture, ContainerFilesAreCopiedInPiecesUnderTheCap) {
    const std::unique_ptr<iCloudTestDevice> device = startDevice();
    constexpr qint64 kMiB = 1024 * 1024;
    device->sync().setLargestCloudFile(64 * kMiB);
    struct Row {
        const char* name;
        qint64 size;
        bool copied;
    };
    const Row rows[] = {{"48 MiB, under the cap", 48 * kMiB, true}, {"80 MiB, over the cap", 80 * kMiB, false}};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString relative = itemFile(++n, "file");
        // Sparse apart from its ends: cheap to make, yet every byte must be read to be copied.
        writeInContainer(relative, "head", at(n));
        {
            QFile file(container_ + relative);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(row.size) && file.seek(row.size - 4));
            ASSERT_EQ(file.write("tail"), 4);
            ASSERT_TRUE(file.flush() && file.setFileTime(at(n), QFileDevice::FileModificationTime));
        }
        QFile peak(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(peak.open(QIODevice::WriteOnly) && peak.write("5") == 1) << "the memory peak cannot be reset";
        peak.close();
        const qint64 before = mirrorMemoryKiB("VmRSS:");
        device->turn();
        const qint64 grown = mirrorMemoryKiB("VmHWM:") - before;
        EXPECT_LT(grown, 16 * 1024) << "KiB more at the peak of the copy";
        EXPECT_EQ(device->has(relative), row.copied);
        if (row.copied) {
            QFile copy(device->file(relative));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.size(), row.size);
            EXPECT_EQ(copy.read(4), QByteArray("head"));
            ASSERT_TRUE(copy.seek(row.size - 4));
            EXPECT_EQ(copy.read(4), QByteArray("tail"));
        }
    }
}

// What a hostile or broken peer puts in the container: an information or key file that does not read, is empty,
// names something else or is larger than any the store reads, or a name outside the store's layout. The store keeps
// what it had, at once and after a new start; the container keeps what the peer put there.
TEST_F(iCloudFixture, PeerFilesThatCannotBeWhatTheirNamesSayChangeNothingHere) {
    const QByteArray emptyDictionary(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n");
    const struct {
        const char* name;
        QString path; // in the container
        QByteArray content;
    } cases[] = {
        {"empty dictionary over a readable information file", kInfo, emptyDictionary},
        {"information file of another item over a readable one", kInfo,
         propertyList(itemFile(1, "item-info.plist"), "x")},
        {"information file larger than any the store reads", kInfo,
         propertyList(kInfo, QByteArray(17 << 20, 'x').constData())},
        {"unreadable information file of a new item", itemFile(2, "item-info.plist"), "garbage"},
        {"empty key file", QStringLiteral("/iCloudKeys/DEVICE-C.plist"), emptyDictionary},
        {"folder that is no category", QStringLiteral("/RootUserDocument/notauuid/file"), "x"},
        {"unknown file in an item", kItem + QStringLiteral("/script.sh"), "echo"},
        {"over-long name", kCategory + QLatin1Char('/') + QString(200, QLatin1Char('x')), "long"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tag = QString::number(++n);
        const QString container = home_.filePath(QStringLiteral("Container") + tag);
        writeFileAt(container + kInfo, propertyList(kInfo, "agreed"), at(1));
        iCloudTestDevice device(home_.path(), QStringLiteral("Device") + tag);
        device.choose(container);
        device.start();
        device.run();
        ASSERT_EQ(device.read(kInfo), propertyList(kInfo, "agreed"));
        const QMap<QString, QByteArray> before = filesBelow(device.store()->directoryPath());

        writeFileAt(container + c.path, c.content, at(5));
        device.turn();
        device.start();
        device.run();
        EXPECT_EQ(filesBelow(device.store()->directoryPath()), before);
        EXPECT_FALSE(device.has(QStringLiteral("/RootUserDocument/notauuid")));
        QFile peer(container + c.path);
        EXPECT_TRUE(peer.open(QIODevice::ReadOnly) && peer.readAll() == c.content);
    }
}

// A container document that cannot be the item's (here: not whole cipher blocks) replaces this computer's readable
// version only once that version is kept aside; one that can be the item's replaces it as any change does.
TEST_F(iCloudFixture, ADocumentThatCannotBeTheItemsKeepsTheVersionHere) {
    const std::unique_ptr<iCloudTestDevice> device = startDevice();
    const QString keyDevice = DataKeyFactory::ConfigurationDeviceID;
    const std::optional<SecureBytes> key = DataKeyFactory::sharedInstance().getDataKeyForDevice(keyDevice);
    ASSERT_TRUE(key);
    const QByteArray readable = Crypto::encryptedCopy(QByteArrayView("the document"), key->view());
    device->write(kInfo, propertyList(kInfo, "encrypted", {{"ENCRYPT_DEVICE", keyDevice}}), at(1));
    device->write(kFile, readable, at(2));
    device->run();
    ASSERT_EQ(inContainer(kFile), readable);

    const QByteArray changed = Crypto::encryptedCopy(QByteArrayView("a new document"), key->view());
    writeInContainer(kFile, changed, at(5));
    device->turn();
    EXPECT_EQ(device->read(kFile), changed);
    EXPECT_TRUE(device->conflictCopies().isEmpty());

    writeInContainer(kFile, "garbage", at(6));
    device->turn();
    EXPECT_EQ(device->read(kFile), QByteArray("garbage"));
    EXPECT_EQ(device->conflictCopies().values(), QList<QByteArray>{changed});
}

TEST_F(iCloudFixture, LocalChangesReachTheContainer) {
    const std::unique_ptr<iCloudTestDevice> device = startDevice();

    device->write(kFile, "mine", at(1));
    device->run();
    EXPECT_EQ(inContainer(kFile), QByteArray("mine"));
    device->write(kFile, "mine again", at(2));
    device->run();
    EXPECT_EQ(inContainer(kFile), QByteArray("mine again"));

    device->remove(kFile);
    device->run();
    EXPECT_FALSE(QFileInfo::exists(container_ + kFile));
    device->turn();
    device->turn();
    EXPECT_FALSE(device->has(kFile));
}

// A local change against a container version that changed too keeps the container's and sets the local one aside.
TEST_F(iCloudFixture, BothChangedKeepsTheContainerVersion) {
    iCloudTestDevice device(home_.path(), QStringLiteral("A"));
    device.choose(container_);
    writeInContainer(kFile, "v1", at(1));
    device.start();
    device.run();

    writeInContainer(kFile, "theirs", at(5));
    device.write(kFile, "mine", at(4));
    device.run();

    EXPECT_EQ(inContainer(kFile), QByteArray("theirs"));
    EXPECT_EQ(device.read(kFile), QByteArray("theirs"));
    EXPECT_EQ(device.conflictCopies().values(), QList<QByteArray>{QByteArray("mine")});
}

// When the losing version cannot be kept aside (here a file stands where the conflict folder belongs), neither side
// is overwritten or deleted: both versions stay until it can be.
TEST_F(iCloudFixture, NothingIsOverwrittenWhenTheLosingVersionCannotBeKept) {
    iCloudTestDevice device(home_.path(), QStringLiteral("A"));
    device.choose(container_);
    writeInContainer(kFile, "v1", at(1));
    device.start();
    device.run();
    ASSERT_TRUE(
        testsupport::writeBytes(device.store()->contextInfoDirectoryPath() + QStringLiteral("/Conflicts"), "x"));

    // Both changed: the container's version would win over the local one.
    writeInContainer(kFile, "theirs", at(5));
    device.writeQuietly(kFile, "mine", at(4));
    device.mirror().reconcile();
    device.run();
    EXPECT_EQ(device.read(kFile), QByteArray("mine"));
    EXPECT_EQ(inContainer(kFile), QByteArray("theirs"));

    // Deleted here while the container's version changed: that version stays in the container.
    device.remove(kFile);
    device.run();
    EXPECT_EQ(inContainer(kFile), QByteArray("theirs"));
}

TEST_F(iCloudFixture, WriteWhileLockedIsMirroredAfterLogIn) {
    const std::unique_ptr<iCloudTestDevice> device = startDevice();

    device->mirror().pauseOperationInFileAccessQueue();
    device->write(kFile, "written while locked", at(1));
    device->run();
    EXPECT_FALSE(QFileInfo::exists(container_ + kFile));

    device->mirror().restartOperationInFileAccessQueue();
    device->run();
    EXPECT_EQ(inContainer(kFile), QByteArray("written while locked"));
}

TEST_F(iCloudFixture, StopDropsPendingWork) {
    const std::unique_ptr<iCloudTestDevice> device = startDevice();

    device->write(kFile, "late", at(1));
    device->mirror().stopiCloudSynchronization();
    EXPECT_EQ(device->run(), 1); // the task handed over before the stop runs, and does nothing
    EXPECT_FALSE(QFileInfo::exists(container_ + kFile));
    device->write(kInfo, "after the stop", at(2));
    EXPECT_EQ(device->run(), 0);

    // The next start sends what the store holds and the journal never saw.
    device->start();
    device->run();
    EXPECT_EQ(inContainer(kFile), QByteArray("late"));
    EXPECT_EQ(inContainer(kInfo), QByteArray("after the stop"));
}

// An unavailable container completes nothing: no file is deleted and first use stays set.
TEST_F(iCloudFixture, ContainerAwayDeletesNothing) {
    iCloudTestDevice device(home_.path(), QStringLiteral("A"));
    device.choose(container_);
    device.writeQuietly(kFile, "mine", at(1));
    device.journal().recordSynchronised(kFile, SyncJournal::State::of(4, at(1)));
    device.store()->markFirstUse();
    device.start();
    ASSERT_TRUE(QDir(container_).removeRecursively());
    device.run();
    EXPECT_FALSE(device.mirror().reconcile());
    EXPECT_EQ(device.read(kFile), QByteArray("mine"));
    EXPECT_TRUE(device.store()->isInFirstUse());
}

TEST(iCloudMirrorPaths, CorrespondenceTable) {
    const struct {
        const char* container;
        const char* local;
    } rows[] = {
        {"/iCloudKeys/A.plist", "/contextKeys/A.plist"},
        {"/icloudkeys/A.plist", "/contextKeys/A.plist"},
        {"/RootUserDocument/c_A/i_B/file", "/RootUserDocument/c_A/i_B/file"},
        {"/synchInfo/x", ""},
        {"/RootUserDocument/../x", ""},
        {"/Other/RootUserDocument/x", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.container);
        EXPECT_EQ(iCloudLocalSynchronizationManager::localPathForiCloudPath(QString::fromLatin1(row.container)),
                  QString::fromLatin1(row.local));
    }
    EXPECT_EQ(iCloudLocalSynchronizationManager::iCloudPathForLocalPath(QStringLiteral("/contextKeys/A.plist")),
              QStringLiteral("/iCloudKeys/A.plist"));
    EXPECT_FALSE(iCloudLocalSynchronizationManager::inScopeURL(QStringLiteral("/RootUserDocument/SYNCHINFO")));
}

TEST(iCloudMirrorPaths, ItemFilesAreCountedAtAnyDepth) {
    testsupport::ScopedHome home;
    const QString root = home.filePath(QStringLiteral("tree"));
    for (const char* file :
         {"/c_A/category-info.plist", "/c_A/categoryIcon", "/c_A/i_1/item-info.plist", "/c_A/i_1/icon", "/c_A/i_1/file",
          "/c_A/i_1/file2", "/c_A/i_1/other", "/c_B/i_2/file", "/c_B/i_2/.hidden/file"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + QLatin1String(file)).path()));
        ASSERT_TRUE(testsupport::writeBytes(root + QLatin1String(file), "x"));
    }
    EXPECT_EQ(iCloudLocalSynchronizationManager::numberOfItemFileInICloudURL(root), 6);
    EXPECT_EQ(iCloudLocalSynchronizationManager::numberOfItemFileInICloudURL(root + QStringLiteral("/missing")), 0);
}

// Two devices share one container: their key files and their changes meet in both stores.
TEST_F(iCloudFixture, TwoDevicesConverge) {
    iCloudTestDevice a(home_.path(), QStringLiteral("A"));
    iCloudTestDevice b(home_.path(), QStringLiteral("B"));
    const QByteArray keyOfA = propertyList(QStringLiteral("/contextKeys/DEVICE-A.plist"), "key of A");
    const QByteArray keyOfB = propertyList(QStringLiteral("/contextKeys/DEVICE-B.plist"), "key of B");
    a.writeQuietly(QStringLiteral("/contextKeys/DEVICE-A.plist"), keyOfA, at(1));
    b.writeQuietly(QStringLiteral("/contextKeys/DEVICE-B.plist"), keyOfB, at(2));
    a.writeQuietly(kInfo, propertyList(kInfo, "item of A"), at(3));
    // The first-use flag is kept in the process's settings under the store's name, which both devices share here:
    // each is marked just before its own start, as a separate device would find it.
    a.store()->markFirstUse();
    a.choose(container_);
    a.start();
    a.run();
    EXPECT_FALSE(a.store()->isInFirstUse());
    b.store()->markFirstUse();
    b.choose(container_);
    b.start();
    b.run();
    const auto settle = [&] {
        for (int round = 0; round < 10; ++round) {
            if (a.turn() + b.turn() == 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(settle());

    b.write(kFile, "document of B", at(10));
    b.run();
    a.remove(kInfo);
    a.run();
    ASSERT_TRUE(settle());

    const QMap<QString, QByteArray> expected = {
        {QStringLiteral("/contextKeys/DEVICE-A.plist"), keyOfA},
        {QStringLiteral("/contextKeys/DEVICE-B.plist"), keyOfB},
        {kFile, "document of B"},
    };
    EXPECT_EQ(filesBelow(a.store()->directoryPath()), expected);
    EXPECT_EQ(filesBelow(b.store()->directoryPath()), expected);
    EXPECT_TRUE(a.conflictCopies().isEmpty());
    EXPECT_TRUE(b.conflictCopies().isEmpty());
}

} // namespace
