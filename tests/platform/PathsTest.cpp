/*
 * Checks the locations that Paths gives and the access mode of the folders it makes. Each test
 * creates a ScopedHome first, so the locations fall under that home. The results are then read
 * back from the file system, as permission bits or as folder contents.
 */
#include "common/FileHelpers.h"
#include "common/TestSupport.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(Paths, HomeMovesEveryLocationUnderIt) {
    testsupport::ScopedHome home;
    for (const QString& path :
         {Paths::dataRoot(), Paths::cacheLocation(), Paths::settingsFile(), Paths::tempDirectory()}) {
        EXPECT_TRUE(path.startsWith(home.path() + QLatin1Char('/'))) << path.toStdString();
    }
    EXPECT_TRUE(Paths::dataRoot().endsWith(QStringLiteral("/Private Documents")));
}

TEST(Paths, TempDirectoryIsPrivateAndEmptiedOnRequest) {
    testsupport::ScopedHome home;
    const QString temp = Paths::tempDirectory();
    // The mask keeps just the six group and other bits, so an empty result means that neither
    // group nor others have access, whatever the owner bits are.
    EXPECT_EQ(QFileInfo(temp).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther |
                                               QFile::ExeOther | QFile::WriteGroup | QFile::ExeGroup),
              QFile::Permissions());
    ASSERT_TRUE(QDir(temp).mkpath(QStringLiteral("RESTORE/inner")));
    QFile file(temp + QStringLiteral("/TEST.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(Paths::clearTempDirectory());
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The application's own folders are private even under a permissive umask, the parents made on the way included.
TEST(Paths, FoldersMadeOnTheWayArePrivateUnderAnyUmask) {
    testsupport::ScopedHome home;
    // The umask belongs to the whole process, so it is put back before the next assertion, which
    // could otherwise end the test with it still 0.
    const mode_t previous = ::umask(0);
    const bool made = Paths::ensurePrivateDirectory(Paths::dataRoot()) &&
                      Paths::ensurePrivateDirectory(QDir(Paths::cacheLocation()).filePath(QStringLiteral("log/a")));
    ::umask(previous);
    ASSERT_TRUE(made);
    for (const QString& folder : {Paths::appDataLocation(), Paths::dataRoot(), Paths::cacheLocation(),
                                  QDir(Paths::cacheLocation()).filePath(QStringLiteral("log/a"))}) {
        EXPECT_EQ(testsupport::fileMode(folder), 0700u) << folder.toStdString();
    }
    // A folder that exists already is made private; a file in the way is not a folder.
    const QString open = home.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    // The hex digits stand for owner, user, group and other, so 0x7777 opens the folder to
    // everyone before the call has to bring it down to 0700.
    ASSERT_TRUE(QFile::setPermissions(open, QFile::Permissions(0x7777)));
    EXPECT_TRUE(Paths::ensurePrivateDirectory(open));
    EXPECT_EQ(testsupport::fileMode(open), 0700u);
    ASSERT_TRUE(testsupport::writeBytes(home.filePath(QStringLiteral("file")), "x"));
    EXPECT_FALSE(Paths::ensurePrivateDirectory(home.filePath(QStringLiteral("file"))));
}
