/*
 * The tests here paint small pictures in memory, pass them through encoding, decoding, scaling,
 * combining and capture, and check the resulting sizes and single pixels. Tests that find pictures
 * by name first save them into a temporary directory, which ScopedResources installs as the
 * process-wide resource directory and withdraws when the test ends. Failure is reported by a null
 * image or an empty array, so the bad inputs are checked through those values.
 */
#include "store/files/BestIconManager.h"
#include "store/resources/BundleResources.h"
#include "store/files/iOSMacImage.h"

#include <QDir>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QImage solid(int width, int height, QColor color) {
    // A QImage built from a size alone has uninitialised pixels, so the fill is what makes
    // comparisons repeatable.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Something like a photograph: gradients with noise, so JPEG quality matters.
QImage photograph() {
    QImage image(320, 240, QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run; the JPEG size comparisons depend on the
    // content and would otherwise vary.
    QRandomGenerator random(7);
    // The modulo keeps each channel within 0 to 255. The red sum, for example, reaches at most 319
    // + 39 = 358, which wraps to 102.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(
                x, y,
                qRgb((x + int(random.bounded(40))) % 256, (y * 2) % 256, (x * y + int(random.bounded(60))) % 256));
    return image;
}

// A resource directory of our own for one test.
class ScopedResources {
public:
    // dir_ is constructed before this body runs, so its path is valid here. The destructor body
    // runs before dir_ is destroyed, so the setting is withdrawn while the directory still exists.
    ScopedResources() { BundleResources::setResourceDirectory(dir_.path()); }
    ~ScopedResources() { BundleResources::setResourceDirectory(QString()); }
    void addImage(const QString& relativePath, const QImage& image) {
        const QString path = dir_.filePath(relativePath);
        // QImage::save does not create directories, so names such as "DefaultIcons/x.jpg" need
        // their parent first. The file format follows from the suffix. A failed assertion leaves
        // only this helper, not the calling test.
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(image.save(path));
    }

private:
    QTemporaryDir dir_;
};

} // namespace

TEST(iOSMacImage, EncodesPngAndJpegAndDecodesThem) {
    const QImage picture = photograph();
    const QByteArray png = iOSMacImage::imagePNGRepresentation(picture);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    // PNG is lossless, so the pixels must match exactly. The conversion removes the difference in
    // pixel format that the decoder may introduce.
    EXPECT_EQ(iOSMacImage::imageWithData(png).convertToFormat(QImage::Format_RGB32), picture);

    const QByteArray best = iOSMacImage::imageJPGRepresentation(picture, 1.0);
    const QByteArray medium = iOSMacImage::imageJPGRepresentation(picture, 0.7);
    const QByteArray low = iOSMacImage::imageJPGRepresentation(picture, 0.5);
    ASSERT_TRUE(low.startsWith("\xff\xd8"));
    EXPECT_LT(low.size(), medium.size());
    EXPECT_LT(medium.size(), best.size());
    // JPEG changes pixel values, so only the dimensions can be compared.
    EXPECT_EQ(iOSMacImage::imageWithData(low).size(), picture.size());

    EXPECT_TRUE(iOSMacImage::imagePNGRepresentation(QImage()).isEmpty());
    EXPECT_TRUE(iOSMacImage::imageWithData(QByteArray()).isNull());
    EXPECT_TRUE(iOSMacImage::imageWithData("not a picture at all").isNull());
}

TEST(iOSMacImage, HugeDeclaredPicturesAreRefused) {
    // A BMP header announcing 100,000 x 100,000 pixels of 32 bits (40 GB) and no pixel data.
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    // BMP fields are little-endian at fixed offsets: pixel data starts at 54 (14 bytes of file
    // header plus 40 of information header), then come header size, width, height, planes and bits
    // per pixel.
    qToLittleEndian<quint32>(54, bmp.data() + 10);
    qToLittleEndian<quint32>(40, bmp.data() + 14);
    qToLittleEndian<qint32>(100000, bmp.data() + 18);
    qToLittleEndian<qint32>(100000, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(32, bmp.data() + 28);
    EXPECT_TRUE(iOSMacImage::imageWithData(bmp).isNull());
}

TEST(iOSMacImage, ResizeKeepsProportions) {
    // The smaller of the two ratios sets the scale. For 200 x 400 in 57 x 36 they are 0.285 and
    // 0.09, giving 18 x 36. The last case shows that small pictures are enlarged: 10 x 10 grows 34
    // times.
    const std::vector<std::tuple<QSize, QSize, QSize>> cases = {
        {QSize(400, 200), QSize(100, 100), QSize(100, 50)},
        {QSize(200, 400), QSize(57, 36), QSize(18, 36)},
        {QSize(10, 10), QSize(540, 340), QSize(340, 340)},
    };
    for (const auto& [from, box, expected] : cases)
        EXPECT_EQ(iOSMacImage::resizeImage(solid(from.width(), from.height(), Qt::red), box).size(), expected);
    EXPECT_TRUE(iOSMacImage::resizeImage(QImage(), QSize(10, 10)).isNull());
}

TEST(iOSMacImage, CombineDrawsTheSecondOverTheFirst) {
    const QImage red = solid(100, 100, Qt::red);
    const QImage small = iOSMacImage::combineImage(red, solid(50, 50, Qt::blue));
    ASSERT_EQ(small.size(), QSize(100, 100));
    EXPECT_EQ(small.pixelColor(50, 50), QColor(Qt::blue));
    // A blue square left in the top left corner would cover this pixel. Centred, it covers 25 to
    // 74 in both directions.
    EXPECT_EQ(small.pixelColor(5, 5), QColor(Qt::red));
    // A larger second image is scaled down into the first's bounds, keeping its proportions.
    const QImage wide = iOSMacImage::combineImage(red, solid(200, 100, Qt::green));
    ASSERT_EQ(wide.size(), QSize(100, 100));
    EXPECT_EQ(wide.pixelColor(50, 50), QColor(Qt::green));
    // 200 x 100 scaled to the width of 100 is 50 high, so red remains above and below it.
    EXPECT_EQ(wide.pixelColor(50, 10), QColor(Qt::red));

    // The two arguments are not treated alike: without a first picture there is no result, without
    // a second the first comes back.
    EXPECT_TRUE(iOSMacImage::combineImage(QImage(), red).isNull());
    EXPECT_EQ(iOSMacImage::combineImage(red, QImage()).pixelColor(50, 50), QColor(Qt::red));
}

TEST(iOSMacImage, CaptureDrawsWithoutWidgets) {
    const QImage picture = iOSMacImage::captureView(
        QSize(40, 20), [](QPainter& painter) { painter.fillRect(QRect(0, 0, 20, 20), Qt::yellow); });
    ASSERT_EQ(picture.size(), QSize(40, 20));
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::yellow));
    // The rectangle covers x from 0 to 19, so x = 30 shows that undrawn areas stay transparent.
    EXPECT_EQ(picture.pixelColor(30, 5).alpha(), 0);
}

TEST(iOSMacImage, NamedImagesWithOrWithoutExtension) {
    ScopedResources resources;
    resources.addImage(QStringLiteral("IconCategory_Box.png"), solid(8, 8, Qt::red));
    const QImage withExtension = iOSMacImage::imageNamed(QStringLiteral("IconCategory_Box.png"));
    ASSERT_FALSE(withExtension.isNull());
    EXPECT_EQ(iOSMacImage::imageNamed(QStringLiteral("IconCategory_Box")), withExtension);
    EXPECT_TRUE(iOSMacImage::imageNamed(QString()).isNull());
    EXPECT_TRUE(iOSMacImage::imageNamed(QStringLiteral("Missing")).isNull());
    EXPECT_TRUE(iOSMacImage::imageNamed(QStringLiteral("../IconCategory_Box.png")).isNull());
}

TEST(BestIconManager, DefaultIconByNameAndAlias) {
    ScopedResources resources;
    for (const char* key : {"amazon", "appleid", "google"})
        resources.addImage(QStringLiteral("DefaultIcons/item_default_icon_%1.jpg").arg(QLatin1String(key)),
                           solid(4, 4, Qt::gray));
    // Reduces a path to its key: "item_default_icon_google.jpg" becomes "google". When no icon
    // matches, the path is empty and so is the key.
    const auto iconKey = [](const char* name) {
        const QString path = BestIconManager::iconPathWithName(QString::fromUtf8(name));
        return QFileInfo(path).completeBaseName().remove(QStringLiteral("item_default_icon_"));
    };
    // Matching ignores case and looks for the key or one of its aliases inside the name. The first
    // case contains no "appleid" and matches only through the alias "apple".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://www.APPLE.com", "appleid"},
        {"appleid.apple.com", "appleid"},
        {"My Google account", "google"},
        {"amazon and apple", "amazon"}, // the first file in listing order wins
        {"nothing known", ""},
        {"", ""},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(iconKey(name), QString::fromLatin1(key)) << name;
    // The space keeps "Apple ID" from containing "appleid", so this too goes through the alias.
    EXPECT_FALSE(BestIconManager::iconWithName(QStringLiteral("Apple ID")).isNull());
    EXPECT_TRUE(BestIconManager::iconWithName(QString()).isNull());
    EXPECT_EQ(BestIconManager::aliasMap().value(QStringLiteral("appleid")), QStringList{QStringLiteral("apple")});
}
