/*
 * Exercises the file layer of a store against real files under a temporary home: creating,
 * writing, moving, removing, encrypting and locating them. A shared fixture gives each test a
 * fresh coordinator and a store root, and clears the loaded device keys afterwards. Many checks
 * run twice, once plain and once coordinated, because both forms must give the same results and
 * call their completion only on success. Tests that encrypt must first load the device keys, since
 * FileStructure gets its keys from the shared DataKeyFactory. Failure cases check what is left on
 * disk as well as the returned value.
 */
#include "TestFiles.h"
#include "common/FileHelpers.h"
#include "common/TestSupport.h"

#include "platform/FileCoordinator.h"
#include "platform/OperationQueue.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/SecureBytes.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"
#include "store/files/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testfiles::readFile;
using testfiles::writeFile;

// Keys for deviceA and deviceB exist only after loadTwoDeviceKeys() has run; before that these two
// are as unknown to the key factory as any other identifier.
const QString deviceA = QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
const QString deviceB = QStringLiteral("6FA459EA-EE8A-3CA4-894E-DB77E160355E");
// Must stay out of the table built in loadTwoDeviceKeys(): the tests use it to reach the paths
// where no key is found.
const QString unknownDevice = QStringLiteral("00000000-0000-0000-0000-000000000001");
// Both identifiers need the UUID form, because the location functions answer with an empty path
// for an identifier such as "A/B", and the tests would then build on that empty path.
const QString categoryId = QStringLiteral("C0A80001-0000-4000-8000-000000000001");
const QString itemId = QStringLiteral("C0A80001-0000-4000-8000-0000000000FF");

// Records what a store's presenter hears, in order.
class RecordingPresenter : public FilePresenter {
public:
    explicit RecordingPresenter(QString directory) : directory_(std::move(directory)) {}
    QString presentedItemPath() const override { return directory_; }
    // The queue is mutable because this const method has to hand out a non-const pointer to it.
    // The presenter keeps ownership, so it must outlive its registration with the coordinator.
    OperationQueue* presentedItemOperationQueue() const override { return &queue_; }
    // The lock lets a notification append to the list while the test thread polls it through
    // changes().
    void presentedSubitemDidChange(const QString& path) override {
        QMutexLocker lock(&mutex_);
        changes_ << path;
    }
    // Returns a copy made under the lock, so callers can search it while further notifications
    // come in.
    QStringList changes() const {
        QMutexLocker lock(&mutex_);
        return changes_;
    }

private:
    QString directory_;
    mutable OperationQueue queue_{QStringLiteral("presenter"), 1};
    mutable QMutex mutex_;
    QStringList changes_;
};

// Stands in for a store by offering the two root paths. It derives from nothing, so the location
// functions have to accept any type that has these two methods. A default-constructed one has null
// roots, which the location test uses on purpose.
struct FakeStore {
    QString root;
    QString cacheRoot;
    QString contextRootDirectoryPath() const { return root; }
    QString contextCacheRootDirectoryPath() const { return cacheRoot; }
};

class FileStructureTest : public ::testing::Test {
protected:
    // Installing a new coordinator for each test keeps presenters registered in one test from
    // hearing the changes of another. Only the store root is created; the cache root is left
    // missing, so a test that writes there also shows that the folder gets made.
    void SetUp() override {
        FileCoordinator::setSharedInstance(std::make_unique<FileCoordinator>());
        store.root = home.filePath(QStringLiteral("RootUserDocument"));
        store.cacheRoot = home.filePath(QStringLiteral("Caches/FileContextTest"));
        ASSERT_TRUE(QDir().mkpath(store.root));
    }
    // Resetting the key factory drops the keys a test loaded. Without it, a later test that
    // expects no key could find one left over.
    void TearDown() override {
        DataKeyFactory::resetSharedInstance();
        FileCoordinator::setSharedInstance(nullptr);
    }

    // Loads the data keys of two devices, as an open safe has them.
    void loadTwoDeviceKeys() {
        // Each device key and the master key is 32 bytes long; for the device keys the dashes
        // count, as 8+1+4+1+4+1+4+1+8 = 32. The two device keys must differ, or decrypting with
        // the wrong device would succeed.
        DataKeyTable keys;
        keys.emplace(deviceA, SecureBytes(QByteArrayView("AAAAAAAA-1111-2222-3333-44444444")));
        keys.emplace(deviceB, SecureBytes(QByteArrayView("BBBBBBBB-5555-6666-7777-88888888")));
        const SecureBytes master(QByteArrayView("0123456789abcdef0123456789abcdef"));
        const QString keysFile = home.filePath(QStringLiteral("keys"));
        // Saving and then loading takes the keys through a file protected by the master key, so
        // the shared factory ends up holding what it read back and not the table built here.
        ASSERT_TRUE(DataKeyFactory::sharedInstance().saveDataKeys(keys, master.view(), keysFile));
        ASSERT_TRUE(DataKeyFactory::sharedInstance().loadDataKeyAtPath(keysFile, master.view()));
    }
    // A missing key is recorded as a test failure and an empty value is returned, which avoids
    // dereferencing an empty optional and lets the test run on to its other checks.
    SecureBytes keyOf(const QString& device) {
        auto key = DataKeyFactory::sharedInstance().getDataKeyForDevice(device);
        EXPECT_TRUE(key.has_value());
        return key ? std::move(*key) : SecureBytes();
    }
    // Counts the files in the log folder. A test takes the count before and after an operation to
    // see whether the operation left a report.
    static int reportCount() { return int(QDir(EncFileManagement::dirLog()).entryList(QDir::Files).size()); }
    QString path(const QString& relative) const { return store.root + QLatin1Char('/') + relative; }

    testsupport::ScopedHome home;
    FakeStore store;
};

} // namespace

TEST_F(FileStructureTest, CompletionsHandOverOnlyRealChanges) {
    for (bool coordinated : {false, true}) {
        SCOPED_TRACE(coordinated ? "coordinated" : "plain");
        // The two passes use different folders, so both start with nothing there. The parent "c"
        // or "p" is missing too, which means creation has to make both levels.
        const QString directory = path(coordinated ? QStringLiteral("c/new") : QStringLiteral("p/new"));
        int handedOver = 0;
        const auto count = [&] { ++handedOver; };
        EXPECT_TRUE(FileStructure::createDirIfNecessaryCoordinated(directory, coordinated, count));
        // The folder exists by now, so this returns false and skips the completion. False here
        // means that nothing was created, not that the folder is absent.
        EXPECT_FALSE(FileStructure::createDirIfNecessaryCoordinated(directory, coordinated, count));
        EXPECT_EQ(handedOver, 1);

        const QString info = directory + QStringLiteral("/item-info.plist");
        EXPECT_TRUE(FileStructure::writeDictToFile(info, {{QStringLiteral("ITEM_ID"), itemId}}, coordinated, count));
        // With value_or a failed read shows up as an empty map that does not match, where
        // dereferencing an empty optional would be undefined.
        EXPECT_EQ(FileStructure::readDictCoordinated(info, coordinated).value_or(QVariantMap()),
                  (QVariantMap{{QStringLiteral("ITEM_ID"), itemId}}));
        // A value that is no property-list type writes nothing and keeps the file.
        EXPECT_FALSE(FileStructure::writeDictToFile(info, {{QStringLiteral("bad"), QVariant::fromValue(QPoint(1, 2))}},
                                                    coordinated, count));
        // One call for the new folder and one for the good write make 2; the rejected write must
        // not add a third.
        EXPECT_EQ(handedOver, 2);
        EXPECT_EQ(FileStructure::readDictCoordinated(info, coordinated)->value(QStringLiteral("ITEM_ID")), itemId);

        // No completion is passed here, so the count stays at 2 for the removal checks below.
        EXPECT_TRUE(FileStructure::writeData(directory + QStringLiteral("/file"), "bytes", coordinated));
        EXPECT_EQ(FileStructure::readDataCoordinated(directory + QStringLiteral("/file"), coordinated),
                  QByteArray("bytes"));
        EXPECT_FALSE(FileStructure::readDataCoordinated(directory + QStringLiteral("/missing"), coordinated));

        // Removing what is there, and what is already gone, hands over a deletion each time.
        FileStructure::removeFileCoordinated(directory, coordinated, count);
        // The folder still held item-info.plist and file, so the removal has to be recursive.
        EXPECT_FALSE(QFileInfo::exists(directory));
        FileStructure::removeFileCoordinated(directory, coordinated, count);
        // The count goes from 2 to 4: one call for the real removal and one for the removal of a
        // path that was already gone.
        EXPECT_EQ(handedOver, 4);
    }
}

TEST_F(FileStructureTest, AFailedRemovalIsNotHandedOver) {
    // Nothing removes a file of the kernel's process tree, not even root.
    const QString undeletable = QStringLiteral("/proc/self/status");
    // Platforms without a /proc tree have no such undeletable file, so the test is skipped there
    // instead of failing.
    if (!QFileInfo::exists(undeletable))
        GTEST_SKIP() << "no /proc";
    for (bool coordinated : {false, true}) {
        bool handedOver = false;
        // The completion is the only sign of success this test looks at, so it must stay silent
        // when the file is still there.
        FileStructure::removeFileCoordinated(undeletable, coordinated, [&] { handedOver = true; });
        EXPECT_FALSE(handedOver) << coordinated;
    }
}

// Runs all eight combinations of plain or coordinated, move or copy, and file or directory. Each
// one first tries an occupied target and then a free one.
TEST_F(FileStructureTest, MovesAndCopiesNeverReplaceTheTarget) {
    for (bool coordinated : {false, true}) {
        for (bool copy : {false, true}) {
            for (bool directories : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "coordinated " << coordinated << " copy " << copy << " directories " << directories);
                // A new folder for each combination matters because a successful move takes the
                // source away and leaves a "fresh" target behind.
                QTemporaryDir dir;
                const QString source = dir.filePath(QStringLiteral("source"));
                const QString target = dir.filePath(QStringLiteral("target"));
                if (directories) {
                    ASSERT_TRUE(writeFile(source + QStringLiteral("/inner"), "source"));
                    ASSERT_TRUE(QDir().mkpath(target)); // an empty directory is replaced by a bare rename
                } else {
                    ASSERT_TRUE(writeFile(source, "source"));
                    ASSERT_TRUE(writeFile(target, "target"));
                }
                bool handedOver = false;
                // Taken just before the refused call, so that reports written by earlier
                // combinations do not count.
                const int reports = reportCount();
                EXPECT_FALSE(
                    FileStructure::moveFileToURL(source, target, copy, coordinated, [&] { handedOver = true; }));
                EXPECT_FALSE(handedOver);
                // The coordinated form fails onto an existing target without a report.
                if (coordinated) {
                    EXPECT_EQ(reportCount(), reports);
                }
                // A refused move must leave the source in place just as a refused copy does, or
                // the user's only copy would be lost.
                EXPECT_TRUE(QFileInfo::exists(source));
                // The target directory has to stay empty: the source may be neither renamed over
                // it nor merged into it.
                if (directories)
                    EXPECT_TRUE(QDir(target).isEmpty());
                else
                    EXPECT_EQ(readFile(target), QByteArray("target"));

                const QString fresh = dir.filePath(QStringLiteral("fresh"));
                // The same source now goes to a free name and succeeds, which shows that the
                // occupied target caused the refusal. The flag is still false from the checks
                // above, so a true value can only come from this call.
                EXPECT_TRUE(FileStructure::moveFileToURL(source, fresh, copy, coordinated, [&] { handedOver = true; }));
                EXPECT_TRUE(handedOver);
                // Comparing with the copy flag covers both cases: a copy leaves the source (true),
                // a move takes it away (false).
                EXPECT_EQ(QFileInfo::exists(source), copy);
                EXPECT_EQ(readFile(directories ? fresh + QStringLiteral("/inner") : fresh), QByteArray("source"));
            }
        }
    }
    // The plain move creates the target's folder first.
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("a")), "a"));
    // Neither x nor x/y exists yet, so two folder levels have to be made before the move.
    EXPECT_TRUE(FileStructure::moveToURL(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("x/y/a"))));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("x/y/a"))), QByteArray("a"));
}

TEST_F(FileStructureTest, CoordinatedWritesReachTheStorePresenter) {
    RecordingPresenter presenter(store.root);
    // The coordinator gets a plain pointer to a local object, so the presenter has to be removed
    // again before this test returns.
    FileCoordinator::sharedInstance().addFilePresenter(&presenter);
    const QString plain = path(QStringLiteral("plain.plist"));
    const QString info = FileStructure::URLForCategoryInfo(categoryId, store);
    // The plain write comes first, and the test later waits for two coordinated changes. Had this
    // write been announced, the announcement would have had that whole time to arrive before the
    // final check.
    ASSERT_TRUE(FileStructure::writeDictToFile(plain, {{QStringLiteral("a"), 1}}, false, nullptr));
    ASSERT_TRUE(FileStructure::createDirIfNecessaryCoordinated(QFileInfo(info).path(), true, nullptr));
    ASSERT_TRUE(FileStructure::writeDictToFile(info, {{QStringLiteral("categoryId"), categoryId}}, true, nullptr));
    // Notifications may arrive after the write has returned, so the test polls for them instead of
    // checking once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return presenter.changes().contains(info); }));
    FileStructure::removeFileCoordinated(info, true, nullptr);
    // The write and the removal are announced under the same path, so the expected count is 2.
    // Checking contains() again would pass at once on the entry left by the write.
    EXPECT_TRUE(testsupport::waitUntil([&] { return presenter.changes().count(info) == 2; }));
    // Plain writes are not coordinated, so nobody is told of them.
    EXPECT_FALSE(presenter.changes().contains(plain));
    FileCoordinator::sharedInstance().removeFilePresenter(&presenter);
}

TEST_F(FileStructureTest, AnInterruptedWriteKeepsTheOldFile) {
    // This is the only file in the store root, which is what lets the last check compare the whole
    // folder listing.
    const QString info = path(QStringLiteral("item-info.plist"));
    const QVariantMap old{{QStringLiteral("TITLE"), QStringLiteral("old")}};
    ASSERT_TRUE(FileStructure::writeDictToFile(info, old, true, nullptr));
    const QByteArray before = readFile(info);

    // The file-size limit cuts the new content short, as a full disk would; contents smaller than a write
    // buffer must fail as surely as large ones.
    bool handedOver = false;
    {
        // The limit lasts for the inner block only, so the checks that follow run with normal file
        // handling again.
        const testsupport::FileSizeLimit limit(4096);
        // Both sizes exceed the 4096-byte limit: 6 * 1024 is 6144. The smaller one can sit in a
        // buffer after the write call has reported success, so its failure may surface only when
        // the buffer is flushed.
        for (const int size : {6 * 1024, 100000}) {
            for (bool coordinated : {false, true}) {
                EXPECT_FALSE(
                    FileStructure::writeDictToFile(info, {{QStringLiteral("TITLE"), QString(size, QLatin1Char('x'))}},
                                                   coordinated, [&] { handedOver = true; }));
                EXPECT_FALSE(FileStructure::encryptAndWrite(info, QByteArray(size, 'x'), QString()));
            }
        }
    }
    EXPECT_FALSE(handedOver);
    // Compares raw bytes, so even a rewritten file with equal values but a different encoding
    // would be noticed.
    EXPECT_EQ(readFile(info), before);
    // Hidden files are listed as well, so a temporary file left behind by one of the failed writes
    // would show up here.
    EXPECT_EQ(QDir(store.root).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("item-info.plist")});
}

// A link in a store's tree is neither read nor copied: it could point at any file of the user.
TEST_F(FileStructureTest, LinksAreNeitherReadNorCopied) {
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret.plist"));
    // The link's target is a valid property list that can be read directly, so the refusals below
    // come from the link and not from bad content.
    ASSERT_TRUE(FileStructure::writeDictToFile(secret, {{QStringLiteral("TITLE"), QStringLiteral("private")}}));
    const QString linkedFile = path(QStringLiteral("file"));
    const QString linkedInfo = path(QStringLiteral("item-info.plist"));
    // QFile::link takes the existing file first and the name of the new link second; here the link
    // lies in the store and points outside it.
    ASSERT_TRUE(QFile::link(secret, linkedFile));
    ASSERT_TRUE(QFile::link(secret, linkedInfo));
    EXPECT_FALSE(FileStructure::readData(linkedFile));
    EXPECT_FALSE(FileStructure::unecryptedDataWithDeviceID(linkedFile, QString()));
    for (bool coordinated : {false, true}) {
        EXPECT_FALSE(FileStructure::readDictCoordinated(linkedInfo, coordinated));
        EXPECT_FALSE(FileStructure::readDataCoordinated(linkedFile, coordinated));
    }

    // A folder holding a link is not copied, and leaves no partial copy; nor is a link itself.
    const QString folder = path(QStringLiteral("i_folder"));
    // The folder mixes a regular file with a link. If "a" is copied before "z" is met, the copy
    // already has content that must be cleaned up again.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/a"), "a"));
    ASSERT_TRUE(QFile::link(secret, folder + QStringLiteral("/z")));
    const QString copy = home.filePath(QStringLiteral("copy"));
    // All three copy attempts aim at the same path, so the check after each one also guarantees
    // that the next does not fail merely because its target exists.
    EXPECT_FALSE(FileStructure::moveFileToURL(folder, copy, true, false, nullptr));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(FileStructure::moveFileToURL(linkedFile, copy, true, false, nullptr));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(FileStructure::copyFileInClearAtURL(linkedFile, copy, QString()));
    EXPECT_FALSE(QFileInfo::exists(copy));

    // Regular files still read as before.
    EXPECT_EQ(FileStructure::readData(folder + QStringLiteral("/a")), QByteArray("a"));
}

TEST_F(FileStructureTest, EncryptedFilesUnderTwoDeviceKeysAndReencryption) {
    loadTwoDeviceKeys();
    // The text is 60 bytes long. A length that is not a multiple of 16 makes the padding visible
    // in the stored size.
    const QByteArray plain = "a document of the safe, not a multiple of sixteen bytes long";
    const QString file = path(QStringLiteral("file"));
    for (bool coordinated : {false, true}) {
        SCOPED_TRACE(coordinated);
        // On the second pass the file still holds content under deviceB's key from the first, so
        // this also shows that an encrypted write replaces an existing file.
        ASSERT_TRUE(FileStructure::encryptAndWrite(file, plain, deviceA));
        const QByteArray stored = readFile(file);
        EXPECT_NE(stored, plain);
        // Padding fills up the last 16-byte block and adds a whole block when the length already
        // fits. For 60 bytes that gives 16 * (60 / 16 + 1) = 16 * 4 = 64.
        EXPECT_EQ(stored.size(), 16 * (plain.size() / 16 + 1));
        EXPECT_EQ(FileStructure::unecryptedDataWithDeviceID(file, deviceA), plain);
        // Decrypting with the wrong key may fail or may yield garbage. Using value_or accepts both
        // outcomes and rules out only the real text.
        EXPECT_NE(FileStructure::unecryptedDataWithDeviceID(file, deviceB).value_or(QByteArray()), plain);

        // The keys are kept in named objects because the views passed below only refer to their
        // bytes.
        const SecureBytes a = keyOf(deviceA);
        const SecureBytes b = keyOf(deviceB);
        EXPECT_TRUE(FileStructure::reencryptFileWithOldKey(file, a.view(), b.view(), coordinated));
        EXPECT_EQ(FileStructure::unecryptedDataWithDeviceID(file, deviceB), plain);
        // A wrong old key leaves the file as it is.
        const QByteArray underB = readFile(file);
        // The file is under deviceB's key by now, so deviceA's key is the wrong old key. The
        // stored bytes must match exactly afterwards, since a file encrypted from garbage could
        // not be recovered.
        EXPECT_FALSE(FileStructure::reencryptFileWithOldKey(file, a.view(), b.view(), coordinated));
        EXPECT_EQ(readFile(file), underB);
        EXPECT_FALSE(
            FileStructure::reencryptFileWithOldKey(path(QStringLiteral("missing")), a.view(), b.view(), coordinated));
        // The failed attempt must not leave an empty or partial file at a path that did not exist
        // before.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
    }

    // A device whose key is not loaded writes nothing.
    const QByteArray underB = readFile(file);
    EXPECT_FALSE(FileStructure::encryptAndWrite(file, "new content", unknownDevice));
    EXPECT_EQ(readFile(file), underB);

    // Clear copies.
    const QString clear = path(QStringLiteral("clear"));
    // decryptAndWrite takes the encrypted bytes themselves, while copyFileInClearAtURL below reads
    // them from a path.
    EXPECT_TRUE(FileStructure::decryptAndWrite(clear, underB, deviceB));
    EXPECT_EQ(readFile(clear), plain);
    EXPECT_FALSE(FileStructure::decryptAndWrite(path(QStringLiteral("clear2")), underB, unknownDevice));
    const QString copy = path(QStringLiteral("copy"));
    EXPECT_TRUE(FileStructure::copyFileInClearAtURL(file, copy, deviceB));
    EXPECT_EQ(readFile(copy), plain);
    // The clear copy exists from the call before, so the second attempt is refused: this function
    // does not replace its target.
    EXPECT_FALSE(FileStructure::copyFileInClearAtURL(file, copy, deviceB));
}

TEST_F(FileStructureTest, ImportingDocumentsAndPackages) {
    loadTwoDeviceKeys();
    const QString temp = home.filePath(QStringLiteral("temp"));
    const QString item = FileStructure::URLForItemParentDirectoryForItemID(itemId, categoryId, store, false);
    // The item's folder is made before the import, so the checks below concern the document alone.
    ASSERT_TRUE(QDir().mkpath(item));

    // A package is zipped under its folded name, encrypted into the item, and the folder stays in temp.
    const QString package = temp + QStringLiteral("/My Résumé.pages");
    ASSERT_TRUE(writeFile(package + QStringLiteral("/Index/Document.iwa"), "index"));
    ASSERT_TRUE(writeFile(package + QStringLiteral("/Data/photo.jpg"), "photo"));
    const QString document = item + QStringLiteral("/file");
    bool handedOver = false;
    ASSERT_TRUE(
        FileStructure::coordonateMoveAndEncryptFile(document, package, deviceA, true, [&] { handedOver = true; }));
    EXPECT_TRUE(handedOver);
    EXPECT_TRUE(QFileInfo(package).isDir());
    // The archive made on the way must not remain beside the package, where it would be an
    // unencrypted copy of the document.
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral(".zip")));
    const QString archive = temp + QStringLiteral("/clear.zip");
    // ZipArchive opens a path, so the decrypted bytes go to a file first. If decryption fails,
    // value_or supplies empty content and the opening step below reports the problem.
    ASSERT_TRUE(
        writeFile(archive, FileStructure::unecryptedDataWithDeviceID(document, deviceA).value_or(QByteArray())));
    ZipArchive reader;
    ASSERT_TRUE(reader.unzipOpenFile(archive));
    QStringList names = reader.entryNames();
    // Sorted because the order of entries in the archive is not part of what is checked.
    names.sort();
    // In the folder name the accents are dropped and the space becomes an underscore, so "My
    // Résumé.pages" turns into "My_Resume.pages". The list must match in full, so separate entries
    // for the folders would fail it.
    EXPECT_EQ(names, (QStringList{QStringLiteral("My_Resume.pages/Data/photo.jpg"),
                                  QStringLiteral("My_Resume.pages/Index/Document.iwa")}));

    // Without a device the file is moved, never onto an existing document; with one, the document is replaced.
    const QString source = temp + QStringLiteral("/scan.jpg");
    ASSERT_TRUE(writeFile(source, "new scan"));
    const QString second = item + QStringLiteral("/file2");
    ASSERT_TRUE(writeFile(second, "existing"));
    for (bool coordinated : {false, true}) {
        handedOver = false;
        EXPECT_FALSE(FileStructure::coordonateMoveAndEncryptFile(second, source, QString(), coordinated,
                                                                 [&] { handedOver = true; }));
        EXPECT_FALSE(handedOver);
        EXPECT_EQ(readFile(second), QByteArray("existing"));
        EXPECT_TRUE(QFileInfo::exists(source));
    }
    // The same occupied target that refused the two moves is replaced once a device is given, and
    // the source file is used up, unlike the package folder above.
    EXPECT_TRUE(FileStructure::coordonateMoveAndEncryptFile(second, source, deviceB, true, nullptr));
    EXPECT_EQ(FileStructure::unecryptedDataWithDeviceID(second, deviceB), QByteArray("new scan"));
    EXPECT_FALSE(QFileInfo::exists(source));

    // A key that is not loaded imports nothing and keeps the source.
    ASSERT_TRUE(writeFile(source, "again"));
    // The earlier import took the source away, so it was written anew; it must survive here,
    // because without a key nothing has been stored in its place.
    EXPECT_FALSE(FileStructure::moveAndEncryptFile(second, source, unknownDevice, nullptr));
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_EQ(FileStructure::unecryptedDataWithDeviceID(second, deviceB), QByteArray("new scan"));
}

TEST_F(FileStructureTest, PicturesEncodedAndEncrypted) {
    loadTwoDeviceKeys();
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The formats are recognised by their leading bytes: 0x89 followed by "PNG", and 0xFF 0xD8 for
    // JPEG.
    EXPECT_TRUE(FileStructure::fileRepresentationOfImage(picture, FileStructure::CompressionPNG).startsWith("\x89PNG"));
    EXPECT_TRUE(
        FileStructure::fileRepresentationOfImage(picture, FileStructure::CompressionJPEGHigh).startsWith("\xff\xd8"));
    EXPECT_TRUE(
        FileStructure::fileRepresentationOfImage(picture, FileStructure::CompressionJPEGLow).startsWith("\xff\xd8"));
    // A compression value that is not accepted yields empty data and does not fall back to some
    // format.
    EXPECT_TRUE(FileStructure::fileRepresentationOfImage(picture, 2).isEmpty());

    const QString icon = FileStructure::URLForItem(itemId, categoryId, 2, store);
    // The folder is made here because the test expects folder creation only from the clear save
    // further down.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(icon).path()));
    for (bool coordinated : {false, true}) {
        bool handedOver = false;
        ASSERT_TRUE(FileStructure::saveImage(icon, picture, FileStructure::CompressionPNG, deviceA, coordinated,
                                             [&] { handedOver = true; }));
        EXPECT_TRUE(handedOver);
        const QImage read = coordinated ? FileStructure::coordonateImageEncryptedWithDeviceID(icon, deviceA)
                                        : FileStructure::imageEncryptedWithDeviceID(icon, deviceA);
        // PNG is lossless, so the pixels must match exactly. The conversion is needed because
        // QImage also compares the pixel format, and the decoder may choose another one than
        // RGB32.
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), picture);
        // A missing key is reported as a null image, so callers have to test isNull() before
        // drawing.
        EXPECT_TRUE(FileStructure::imageEncryptedWithDeviceID(icon, unknownDevice).isNull());
    }
    const QString missing = path(QStringLiteral("none"));
    // A null picture cannot be encoded, and the save has to stop before it creates a file.
    EXPECT_FALSE(FileStructure::saveImage(missing, QImage(), FileStructure::CompressionPNG, deviceA));
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Clear pictures create their folder.
    const QString cached = store.cacheRoot + QStringLiteral("/images/preview");
    EXPECT_TRUE(FileStructure::saveImage(cached, picture, FileStructure::CompressionJPEGLow));
    // JPEG loses detail, so the test only asks that the picture can be decoded and does not
    // compare pixels. The empty device identifier reads the file as clear data.
    EXPECT_FALSE(FileStructure::imageEncryptedWithDeviceID(cached, QString()).isNull());
}

TEST_F(FileStructureTest, LocationsInTheStoreAndCacheTrees) {
    const QString item = QStringLiteral("/c_") + categoryId + QStringLiteral("/i_") + itemId;
    struct Case {
        int type;
        QString expected;
    };
    // The type number selects both the file name and the tree: 1, 3 and 4 lie under the store
    // root, 20 and 51 under the cache root. The types 10, 22 and 99 have no location and give an
    // empty string, which callers must check before using the path.
    const std::vector<Case> cases = {
        {1, store.root + item + QStringLiteral("/item-info.plist")},
        {3, store.root + item + QStringLiteral("/file")},
        {4, store.root + item + QStringLiteral("/file2")},
        {20, store.cacheRoot + item + QStringLiteral("/thumnailSpringBoardMode")},
        {51, store.cacheRoot + item + QStringLiteral("/itemControllerPreview")},
        {10, QString()},
        {22, QString()},
        {99, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileStructure::URLForItem(itemId, categoryId, c.type, store), c.expected) << c.type;
    // The last argument selects the cache tree when true.
    EXPECT_EQ(FileStructure::URLForCategoryDir(categoryId, store, true),
              store.cacheRoot + QStringLiteral("/c_") + categoryId);
    EXPECT_EQ(FileStructure::URLForCategoryInfo(categoryId, store),
              store.root + QStringLiteral("/c_") + categoryId + QStringLiteral("/category-info.plist"));
    EXPECT_EQ(FileStructure::URLForCategoryIcon(categoryId, store),
              store.root + QStringLiteral("/c_") + categoryId + QStringLiteral("/categoryIcon"));

    // Identifiers that are not UUIDs never name a directory.
    for (const QString& bad : {QStringLiteral("../../etc"), QStringLiteral("A/B"), QString(), QStringLiteral("..")}) {
        // Bad identifiers are tried in the category position and in the item position, since
        // either one becomes part of the path. "A/B" would add a folder level and ".." would climb
        // out of the tree.
        EXPECT_TRUE(FileStructure::URLForCategoryDir(bad, store, false).isEmpty()) << bad.toStdString();
        EXPECT_TRUE(FileStructure::URLForItem(bad, categoryId, 3, store).isEmpty()) << bad.toStdString();
        EXPECT_TRUE(FileStructure::URLForItem(itemId, bad, 3, store).isEmpty()) << bad.toStdString();
    }
    // With an empty root the result has to be empty too; simply joining the parts would give
    // "/c_..." at the top of the file system.
    EXPECT_TRUE(FileStructure::URLForCategoryDir(categoryId, FakeStore{}, false).isEmpty());

    // The built-in smart views keep their fixed identifiers as category directories; items never do.
    EXPECT_EQ(FileStructure::URLForCategoryInfo(QStringLiteral("FAVORITECAT"), store),
              store.root + QStringLiteral("/c_FAVORITECAT/category-info.plist"));
    EXPECT_TRUE(FileStructure::URLForItem(QStringLiteral("ALLCARDS"), categoryId, 1, store).isEmpty());
    // A fixed identifier counts only as a whole: a string that merely begins like one, here in
    // lower case and followed by "/..", is refused.
    EXPECT_TRUE(FileStructure::URLForCategoryDir(QStringLiteral("favoritecat/.."), store, false).isEmpty());

    // Only the last path component changes: "thumnailListMode" gains the prefix "deprecated_" and
    // stays in the same cache folder.
    EXPECT_EQ(FileStructure::deprecateFileURL(FileStructure::URLForItem(itemId, categoryId, 21, store)),
              store.cacheRoot + item + QStringLiteral("/deprecated_thumnailListMode"));
}

TEST_F(FileStructureTest, EmptyingAndListingFolders) {
    const QString folder = path(QStringLiteral("RESTORE"));
    // The folder does not exist yet, and clearing it still reports success. The second call below
    // covers a folder with content.
    EXPECT_TRUE(FileStructure::clearDirIfNecessary(folder));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/a"), "a"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/sub/b"), "b"));
    EXPECT_TRUE(FileStructure::contain1File(folder + QStringLiteral("/sub")));
    // The folder holds "a" and "sub", so it does not count as having a single file, while "sub"
    // with only "b" does.
    EXPECT_FALSE(FileStructure::contain1File(folder));
    auto listed = FileStructure::coordinateContentOfDirectory(folder);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->size(), 2);
    EXPECT_TRUE(FileStructure::downloadAndWait(folder + QStringLiteral("/a")));
    // A path with nothing behind it must return false and not go on waiting for a file to appear.
    EXPECT_FALSE(FileStructure::downloadAndWait(folder + QStringLiteral("/missing")));
    EXPECT_FALSE(FileStructure::coordonateReadDict(folder + QStringLiteral("/missing")).has_value());
    EXPECT_TRUE(FileStructure::clearDirIfNecessary(folder));
    EXPECT_TRUE(QDir(folder).isEmpty());
    // Unlike clearDirIfNecessary, which accepted a missing folder at the start of this test, this
    // function reports false for one.
    EXPECT_FALSE(FileStructure::removeFileContent(folder + QStringLiteral("/missing")));
}
