/*
 * Turns keypad input into the exact strings handed over as passcodes, and builds the WexDot key
 * layouts. Each encoder checks its whole input and gives nothing rather than a partial string. The
 * WexDot functions share the three value tables: layouts pick from them by index, and set-up
 * checks against them.
 */
#include "shell/logic/KeypadEncoding.h"

#include <QRandomGenerator>

#include <algorithm>
#include <numeric>

namespace {

// Shared by the four-digit pad and the wheels. {0, 4, 2, 0} gives "0420" with its leading zero
// kept; a 10 or a fifth digit gives nothing.
std::optional<QString> digitsOf(const QList<int>& digits, int length) {
    if (digits.size() != length)
        return std::nullopt;
    QString out;
    for (int digit : digits) {
        if (digit < 0 || digit > 9)
            return std::nullopt;
        out += QChar(u'0' + digit);
    }
    return out;
}

// Sorts a copy and expects each number at its own index. A duplicate shows up at once: {0, 0, 2,
// ...} has 0 at index 1.
bool isPermutationOfTen(const QList<int>& order) {
    if (order.size() != KeypadEncoding::kWexDotKeys)
        return false;
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < sorted.size(); ++i) {
        if (sorted.at(i) != i)
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> KeypadEncoding::fourDigits(const QList<int>& digits) {
    return digitsOf(digits, kFourDigitLength);
}

std::optional<QString> KeypadEncoding::wheel(const QList<int>& digits) {
    return digitsOf(digits, kWheelCount);
}

std::optional<QString> KeypadEncoding::pattern(const QList<int>& nodes) {
    if (nodes.isEmpty() || nodes.size() > kPatternNodes)
        return std::nullopt;
    QString out;
    for (int node : nodes) {
        const QChar number(u'1' + node);
        // Nodes 0, 4, 8 become "159". Visiting 0 again finds "1" already in the text and refuses
        // the entire pattern.
        if (node < 0 || node >= kPatternNodes || out.contains(number))
            return std::nullopt;
        out += number;
    }
    return out;
}

const QStringList& KeypadEncoding::wexDotValues(int property) {
    static const QStringList digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // The letters go from H to J, without I. No value occurs in two sets, so a value alone tells
    // which set it belongs to.
    static const QStringList letters = {"A", "B", "C", "D", "E", "F", "G", "H", "J", "K"};
    static const QStringList symbols = {"\u2605", "\u2665", "\u2666", "\u2663", "\u2660",
                                        "\u25CF", "\u25B2", "\u25A0", "\u271A", "\u2602"};
    static const QStringList none;
    switch (property) {
    case 0:
        return digits;
    case 1:
        return letters;
    case 2:
        return symbols;
    default:
        return none;
    }
}

QList<KeypadEncoding::WexDotKey> KeypadEncoding::wexDotLayout(const QList<QList<int>>& permutations) {
    QList<WexDotKey> keys;
    // Checked before any lookup, because the indexes below must lie within the tables. A bad set
    // gives an empty list.
    if (permutations.size() != 3 || !std::all_of(permutations.begin(), permutations.end(), isPermutationOfTen))
        return keys;
    for (int key = 0; key < kWexDotKeys; ++key) {
        keys << WexDotKey(wexDotValues(0).at(permutations.at(0).at(key)),
                          wexDotValues(1).at(permutations.at(1).at(key)),
                          wexDotValues(2).at(permutations.at(2).at(key)));
    }
    return keys;
}

QList<KeypadEncoding::WexDotKey> KeypadEncoding::randomWexDotLayout() {
    QList<QList<int>> permutations;
    for (int set = 0; set < 3; ++set) {
        QList<int> order(kWexDotKeys);
        std::iota(order.begin(), order.end(), 0);
        // Fisher-Yates with the system's secure generator: the layout must not be predictable.
        for (int i = kWexDotKeys - 1; i > 0; --i)
            std::swap(order[i], order[int(QRandomGenerator::system()->bounded(i + 1))]);
        permutations << order;
    }
    return wexDotLayout(permutations);
}

std::optional<QString> KeypadEncoding::wexDotSetup(const QStringList& chosenValues) {
    if (chosenValues.size() != kWexDotLength)
        return std::nullopt;
    // Values may repeat and may come from different sets.
    for (const QString& value : chosenValues) {
        if (!wexDotValues(0).contains(value) && !wexDotValues(1).contains(value) && !wexDotValues(2).contains(value))
            return std::nullopt;
    }
    // Every value is one character, so joining without a separator stays unambiguous: "3", "A",
    // "3", "K" gives "3A3K".
    return chosenValues.join(QString());
}

std::optional<QString> KeypadEncoding::wexDotCheck(const QList<const WexDotButton*>& pressed) {
    // Null keys are refused before the list goes on to be expanded.
    if (pressed.size() != kWexDotLength || pressed.contains(nullptr))
        return std::nullopt;
    return WexDotUtils::allWexdotPasswordsToCheckWithWexdotArray(pressed).join(QLatin1Char(','));
}
