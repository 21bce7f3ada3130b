#pragma once

#include <QVariantList>

#include <optional>

// Menu rows {"description": translated text, "time": value as text} for settings chosen from a pop-up menu, and
// the two look-ups between a stored value and a menu position. The day periods reuse the passcode reminder's rows
// so that both menus read the same.
class TimePickerTable {
public:
    // 1, 7, 14, 30, 90 and 180 days; with `withNever`, 0 "Never" follows last.
    [[nodiscard]] static QVariantList longPeriodRows(bool withNever);
    // The position of the first row whose time equals `value`; 0 when none does.
    [[nodiscard]] static int indexForInterval(double value, const QVariantList& rows);
    // The time of the row at `index`; nothing when the index lies outside the rows.
    [[nodiscard]] static std::optional<qint64> timeIntervalAtIndex(qint64 index, const QVariantList& rows);
};
