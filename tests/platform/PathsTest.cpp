#include "common/TestSupport.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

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
