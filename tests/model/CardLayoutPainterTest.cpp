/*
 * Checks card drawing from the outside: rules read from the background's file name, the text shown
 * for a value, and finally the pixels of rendered cards. Name and text rules are tested as tables
 * on static functions. The rendering tests pass a small layout of field maps with frame strings
 * and then look at size, transparency or brightness, so they do not depend on exact glyph shapes.
 * Text ranges and font fallback, on which styled text relies, are covered in between.
 */
#include "model/pictures/CardLayoutPainter.h"
#include "model/text/AttributedText.h"
#include "model/text/FontUtils.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

namespace {

// Dark labels and field boxes are separate answers: BKF asks for boxes without a dark background,
// while the WT_WTF name gives both. An empty name counts as dark but gets no boxes.
TEST(CardLayoutPainterTest, LabelColourAndBoxesFollowTheBackgroundName) {
    const struct {
        const char* name;
        bool dark;
        bool boxes;
    } cases[] = {
        {"Card_CreditCards_Blue_WT_WTF_XibBackground.png", true, true},
        {"All_WT_Landscape_ItemsBg.png", false, false}, // "_WT_" alone is not enough
        {"Card_Objects_BKF_XibBackground.png", false, true},
        {"Card_Simple_Sky_XibBackground.png", false, false},
        {"", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CardLayoutPainter::labelIsOnDarkBackground(QString::fromLatin1(c.name)), c.dark) << c.name;
        EXPECT_EQ(CardLayoutPainter::needBackgroundField(QString::fromLatin1(c.name)), c.boxes) << c.name;
    }
    // A null string is not treated like the empty one in the table: "" gives true, null gives
    // false. Replacing a null test by an emptiness test would merge the two cases.
    EXPECT_FALSE(CardLayoutPainter::labelIsOnDarkBackground(QString()));
}

// A masked secret is 12 bullets whatever its length, so "hunter2" and "1234" look the same, yet an
// empty secret stays empty and does not pretend to hold a value. Masking leaves the other types
// alone: a MonthYear is still reformatted, and a date that cannot be parsed is shown as it was
// stored.
TEST(CardLayoutPainterTest, DisplayTextShowsDatesReadablyAndHidesSecrets) {
    const struct {
        const char* type;
        const char* value;
        bool mask;
        QString expected;
    } cases[] = {
        {"Password", "hunter2", true, QString(12, QChar(0x2022))},
        {"Numeric Password", "1234", true, QString(12, QChar(0x2022))},
        {"Password", "hunter2", false, QStringLiteral("hunter2")},
        {"MonthYear", "2029-08-01T00:00:00", true, QStringLiteral("08/2029")},
        {"Date", "not a date", true, QStringLiteral("not a date")},
        {"String", "plain", true, QStringLiteral("plain")},
        {"Password", "", true, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CardLayoutPainter::displayText(QString::fromLatin1(c.type), QString::fromUtf8(c.value), c.mask),
                  c.expected)
            << c.type << " " << c.value;
    }
}

TEST(CardLayoutPainterTest, RendersAtTheDesktopCardSize) {
    QVariantMap field{
        {"fieldName", "Username"}, {"type", "UserName"}, {"mainView", QVariantMap{{"frame", "{{28, 94}, {484, 30}}"}}}};
    const QVariantMap layout{{"XIB_NAME", "Test"}, {"xibStructure", QVariantList{field}}};
    // The height follows from the width: 392 * 340 / 540 is 246.8, rounded to 247, the proportions
    // of the 540 by 340 background used further down.
    const QImage image = CardLayoutPainter::render(392, layout, {{"Username", "jane"}}, {});
    EXPECT_EQ(image.size(), QSize(392, 247));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);       // rounded corner stays clear
    EXPECT_EQ(qAlpha(image.pixel(196, 123)), 255); // the face is painted
}

TEST(AttributedTextTest, RangesTakeAStartAndALength) {
    AttributedText text(QStringLiteral("abcdefgh"));
    QFont font = FontUtils::fontCustomWithName(QStringLiteral("No Such Family"), 21);
    font.setItalic(true);
    text.setFont(font, 2, 3);
    for (int i = 0; i < 8; ++i) {
        // Start 2 and length 3 cover the characters 2, 3 and 4. Read as start and end, the same
        // numbers would make just character 2 italic.
        EXPECT_EQ(text.formatAt(i).fontItalic(), i >= 2 && i < 5) << i;
    }
    text.setColor(Qt::red, 6, 100); // clipped to the text
    EXPECT_EQ(text.formats().last().length, 2);

    AttributedText header(QStringLiteral("X  Title"));
    header.defaultTableSectionHeaderStyleWithIcon(true);
    // Position 0 is the icon character and position 3 the first letter of the title, after two
    // spaces. They must differ in family, because the icon needs its own font.
    EXPECT_EQ(header.formatAt(0).property(AttributedText::kShadowOffsetProperty).toPointF(), QPointF(0, -1));
    EXPECT_NE(header.formatAt(0).font().family(), header.formatAt(3).font().family());
}

TEST(FontUtilsTest, UnknownFamiliesFallBackToTheSystemFontAtTheSize) {
    const QFont font = FontUtils::myriadSemiboldWithSize(13);
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 13.0);
    EXPECT_FALSE(font.family().isEmpty());
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Compared with the system's general font and not with a fixed name, since that font differs
    // between machines.
    EXPECT_EQ(FontUtils::fontCustomWithName(QStringLiteral("Helvetica Light Oblique Imaginary"), 9).family(),
              system.family());
}

} // namespace

namespace {

// The label is six wide letters at size 100, so it paints enough pixels to be counted. Both values
// sit at y 200 or lower, which keeps them out of the area that is measured.
QVariantMap cardLayout() {
    const QVariantMap name{{"fieldName", "Name"},
                           {"type", "String"},
                           {"mainView", QVariantMap{{"frame", "{{28, 200}, {484, 40}}"}}},
                           {"associatedField", QVariantMap{{"frame", "{{28, 20}, {484, 120}}"},
                                                           {"text", "MMMMMM"},
                                                           {"font", QVariantMap{{"fontSize", 100}}}}}};
    const QVariantMap secret{{"fieldName", "Password"},
                             {"type", "Password"},
                             {"mainView", QVariantMap{{"frame", "{{28, 260}, {484, 40}}"}}}};
    return {{"XIB_NAME", "Test"}, {"xibStructure", QVariantList{name, secret}}};
}

// Pixels of the label's area that are much lighter / much darker than the grey background.
std::pair<int, int> lightAndDark(const QImage& image) {
    // The window lies inside the label once the card is scaled by 392 / 540: the label's frame
    // then runs from about x 20 to 372 and y 15 to 102, while the first value starts near y 145.
    // Grey 128 lies between the two limits and is counted on neither side.
    int light = 0;
    int dark = 0;
    for (int y = 20; y < 95; ++y) {
        for (int x = 25; x < 370; ++x) {
            const int grey = qGray(image.pixel(x, y));
            light += grey > 200;
            dark += grey < 60;
        }
    }
    return {light, dark};
}

} // namespace

TEST(CardLayoutPainterTest, TemplateCardAtDesktopSizeHasTheLabelColourOfItsBackground) {
    QImage grey(540, 340, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    for (const char* background :
         {"Card_Colorful_Ocean_WT_WTF_XibBackground.png", "Card_Simple_Sky_XibBackground.png"}) {
        CardLayoutPainter::Options options;
        options.background = grey;
        // Both rounds draw on the same grey picture, so the label colour can come from this flag
        // alone. Blending a light letter's edge into grey 128 never falls below 60, nor does a
        // dark one's rise above 200, which is why the opposite count can be exactly zero.
        options.labelsOnDarkBackground = CardLayoutPainter::labelIsOnDarkBackground(QString::fromLatin1(background));
        const QImage card = CardLayoutPainter::renderCard(cardLayout(), {{"Name", "Jane"}}, options);
        ASSERT_EQ(card.size(), QSize(392, 247));
        const auto [light, dark] = lightAndDark(card);
        if (options.labelsOnDarkBackground) {
            EXPECT_GT(light, 200) << background;
            EXPECT_EQ(dark, 0) << background;
        } else {
            EXPECT_GT(dark, 200) << background;
            EXPECT_EQ(light, 0) << background;
        }
    }
}

TEST(CardLayoutPainterTest, ProtectedCardShowsAFixedRowOfBulletsWhateverTheLength) {
    const QString bullets(CardLayoutPainter::kBulletCount, QChar(0x2022));
    CardLayoutPainter::Options options;
    options.protectedCard = true;
    for (const char* value : {"Alice", "a much longer value than twelve characters", "x"}) {
        const auto shown = CardLayoutPainter::shownTexts(cardLayout(), {{"Name", value}, {"Password", value}}, options);
        // Name is an ordinary String field, yet a protected card masks it like the password. One
        // value is shorter and one longer than the row of bullets, so neither padding nor cutting
        // would pass.
        EXPECT_EQ(shown.value("Name"), bullets) << value;
        EXPECT_EQ(shown.value("Password"), bullets) << value;
    }
    // A field without a value shows nothing even on a protected card. Without protection Name
    // becomes readable, but Password stays masked because of its type.
    EXPECT_EQ(CardLayoutPainter::shownTexts(cardLayout(), {}, options).value("Name"), QString());
    options.protectedCard = false;
    const auto open = CardLayoutPainter::shownTexts(cardLayout(), {{"Name", "Alice"}, {"Password", "pw"}}, options);
    EXPECT_EQ(open.value("Name"), "Alice");
    EXPECT_EQ(open.value("Password"), bullets);
}
