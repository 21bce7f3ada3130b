/*
 * Pins down the exact strings that keypad input is turned into, together with the inputs that are
 * refused with nullopt. The simple kinds map one input to one string. The WexDot kind differs
 * between set-up, which yields the chosen values, and checking, which yields a comma-separated
 * list of every reading of the pressed keys. The last test joins the two by finding the set-up
 * string among those candidates.
 */
#include "KeypadDrivers.h"
#include "QtPrinters.h"

#include "shell/logic/KeypadEncoding.h"

#include "store/passcodes/WexDotUtils.h"

#include <gtest/gtest.h>

namespace {

// These strings are what keys are derived from on every device: a change here locks people out of their safes.
TEST(KeypadEncodingTest, GoldenStringsOfTheSimpleKinds) {
    // Outer spaces, the tab and the umlauts must all survive: nothing is trimmed, folded or
    // normalised.
    EXPECT_EQ(KeypadEncoding::longPassword(QStringLiteral(" Pässwörd\t1 ")), QStringLiteral(" Pässwörd\t1 "));

    // Pin and wheel take exactly four digits from 0 to 9 and join them. Pattern nodes count from 0
    // but are written from 1, so {0, 4, 8} gives "159"; an empty pattern, a repeated node or a
    // node above 8 is refused.
    const struct {
        const char* kind;
        std::optional<QString> (*encode)(const QList<int>&);
        QList<int> input;
        std::optional<QString> expected;
    } cases[] = {
        {"pin", KeypadEncoding::fourDigits, {1, 2, 3, 4}, QStringLiteral("1234")},
        {"pin", KeypadEncoding::fourDigits, {0, 0, 0, 0}, QStringLiteral("0000")},
        {"pin", KeypadEncoding::fourDigits, {9, 0, 7, 1}, QStringLiteral("9071")},
        {"pin", KeypadEncoding::fourDigits, {1, 2, 3}, std::nullopt},
        {"pin", KeypadEncoding::fourDigits, {1, 2, 3, 4, 5}, std::nullopt},
        {"pin", KeypadEncoding::fourDigits, {1, 2, 3, 10}, std::nullopt},
        {"pattern", KeypadEncoding::pattern, {0, 4, 8}, QStringLiteral("159")},
        {"pattern", KeypadEncoding::pattern, {2, 1, 0, 3, 6, 7, 8}, QStringLiteral("3214789")},
        {"pattern", KeypadEncoding::pattern, {4}, QStringLiteral("5")},
        {"pattern", KeypadEncoding::pattern, {0, 1, 2, 5, 4, 3, 6, 7, 8}, QStringLiteral("123654789")},
        {"pattern", KeypadEncoding::pattern, {}, std::nullopt},
        {"pattern", KeypadEncoding::pattern, {0, 1, 0}, std::nullopt},
        {"pattern", KeypadEncoding::pattern, {9}, std::nullopt},
        {"wheel", KeypadEncoding::wheel, {0, 4, 2, 7}, QStringLiteral("0427")},
        {"wheel", KeypadEncoding::wheel, {9, 9, 9, 9}, QStringLiteral("9999")},
        {"wheel", KeypadEncoding::wheel, {1, 2}, std::nullopt},
        {"wheel", KeypadEncoding::wheel, {1, 2, 3, -1}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encode(c.input), c.expected) << c.kind << " of " << c.input.size() << " values";
}

using keypads::identityLayout;

TEST(KeypadEncodingTest, WexDotValueSetsAndLayouts) {
    EXPECT_EQ(KeypadEncoding::wexDotValues(0).join(""), QStringLiteral("0123456789"));
    // The letters skip I, going from H straight to J, to make ten values.
    EXPECT_EQ(KeypadEncoding::wexDotValues(1).join(""), QStringLiteral("ABCDEFGHJK"));
    EXPECT_EQ(KeypadEncoding::wexDotValues(2).join(""),
              QStringLiteral("\u2605\u2665\u2666\u2663\u2660\u25CF\u25B2\u25A0\u271A\u2602"));
    const QList<KeypadEncoding::WexDotKey> layout = identityLayout();
    ASSERT_EQ(layout.size(), 10);
    // In the identity layout key 7 carries the value at index 7 of each set: the digit 7, the
    // letter H and the black square.
    EXPECT_EQ(layout.at(7).valueForProperty(0) + layout.at(7).valueForProperty(1) + layout.at(7).valueForProperty(2),
              QStringLiteral("7H\u25A0"));
    // Not a permutation: no layout.
    EXPECT_TRUE(KeypadEncoding::wexDotLayout({{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, {}, {}}).isEmpty());

    // Random layouts use every value of every set once.
    const QList<KeypadEncoding::WexDotKey> random = KeypadEncoding::randomWexDotLayout();
    for (int property = 0; property < 3; ++property) {
        QStringList seen;
        for (const auto& key : random)
            seen << key.valueForProperty(property);
        // Both lists are sorted, so the order of the keys does not matter, while a doubled or
        // absent value still shows.
        seen.sort();
        QStringList all = KeypadEncoding::wexDotValues(property);
        all.sort();
        EXPECT_EQ(seen, all) << property;
    }
}

TEST(KeypadEncodingTest, WexDotGoldenEntries) {
    // Set-up hands over the four values chosen; nothing else.
    EXPECT_EQ(KeypadEncoding::wexDotSetup({"3", "\u2605", "B", "7"}), QStringLiteral("3\u2605B7"));
    EXPECT_EQ(KeypadEncoding::wexDotSetup({"3", "\u2605", "B"}), std::nullopt);
    // "I" is in none of the three value sets, so the entry is refused although it has four values.
    EXPECT_EQ(KeypadEncoding::wexDotSetup({"3", "\u2605", "B", "I"}), std::nullopt);

    // Checking, the keys that carry those values: 3, 0 (★), 1 (B), 7.
    const QList<KeypadEncoding::WexDotKey> layout = identityLayout();
    // These point into the layout, which therefore has to stay alive and unchanged until the check
    // is done.
    const QList<const WexDotButton*> pressed = {&layout.at(3), &layout.at(0), &layout.at(1), &layout.at(7)};
    const std::optional<QString> entry = KeypadEncoding::wexDotCheck(pressed);
    ASSERT_TRUE(entry);
    const QStringList candidates = entry->split(QLatin1Char(','));
    // Each of the four keys can be read as digit, letter or symbol: 3 * 3 * 3 * 3 = 81.
    ASSERT_EQ(candidates.size(), 81);
    // The last key varies fastest. Entries 0 to 2 run through 7, H and the square on it; entry 3
    // moves the third key from 1 to B and starts the last again at 7. Entry 80 takes the symbol of
    // all four keys.
    EXPECT_EQ(candidates.at(0), QStringLiteral("3017"));
    EXPECT_EQ(candidates.at(1), QStringLiteral("301H"));
    EXPECT_EQ(candidates.at(2), QStringLiteral("301\u25A0"));
    EXPECT_EQ(candidates.at(3), QStringLiteral("30B7"));
    EXPECT_EQ(candidates.at(80), QStringLiteral("\u2663\u2605\u2665\u25A0"));
    // A copy, because removeDuplicates() changes the list it works on; it returns how many entries
    // it dropped.
    QStringList distinct = candidates;
    EXPECT_EQ(distinct.removeDuplicates(), 0);
    // The owner's check finds the passcode that was set up among them.
    const QString found = WexDotUtils::goodWexdotPasswordFromPasswords(
        *entry, {[](const QString& candidate) { return candidate == QStringLiteral("3\u2605B7"); }});
    EXPECT_EQ(found, QStringLiteral("3\u2605B7"));
    EXPECT_EQ(KeypadEncoding::wexDotCheck({&layout.at(3), &layout.at(0)}), std::nullopt);
}

} // namespace
