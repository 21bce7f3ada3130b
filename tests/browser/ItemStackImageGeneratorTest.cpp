/*
 * Checks the pictures that stand for a group of items: how cards are fanned into one stack image,
 * how that image becomes base64 JPEG text and an HTML image line, and that item cards drawn into
 * it are masked. The first two tests feed plain coloured cards, so a colour found in the result
 * tells which card was drawn. The last one builds real items on the model fixture and looks for a
 * document's red picture in what comes out.
 */
#include "browser/stack/ItemStackImageGenerator.h"

#include "model/ModelFixture.h"

#include <QBuffer>
#include <QColor>

#include <gtest/gtest.h>

namespace {

QImage card(const QColor& colour) {
    QImage image(ItemStackImageGenerator::kCardSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Whether some pixel of the picture is close to the colour.
bool shows(const QImage& image, const QColor& colour) {
    // Every second row and column is sampled, so a patch of at least two by two pixels cannot be
    // missed, while a thinner line could be.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor pixel = image.pixelColor(x, y);
            // The three channel differences are summed: red against yellow gives 255, far above
            // the limit of 30, so no two test colours can be confused.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                        std::abs(pixel.blue() - colour.blue()) <
                    30 &&
                pixel.alpha() > 200)
                return true;
        }
    }
    return false;
}

TEST(ItemStackImageGeneratorTest, StacksAreTheirSizeWithTheFirstCardOnTopAndAtMostThree) {
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    for (int count = 1; count <= 5; ++count) {
        SCOPED_TRACE(count);
        QList<QImage> cards;
        for (int i = 0; i < count; ++i)
            cards.append(card(colours.at(i)));
        const QImage stack = ItemStackImageGenerator::generateImageStack(cards);
        ASSERT_EQ(stack.size(), ItemStackImageGenerator::kImageSize);
        const QPoint centre(stack.width() / 2, stack.height() / 2);
        EXPECT_EQ(stack.pixelColor(centre), QColor(Qt::red));
        // With two cards only green shows behind red; with five, green and blue show while yellow
        // and magenta must not.
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(shows(stack, colours.at(i)), i < std::min(count, 3)) << "card " << i;
        // One card is drawn straight across the whole width; a fan leaves the corners clear.
        EXPECT_EQ(stack.pixelColor(1, centre.y()).alpha() > 0, count == 1);
        // This holds for a single card too, although it reaches the left edge at mid-height.
        EXPECT_EQ(stack.pixelColor(0, 0).alpha(), 0);
    }
    EXPECT_TRUE(ItemStackImageGenerator::generateImageStack({}).isNull());
}

TEST(ItemStackImageGeneratorTest, Base64IsAJpegOfThePictureWithoutLineBreaks) {
    const QImage stack = ItemStackImageGenerator::generateImageStack({card(Qt::red), card(Qt::blue)});
    const std::optional<QString> text = ItemStackImageGenerator::base64ForImage(stack);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->contains(QLatin1Char('\n')));
    const QByteArray bytes = QByteArray::fromBase64(text->toLatin1());
    // FF D8 is the marker that opens a JPEG.
    EXPECT_TRUE(bytes.startsWith("\xff\xd8"));
    const QImage decoded = QImage::fromData(bytes, "JPG");
    EXPECT_EQ(decoded.size(), ItemStackImageGenerator::kImageSize);
    // The clear corners come out white, not black.
    EXPECT_GT(decoded.pixelColor(0, 0).lightness(), 240);
    EXPECT_FALSE(ItemStackImageGenerator::base64ForImage(QImage()));
    EXPECT_FALSE(ItemStackImageGenerator::base64StackImageForItemICs({}));
    EXPECT_FALSE(ItemStackImageGenerator::htmlBase64ImageLineForItemICs({}));
}

class ItemStackOfItemsTest : public ModelFixture {};

TEST_F(ItemStackOfItemsTest, CardsAreMaskedAndADocumentNeverShows) {
    const CatICPtr category = makeCategory(QStringLiteral("Shared"));
    const ItemICPtr account = makeWebAccount(category);
    ASSERT_TRUE(account);
    const ItemICPtr photo = makeWebAccount(category);
    ASSERT_TRUE(photo->setFileName(QStringLiteral("red.png")));
    save();
    // The document's own picture is plain red: none of it may appear.
    photo->setDocumentPreview(card(Qt::red));
    // Without this check, finding no red later would prove nothing.
    ASSERT_EQ(photo->getDocumentPreview().pixelColor(0, 0), QColor(Qt::red));

    const QImage preview = ItemStackImageGenerator::protectedItemPreview(*photo);
    ASSERT_FALSE(preview.isNull());
    EXPECT_FALSE(shows(preview, Qt::red));
    EXPECT_EQ(ItemStackImageGenerator::protectedItemPreview(*account), account->generateProtectedCardFullSizeMac());

    // The photo goes first, hence on top, where its red would be most visible.
    const QImage stack = ItemStackImageGenerator::generateImageStackWihItemICs({photo, account});
    EXPECT_EQ(stack.size(), ItemStackImageGenerator::kImageSize);
    EXPECT_FALSE(shows(stack, Qt::red));
    const std::optional<QString> html = ItemStackImageGenerator::htmlBase64ImageLineForItemICs({account});
    ASSERT_TRUE(html);
    // The bytes FF D8 FF encode to "/9j/" in base64, so the prefix also shows that the data is a
    // JPEG.
    EXPECT_TRUE(html->startsWith(QStringLiteral("<img src=\"data:image/jpg;base64,/9j/")));
    EXPECT_TRUE(html->endsWith(QStringLiteral("\"/>")));
}

} // namespace
