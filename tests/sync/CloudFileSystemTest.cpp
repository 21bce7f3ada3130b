#include "SyncFixture.h"

#include "sync/cloud/CloudFile.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kInfo = QStringLiteral("/RootUserDocument/c_AA/i_BB/item-info.plist");
const QString kItem = QStringLiteral("/RootUserDocument/c_AA/i_BB");
const QString kCategory = QStringLiteral("/RootUserDocument/c_AA");

class CloudFileSystemTest : public SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        prepare();
    }

    void prepare() {
        recorder_.calls.clear();
        writeOutside(kInfo, "one");
        writeOutside(kCategory + QStringLiteral("/category-info.plist"), "category");
        writeOutside(QStringLiteral("/contextKeys/DEV.plist"), "key");
        link();
        fs_ = fileSystem();
        ASSERT_TRUE(fs_);
        ASSERT_TRUE(fs_->scanNow());
        fs_->addObserver(this, kInfo, recorder_.forTag(QStringLiteral("file")));
        fs_->addObserverForPathAndDescendants(this, kItem, recorder_.forTag(QStringLiteral("item")));
        fs_->addObserverForPathAndDescendants(this, kCategory, recorder_.forTag(QStringLiteral("cat")));
        fs_->addObserver(this, QStringLiteral("/contextKeys/NEW.plist"), recorder_.forTag(QStringLiteral("new")));
    }

    QStringList scanAndCollect() {
        EXPECT_TRUE(fs_->scanNow());
        executor_->runUntilIdle();
        QStringList calls = recorder_.sorted();
        recorder_.calls.clear();
        return calls;
    }

    std::shared_ptr<CloudFileSystem> fs_;
    CallRecorder recorder_;
};

QString at(const QString& tag, const QString& path) {
    return tag + QLatin1Char(':') + path;
}

// Changes made outside reach exactly the observers of the changed path (once per change) and of the folders above
// it (once per scan, with the first path that changed), whatever way the change was made.
TEST_F(CloudFileSystemTest, OutsideChangesReachExactlyTheirObservers) {
    const QString file = kItem + QStringLiteral("/file");
    const QString icon = kItem + QStringLiteral("/icon");
    struct Case {
        const char* name;
        std::function<void(const QString& cloud)> change;
        QStringList expected;
    };
    const Case cases[] = {
        {"create",
         [&](const QString& cloud) { ASSERT_TRUE(testsupport::writeBytes(cloud + file, "doc")); },
         {at("cat", file), at("item", file)}},
        {"modify in the same second, same size",
         [&](const QString& cloud) { ASSERT_TRUE(testsupport::writeBytes(cloud + kInfo, "two")); },
         {at("cat", kInfo), at("file", kInfo), at("item", kInfo)}},
        {"delete",
         [&](const QString& cloud) { ASSERT_TRUE(QFile::remove(cloud + kInfo)); },
         {at("cat", kInfo), at("file", kInfo), at("item", kInfo)}},
        {"rename",
         [&](const QString& cloud) { ASSERT_TRUE(QFile::rename(cloud + kInfo, cloud + icon)); },
         {at("cat", icon), at("file", kInfo), at("item", icon)}},
        {"atomic replace",
         [&](const QString& cloud) {
             ASSERT_TRUE(testsupport::writeBytes(cloud + QStringLiteral("/replacement"), "one"));
             ASSERT_EQ(::rename(QFile::encodeName(cloud + QStringLiteral("/replacement")).constData(),
                                QFile::encodeName(cloud + kInfo).constData()),
                       0);
         },
         {at("cat", kInfo), at("file", kInfo), at("item", kInfo)}},
        {"folder removed",
         [&](const QString& cloud) { ASSERT_TRUE(QDir(cloud + kItem).removeRecursively()); },
         {at("cat", kItem), at("file", kInfo), at("item", kItem)}},
        {"name in another letter case",
         [&](const QString& cloud) {
             ASSERT_TRUE(testsupport::writeBytes(cloud + QStringLiteral("/contextKeys/new.plist"), "k"));
         },
         {at("new", QStringLiteral("/contextKeys/new.plist"))}},
        {"symbolic link",
         [&](const QString& cloud) {
             ASSERT_EQ(::symlink("/etc", QFile::encodeName(cloud + kItem + QStringLiteral("/link")).constData()), 0);
         },
         {}},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs_.reset();
        freshDevice(QString::number(++row));
        prepare();
        c.change(cloud_);
        EXPECT_EQ(scanAndCollect(), c.expected);
        EXPECT_TRUE(scanAndCollect().isEmpty()) << "a change is reported once";
    }
}

// Our own writes are announced exactly as the upload bookkeeping expects (twice to the file's observers, once
// for a deletion) and never come back from a scan; the copy is whole, takes the local file's time to the second and
// leaves no temporary file behind.
TEST_F(CloudFileSystemTest, OwnChangesAreAnnouncedOnceAndNotEchoed) {
    const QString local = home_.filePath(QStringLiteral("local-doc"));
    ASSERT_TRUE(testsupport::writeBytes(local, "document bytes"));
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC).addMSecs(750);
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    CloudError error;
    std::unique_ptr<CloudFile> file = fs_->createFile(QStringLiteral("/rootuserdocument/c_aa/i_bb/file"), &error);
    ASSERT_TRUE(file) << error.message.toStdString();
    EXPECT_EQ(file->path(), kItem + QStringLiteral("/file"));
    ASSERT_TRUE(file->writeFromLocalFile(local, &error)) << error.message.toStdString();
    executor_->runUntilIdle();
    const QString written = kItem + QStringLiteral("/file");
    EXPECT_EQ(recorder_.sorted(), (QStringList{at("cat", written), at("item", written)}));
    recorder_.calls.clear();
    fs_->addObserver(this, written, recorder_.forTag(QStringLiteral("doc")));
    ASSERT_TRUE(file->writeFromLocalFile(local, &error));
    executor_->runUntilIdle();
    EXPECT_EQ(recorder_.sorted(),
              (QStringList{at("cat", written), at("doc", written), at("doc", written), at("item", written)}));
    recorder_.calls.clear();
    EXPECT_TRUE(scanAndCollect().isEmpty());

    const std::optional<CloudEntryInfo> info = file->info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->modified, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(info->size, 14);
    EXPECT_EQ(file->readContent(1024).value_or(QByteArray()), QByteArray("document bytes"));
    EXPECT_EQ(QDir(cloud_ + kItem).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("file"), QStringLiteral("item-info.plist")}));
    file.reset();

    ASSERT_TRUE(fs_->deleteEntry(kInfo));
    executor_->runUntilIdle();
    EXPECT_EQ(recorder_.sorted(), (QStringList{at("cat", kInfo), at("file", kInfo), at("item", kInfo)}));
    recorder_.calls.clear();
    EXPECT_TRUE(scanAndCollect().isEmpty());

    ASSERT_TRUE(fs_->createFolder(kCategory + QStringLiteral("/i_CC")));
    executor_->runUntilIdle();
    EXPECT_EQ(recorder_.sorted(), (QStringList{at("cat", kCategory + QStringLiteral("/i_CC"))}));
    recorder_.calls.clear();
    EXPECT_TRUE(scanAndCollect().isEmpty());
}

// An observer of a folder that settles each path it is given hears every path a scan found changed and every
// announcement of an own write, where the batched observer of the same folder hears one call per batch.
TEST_F(CloudFileSystemTest, PathByPathObserversHearEveryChangedPath) {
    fs_->addObserverForPathAndDescendants(this, kCategory, recorder_.forTag(QStringLiteral("each")),
                                          CloudFileSystem::Delivery::EveryPath);
    const QString file = kItem + QStringLiteral("/file");
    const QString icon = kItem + QStringLiteral("/icon");
    ASSERT_TRUE(testsupport::writeBytes(cloud_ + file, "doc"));
    ASSERT_TRUE(testsupport::writeBytes(cloud_ + icon, "png"));
    ASSERT_TRUE(testsupport::writeBytes(cloud_ + kInfo, "two"));
    const QStringList calls = scanAndCollect();
    EXPECT_EQ(calls.filter(QRegularExpression(QStringLiteral("^each:"))),
              (QStringList{at("each", file), at("each", icon), at("each", kInfo)}));
    EXPECT_EQ(calls.filter(QRegularExpression(QStringLiteral("^cat:"))).size(), 1);

    const QString local = home_.filePath(QStringLiteral("local-doc"));
    ASSERT_TRUE(testsupport::writeBytes(local, "new bytes"));
    CloudError error;
    std::unique_ptr<CloudFile> written = fs_->openFile(file, &error);
    ASSERT_TRUE(written) << error.message.toStdString();
    ASSERT_TRUE(written->writeFromLocalFile(local, &error)) << error.message.toStdString();
    executor_->runUntilIdle();
    EXPECT_EQ(recorder_.calls.filter(QRegularExpression(QStringLiteral("^each:"))),
              (QStringList{at("each", file), at("each", file)}));
}

// A folder that is renamed away or loses its marker is unavailable: every operation says so, scans report
// nothing (nothing looks deleted), and observers hear nothing until it is back.
TEST_F(CloudFileSystemTest, MissingRootOrMarkerMakesTheFolderUnavailable) {
    QList<bool> availability;
    fs_->setAvailabilityHandler([&](bool available) { availability << available; });
    const QString away = cloud_ + QStringLiteral("-away");
    struct Case {
        const char* name;
        std::function<void()> remove;
        std::function<void()> restore;
    };
    const Case cases[] = {
        {"root renamed", [&] { ASSERT_TRUE(QDir().rename(cloud_, away)); },
         [&] { ASSERT_TRUE(QDir().rename(away, cloud_)); }},
        {"marker removed",
         [&] { ASSERT_TRUE(QFile::rename(cloud_ + QStringLiteral("/.qvcloud"), home_.filePath(QStringLiteral("m")))); },
         [&] {
             ASSERT_TRUE(QFile::rename(home_.filePath(QStringLiteral("m")), cloud_ + QStringLiteral("/.qvcloud")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        availability.clear();
        c.remove();
        EXPECT_FALSE(fs_->scanNow());
        executor_->runUntilIdle();
        EXPECT_EQ(availability, QList<bool>{false});
        EXPECT_TRUE(recorder_.calls.isEmpty());
        CloudError error;
        EXPECT_FALSE(fs_->fileInfo(kInfo, &error));
        EXPECT_EQ(error.code, CloudError::Unavailable);
        EXPECT_FALSE(fs_->listFolder(QStringLiteral("/"), &error));
        EXPECT_EQ(error.code, CloudError::Unavailable);
        EXPECT_FALSE(fs_->createFile(kInfo, &error));
        EXPECT_EQ(error.code, CloudError::Unavailable);

        c.restore();
        EXPECT_TRUE(scanAndCollect().isEmpty());
        EXPECT_EQ(availability, (QList<bool>{false, true}));
        EXPECT_TRUE(fs_->fileInfo(kInfo));
    }
}

// Paths are outside input: every refused form fails before anything is read or written, a symbolic link is never
// followed, and a name in another letter case resolves to the entry on disk instead of making a twin.
TEST_F(CloudFileSystemTest, PathsAreCheckedAndResolvedToTheDisk) {
    const QString outside = home_.filePath(QStringLiteral("Outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(testsupport::writeBytes(outside + QStringLiteral("/secret"), "secret"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(cloud_ + kCategory + QStringLiteral("/link")).constData()),
              0);
    const QString local = home_.filePath(QStringLiteral("local"));
    ASSERT_TRUE(testsupport::writeBytes(local, "x"));

    const QString refused[] = {QString(),
                               QStringLiteral("RootUserDocument"),
                               QStringLiteral("/.."),
                               QStringLiteral("/RootUserDocument/../../Outside/secret"),
                               QStringLiteral("/RootUserDocument/./c_AA"),
                               QStringLiteral("/RootUserDocument//c_AA"),
                               QStringLiteral("/RootUserDocument/"),
                               QStringLiteral("/RootUserDocument\\..\\x"),
                               QStringLiteral("/Root") + QChar(u'\0') + QStringLiteral("x"),
                               kCategory + QStringLiteral("/link/secret"),
                               kCategory + QStringLiteral("/link/new")};
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        CloudError error;
        EXPECT_FALSE(fs_->fileInfo(path, &error));
        EXPECT_EQ(error.code, CloudError::Other);
        std::unique_ptr<CloudFile> file = fs_->createFile(path, &error);
        EXPECT_FALSE(file && file->writeFromLocalFile(local));
        EXPECT_FALSE(fs_->deleteEntry(path));
    }
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("secret")});
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/secret")));

    // The link is neither listed nor reported.
    const QList<CloudEntryInfo> entries = fs_->listFolder(QStringLiteral("/rootuserdocument/C_aa")).value();
    QStringList names;
    for (const CloudEntryInfo& entry : entries)
        names << entry.path;
    EXPECT_EQ(names, (QStringList{kCategory + QStringLiteral("/category-info.plist"), kItem}));

    // Another letter case opens the file that is there.
    std::unique_ptr<CloudFile> twin = fs_->createFile(QStringLiteral("/ROOTUSERDOCUMENT/C_AA/I_BB/ITEM-INFO.PLIST"));
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->path(), kInfo);
    ASSERT_TRUE(twin->writeFromLocalFile(local));
    EXPECT_EQ(QDir(cloud_ + kItem).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("item-info.plist")});
}

TEST_F(CloudFileSystemTest, OneOpenFilePerPathAndMissingFilesAreNotOpened) {
    CloudError error;
    std::unique_ptr<CloudFile> first = fs_->openFile(kInfo, &error);
    ASSERT_TRUE(first);
    EXPECT_FALSE(fs_->openFile(kInfo.toLower(), &error));
    EXPECT_EQ(error.code, CloudError::AlreadyOpen);
    first->close();
    EXPECT_TRUE(fs_->openFile(kInfo, &error));

    EXPECT_FALSE(fs_->openFile(kItem + QStringLiteral("/file"), &error));
    EXPECT_EQ(error.code, CloudError::NotExist);
    EXPECT_FALSE(fs_->fileInfo(kItem + QStringLiteral("/file"), &error));
    EXPECT_EQ(error.code, CloudError::NotExist);
    EXPECT_FALSE(fs_->deleteEntry(kItem + QStringLiteral("/file"), &error));
    EXPECT_EQ(error.code, CloudError::NotExist);
    EXPECT_FALSE(fs_->deleteEntry(QStringLiteral("/"), &error));
    EXPECT_TRUE(QFileInfo(cloud_).isDir());
}

} // namespace

namespace {

// Folder listings for the letter-case rule are read once and kept: the client's own new and removed entries are
// found in them at once, and what changed outside is found after the next scan. No twin is ever made.
TEST_F(CloudFileSystemTest, LetterCaseTwinsAreFoundThroughTheKeptListings) {
    const QString local = home_.filePath(QStringLiteral("local"));
    ASSERT_TRUE(testsupport::writeBytes(local, "x"));
    const auto writeAt = [&](const QString& path) {
        std::unique_ptr<CloudFile> file = fs_->createFile(path);
        return file && file->writeFromLocalFile(local) ? file->path() : QString();
    };
    const auto itemsOf = [&] { return QDir(cloud_ + kCategory).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };

    // A name missing from the category is looked up once; a folder the client made is then found in any case.
    EXPECT_EQ(writeAt(kCategory + QStringLiteral("/i_new/file")), kCategory + QStringLiteral("/i_new/file"));
    EXPECT_EQ(writeAt(kCategory + QStringLiteral("/I_NEW/icon")), kCategory + QStringLiteral("/i_new/icon"));
    EXPECT_EQ(itemsOf(), (QStringList{QStringLiteral("i_BB"), QStringLiteral("i_new")}));

    // Removed by the client: a later write makes the folder anew, in the case asked for.
    ASSERT_TRUE(fs_->deleteEntry(kCategory + QStringLiteral("/i_new")));
    EXPECT_EQ(writeAt(kCategory + QStringLiteral("/I_NEW/file")), kCategory + QStringLiteral("/I_NEW/file"));

    // Made outside: found once a scan has looked.
    ASSERT_TRUE(QDir().mkpath(cloud_ + kCategory + QStringLiteral("/I_EXT")));
    (void)scanAndCollect();
    EXPECT_EQ(writeAt(kCategory + QStringLiteral("/i_ext/file")), kCategory + QStringLiteral("/I_EXT/file"));
    EXPECT_EQ(itemsOf(), (QStringList{QStringLiteral("i_BB"), QStringLiteral("I_EXT"), QStringLiteral("I_NEW")}));
}

} // namespace

// Paths are compared without regard to case through one lowered key: the quick way for plain ASCII must give what
// the full case mapping gives, and anything beyond ASCII must still be lowered in full.
TEST(CloudPathFolding, GivesWhatTheFullCaseMappingGives) {
    const QStringList cases = {QString(),
                               QStringLiteral("/"),
                               QStringLiteral("/RootUserDocument/C_0A1B/I_FF/item-info.plist"),
                               QStringLiteral("already lower/with spaces & [signs]"),
                               QStringLiteral("@[`{ZAza"),
                               QStringLiteral("/Dossier/ÉTÉ/Ärger"),
                               QStringLiteral("/ascii first/then ΣΟΦΙΑ"),
                               QStringLiteral("İstanbul/KELVIN \u212A")};
    for (const QString& path : cases) {
        EXPECT_EQ(CloudPath::folded(path), path.toLower()) << path.toStdString();
    }
    // The copy given back never changes the text it was made from.
    const QString original = QStringLiteral("/Mixed/Case");
    const QString lowered = CloudPath::folded(original);
    EXPECT_EQ(original, QStringLiteral("/Mixed/Case"));
    EXPECT_EQ(lowered, QStringLiteral("/mixed/case"));
}

namespace {

// Overwrites the file's bytes in place, keeping its size and putting its modification time back: an edit only a
// reading (or the kernel's change time) can tell.
bool sameContentEditUnseen(const QString& path, const QByteArray& bytes) {
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0 || before.st_size != bytes.size())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

// A comparison that found both files alike is not read again while neither changed, but an edit of either that
// keeps the size and the modification time, made right after, is still seen.
TEST_F(CloudFileSystemTest, ContentComparisonSeesEditsThatKeepSizeAndTime) {
    const QString local = home_.filePath(QStringLiteral("local-info"));
    const QString cloudFile = cloud_ + kInfo;
    struct Case {
        const char* edited;
        bool cloudSide;
    };
    for (const Case& test : {Case{"the cloud file", true}, Case{"the local file", false}}) {
        SCOPED_TRACE(test.edited);
        ASSERT_TRUE(testsupport::writeBytes(local, "one"));
        ASSERT_TRUE(testsupport::writeBytes(cloudFile, "one"));
        // Past the clock's tick of the writes, so that the comparison is remembered.
        QThread::msleep(30);
        EXPECT_TRUE(fs_->hasSameContent(kInfo, local));
        EXPECT_TRUE(fs_->hasSameContent(kInfo, local));
        ASSERT_TRUE(sameContentEditUnseen(test.cloudSide ? cloudFile : local, "two"));
        EXPECT_FALSE(fs_->hasSameContent(kInfo, local));
        EXPECT_FALSE(fs_->hasSameContent(kInfo, local));
    }
    // A file put in the other's place with the same bytes is read and found alike again.
    ASSERT_TRUE(testsupport::writeBytes(local, "one"));
    EXPECT_TRUE(fs_->hasSameContent(kInfo, local));
    EXPECT_FALSE(fs_->hasSameContent(kInfo, home_.filePath(QStringLiteral("missing"))));
}

// A comparison remembered as alike is checked again by the files' stamps alone, but through the same lookup that
// refuses links: the very file, reached through a link put on the way since, is not taken for the cloud's.
TEST_F(CloudFileSystemTest, ARememberedComparisonIsNotTakenThroughALink) {
    const QString local = home_.filePath(QStringLiteral("remembered-info"));
    ASSERT_TRUE(testsupport::writeBytes(local, "one"));
    ASSERT_TRUE(testsupport::writeBytes(cloud_ + kInfo, "one"));
    QThread::msleep(30);
    ASSERT_TRUE(fs_->hasSameContent(kInfo, local));
    ASSERT_TRUE(fs_->hasSameContent(kInfo, local));
    const QString item = cloud_ + kItem;
    const QString moved = home_.filePath(QStringLiteral("moved-item"));
    ASSERT_EQ(::rename(QFile::encodeName(item).constData(), QFile::encodeName(moved).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(moved).constData(), QFile::encodeName(item).constData()), 0);
    EXPECT_FALSE(fs_->hasSameContent(kInfo, local));
}

// The first file of a new item makes its folders as the write starts: what the write found is what it reports, and
// a file a peer put where a folder was to be made fails the write, stays as it is and is reported by the next scan.
TEST_F(CloudFileSystemTest, ANewItemsFirstFileMakesItsFolders) {
    const QString local = home_.filePath(QStringLiteral("first-file"));
    ASSERT_TRUE(testsupport::writeBytes(local, "first bytes"));
    const QString made = kCategory + QStringLiteral("/i_made/sub/file");
    std::unique_ptr<CloudFile> file = fs_->createFile(made);
    ASSERT_TRUE(file);
    CloudEntryInfo written;
    CloudError error;
    ASSERT_TRUE(file->writeFromLocalFile(local, &error, &written)) << error.message.toStdString();
    const std::optional<CloudEntryInfo> found = fs_->fileInfo(made);
    ASSERT_TRUE(found);
    EXPECT_EQ(written.size, found->size);
    EXPECT_EQ(written.modified, found->modified);
    EXPECT_EQ(written.size, 11);
    file.reset();
    executor_->runUntilIdle();
    recorder_.calls.clear();
    EXPECT_TRUE(scanAndCollect().isEmpty());

    const QString blocked = kCategory + QStringLiteral("/i_blocked");
    file = fs_->createFile(blocked + QStringLiteral("/file"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(testsupport::writeBytes(cloud_ + blocked, "peer"));
    EXPECT_FALSE(file->writeFromLocalFile(local, &error, &written));
    EXPECT_NE(error.code, CloudError::None);
    QFile peer(cloud_ + blocked);
    ASSERT_TRUE(peer.open(QIODevice::ReadOnly));
    EXPECT_EQ(peer.readAll(), QByteArray("peer"));
    executor_->runUntilIdle();
    recorder_.calls.clear();
    EXPECT_EQ(scanAndCollect(), QStringList{at("cat", blocked)});
}

// A listing gives every folder and regular file by name, hidden ones included, in the order of their names (letter
// case counting), and leaves out the client's own names and anything else.
TEST_F(CloudFileSystemTest, AListingIsOrderedByNameAndLeavesOutPrivateNames) {
    ASSERT_TRUE(QDir().mkpath(cloud_ + kItem + QStringLiteral("/a-folder")));
    for (const char* name : {"b-file", "A-file", ".hidden", "a-folder/inside"})
        ASSERT_TRUE(testsupport::writeBytes(cloud_ + kItem + QLatin1Char('/') + QLatin1String(name), "x"));
    ASSERT_TRUE(testsupport::writeBytes(cloud_ + kItem + QLatin1Char('/') + CloudPath::temporaryPrefix + "1", "x"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(cloud_ + kItem + QStringLiteral("/pipe")).constData(), 0600), 0);
    QStringList listed;
    // Held here: a loop over value() of the returned temporary would read a listing already destroyed.
    const auto listing = fs_->listFolder(kItem);
    ASSERT_TRUE(listing);
    for (const CloudEntryInfo& entry : *listing)
        listed << entry.path.mid(kItem.size() + 1) + (entry.isFolder ? QStringLiteral("/") : QString());
    EXPECT_EQ(listed, (QStringList{QStringLiteral(".hidden"), QStringLiteral("A-file"), QStringLiteral("a-folder/"),
                                   QStringLiteral("b-file"), QStringLiteral("item-info.plist")}));
}

// A resolved path tells which of its components was the first not found, so that a write knows which folders it
// makes without looking at each again.
TEST(CloudPathFolding, ResolvingTellsTheFirstMissingComponent) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("Root/Cat"))));
    ASSERT_TRUE(testsupport::writeBytes(root.filePath(QStringLiteral("Root/Cat/file")), "x"));
    struct Case {
        QString path;
        QString missing;
        QString resolved;
        bool exists;
    };
    const Case cases[] = {
        {QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("/"), true},
        {QStringLiteral("/Root/Cat/file"), QStringLiteral("/Root/Cat/file"), QStringLiteral("/Root/Cat/file"), true},
        {QStringLiteral("/ROOT/cat/new"), QStringLiteral("/Root/Cat/new"), QStringLiteral("/Root/Cat/new"), false},
        // A new name in a folder there as written, and a name that is there in another letter case.
        {QStringLiteral("/Root/Cat/new"), QStringLiteral("/Root/Cat/new"), QStringLiteral("/Root/Cat/new"), false},
        {QStringLiteral("/Root/Cat/FILE"), QStringLiteral("/Root/Cat/file"), QStringLiteral("/Root/Cat/file"), true},
        {QStringLiteral("/root/Other/item/file"), QStringLiteral("/Root/Other"),
         QStringLiteral("/Root/Other/item/file"), false},
        {QStringLiteral("/Gone"), QStringLiteral("/Gone"), QStringLiteral("/Gone"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        for (const bool indexed : {true, false}) {
            CloudPath::FolderIndex index;
            const std::optional<CloudPath::Resolved> resolved =
                CloudPath::resolve(root.path(), c.path, nullptr, indexed ? &index : nullptr);
            ASSERT_TRUE(resolved);
            EXPECT_EQ(resolved->firstMissing, c.missing);
            EXPECT_EQ(resolved->cloudPath, c.resolved);
            EXPECT_EQ(resolved->exists, c.exists);
            EXPECT_EQ(resolved->absolute, root.path() + (c.resolved == QLatin1String("/") ? QString() : c.resolved));
        }
    }
}

// A path is refused whenever a link or a special file lies on it, whether it is the last component or one on the way,
// and a folder reached through a linked root resolves as any other.
TEST(CloudPathFolding, LinksAndSpecialFilesAreRefusedWhereverTheyLie) {
    QTemporaryDir base;
    const QString root = base.filePath(QStringLiteral("root"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Cat")));
    ASSERT_TRUE(QDir().mkpath(base.filePath(QStringLiteral("outside"))));
    ASSERT_TRUE(testsupport::writeBytes(root + QStringLiteral("/Cat/file"), "x"));
    ASSERT_TRUE(testsupport::writeBytes(base.filePath(QStringLiteral("outside/secret")), "s"));
    const auto encoded = [](const QString& path) { return QFile::encodeName(path); };
    ASSERT_EQ(::symlink(encoded(base.filePath(QStringLiteral("outside"))).constData(),
                        encoded(root + QStringLiteral("/Cat/dirlink")).constData()),
              0);
    ASSERT_EQ(::symlink("file", encoded(root + QStringLiteral("/Cat/filelink")).constData()), 0);
    ASSERT_EQ(::mkfifo(encoded(root + QStringLiteral("/Cat/fifo")).constData(), 0600), 0);
    for (const char* refused : {"/Cat/dirlink", "/Cat/dirlink/secret", "/Cat/filelink", "/Cat/fifo", "/Cat/fifo/below",
                                "/Cat/file/below", "/cat/DIRLINK/secret"}) {
        SCOPED_TRACE(refused);
        QString why;
        EXPECT_FALSE(CloudPath::resolve(root, QString::fromLatin1(refused), &why));
        EXPECT_FALSE(why.isEmpty());
    }

    const QString linkedRoot = base.filePath(QStringLiteral("linked"));
    ASSERT_EQ(::symlink(encoded(root).constData(), encoded(linkedRoot).constData()), 0);
    for (const QString& where : {root, linkedRoot}) {
        SCOPED_TRACE(where.toStdString());
        const std::optional<CloudPath::Resolved> file = CloudPath::resolve(where, QStringLiteral("/Cat/file"));
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->exists);
        EXPECT_FALSE(file->isFolder);
        EXPECT_EQ(file->absolute, where + QStringLiteral("/Cat/file"));
        const std::optional<CloudPath::Resolved> folder = CloudPath::resolve(where, QStringLiteral("/Cat"));
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->isFolder);
        EXPECT_EQ(folder->firstMissing, QStringLiteral("/Cat"));
    }
}

namespace {

// A file opened in the cloud folder keeps where its path led, and every later step of the same transfer (reading it,
// its state, writing it) takes that place again refusing links: a folder swapped for a link to elsewhere in between
// is never followed, for a file that was there as for one still to be written.
TEST_F(CloudFileSystemTest, AFolderSwappedForALinkBetweenTwoStepsIsNotFollowed) {
    const QString outside = home_.filePath(QStringLiteral("Outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(testsupport::writeBytes(outside + QStringLiteral("/item-info.plist"), "outside"));
    const QString local = home_.filePath(QStringLiteral("local"));
    ASSERT_TRUE(testsupport::writeBytes(local, "mine"));
    const QString item = cloud_ + kItem;
    const auto swapForLink = [&] {
        ASSERT_EQ(::rename(QFile::encodeName(item).constData(),
                           QFile::encodeName(item + QStringLiteral(".moved")).constData()),
                  0);
        ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(item).constData()), 0);
    };

    std::unique_ptr<CloudFile> existing = fs_->openFile(kInfo);
    std::unique_ptr<CloudFile> fresh = fs_->createFile(kItem + QStringLiteral("/icon"));
    ASSERT_TRUE(existing && fresh);
    ASSERT_TRUE(existing->info());
    swapForLink();

    CloudError error;
    EXPECT_FALSE(existing->openForReading(1024, &error));
    EXPECT_NE(error.code, CloudError::None);
    EXPECT_FALSE(existing->info());
    EXPECT_FALSE(existing->writeFromLocalFile(local));
    EXPECT_FALSE(fresh->writeFromLocalFile(local));
    EXPECT_FALSE(fs_->hasSameContent(kInfo, outside + QStringLiteral("/item-info.plist")));
    QFile kept(outside + QStringLiteral("/item-info.plist"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("outside"));
    EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("item-info.plist")});
}

} // namespace
