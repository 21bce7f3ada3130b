#pragma once

#include "store/passcodes/WexDotUtils.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The one place that says which string each passcode kind hands over. These strings are what the keys are
// derived from, on this device and on every other that opens the same safe, so they never change: the tests hold
// golden vectors for every kind.
//
// - long password: the text exactly as typed (no trimming, no normalisation);
// - four digits: the four digits "0"-"9" in the order typed;
// - pattern: the nodes of the 3 × 3 grid, numbered "1" to "9" row by row from the top left, in the order visited;
// - combination wheel: the digits of the four wheels, left to right;
// - WexDot, set-up: the four values chosen, concatenated; check: the 81 candidates of the four keys pressed (each
//   key stands for any of its three values), comma-separated, the first key's value varying slowest.
class KeypadEncoding {
public:
    static constexpr int kFourDigitLength = 4;
    static constexpr int kWheelCount = 4;
    static constexpr int kPatternNodes = 9;
    static constexpr int kWexDotKeys = 10;
    static constexpr int kWexDotLength = 4;

    [[nodiscard]] static QString longPassword(const QString& typed) { return typed; }
    // Exactly four digits 0-9; nothing otherwise.
    [[nodiscard]] static std::optional<QString> fourDigits(const QList<int>& digits);
    // Nodes 0-8 (row by row), each at most once, at least one; nothing otherwise.
    [[nodiscard]] static std::optional<QString> pattern(const QList<int>& nodes);
    // Four wheel positions 0-9.
    [[nodiscard]] static std::optional<QString> wheel(const QList<int>& digits);

    // The three value sets of WexDot keys: digits, letters and symbols, ten of each; every key shows one of each.
    [[nodiscard]] static const QStringList& wexDotValues(int property);
    // One key of a WexDot layout.
    class WexDotKey : public WexDotButton {
    public:
        WexDotKey() = default;
        WexDotKey(const QString& digit, const QString& letter, const QString& symbol)
            : values_{digit, letter, symbol} {}
        [[nodiscard]] QString valueForProperty(int index) const override {
            return index >= 0 && index < 3 ? values_[index] : QString();
        }

    private:
        QString values_[3];
    };
    // Ten keys: the value sets shuffled independently by `permutations` (one permutation of 0-9 per set).
    [[nodiscard]] static QList<WexDotKey> wexDotLayout(const QList<QList<int>>& permutations);
    // A fresh random layout.
    [[nodiscard]] static QList<WexDotKey> randomWexDotLayout();

    // Four values, each one of the value sets; nothing otherwise.
    [[nodiscard]] static std::optional<QString> wexDotSetup(const QStringList& chosenValues);
    // Four keys pressed; nothing otherwise.
    [[nodiscard]] static std::optional<QString> wexDotCheck(const QList<const WexDotButton*>& pressed);
};
