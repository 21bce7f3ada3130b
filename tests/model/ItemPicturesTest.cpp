/*
 * Exercises the pictures kept for one item: encrypted cache files, their stale copies, document
 * previews and thumbnails, and the lookup rules for names and styles. The fixture saves one data
 * key, loads it into the shared key factory and points each picture object at folders under a
 * scoped home, so the tests share state only through that factory and those files. A test commits
 * a card, icon or preview, then reads it back through the object or as raw bytes to compare both
 * views. The last test needs no fixture because it calls static functions only.
 */
#include "model/pictures/ItemPictures.h"
#include "model/pictures/CardLayoutPainter.h"

#include "../common/TestSupport.h"
#include "platform/FileCoordinator.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"
#include "store/files/iOSMacImage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace {

const QString kDevice = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A");

QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

class ItemPicturesTest : public ::testing::Test {
protected:
    // The key makes a round trip through a file because the factory gets its usable keys from the
    // load, not from the table saved here. A failed assertion in SetUp keeps the test body from
    // running without a key.
    void SetUp() override {
        DataKeyTable keys;
        // Filed under the same device identifier that pictures() passes on; with another one the
        // cache files could be neither written nor read.
        keys.emplace(kDevice, SecureBytes(QByteArrayView("AAAAAAAA-1111-2222-3333-44444444")));
        const SecureBytes master(QByteArrayView("0123456789abcdef0123456789abcdef"));
        const QString keysFile = home.filePath(QStringLiteral("keys"));
        ASSERT_TRUE(DataKeyFactory::sharedInstance().saveDataKeys(keys, master.view(), keysFile));
        ASSERT_TRUE(DataKeyFactory::sharedInstance().loadDataKeyAtPath(keysFile, master.view()));
    }
    // The factory is shared by the whole process, so a key left in it would reach the next test.
    void TearDown() override { DataKeyFactory::resetSharedInstance(); }

    // Neither folder is created here. The first test relies on that when it checks that "Root"
    // still does not exist after the cache was written.
    ItemPictures pictures() const {
        return ItemPictures({QStringLiteral("11111111-2222-4333-8444-555555555555"),
                             QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"), home.filePath("Root"),
                             home.filePath("Caches"), kDevice});
    }
    static QImage card(QColor colour) {
        return solid(CardLayoutPainter::kCardWidth, CardLayoutPainter::kCardHeight, colour);
    }
    // Reads the bytes as stored, without decryption. A file that cannot be opened gives an empty
    // array, so callers need another check that the file exists.
    static QByteArray rawFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    testsupport::ScopedHome home;
};

TEST_F(ItemPicturesTest, CachePicturesAreEncryptedPngsOfTheirSizeInTheCacheTreeOnly) {
    const ItemPictures item = pictures();
    QImage icon(300, 300, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    ASSERT_TRUE(item.commitOnDiskCacheFullSizeCard(card(Qt::red)));
    ASSERT_TRUE(item.setIconCacheOnDisk(icon));
    // Kinds 20 and 21 are scaled from the card, kind 23 from the square icon: 300 x 300 becomes 36
    // x 36.
    const struct {
        int type;
        QSize size;
    } kinds[] = {{20, {200, 126}}, {21, {57, 36}}, {23, {36, 36}}};
    for (const auto& kind : kinds) {
        const QString path = item.pathForFileType(kind.type);
        ASSERT_TRUE(path.startsWith(home.filePath("Caches"))) << kind.type;
        const QByteArray stored = rawFile(path);
        // An empty result for an absent file would pass here too; the decryption asserted below
        // rules that out. The hex escape ends before the P, which is no hex digit.
        EXPECT_FALSE(stored.startsWith("\x89PNG")) << "kind " << kind.type << " is stored in clear";
        auto clear = FileStructure::unecryptedDataWithDeviceID(path, kDevice);
        ASSERT_TRUE(clear.has_value());
        EXPECT_TRUE(clear->startsWith("\x89PNG")) << kind.type;
        EXPECT_EQ(item.getImageForDocumentType(kind.type).size(), kind.size) << kind.type;
    }
    // Nothing went to the store's own tree, which is what synchronisation sees.
    EXPECT_FALSE(QDir(home.filePath("Root")).exists());
    // Only cache kinds are written here; a missing key writes nothing.
    EXPECT_FALSE(item.saveImageOnDisk(card(Qt::red), 0, EncFileManagement::FileTypeItemIcon));
    // Dropping the factory takes the loaded key away while the item object stays the same, so the
    // next save fails for want of a key. The file check after it shows that nothing was left on
    // disk.
    DataKeyFactory::resetSharedInstance();
    EXPECT_FALSE(item.saveImageOnDisk(card(Qt::red), 0, EncFileManagement::FileTypePreviewFileDocument));
    EXPECT_FALSE(item.hasFileType(EncFileManagement::FileTypePreviewFileDocument));
}

TEST_F(ItemPicturesTest, StalePicturesStayVisibleUntilTheRegenerationRemovesThem) {
    const ItemPictures item = pictures();
    ASSERT_TRUE(item.commitOnDiskCacheFullSizeCard(card(Qt::red)));
    item.deprecateThumbnailInformation();
    // Deprecating takes the picture out of its current place, yet it can still be fetched as the
    // stale one: the large size for false, the small list size for true.
    EXPECT_FALSE(item.hasFileType(20));
    EXPECT_EQ(item.deprecateImageForListMode(false).size(), QSize(200, 126));
    EXPECT_EQ(item.deprecateImageForListMode(true).size(), QSize(57, 36));

    ASSERT_TRUE(item.commitOnDiskCacheFullSizeCard(card(Qt::blue)));
    item.deprecateThumbnailInformation(); // a second change replaces the older stale picture
    // The point (100, 63) is the centre of the 200 x 126 picture, away from edges that scaling
    // could blend. Blue shows that the red stale picture was replaced.
    EXPECT_EQ(QColor(item.deprecateImageForListMode(false).pixel(100, 63)), QColor(Qt::blue));
    ASSERT_TRUE(item.commitOnDiskCacheFullSizeCard(card(Qt::green)));
    item.removeDeprecatedImageIfNecessary();
    EXPECT_TRUE(item.deprecateImageForListMode(false).isNull());
    // Removing the stale picture must leave the green one, committed just before, in place.
    EXPECT_TRUE(item.hasFileType(20));
}

TEST_F(ItemPicturesTest, DocumentPreviewsAreWrittenOnceFromMemory) {
    const ItemPictures item = pictures();
    const QByteArray bytes = iOSMacImage::imagePNGRepresentation(solid(800, 600, Qt::darkCyan));
    // The source is 4:3 but the result is exactly 540 x 340, so the preview has a fixed size
    // whatever the shape of the input.
    const QImage front = ItemPictures::generateDocumentPreview(1, bytes);
    ASSERT_EQ(front.size(), QSize(540, 340));
    const QImage back = ItemPictures::generateDocumentPreview(3, bytes);
    ASSERT_TRUE(item.generateDocumentPreviews(front, back));
    EXPECT_EQ(item.getImageForDocumentType(24).size(), QSize(540, 340));
    EXPECT_EQ(item.getImageForDocumentType(25).size(), QSize(540, 340));
    // The sizes read above prove that the file exists, so this is not an empty array compared with
    // another empty one.
    const QByteArray before = rawFile(item.pathForFileType(24));
    ASSERT_TRUE(item.generateDocumentPreviews(back, back)); // kind 24 exists: nothing is written again
    EXPECT_EQ(rawFile(item.pathForFileType(24)), before);
    EXPECT_TRUE(ItemPictures::generateDocumentPreview(0, bytes).isNull());
    EXPECT_TRUE(QDir(EncFileManagement::dirTempNotEncryptedFile()).isEmpty()); // no clear copy was needed
}

TEST_F(ItemPicturesTest, DocumentThumbnailsFromPicturesPdfsAndAnythingElse) {
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter painter(&writer);
        // Only the upper half is painted, which lets the samples below tell a rendered page, and
        // its orientation, from a blank one.
        painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::black);
    }
    const QImage page = ItemPictures::documentThumbnail(pdf);
    ASSERT_FALSE(page.isNull());
#ifdef QUIVERN_HAVE_QTPDF
    EXPECT_LT(page.width(), page.height()); // a portrait page, not the generic picture
    // A quarter and three quarters of the height lie well inside the black and the white half, so
    // page margins do not affect the samples.
    EXPECT_EQ(QColor(page.pixel(page.width() / 2, page.height() / 4)), QColor(Qt::black));
    EXPECT_EQ(QColor(page.pixel(page.width() / 2, page.height() * 3 / 4)), QColor(Qt::white));
#endif
    const QByteArray png = iOSMacImage::imagePNGRepresentation(solid(2000, 1000, Qt::red));
    // The proportions are kept here, unlike in a preview: 2000 is scaled by 0.27 to 540, and 1000
    // by the same factor to 270.
    EXPECT_EQ(ItemPictures::documentThumbnail(png).size(), QSize(540, 270));
    const QImage generic = ItemPictures::documentThumbnail("plain text, not a picture");
    const QImage other = iOSMacImage::imageNamed(QStringLiteral("doctypeIcon_other.png"));
    // Two null images compare equal, so without this check a missing resource would let the
    // comparisons below pass.
    ASSERT_FALSE(other.isNull());
    EXPECT_EQ(generic, other);
    // A PDF header alone is not enough: when the content cannot be read, the result falls back to
    // the generic picture.
    EXPECT_EQ(ItemPictures::documentThumbnail("%PDF-1.4 broken"), other);
}

TEST(ItemPicturesRules, StylesGenericPicturesErrorCardsAndIconAddresses) {
    // Indexed by kind, so the eleven entries must match the loop from 0 to 10; kind 4, for
    // example, has style 2.
    const int styles[] = {1, 0, 1, 1, 2, 0, 2, 1, 1, 1, 1};
    for (int kind = 0; kind <= 10; ++kind) {
        EXPECT_EQ(ItemPictures::macCardStyle(kind), styles[kind]) << kind;
    }
    // The extension is matched with its case: "a.pdf" has a picture of its own, while "a.PDF" gets
    // the one for other files, as does a name without extension.
    const std::pair<const char*, const char*> generic[] = {
        {"a.pdf", "doctypeIcon_txt.png"},         {"a.PDF", "doctypeIcon_other.png"},
        {"b.docx", "doctypeIcon_MSWord.png"},     {"c.ppsx", "doctypeIcon_MSPowerpoint.png"},
        {"d.key", "doctypeIcon_Keynote.png"},     {"e.xls", "doctypeIcon_MSExcel.png"},
        {"noextension", "doctypeIcon_other.png"},
    };
    for (const auto& [name, picture] : generic) {
        EXPECT_EQ(ItemPictures::matchingDocumentGenericThumbnailName(name), picture) << name;
    }
    // The device suffix follows the flag, and a differentiator supplies the middle of the name, as
    // for status 61. Status 100 has no error card and gives an empty name.
    const struct {
        int status;
        bool iPhone;
        const char* differentiator;
        const char* name;
    } cards[] = {
        {1, false, "", "CardStatusUnknowAsNotAuthenticated_iPad.png"},
        {2, true, "", "CardStatusMissingKey_iPhone.png"},
        {60, false, "", "CardStatusThumbnailMissing_iPad.png"},
        {61, false, "ThumbnailMissingIcloud", "CardStatusThumbnailMissingIcloud_iPad.png"},
        {62, false, "", "CardStatusCacheThumbnailErrorInGeneration_iPad.png"},
        {100, false, "", ""},
    };
    for (const auto& c : cards) {
        EXPECT_EQ(ItemPictures::errorFileResourceForStatus(c.status, c.iPhone, c.differentiator), c.name) << c.status;
    }
    const QImage error = ItemPictures::errorCardStatus(2, false);
    EXPECT_EQ(error.size(), QSize(392, 247));
    // Copies of a QImage share their cache key, while a picture loaded again would get a new one,
    // so equal keys prove reuse.
    EXPECT_EQ(ItemPictures::errorCardStatus(2, false).cacheKey(), error.cacheKey()); // made once per name
    EXPECT_TRUE(ItemPictures::errorCardStatus(100, false).isNull());

    // An address counts as known only when both are equal and not empty. Two empty addresses say
    // nothing about whether the pictures match, so they count as new.
    const struct {
        const char* next;
        const char* current;
        bool isNew;
    } icons[] = {{"https://a/x.png", "https://a/x.png", false},
                 {"https://a/y.png", "https://a/x.png", true},
                 {"", "", true}, // two local pictures without address
                 {"https://a/x.png", "", true}};
    for (const auto& c : icons) {
        EXPECT_EQ(ItemPictures::isNewIconAddress(c.next, c.current), c.isNew) << c.next << " / " << c.current;
    }
}

} // namespace
