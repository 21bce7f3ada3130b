/*
 * Pins down where the file service puts files and folders, how it names them, and how it removes
 * them. Most tests are tables that compare a returned path, name or size with a literal, then look
 * at the disk where asking for a path should also create a folder. The fixture gives each test its
 * own home and a shell that records alerts, so a removal can be shown to have been silent. The
 * shell and the sync service are process-wide instances, and whatever a test installs there must
 * be reset before the next one runs.
 */
#include "common/TestSupport.h"

#include "platform/FileCoordinator.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"
#include "store/services/ShellServices.h"
#include "store/services/SyncServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Keeps each alert as "title | message" instead of showing it, so an empty list proves that an
// operation did not complain.
struct RecordingShell : ShellServices {
    QStringList alerts;
    void displayCriticalWithTitle(const QString& title, const QString& message) override {
        alerts << title + QStringLiteral(" | ") + message;
    }
};

// The recording shell is a member, so it exists before SetUp() installs it and is still alive when
// TearDown() takes it out. The layout reference points to the shared service, which is not rebuilt
// between tests.
class EncFileManagementLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ShellServices::setInstance(shell); }
    void TearDown() override { ShellServices::setInstance(nullptr); }

    testsupport::ScopedHome home;
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    EncFileManagement& layout = EncFileManagement::sharedInstance();
};

// Presents an ordinary folder as the iCloud container, so container paths can be tested without
// iCloud. Until container is set, the path is empty.
struct FolderSync : SyncServices {
    QString container;
    [[nodiscard]] QString iCloudPath() const override { return container; }
};

// Counts the deletions it is told about for a directory. The queue is mutable because the const
// accessor has to hand out a non-const pointer to it.
struct DeletionPresenter : FilePresenter {
    QString directory;
    mutable OperationQueue queue{QStringLiteral("presenter")};
    // Atomic because the count goes up on the presenter's queue while the test's own thread polls
    // it.
    std::atomic<int> deletions{0};
    [[nodiscard]] QString presentedItemPath() const override { return directory; }
    [[nodiscard]] OperationQueue* presentedItemOperationQueue() const override { return &queue; }
    void presentedSubitemDidChange(const QString&) override {}
    void accommodatePresentedSubitemDeletion(const QString&) override { ++deletions; }
};

// Creates the parent folders first, since QFile::open() does not. The file is closed when the
// function returns, so it is complete on disk for the caller.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

TEST_F(EncFileManagementLayoutTest, FixedLocations) {
    const QString data = Paths::dataRoot();
    const QString temp = QDir(Paths::tempDirectory()).filePath(QStringLiteral("AppTemporaryFiles"));
    struct Case {
        const char* name;
        QString actual;
        QString expected;
        // True where asking for the path must also have created the folder. False covers key
        // files, refused names and the image cache folders, whose presence on disk is not checked.
        bool directory;
    };
    // Filling the table already calls every accessor, so all the folders have been asked for
    // before the first check runs. Backup and sharing deliberately expect the same folder.
    const Case cases[] = {
        {"private documents", EncFileManagement::dirPrivateDocument(), data, true},
        {"keys directory", EncFileManagement::dirKeys(), data + "/UserKeys", true},
        {"keys file", EncFileManagement::fileAppKeys(), data + "/UserKeys/keys", false},
        {"decoy keys file", EncFileManagement::fileAppFakeKeys(), data + "/UserKeys/fakekeys", false},
        {"configuration", EncFileManagement::dirConfig_NoBackup(), data + "/ConfigData", true},
        {"waiting imports", EncFileManagement::dirTempImported(), data + "/UserFileWaitingForImport", true},
        {"stores", EncFileManagement::dirLocalContainer(), data + "/UserContext", true},
        {"store keys", EncFileManagement::dirKeysForContextName("FileContextDefault"),
         data + "/UserContext/FileContextDefault/contextKeys", true},
        {"error reports", EncFileManagement::dirLog(), Paths::cacheLocation() + "/userIssueLog", true},
        {"temporary", EncFileManagement::dirTemp(), temp, true},
        {"restore", EncFileManagement::dirRestoreBackup(), temp + "/RESTORE", true},
        {"backup", EncFileManagement::dirBackup(), temp + "/BACKUP", true},
        {"sharing", EncFileManagement::dirSharing(), temp + "/BACKUP", true},
        {"clear copies", EncFileManagement::dirTempNotEncryptedFile(), temp + "/TEMP_UNENCRYPTED", true},
        {"test", EncFileManagement::dirTempForTest(), temp + "/TEST", true},
        {"test container", EncFileManagement::dirTempContainer(), temp + "/TEST/Private Documents", true},
        {"documents", EncFileManagement::dirPublicDocument(), home.filePath("Documents"), true},
        {"no iCloud container", EncFileManagement::diriCloudKey(), QString(), false},
        {"no iCloud key file without a container",
         EncFileManagement::fileiCloudKeyForDeviceID(QStringLiteral("11111111-2222-3333-4444-555555555555")), QString(),
         false},
        {"image cache", EncFileManagement::dirImageCacheWithResourceName(),
         Paths::cacheLocation() + "/imageCacheForResourceName", false},
        {"image cache of a resource", EncFileManagement::dirImageCacheWithResourceName("CardStatusMissingKey_iPad.png"),
         Paths::cacheLocation() + "/imageCacheForResourceName/CardStatusMissingKey_iPad.png", false},
        {"image cache refuses a path", EncFileManagement::dirImageCacheWithResourceName("../keys"), QString(), false},
        {"bookmark", EncFileManagement::fileBookmarkWithIdentifier("backup"), data + "/bookmark-backup.data", false},
        {"bookmark refuses a path", EncFileManagement::fileBookmarkWithIdentifier("a/b"), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
        if (c.directory) {
            EXPECT_TRUE(QFileInfo(c.actual).isDir());
        }
    }
    // The temporary directory is private to the user.
    EXPECT_EQ(QFile::permissions(Paths::tempDirectory()) & 0x0077, 0);
    // The permission check above covers dirTemp() only because it lies under that directory.
    EXPECT_TRUE(EncFileManagement::dirTemp().startsWith(Paths::tempDirectory()));

    // Asking again recreates a deleted directory (the key file itself is not recreated).
    ASSERT_TRUE(QDir(data + "/UserKeys").removeRecursively());
    // This call is what recreates the folder, so it has to come before the isDir() check.
    EXPECT_EQ(EncFileManagement::fileAppKeys(), data + "/UserKeys/keys");
    EXPECT_TRUE(QFileInfo(data + "/UserKeys").isDir());
    EXPECT_FALSE(QFileInfo::exists(data + "/UserKeys/keys"));
}

// Outside names never become paths unchecked.
TEST_F(EncFileManagementLayoutTest, NamesThatBecomePathsAreChecked) {
    // A device identifier becomes a file name only when the whole text is a UUID; ".plist" is then
    // added.
    EXPECT_EQ(EncFileManagement::keyFileNameForDeviceID("5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30"),
              QStringLiteral("5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30.plist"));
    // Covers a text that is no UUID, a climb in front of one, a slash in place of a dash, an empty
    // text, and a valid UUID with "/.." behind it. The last one would pass a check that looked
    // only at the beginning.
    for (const char* refused :
         {"TYYU-JWB", "../5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30", "5B1C0E9A/3D2F-4A61-9E7B-8C4D2F1A6E30", "",
          "5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30/.."}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(EncFileManagement::keyFileNameForDeviceID(QString::fromLatin1(refused)).isEmpty());
        EXPECT_TRUE(EncFileManagement::fileiCloudKeyForDeviceID(QString::fromLatin1(refused)).isEmpty());
    }
    // A device's key file in the iCloud container uses the same checked name.
    auto sync = std::make_shared<FolderSync>();
    sync->container = home.filePath(QStringLiteral("cloud"));
    SyncServices::setInstance(sync);
    EXPECT_EQ(EncFileManagement::fileiCloudKeyForDeviceID("5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30"),
              sync->container + QStringLiteral("/iCloudKeys/5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30.plist"));
    // Without this reset, later tests would still see a container, and FixedLocations expects
    // none.
    SyncServices::setInstance(nullptr);
    // A context name must be a single folder name. With "..", the result would be
    // UserContext/../contextKeys, a folder outside the stores.
    for (const char* refused : {"..", ".", "a/b", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(EncFileManagement::dirKeysForContextName(QString::fromLatin1(refused)).isEmpty());
    }
    // The third path begins inside the temporary folder but goes up twice after one step down, so
    // it ends outside. Looking at the first part alone would not catch it.
    for (const char* refused : {"../x", "/etc/passwd", "a/../../x", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(EncFileManagement::temporaryPathFileWithPath(QString::fromLatin1(refused), false).isEmpty());
    }
    // With true as the second argument the parent folders a and a/b are made as well.
    const QString inside = EncFileManagement::temporaryPathFileWithPath(QStringLiteral("a/b/c.txt"), true);
    EXPECT_EQ(inside, EncFileManagement::dirTemp() + QStringLiteral("/a/b/c.txt"));
    EXPECT_TRUE(QFileInfo(EncFileManagement::dirTemp() + QStringLiteral("/a/b")).isDir());
}

TEST_F(EncFileManagementLayoutTest, DocumentTypes) {
    struct Case {
        int type;
        // An empty name marks a type that has no file of its own, here 10 and 22.
        const char* fileName;
        bool cache;
        // A size of 0x0 means that the type prescribes none. Several cache types have no fixed
        // size, so being a cache does not imply one.
        QSizeF desktop;
        QSizeF phone;
    };
    const Case cases[] = {
        {1, "item-info.plist", false, {0, 0}, {0, 0}},
        {2, "icon", false, {0, 0}, {0, 0}},
        {3, "file", false, {0, 0}, {0, 0}},
        {4, "file2", false, {0, 0}, {0, 0}},
        {10, "", false, {0, 0}, {0, 0}},
        {20, "thumnailSpringBoardMode", true, {200, 126}, {136, 86}},
        {21, "thumnailListMode", true, {57, 36}, {57, 36}},
        {22, "", false, {0, 0}, {0, 0}},
        {23, "iconThumbnail", true, {57, 36}, {57, 36}},
        {24, "documentPreview", true, {540, 340}, {328, 206}},
        {25, "documentPreview2", true, {540, 340}, {0, 0}},
        {40, "imageThumbnailSize", true, {0, 0}, {0, 0}},
        {41, "imageFullScreenSize", true, {0, 0}, {0, 0}},
        {42, "imageMaxSize", true, {0, 0}, {0, 0}},
        {50, "videoPreview", true, {0, 0}, {0, 0}},
        {51, "itemControllerPreview", true, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(EncFileManagement::fileNameForFileType(c.type), QLatin1String(c.fileName));
        EXPECT_EQ(EncFileManagement::documentTypeIsCache(c.type), c.cache);
        EXPECT_EQ(EncFileManagement::expectedSizeForDocType(c.type), c.desktop);
        EXPECT_EQ(EncFileManagement::expectedSizeiPhoneForDocType(c.type), c.phone);
    }
    // For type 25 the iPad follows the phone and has no size, although the desktop uses 540x340.
    EXPECT_EQ(EncFileManagement::expectedSizeiPadForDocType(25), QSizeF(0, 0));
    // The order is part of the expectation: 51 comes between 20 and 21. Types 10 and 22, which
    // have no file name, are left out.
    EXPECT_EQ(EncFileManagement::possibleFileTypeForItem(),
              (QVector<int>{1, 2, 3, 4, 20, 51, 21, 23, 24, 25, 40, 41, 42, 50}));
}

// Documents are always stored encrypted, whatever their size and the older settings.
TEST_F(EncFileManagementLayoutTest, EncryptionRule) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // With nothing set, the limit is 6 x 1024 x 1024 bytes.
    EXPECT_EQ(layout.fileLimitValue(), 6291456);
    // The setting counts in units of 1024 x 1024 bytes, so 2 gives 2097152.
    defaults.setValue(QStringLiteral("SettingEncryptionSizeLimit"), 2);
    EXPECT_EQ(layout.fileLimitValue(), 2097152);
    // Takes sizes just below and at the default limit, an empty file, and 8 GiB. The last does not
    // fit in 32 bits, so the size has to stay 64 bits wide all the way.
    for (qint64 size : {qint64(0), qint64(6291455), qint64(6291456), qint64(1) << 33}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(layout.AES256EncryptionActiveForFileSize(size));
    }
    // Neither switching encryption off nor a limit of 0 may have any effect on the answer.
    defaults.setValue(QStringLiteral("NoAES256"), true);
    defaults.setValue(QStringLiteral("SettingEncryptionSizeLimit"), 0);
    EXPECT_TRUE(layout.AES256EncryptionActiveForFileSize(10));
}

// Types 1 to 4 live in the store, one folder per type, and the others in the cache. Several cache
// types share CACHED_IMAGE and are told apart by a suffix: type 20 uses the bare identifier, type
// 21 adds "_LM".
TEST_F(EncFileManagementLayoutTest, OldPerTypeLayout) {
    const QString id = QStringLiteral("5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30");
    const QString store = home.filePath(QStringLiteral("store"));
    const QString cache = home.filePath(QStringLiteral("cache-store"));
    struct Case {
        int type;
        QString expected;
    };
    const Case cases[] = {
        {1, store + "/FILE_INFO/" + id},
        {2, store + "/CUSTOM_BACKGROUND/" + id},
        {3, store + "/IMPORTED_FILE/" + id},
        {4, store + "/IMPORTED_FILE2/" + id},
        {20, cache + "/CACHED_IMAGE/" + id},
        {21, cache + "/CACHED_IMAGE/" + id + "_LM"},
        {23, cache + "/CACHED_CUSTOM_BACKGROUND/" + id},
        {25, cache + "/CACHED_IMAGE/" + id + "_DOC2"},
        {50, cache + "/CACHED_IMAGE/" + id + "_VPR"},
        {51, cache + "/CACHED_PREVIEW_ITEM_CONTROLLER/" + id},
        {10, QString()},
        {22, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(layout.DEPRECATED_getPathForItem(id, c.type, store, cache, false), c.expected);
        // Going back from path to identifier must drop the suffix, so a name ending in "_DOC2"
        // still gives the plain id. Types without a path have nothing to convert.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(EncFileManagement::itemIDFromPath(c.expected), id);
        }
    }
    // An identifier that would climb out of its folder gives no path, even when creation of the
    // folder is requested.
    EXPECT_TRUE(layout.DEPRECATED_getPathForItem(QStringLiteral("../x"), 1, store, cache, true).isEmpty());
    (void)layout.DEPRECATED_getPathForItem(id, 24, store, cache, true);
    // Passing true creates the folder for type 24. The table above passed false, and type 24 is
    // not in it.
    EXPECT_TRUE(QFileInfo(cache + "/CACHED_IMAGE").isDir());
}

TEST_F(EncFileManagementLayoutTest, RemovalAndCleaning) {
    const QString missing = home.filePath(QStringLiteral("missing"));
    // A folder that does not exist counts as already empty: the call succeeds and does not create
    // it.
    EXPECT_TRUE(EncFileManagement::removeContentOfDirectoryAtPath(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
    // Removing something that is not there is no error either, so the user sees no alert.
    layout.removeFileWithErrorManagementAtPath(missing);
    EXPECT_TRUE(shell->alerts.isEmpty());

    const QString folder = home.filePath(QStringLiteral("folder"));
    touch(folder + "/a");
    touch(folder + "/sub/b");
    touch(folder + "/.hidden");
    EXPECT_TRUE(EncFileManagement::removeContentOfDirectoryAtPath(folder));
    // Emptying a folder takes subfolders with their content but keeps hidden entries. The listing
    // has to ask for hidden names explicitly, or the survivor would not show up.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{".hidden"});
    // Unlike emptying, this removes the folder itself together with the hidden file still in it.
    layout.removeFileWithErrorManagementAtPath(folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(shell->alerts.isEmpty());

    touch(EncFileManagement::dirTempNotEncryptedFile() + "/clear.pdf");
    layout.cleanTemporaryNotEncryptedDirectory();
    // The path is put together from dirTemp() because dirTempNotEncryptedFile() would create the
    // folder again and defeat the check.
    EXPECT_FALSE(QFileInfo::exists(EncFileManagement::dirTemp() + "/TEMP_UNENCRYPTED"));
    touch(EncFileManagement::dirRestoreBackup() + "/x");
    layout.cleanTempFolder();
    // Spelled out from the temporary directory for the same reason: dirTemp() creates its folder
    // when asked.
    EXPECT_FALSE(QFileInfo::exists(Paths::tempDirectory() + "/AppTemporaryFiles"));

    touch(home.filePath("source"));
    touch(home.filePath("destination"));
    // The destination already exists and must be replaced, which a plain QFile::rename() would
    // refuse to do.
    EXPECT_TRUE(EncFileManagement::moveFileWithReplaceFromURL(home.filePath("source"), home.filePath("destination")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("source")));
    // A failed move leaves the destination as it was.
    EXPECT_FALSE(EncFileManagement::moveFileWithReplaceFromURL(home.filePath("gone"), home.filePath("destination")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath("destination")));
}

TEST_F(EncFileManagementLayoutTest, GeneratedNames) {
    // Each call uses up a number, and videos count separately from pictures, so the first video is
    // again number 1.
    EXPECT_EQ(EncFileManagement::automaticFileNameForImage(), QStringLiteral("IMG_1.jpg"));
    EXPECT_EQ(EncFileManagement::automaticFileNameForImage(), QStringLiteral("IMG_2.jpg"));
    EXPECT_EQ(EncFileManagement::automaticFileNameForVideo(), QStringLiteral("VID_1.mov"));
    // The shared service remembers the names it has handed out, as the next two calls show. The
    // fixture's address makes it unlikely that this text was asked for before in the same process.
    const QString text = QStringLiteral("Passport %1.png").arg(reinterpret_cast<quintptr>(this));
    EXPECT_EQ(layout.availableNameWithText(text, 0), text);
    EXPECT_EQ(layout.availableNameWithText(text, 0), QStringLiteral("1_") + text);
    // A number other than 0 is used as the prefix directly.
    EXPECT_EQ(layout.availableNameWithText(text, 3), QStringLiteral("3_") + text);
    // The stored name wins, except that "scan.jpg" and "image.jpg" give way to the title with
    // ".jpg". "scan.png" is not such a case and stays. Without a stored name the title gets
    // ".png", and without either the result is "item.png".
    const struct {
        const char* stored;
        const char* title;
        const char* exported;
    } exportNames[] = {
        {"lease.pdf", "Lease", "lease.pdf"},
        {"scan.jpg", "Passport", "Passport.jpg"},
        {"image.jpg", "Receipt", "Receipt.jpg"},
        {"scan.png", "Card", "scan.png"},
        {"", "Bank", "Bank.png"},
        {"", "", "item.png"},
    };
    for (const auto& c : exportNames)
        EXPECT_EQ(EncFileManagement::exportNameForItem(QString::fromUtf8(c.stored), QString::fromUtf8(c.title)),
                  QString::fromUtf8(c.exported))
            << c.stored << " / " << c.title;
    // The type follows from the extension alone, as no such files are created here; an unknown
    // extension falls back to the general binary type.
    EXPECT_EQ(EncFileManagement::mimeTypeForFileAtPath(QStringLiteral("a.pdf")), QStringLiteral("application/pdf"));
    EXPECT_EQ(EncFileManagement::mimeTypeForFileAtPath(QStringLiteral("a.unknownext")),
              QStringLiteral("application/octet-stream"));
}

// Inside the iCloud container a removal is a coordinated deletion, which the container's presenters hear of.
TEST_F(EncFileManagementLayoutTest, RemovalInsideTheICloudContainerIsCoordinated) {
    auto sync = std::make_shared<FolderSync>();
    sync->container = home.filePath(QStringLiteral("cloud"));
    SyncServices::setInstance(sync);
    DeletionPresenter presenter;
    // Set before registering, because presentedItemPath() answers from it.
    presenter.directory = sync->container;
    FileCoordinator::sharedInstance().addFilePresenter(&presenter);

    const QString file = sync->container + QStringLiteral("/iCloudKeys/device.plist");
    touch(file);
    EXPECT_TRUE(layout.isPathInIcloud(file));
    EXPECT_EQ(EncFileManagement::diriCloudKey(), sync->container + QStringLiteral("/iCloudKeys"));
    layout.removeFileWithErrorManagementAtPath(file);
    EXPECT_FALSE(QFileInfo::exists(file));
    // The presenter is told on its own queue, possibly after the removal has returned, so the test
    // waits instead of reading the count at once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return presenter.deletions.load() == 1; }));
    EXPECT_TRUE(shell->alerts.isEmpty());

    // The presenter is a local object registered by pointer, so it must be taken out before the
    // test ends. The checks above are EXPECTs, which do not return early, so this line is reached
    // even when one of them fails.
    FileCoordinator::sharedInstance().removeFilePresenter(&presenter);
    SyncServices::setInstance(nullptr);
}
