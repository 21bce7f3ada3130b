/*
 * Pins down the text helpers by tables of input and expected output: completing web addresses,
 * searching without regard to case and accents, masking and shortening, and reading rectangles
 * from text. The helpers are called as static functions and share no state, so each case stands
 * alone. Folding is also compared with a slower reference built inside its test, because its
 * results must not depend on which route computes them.
 */
#include "model/text/StringUtil.h"

#include <gtest/gtest.h>

namespace {

// Both texts are UTF-8. An empty expected value means that the input gives nothing to open.
struct UrlCase {
    const char* input;
    const char* expected;
};

// An address without a scheme gets https, or ftp if its host starts with "ftp."; one that already
// has an accepted scheme keeps it, capitals included. Outer blanks are removed. A colon alone
// doesn't make a scheme, as "localhost:8080/admin" shows, and "://" further along, as in a query,
// must not be mistaken for one.
TEST(StringUtilTest, MakeUsableUrlOpensOnlyWebAndFtpAddresses) {
    const UrlCase cases[] = {
        {"", ""},
        {"   ", ""},
        {"example.com", "https://example.com"},
        {"www.example.com/login?next=http://other", "https://www.example.com/login?next=http://other"},
        {"localhost:8080/admin", "https://localhost:8080/admin"},
        {"http://example.com", "http://example.com"},
        {"HTTPS://Example.com/a", "HTTPS://Example.com/a"},
        {"ftp://files.example.com", "ftp://files.example.com"},
        {"ftp.example.com", "ftp://ftp.example.com"},
        {"  https://padded.example.com  ", "https://padded.example.com"},
        // Hostile or foreign schemes never become something to open.
        {"javascript:alert(1)", ""},
        {"JavaScript:alert('http://x')", ""},
        {"file:///etc/passwd?http://x", ""},
        {"data:text/html,<script>http://</script>", ""},
        {"mailto:someone@example.com", ""},
        {"vbscript:msgbox", ""},
        {"http:/missing-slash", ""},
        {"https://", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtil::makeUsableUrl(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
    }
}

TEST(StringUtilTest, InsensitiveContainmentAndCountsShareOneFolding) {
    struct Case {
        const char* hay;
        const char* needle;
        bool contains;
        int count;
    };
    // Matches are counted without overlap, so "aa" occurs twice in "aaaa", not three times.
    // Accents, case and full-width forms are folded, but "ß" is not expanded to "ss". An empty
    // needle is contained in a text and yet occurs zero times.
    const Case cases[] = {
        {"Café", "cafe", true, 1}, {"Café", "CAF", true, 1},      {"CAFE", "café", true, 1},
        {"banana", "an", true, 2}, {"banana", "a", true, 3},      {"aaaa", "aa", true, 2},
        {"Éé", "e", true, 2},      {"Ｗｉｄｅ", "wide", true, 1}, {"Straße", "STRASSE", false, 0},
        {"abc", "d", false, 0},    {"", "a", false, 0},           {"abc", "", true, 0},
    };
    for (const auto& c : cases) {
        const QString hay = QString::fromUtf8(c.hay);
        const QString needle = QString::fromUtf8(c.needle);
        EXPECT_EQ(StringUtil::contain(hay, needle), c.contains) << c.hay << " / " << c.needle;
        EXPECT_EQ(StringUtil::numberOfOccurrencesOfString(hay, needle), c.count) << c.hay << " / " << c.needle;
    }
    // A null needle differs from the empty one in the table: it is not contained.
    EXPECT_FALSE(StringUtil::contain(QStringLiteral("abc"), QString()));
    EXPECT_EQ(StringUtil::foldForSearch(QStringLiteral("ÀÉÎõü")), QStringLiteral("aeiou"));
}

// Accented Latin text is folded character by character from a table; the result must be what decomposing the
// whole text gives, whatever the neighbours of each character.
TEST(StringUtilTest, LatinFoldingEqualsFoldingByDecomposition) {
    // The reference: split each character into base and marks, drop the marks, then lower the
    // case. "É" becomes "E" plus an accent and ends as "e"; "½" falls apart into three characters,
    // so a folded text can be longer than its source.
    const auto byDecomposition = [](const QString& text) {
        QString out;
        for (const QChar c : text.normalized(QString::NormalizationForm_KD)) {
            const QChar::Category category = c.category();
            if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
                category != QChar::Mark_Enclosing)
                out.append(c);
        }
        return out.toLower();
    };
    QStringList texts{QString::fromUtf8("Müller Straße Zoë café ½ ¼ ª º µ ÿ Æ Ø ß ¨a ´e ¸c"),
                      QString::fromUtf8("ÀÉÎõü-ÇÑ Ýý Þþ Ðð ×÷ ©®°±²³¹ «»¿¡ ¦§¬¯ \u00A0")};
    // Covers the 128 characters of the upper Latin-1 range with three texts each. The last one has
    // no successor in the range, so its neighbour wraps round to 0x80.
    for (int c = 0x80; c <= 0xFF; ++c) {
        // Each character alone, between letters, and beside its neighbours.
        texts << QString(QChar(c)) << QStringLiteral("a") + QChar(c) + QStringLiteral("B")
              << QString(QChar(c)) + QChar(c == 0xFF ? 0x80 : c + 1) + QStringLiteral("e");
    }
    for (const QString& text : texts)
        EXPECT_EQ(StringUtil::foldForSearch(text), byDecomposition(text)) << text.toStdString();
    // Beyond Latin, and combining marks in the text, the whole text is decomposed.
    for (const char* text : {"Ｂａｎｋ", "e\u0301cole", "Ωμέγα", "İstanbul", "ﬁne café"})
        EXPECT_EQ(StringUtil::foldForSearch(QString::fromUtf8(text)), byDecomposition(QString::fromUtf8(text))) << text;
}

TEST(StringUtilTest, PrefixSuffixMaskingAndTruncation) {
    // The suffix also occurs earlier in the text, so a search that stopped at the first match
    // would wrongly answer no.
    EXPECT_TRUE(StringUtil::endWith(QStringLiteral("notes.txt.txt"), QStringLiteral(".txt")));
    EXPECT_FALSE(StringUtil::endWith(QStringLiteral("a.txt.bak"), QStringLiteral(".txt")));
    // An empty prefix or suffix never matches here, unlike the empty needle that contain()
    // accepts.
    EXPECT_FALSE(StringUtil::endWith(QStringLiteral("abc"), QString()));
    EXPECT_TRUE(StringUtil::startWith(QStringLiteral("abc"), QStringLiteral("ab")));
    EXPECT_FALSE(StringUtil::startWith(QStringLiteral("abc"), QStringLiteral("")));

    EXPECT_EQ(StringUtil::securedText(QStringLiteral("abc")), QString(3, QChar(0x2022)));
    EXPECT_EQ(StringUtil::securedText(QString::fromUtf8("😀")), QString(2, QChar(0x2022))); // two UTF-16 units
    EXPECT_EQ(StringUtil::securedText(QString()), QString());

    const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
    // With a limit of 10, six characters stay at each end around three dots. Shortening starts
    // only beyond 13 characters, the limit plus the length of the dots: 13 come back whole, while
    // 14 are cut.
    EXPECT_EQ(StringUtil::truncateMiddleFromNbChar(twenty, 10), QStringLiteral("abcdef...opqrst"));
    EXPECT_EQ(StringUtil::truncateMiddleFromNbChar(twenty.left(13), 10), twenty.left(13));
    EXPECT_EQ(StringUtil::truncateMiddleFromNbChar(twenty.left(14), 10), QStringLiteral("abcdef...ijklmn"));

    EXPECT_EQ(StringUtil::uppercaseFirstLetter(QStringLiteral("élan vital")), QStringLiteral("Élan vital"));
    EXPECT_EQ(StringUtil::lowercaseFirstLetter(QStringLiteral("ABC")), QStringLiteral("aBC"));
    EXPECT_EQ(StringUtil::lowercaseFirstLetter(QString()), QString());
    // Characters the predicate refuses are dropped and the rest close up in their original order.
    EXPECT_EQ(
        StringUtil::stringByAllowingOnlyCharactersInSet(QStringLiteral("a1-b2"), [](QChar c) { return c.isDigit(); }),
        QStringLiteral("12"));
}

// Numbers are cut to whole ones towards zero, text after the digits is ignored, and a part without
// digits counts as 0. If one of the four numbers is missing, the whole rectangle is zero.
TEST(StringUtilTest, RectanglesFromTextAndCardConversion) {
    struct Case {
        const char* text;
        QRectF rect;
        // The same frame on a card 247 high instead of 340, measured from the bottom. For {10, 20,
        // 100, 30} the space below is 340 - 20 - 30 = 290, and 290 * 247 / 340 = 210.7 gives y =
        // 210; the width, 72.6, becomes 72. A zero rectangle therefore lands at y = 247.
        QRectF desktop;
    };
    const Case cases[] = {
        {"{{10,20},{100,30}}", {10, 20, 100, 30}, {7, 210, 72, 21}},
        {"{{10, 20}, {100, 30}}", {10, 20, 100, 30}, {7, 210, 72, 21}},
        {"10,20,100,30", {10, 20, 100, 30}, {7, 210, 72, 21}},
        {"{{0,0},{540,340}}", {0, 0, 540, 340}, {0, 0, 392, 247}},
        {"{{0,0},{340,340}}", {0, 0, 340, 340}, {0, 0, 247, 247}},
        {"{{ -5x,7.9},{abc,+12}}", {-5, 7, 0, 12}, {-3, 233, 0, 8}},
        {"{{1,2},{3}}", {0, 0, 0, 0}, {0, 247, 0, 0}},
        {"", {0, 0, 0, 0}, {0, 247, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtil::CGRectFromString(QString::fromUtf8(c.text)), c.rect) << c.text;
        EXPECT_EQ(StringUtil::CGRectFromStringiOStoMacOS(QString::fromUtf8(c.text)), c.desktop) << c.text;
    }
    // Writing also cuts towards zero, so -2.5 becomes -2 and not -3, and fractions don't survive a
    // round trip through text.
    EXPECT_EQ(StringUtil::stringFromCGRect(QRectF(10.9, -2.5, 100, 30.2)), QStringLiteral("{{10,-2},{100,30}}"));
}

} // namespace
