/*
 * Checks that a drawn picture is looked up in memory first, then on disk, and is drawn only when
 * both fail. The fixture's get() passes a drawing function that counts its calls, so the count
 * tells which of the three sources answered. Forgetting the memory cache plays the part of a
 * relaunch, since the files stay, while resetting the cache separates the tests.
 */
#include "ShellFixture.h"

#include "store/files/EncFileManagement.h"
#include "store/files/FileCacheManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Counts the drawings; each picture is a small solid square.
class FileCacheManagerTest : public ShellFixture {
protected:
    // The cache is reached through static calls and outlives a fixture, so it is reset on both
    // sides of each test.
    FileCacheManagerTest() { FileCacheManager::resetCache(); }
    ~FileCacheManagerTest() override { FileCacheManager::resetCache(); }

    QImage get(const QString& name) {
        return FileCacheManager::imageForResourceName(name, [this](const QString&) {
            // Counted before the empty case returns, so a drawing that yields nothing still
            // counts.
            ++draws_;
            if (drawNothing_)
                return QImage();
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(Qt::red);
            return image;
        });
    }
    static QString fileOf(const QString& name) { return EncFileManagement::dirImageCacheWithResourceName(name); }

    int draws_ = 0;
    bool drawNothing_ = false;
};

TEST_F(FileCacheManagerTest, DrawnOncePerInstallation) {
    const QImage first = get("securityLevel_2");
    EXPECT_EQ(draws_, 1);
    ASSERT_TRUE(QFileInfo(fileOf("securityLevel_2")).isFile());

    // Same run: from memory, not even the disk is read.
    ASSERT_TRUE(QFile::remove(fileOf("securityLevel_2")));
    // Equal cache keys mean the same shared image data, not merely equal pixels, so this cannot be
    // a second drawing.
    EXPECT_EQ(get("securityLevel_2").cacheKey(), first.cacheKey());
    EXPECT_EQ(draws_, 1);

    // A removed file is drawn and written again after a relaunch.
    FileCacheManager::forgetMemoryCache();
    (void)get("securityLevel_2");
    EXPECT_EQ(draws_, 2);
    EXPECT_TRUE(QFileInfo(fileOf("securityLevel_2")).isFile());

    // Next launch: read from the file.
    FileCacheManager::forgetMemoryCache();
    const QImage reread = get("securityLevel_2");
    EXPECT_EQ(draws_, 2);
    EXPECT_EQ(reread.size(), QSize(8, 8));
    EXPECT_EQ(reread.pixelColor(3, 3), QColor(Qt::red));
}

TEST_F(FileCacheManagerTest, UnreadableFilesAndEmptyDrawingsAreNotKept) {
    (void)get("broken");
    // Without this the damaged file would go unnoticed, as memory would still answer.
    FileCacheManager::forgetMemoryCache();
    QFile file(fileOf("broken"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a picture");
    file.close();
    EXPECT_FALSE(get("broken").isNull()); // drawn again, and the file repaired
    EXPECT_EQ(draws_, 2);
    FileCacheManager::forgetMemoryCache();
    (void)get("broken");
    // Still 2: the file written by the second drawing was good enough to be read back.
    EXPECT_EQ(draws_, 2);

    drawNothing_ = true;
    EXPECT_TRUE(get("empty").isNull());
    EXPECT_TRUE(get("empty").isNull());
    // Two drawings for "broken" plus one for each of the two "empty" requests: a null image is not
    // remembered even in memory.
    EXPECT_EQ(draws_, 4);
    EXPECT_FALSE(QFileInfo::exists(fileOf("empty")));
}

TEST_F(FileCacheManagerTest, NamesThatAreNotPlainFileNamesStayInMemory) {
    for (const QString& name : {QStringLiteral("../escape"), QStringLiteral("a/b"), QStringLiteral("..")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(get(name).isNull());
    }
    EXPECT_EQ(draws_, 3);
    const QDir cacheRoot(EncFileManagement::dirImageCacheWithResourceName());
    EXPECT_FALSE(QFileInfo::exists(cacheRoot.filePath("../escape")));
    // Also rules out that a refused name was changed into some acceptable one and written inside
    // the cache directory.
    EXPECT_TRUE(cacheRoot.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
