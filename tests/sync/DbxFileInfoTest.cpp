/*
 * Checks how cloud paths are brought into the tree's letter case, and how local and cloud file
 * records differ. The path test is a plain table and needs no fixture; the record test uses the
 * fixture's home folder and linked cloud folder, changes files on disk and looks at which records
 * notice.
 */
#include "SyncFixture.h"

#include "sync/dropbox/DbxFileInfo.h"
#include "sync/dropbox/LiveLocalFileInfo.h"

namespace {

TEST(DbxFileInfoTest, FormatPathRestoresTheTreesLetterCase) {
    // Fixed names get their own spelling, the c_ and i_ prefixes become lower case and the id
    // after them upper case, so C_1A2B becomes c_1A2B. An id ends at a dot: c_aa-bb.x becomes
    // c_AA-BB.x. Below synchInfo the long name gets only its first five letters raised, while abc
    // stays as it is.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/rootuserdocument/c_1a2b/i_3c4d/item-info.plist", "/RootUserDocument/c_1A2B/i_3C4D/item-info.plist"},
        {"/rootuserdocument/c_1a2b/categoryicon", "/RootUserDocument/c_1A2B/categoryIcon"},
        {"/ROOTUSERDOCUMENT/C_1A2B/I_3C4D/FILE2", "/RootUserDocument/c_1A2B/i_3C4D/file2"},
        {"/RootUserDocument/c_1A2B/i_3C4D/icon", "/RootUserDocument/c_1A2B/i_3C4D/icon"},
        {"/contextkeys", "/contextKeys"},
        {"/contextkeys/ab12-cd.plist", "/contextKeys/AB12-CD.plist"},
        {"/contextKeys/AB12-CD.plist", "/contextKeys/AB12-CD.plist"},
        {"/contextkeys/ab12", "/contextKeys/AB12"},
        {"/synchinfo", "/synchInfo"},
        {"/synchinfo/abc", "/synchInfo/abc"},
        {"/synchinfo/abcdefghijklmnop", "/synchInfo/ABCDEfghijklmnop"},
        {"/", "/"},
        {"/rootuserdocument/c_aa-bb.x/y", "/RootUserDocument/c_AA-BB.x/y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(DbxFileInfo::formatPath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
        // Formatting a path that is already in tree case must change nothing, so callers may
        // format a path twice.
        EXPECT_EQ(DbxFileInfo::formatPath(QString::fromUtf8(c.out)), QString::fromUtf8(c.out)) << "idempotent";
    }
}

class FileInfoRecordsTest : public SyncFixture {};

// Local records ask the disk at every call; cloud records are taken once and are not made for missing entries.
TEST_F(FileInfoRecordsTest, LocalRecordsAreLiveAndCloudRecordsAreSnapshots) {
    const QString path = home_.filePath(QStringLiteral("later"));
    const LiveLocalFileInfo local(path);
    // The record is made before its file exists: a missing file reads as an invalid time, size 0
    // and no directory, not as an error.
    EXPECT_FALSE(local.lastModified().isValid());
    EXPECT_EQ(local.size(), 0);
    EXPECT_FALSE(local.isDirectory());
    ASSERT_TRUE(testsupport::writeBytes(path, "12345"));
    EXPECT_EQ(local.size(), 5);
    EXPECT_TRUE(local.lastModified().isValid());
    EXPECT_TRUE(LiveLocalFileInfo(home_.path()).isDirectory());

    writeOutside(QStringLiteral("/rootuserdocument/c_ab/category-info.plist"), "abc");
    link();
    const std::shared_ptr<DbxFileInfo> root = DbxFileInfo::make(*fileSystem(), QStringLiteral("/"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->path(), QStringLiteral("/"));
    EXPECT_TRUE(root->isDirectory());
    const std::shared_ptr<DbxFileInfo> category =
        DbxFileInfo::make(*fileSystem(), QStringLiteral("/RootUserDocument/c_AB/category-info.plist"));
    ASSERT_TRUE(category);
    EXPECT_EQ(category->path(), QStringLiteral("/RootUserDocument/c_AB/category-info.plist"));
    EXPECT_EQ(category->size(), 3);
    writeOutside(QStringLiteral("/rootuserdocument/c_ab/category-info.plist"), "abcdef");
    // The file now has 6 bytes, but the record keeps the 3 it read when it was made; a new size
    // needs a new record.
    EXPECT_EQ(category->size(), 3);
    EXPECT_FALSE(DbxFileInfo::make(*fileSystem(), QStringLiteral("/RootUserDocument/missing")));
}

} // namespace
