#include "common/FileHelpers.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Only a regular file within the limit is read; links (even to a readable file), folders, pipes and files over the
// limit give nothing and a message naming the path.
TEST(RegularFile, ReadsOnlyRegularFilesWithinTheLimit) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(testsupport::writeBytes(file, "0123456789"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(file, link));
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    EXPECT_EQ(RegularFile::read(file, 10), QByteArray("0123456789"));
    EXPECT_EQ(RegularFile::read(file, RegularFile::unlimited), QByteArray("0123456789"));
    const struct {
        const char* name;
        QString path;
        qint64 limit;
    } refused[] = {
        {"over the limit", file, 9},
        {"link", link, 100},
        {"folder", dir.path(), 100},
        {"pipe", pipe, 100}, // opening it must not wait for a writer
        {"missing", dir.filePath(QStringLiteral("missing")), 100},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(RegularFile::read(c.path, c.limit, &error).has_value());
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
    }
}
