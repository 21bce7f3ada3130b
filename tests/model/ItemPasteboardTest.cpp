/*
 * Checks how items are carried by the clipboard and how their decrypted content is written to
 * disk, exported and cleared. The clipboard tests put a genuine or forged payload into a QMimeData
 * and read it back through a filter of known stores. The file tests each start with a scoped home
 * and follow a clear copy from the item's private folder through reuse or replacement to its
 * export or removal.
 */
#include "model/items/ItemPasteboard.h"
#include "model/items/ItemTemporaryFiles.h"

#include "../common/TestSupport.h"
#include "store/files/EncFileManagement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// The tests list kB before kA, the reverse of their sorted order, so sorting by id would be
// noticed.
const QString kA = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString kB = QStringLiteral("66666666-7777-4888-8999-AAAAAAAAAAAA");

// Passed to the reader to decide which store names in a payload are accepted.
bool known(const QString& store) {
    return store == u"FileContextDefault" || store == u"FileContextiCloud0";
}

TEST(ItemPasteboardTest, PayloadRoundTripKeepsOrderAndTheFirstStore) {
    QMimeData mime;
    EXPECT_FALSE(ItemPasteboard::isPasteBoardContainingItemsInformation(&mime));
    // Without a payload the result is no value, which differs from a value with an empty list of
    // ids.
    EXPECT_FALSE(ItemPasteboard::itemsInPasteboard(&mime, known).has_value());
    // The first entry fixes the store as FileContextiCloud0. The second is dropped because it
    // names another store, and the third is kept, which leaves kB, kA.
    ItemPasteboard::writeItems(&mime,
                               {{kB, "FileContextiCloud0"}, {kA, "FileContextDefault"}, {kA, "FileContextiCloud0"}});
    ASSERT_TRUE(ItemPasteboard::isPasteBoardContainingItemsInformation(&mime));
    const auto items = ItemPasteboard::itemsInPasteboard(&mime, known);
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(items->context, "FileContextiCloud0");
    EXPECT_EQ(items->itemIDs, (QStringList{kB, kA})); // only ids of the first store, in copied order

    // The objects found come in another order than the ids, and "gone" matches none of them: it is
    // skipped without leaving a gap.
    const QList<QString> found{kA, kB};
    EXPECT_EQ(
        ItemPasteboard::arrangedInOrderOfIds(QStringList{kB, "gone", kA}, found, [](const QString& s) { return s; }),
        (QList<QString>{kB, kA}));
}

TEST(ItemPasteboardTest, HostilePayloadsGiveNoItems) {
    const struct {
        const char* why;
        QByteArray payload;
        // Tells whether a known store was found, which is separate from having usable ids: the
        // malformed id gives a value with the store and 0 ids.
        bool anyStore;
        int ids;
    } cases[] = {
        {"not a property list", "garbage", false, 0},
        {"unknown store",
         R"(<plist version="1.0"><array><dict><key>itemID</key><string>11111111-2222-4333-8444-555555555555</string><key>context</key><string>FileContextEvil</string></dict></array></plist>)",
         false, 0},
        {"id not a UUID",
         R"(<plist version="1.0"><array><dict><key>itemID</key><string>' OR 1=1 --</string><key>context</key><string>FileContextDefault</string></dict></array></plist>)",
         true, 0},
        {"one dictionary counts as a list of one",
         R"(<plist version="1.0"><dict><key>itemID</key><string>11111111-2222-4333-8444-555555555555</string><key>context</key><string>FileContextDefault</string></dict></plist>)",
         true, 1},
        {"other shapes are skipped",
         R"(<plist version="1.0"><array><string>x</string><integer>3</integer></array></plist>)", false, 0},
    };
    for (const auto& c : cases) {
        QMimeData mime;
        // Set as raw bytes, bypassing writeItems, so the reader meets data that the writer would
        // not produce.
        mime.setData(ItemPasteboard::ItemPasteboardType, c.payload);
        const auto items = ItemPasteboard::itemsInPasteboard(&mime, known);
        EXPECT_EQ(items.has_value(), c.anyStore) << c.why;
        if (items) {
            EXPECT_EQ(items->itemIDs.size(), c.ids) << c.why;
        }
    }
}

TEST(ItemTemporaryFilesTest, HostileNamesStayInTheItemsPrivateFolder) {
    testsupport::ScopedHome home;
    const QString folder = ItemTemporaryFiles::temporaryDirectory(kA);
    ASSERT_FALSE(folder.isEmpty());
    // An id that is not a UUID gets an empty path, so it cannot lead out of the temporary
    // directory.
    EXPECT_TRUE(ItemTemporaryFiles::temporaryDirectory("../x").isEmpty());
    // Only the last part of a path is kept, with both kinds of slash as separators. Leading dots
    // and control characters go, and a name with nothing left becomes "item".
    const std::pair<const char*, const char*> names[] = {
        {"../../x", "x"}, {"..", "item"},        {"/etc/passwd", "passwd"},      {"a\\..\\b.pdf", "b.pdf"},
        {"", "item"},     {".hidden", "hidden"}, {"ok name.pdf", "ok name.pdf"}, {"bad\nname", "badname"},
    };
    for (const auto& [hostile, expected] : names) {
        EXPECT_EQ(ItemTemporaryFiles::sanitizedFileName(hostile), expected) << hostile;
        // Checks the write itself as well as the cleaned name, since the path must stay directly
        // inside the item's folder.
        const auto path = ItemTemporaryFiles::writeClearCopy(kA, hostile, true, "clear");
        ASSERT_TRUE(path.has_value()) << hostile;
        EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(folder).absoluteFilePath()) << hostile;
    }
    // With the flag false, ".png" is added to the cleaned name: "../../Card" becomes "Card", then
    // "Card.png".
    EXPECT_EQ(*ItemTemporaryFiles::writeClearCopy(kA, "../../Card", false, "png"), folder + "/Card.png");
    // Neither the group nor others may read the folder, as it holds decrypted content.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(QFileInfo(EncFileManagement::dirTempNotEncryptedFile()).permissions() & QFile::ReadOther, 0);

    ItemTemporaryFiles::clearFileNotEncryptedOnDiskIfNecessary(kA);
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_TRUE(ItemTemporaryFiles::writeClearCopy(kB, "doc.pdf", true, "clear").has_value());
    ItemTemporaryFiles::clearAllFilesNotEncryptedOnDisk(); // the safe locks
    // The folder is still absent after its path is asked for, so temporaryDirectory() can be
    // called without creating it.
    EXPECT_FALSE(QFileInfo::exists(ItemTemporaryFiles::temporaryDirectory(kB)));
}

TEST(ItemTemporaryFilesTest, ACopyOlderThanTheItemIsMadeAgain) {
    testsupport::ScopedHome home;
    const auto path = ItemTemporaryFiles::writeClearCopy(kA, "doc.txt", true, "old");
    ASSERT_TRUE(path.has_value());
    // Without a newer item date the existing copy is reused: the path is the same and the new
    // content is ignored, so the file still reads "old".
    EXPECT_EQ(*ItemTemporaryFiles::writeClearCopy(kA, "doc.txt", true, "same item"), *path);
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
    file.close();
    // An item date 60 seconds ahead makes the copy older than the item without the test having to
    // wait for the clock.
    ASSERT_TRUE(
        ItemTemporaryFiles::writeClearCopy(kA, "doc.txt", true, "new", QDateTime::currentDateTime().addSecs(60)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "new");
    // An empty title falls back to "card", so the attachment always has a name before its
    // extension.
    EXPECT_EQ(ItemTemporaryFiles::fileNameForCardExportInMail(""), "card.jpg");
    EXPECT_EQ(ItemTemporaryFiles::fileNameForCardExportInMail("Bank"), "Bank.jpg");
}

TEST(ItemTemporaryFilesTest, ExportFindsAFreeNameAndSaysWhatItDid) {
    testsupport::ScopedHome home;
    const QString out = home.filePath("Documents");
    ASSERT_TRUE(QDir().mkpath(out));
    const auto write = [](const QString& path, const QByteArray& content) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    // The date an hour ahead forces a rewrite on each call. Without it the second call would
    // return the copy that still holds "first".
    const auto copy = [&](const QByteArray& content) {
        return *ItemTemporaryFiles::writeClearCopy(kA, "report.txt", true, content,
                                                   QDateTime::currentDateTime().addSecs(3600));
    };
    using R = ItemTemporaryFiles::ExportResult;
    auto result = ItemTemporaryFiles::exportFileWithURL(copy("first"), out, kA);
    EXPECT_EQ(result.outcome, R::Exported);
    EXPECT_EQ(result.path, out + "/report.txt");

    // Same size, other content: not taken for the exported one.
    result = ItemTemporaryFiles::exportFileWithURL(copy("other"), out, kA);
    // The plain name is taken by a file with other content, so the item id is put in front of it.
    EXPECT_EQ(result.outcome, R::Exported);
    EXPECT_EQ(result.path, out + "/" + kA + "-report.txt");
    // Now both names are taken by other content, so a number goes before the extension, starting
    // at 2.
    result = ItemTemporaryFiles::exportFileWithURL(copy("third"), out, kA);
    EXPECT_EQ(result.outcome, R::Exported);
    EXPECT_EQ(result.path, out + "/" + kA + "-report 2.txt");

    // The content again equals that of the exported report.txt, so that file is reported and no
    // further one is named.
    const QString same = copy("first");
    result = ItemTemporaryFiles::exportFileWithURL(same, out, kA);
    EXPECT_EQ(result.outcome, R::AlreadyExported);
    EXPECT_EQ(result.path, out + "/report.txt");
    EXPECT_TRUE(QFileInfo::exists(same));

    ASSERT_TRUE(write(home.filePath("readonly-target"), "x"));
    // The target folder does not exist; the export fails with a message for the user instead of
    // creating it.
    result = ItemTemporaryFiles::exportFileWithURL(same, home.filePath("missing"), kA);
    EXPECT_EQ(result.outcome, R::Failed);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(same)); // the clear copy stays where it was
}

} // namespace
