#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One selectable period: its value in the unit of its table, as text ("30", "1440", "-1"), and its label.
struct TimePeriod {
    QString time;
    QString description;
    bool operator==(const TimePeriod&) const = default;
};
using TimePeriodTable = QList<TimePeriod>;

// The choices of every period setting's pop-up, as fresh lists each call. Units: seconds (short), minutes
// (medium), days (long); "0" is "Immediately" in the short table without "Never" and "Never"
// elsewhere, "-1" is "Forever".
//
// The "5 Minutes" and "15 Minutes" rows hold 300 and 900 seconds. Older settings stored 360 and 960 for them;
// those values still select the same rows. A stored value that no row has gets a row of its own (see
// withStoredValue) instead of silently showing as the first row.
class TimePickerModel {
public:
    [[nodiscard]] static TimePeriodTable timePickerShortPeriodWithNever(bool withNever, bool withForever);
    [[nodiscard]] static TimePeriodTable timePickerMediumPeriodWithNever(bool withNever, bool withForever);
    [[nodiscard]] static TimePeriodTable timePickerLongPeriodWithNever(bool withNever);
    [[nodiscard]] static TimePeriodTable timePickerShortPeriod() { return timePickerShortPeriodWithNever(true, false); }
    [[nodiscard]] static TimePeriodTable timePickerMediumPeriod() {
        return timePickerMediumPeriodWithNever(true, false);
    }
    [[nodiscard]] static TimePeriodTable timePickerLongPeriod() { return timePickerLongPeriodWithNever(true); }

    // Translated labels; the empty text for a time no table has.
    [[nodiscard]] static QString descriptionForTimeInSecond(const QString& time, bool neverOption);
    [[nodiscard]] static QString descriptionForTimeInMinutes(const QString& time);
    [[nodiscard]] static QString descriptionForTimeInDays(const QString& time);

    // The row's value; 0 for an index outside the table.
    [[nodiscard]] static double timeIntervalAtIndex(qint64 index, const TimePeriodTable& table);
    // The row showing `interval` (360 and 960 seconds show as the 300 and 900 rows); 0 when none does.
    [[nodiscard]] static int indexForInterval(double interval, const TimePeriodTable& table);
    // The table with one more row, at its end, for a stored value it does not show ("45 Seconds", "45 minutes",
    // "45 days" after the table's unit); the table unchanged when a row already shows it.
    enum class Unit { Seconds, Minutes, Days };
    [[nodiscard]] static TimePeriodTable withStoredValue(TimePeriodTable table, double interval, Unit unit);

    // "14" for "backupReminder", "360" for "autoLockTime", "1440" (24 hours) for "sharingAvailable", else "0".
    [[nodiscard]] static QString defaultValueForPersistentKey(const QString& key);
    // The setting as stored (text or number), or the key's default when nothing is stored.
    [[nodiscard]] static QVariant getCurrentTimeForPersistentKey(const QString& key);
};
