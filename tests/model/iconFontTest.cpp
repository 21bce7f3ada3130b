/*
 * Checks the table from icon names to characters, the look-up by name and the font that draws
 * them. The table is walked whole for form and uniqueness, while the look-up and the glyphs are
 * sampled.
 */
#include "model/text/iconFont.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(iconFontTest, TableHasUniqueNamesAndCharacters) {
    const auto& table = iconFont::availableIcon();
    QSet<QString> characters;
    for (auto it = table.begin(); it != table.end(); ++it) {
        EXPECT_TRUE(it.key().startsWith(QStringLiteral("icon-"))) << qPrintable(it.key());
        // Must stop the test on failure, because at(0) needs a character to read.
        ASSERT_EQ(it.value().size(), 1) << qPrintable(it.key());
        const char16_t cp = it.value().at(0).unicode();
        EXPECT_TRUE((cp >= 0xF000 && cp <= 0xF115) || (cp >= 0xE000 && cp <= 0xE007)) << qPrintable(it.key());
        characters.insert(it.value());
    }
    // A set drops duplicates, so equal sizes prove that no two names share a character.
    EXPECT_EQ(characters.size(), table.size());
    // Holes of the classic range carry no name.
    for (char16_t hole : {0xF00F, 0xF020, 0xF0B3, 0xF0BF, 0xF10F}) {
        EXPECT_FALSE(characters.contains(QString(QChar(hole)))) << int(hole);
    }
}

TEST(iconFontTest, LooksUpNamesExactly) {
    const struct {
        const char* name;
        char16_t expected;
    } cases[] = {
        {"icon-lock", 0xF023}, {"icon-plus-sign-2", 0xF0FE},     {"icon-credit", 0xF09D}, {"icon-quiVern", 0xE001},
        {"icon-tux", 0xE002},  {"icon-folder-open-alt", 0xF115}, {"icon-glass", 0xF000},  {"icon-windows", 0xE007},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iconFont::stringForIconName(QString::fromLatin1(c.name)), QString(QChar(c.expected))) << c.name;
    }
    // A miss gives a null string. Case and the "icon-" prefix both count, so "icon-Lock" and
    // "lock" find nothing.
    EXPECT_TRUE(iconFont::stringForIconName(QString()).isNull());
    EXPECT_TRUE(iconFont::stringForIconName(QStringLiteral("icon-Lock")).isNull());
    EXPECT_TRUE(iconFont::stringForIconName(QStringLiteral("lock")).isNull());
}

TEST(iconFontTest, FontDrawsTheClassicGlyphs) {
    const auto font = iconFont::iconFontAtSize(16);
    ASSERT_TRUE(font.has_value());
    EXPECT_DOUBLE_EQ(font->pointSizeF(), 16.0);
    const QFontMetricsF metrics(*font);
    // A font object alone could be a substitute without these glyphs.
    EXPECT_TRUE(metrics.inFont(QChar(0xF023)));
    EXPECT_TRUE(metrics.inFont(QChar(0xF000)));
}

} // namespace
