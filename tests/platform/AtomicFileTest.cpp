#include "common/FileHelpers.h"
#include "store/TestFiles.h"

#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

using Writer = std::function<bool(const QString& path, const QByteArray& content, QString* error)>;

struct WriterCase {
    const char* name;
    Writer write;
};

// Every small-file writer that replaces a file whole.
const WriterCase writers[] = {
    {"atomic file", [](const QString& path, const QByteArray& content,
                       QString* error) { return AtomicFile::writeFile(path, content, error); }},
    {"property list",
     [](const QString& path, const QByteArray& content, QString* error) {
         return PropertyList::writeFile(path, QVariantMap{{QStringLiteral("data"), content}}, error,
                                        PropertyList::FileAccess::OwnerOnly);
     }},
};

QStringList entriesOf(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// A write that runs out of room (here a file-size limit, as on a nearly full disk) answers false and leaves the
// previous file byte for byte, with no partial file beside it; small contents used to be reported written.
TEST(AtomicFile, FailedWriteKeepsThePreviousFile) {
    for (const WriterCase& writer : writers) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keys.plist"));
        const QByteArray before = QByteArray("previous content\n").repeated(20);
        ASSERT_TRUE(testsupport::writeBytes(path, before));

        QString error;
        bool written = true;
        {
            const testsupport::FileSizeLimit limit(4096);
            written = writer.write(path, QByteArray(6 * 1024, 'x'), &error);
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(testfiles::readFile(path), before);
        EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("keys.plist")});

        // Once there is room again the same write succeeds.
        ASSERT_TRUE(writer.write(path, QByteArray(6 * 1024, 'x'), &error)) << error.toStdString();
        EXPECT_NE(testfiles::readFile(path), before);
        EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("keys.plist")});
    }
}

TEST(AtomicFile, AccessRights) {
    QTemporaryDir dir;
    // A replaced file keeps its mode; owner-only access gives 0600 to new and replaced files alike.
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(testsupport::writeBytes(shared, "old"));
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(AtomicFile::writeFile(shared, "new"));
    EXPECT_EQ(testsupport::fileMode(shared), 0640u);
    ASSERT_TRUE(AtomicFile::writeFile(shared, "newer", nullptr, AtomicFile::Access::OwnerOnly));
    EXPECT_EQ(testsupport::fileMode(shared), 0600u);
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    ASSERT_TRUE(AtomicFile::writeFile(fresh, "x", nullptr, AtomicFile::Access::OwnerOnly));
    EXPECT_EQ(testsupport::fileMode(fresh), 0600u);
    EXPECT_EQ(testfiles::readFile(fresh), QByteArray("x"));
}

// A link at the target is replaced, never written through: the file it pointed to stays as it was.
TEST(AtomicFile, ReplacesALinkInsteadOfWritingThroughIt) {
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(testsupport::writeBytes(outside, "private"));
    ASSERT_TRUE(QFile::link(outside, link));
    ASSERT_TRUE(AtomicFile::writeFile(link, "replaced"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testfiles::readFile(link), QByteArray("replaced"));
    EXPECT_EQ(testfiles::readFile(outside), QByteArray("private"));
}

TEST(AtomicFile, CancelledOrFailedWritesLeaveNothingBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("half"));
        // Dropped without a commit.
    }
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());

    QString error;
    EXPECT_FALSE(AtomicFile::writeFile(dir.filePath(QStringLiteral("missing/file")), "x", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing/file"))) << error.toStdString();
    AtomicFile notOpen(path);
    EXPECT_FALSE(notOpen.write("x"));
    EXPECT_FALSE(notOpen.commit());
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());
}

// A folder that cannot be synced after the rename (an I/O error of the disk) is reported: the write used to
// answer true although the change might not survive a crash.
TEST(AtomicFile, AFailedSyncOfTheFolderIsReported) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal"));
    const AtomicFile::FolderSync real = AtomicFile::folderSync;
    AtomicFile::folderSync = [](int) {
        errno = EIO;
        return -1;
    };
    QString error;
    const bool written = AtomicFile::writeFile(path, "content", &error);
    AtomicFile::folderSync = real;
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();

    // A file system that cannot sync folders at all is no failure.
    AtomicFile::folderSync = [](int) {
        errno = EINVAL;
        return -1;
    };
    const bool unsupported = AtomicFile::writeFile(path, "content", &error);
    AtomicFile::folderSync = real;
    EXPECT_TRUE(unsupported) << error.toStdString();
    EXPECT_TRUE(AtomicFile::writeFile(path, "content", &error)) << error.toStdString();
}

// The new file shows under its name with the time asked for, also when it replaces another.
TEST(AtomicFile, TakesTheModificationTimeBeforeItReplacesTheTarget) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dated"));
    for (const qint64 seconds : {qint64(1700000000), qint64(-86400)}) {
        AtomicFile file(path);
        file.setModificationTime(seconds);
        ASSERT_TRUE(file.open() && file.write("dated") && file.commit()) << file.errorString().toStdString();
        EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), seconds);
    }
}
