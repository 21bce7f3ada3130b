#include "ModelFixture.h"

#include <QColor>

namespace {

class CardIconDataTest : public ModelFixture {};

QImage filled(const QColor& colour) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The main card's data carries the item's picture and its address, and a picture chosen on a card comes back into
// the item with the address it was taken from.
TEST_F(CardIconDataTest, MainCardCarriesTheIconBothWays) {
    const CatICPtr category = makeCategory(QStringLiteral("Sites"));
    const ItemICPtr item = makeWebAccount(category);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->setIcon(filled(Qt::red), QStringLiteral("https://example.com/logo.png")));
    QVariantMap additional = item->dataContentForMainCard().value(QStringLiteral("additionnalInfo")).toMap();
    EXPECT_EQ(additional.value(QStringLiteral("iconImage")).value<QImage>().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(additional.value(QStringLiteral("iconURL")).toString(), QStringLiteral("https://example.com/logo.png"));

    item->clearChangeFlags();
    item->setValueForDataContent(
        {{QStringLiteral("fieldInfo"), QVariantMap()},
         {QStringLiteral("additionnalInfo"),
          QVariantMap{{QStringLiteral("iconImage"), filled(Qt::blue)},
                      {QStringLiteral("iconURL"), QStringLiteral("https://example.org/other.png")}}}});
    EXPECT_EQ(item->getIcon().pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(item->iconURL(), QStringLiteral("https://example.org/other.png"));
    EXPECT_TRUE(item->shouldRebuildThumbnail());

    // A card that hands back no picture leaves the icon as it is.
    item->setValueForDataContent({{QStringLiteral("fieldInfo"), QVariantMap()}});
    EXPECT_EQ(item->iconURL(), QStringLiteral("https://example.org/other.png"));
}

// A category with a picture of its own shows its saved icon file once the picture in memory is gone.
TEST_F(CardIconDataTest, CategoryShowsItsSavedIconFile) {
    const CatICPtr category = makeCategory(QStringLiteral("Travel"));
    category->setIcon(QStringLiteral("IMG_UUID/categoryIcon"));
    category->setIconImage(filled(Qt::darkCyan));
    category->setIconImageNeedToBeSaved(true);
    ASSERT_TRUE(category->writeCategoryFile());
    ASSERT_TRUE(category->isIconFile());

    const CatICPtr reread =
        CategoryInteractionController::CategoryInteractionControllerWithCat(category->coreDataCategory());
    const QImage icon = reread->iconImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(42, 42));
    EXPECT_EQ(icon.pixelColor(21, 21), QColor(Qt::darkCyan));
}

} // namespace
