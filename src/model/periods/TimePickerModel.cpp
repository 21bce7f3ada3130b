/*
 * Builds the period tables and maps stored settings to their rows and back. Row values are text,
 * and the label functions look them up as text, while selection compares them as numbers. For a
 * setting, getCurrentTimeForPersistentKey supplies the value, withStoredValue makes sure the table
 * shows it, and indexForInterval then finds the row; timeIntervalAtIndex goes the other way after
 * a choice. No table is kept between calls, so a row added for one stored value doesn't appear in
 * another table.
 */
#include "model/periods/TimePickerModel.h"

#include "platform/UserDefaults.h"
#include "store/resources/LocaleManager.h"

#include <cmath>

namespace {

QString tr(const char* english) {
    return LocaleManager::translate(QString::fromUtf8(english));
}

// The values older settings stored for two rows, and the rows' own values.
double canonicalSeconds(double interval) {
    if (interval == 360)
        return 300;
    if (interval == 960)
        return 900;
    return interval;
}

// Drops the fraction, so 45.9 gives "45". Going through an integer avoids the exponent form that
// QString::number uses for large doubles, such as "1.23457e+06".
QString wholeNumber(double value) {
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

} // namespace

// The place of "0" depends on its meaning: it leads as "Immediately" and follows the timed rows as
// "Never". With both options the values run 30, 120, 300, 600, 900, 0, -1, so row indexes shift
// between variants and shouldn't be stored.
TimePeriodTable TimePickerModel::timePickerShortPeriodWithNever(bool withNever, bool withForever) {
    TimePeriodTable table;
    const auto add = [&](const char* time) {
        const QString value = QString::fromLatin1(time);
        table.append({value, descriptionForTimeInSecond(value, withNever)});
    };
    if (!withNever)
        add("0");
    for (const char* time : {"30", "120", "300", "600", "900"})
        add(time);
    if (withNever)
        add("0");
    if (withForever)
        add("-1");
    return table;
}

TimePeriodTable TimePickerModel::timePickerMediumPeriodWithNever(bool withNever, bool withForever) {
    (void)withNever, (void)withForever;
    TimePeriodTable table;
    for (const char* time : {"10", "30", "60", "1440", "4320", "10080"}) {
        const QString value = QString::fromLatin1(time);
        table.append({value, descriptionForTimeInMinutes(value)});
    }
    return table;
}

TimePeriodTable TimePickerModel::timePickerLongPeriodWithNever(bool withNever) {
    TimePeriodTable table;
    for (const char* time : {"1", "7", "14", "30", "90", "180"}) {
        const QString value = QString::fromLatin1(time);
        table.append({value, descriptionForTimeInDays(value)});
    }
    if (withNever)
        table.append({QStringLiteral("0"), descriptionForTimeInDays(QStringLiteral("0"))});
    return table;
}

// Matches the exact text, so "30.0" finds no label. A value added to the short table needs its
// label here, or its row shows an empty text.
QString TimePickerModel::descriptionForTimeInSecond(const QString& time, bool neverOption) {
    if (time == QLatin1String("0"))
        return neverOption ? tr("Never") : tr("Immediately");
    if (time == QLatin1String("-1"))
        return tr("Forever");
    if (time == QLatin1String("30"))
        return tr("30 Seconds");
    if (time == QLatin1String("120"))
        return tr("2 Minutes");
    // 360 and 960 are the values older settings stored for these rows.
    if (time == QLatin1String("300") || time == QLatin1String("360"))
        return tr("5 Minutes");
    if (time == QLatin1String("600"))
        return tr("10 Minutes");
    if (time == QLatin1String("900") || time == QLatin1String("960"))
        return tr("15 Minutes");
    return QString();
}

QString TimePickerModel::descriptionForTimeInMinutes(const QString& time) {
    struct Row {
        const char* time;
        const char* count;
        const char* unit;
    };
    // Number and unit are separate so that only the unit is translated. The values are minutes:
    // 4320 is 3 times 1440 and reads "3 days".
    static const Row rows[] = {{"10", "10", "minutes"}, {"30", "30", "minutes"}, {"60", "1", "hour"},
                               {"1440", "24", "hours"}, {"4320", "3", "days"},   {"10080", "1", "week"}};
    for (const Row& row : rows) {
        if (time == QLatin1String(row.time))
            return QStringLiteral("%1 %2").arg(QString::fromLatin1(row.count), tr(row.unit));
    }
    return QString();
}

QString TimePickerModel::descriptionForTimeInDays(const QString& time) {
    // Holds more than timePickerLongPeriodWithNever offers: "-1" has a label here but no row
    // there.
    static const std::pair<const char*, const char*> rows[] = {
        {"1", "1 day"},     {"7", "1 week"},     {"14", "2 weeks"}, {"30", "1 month"},
        {"90", "3 months"}, {"180", "6 months"}, {"0", "Never"},    {"-1", "Forever"}};
    for (const auto& [value, label] : rows) {
        if (time == QLatin1String(value))
            return tr(label);
    }
    return QString();
}

double TimePickerModel::timeIntervalAtIndex(qint64 index, const TimePeriodTable& table) {
    // The 0 for an index outside the table, such as -1 for no selection, equals the value of a "0"
    // row, so callers that must tell them apart check the index first.
    if (index < 0 || index >= table.size())
        return 0;
    return table.at(index).time.toDouble();
}

// Exact values are tried first, so a table with its own 360 row selects that one. Otherwise 360 is
// looked up as 300, which is index 2 in the short table with "Never" and index 3 in the one
// starting with "Immediately".
int TimePickerModel::indexForInterval(double interval, const TimePeriodTable& table) {
    for (int i = 0; i < table.size(); ++i) {
        if (table.at(i).time.toDouble() == interval)
            return i;
    }
    // An older setting of a row whose value changed.
    const double canonical = canonicalSeconds(interval);
    if (canonical != interval) {
        for (int i = 0; i < table.size(); ++i) {
            if (table.at(i).time.toDouble() == canonical)
                return i;
        }
    }
    // Also the index of a real first row, so the result alone doesn't show whether the value was
    // found.
    return 0;
}

TimePeriodTable TimePickerModel::withStoredValue(TimePeriodTable table, double interval, Unit unit) {
    const double canonical = canonicalSeconds(interval);
    for (const TimePeriod& row : table) {
        const double value = row.time.toDouble();
        // The older values apply to seconds only: 960 seconds is already shown by the 900 row,
        // whereas 960 minutes gets a row of its own.
        if (value == interval || (unit == Unit::Seconds && value == canonical))
            return table;
    }
    const QString time = wholeNumber(interval);
    QString label;
    // There is no default case: a new unit needs its label here, or the added row stays without
    // text.
    switch (unit) {
    case Unit::Seconds:
        label = tr("%1 Seconds").arg(time);
        break;
    case Unit::Minutes:
        label = QStringLiteral("%1 %2").arg(time, tr("minutes"));
        break;
    case Unit::Days:
        label = QStringLiteral("%1 %2").arg(time, tr("days"));
        break;
    }
    table.append({time, label});
    return table;
}

QString TimePickerModel::defaultValueForPersistentKey(const QString& key) {
    if (key == QLatin1String("backupReminder"))
        return QStringLiteral("14");
    // No table has a 360 row; indexForInterval shows this default as the 300 row, "5 Minutes".
    if (key == QLatin1String("autoLockTime"))
        return QStringLiteral("360");
    if (key == QLatin1String("sharingAvailable"))
        return QStringLiteral("1440");
    return QStringLiteral("0");
}

QVariant TimePickerModel::getCurrentTimeForPersistentKey(const QString& key) {
    const QVariant stored = UserDefaults::sharedInstance().value(key);
    // Only a missing entry brings in the default; a stored "0" is valid and stays. The default is
    // returned but not stored.
    return stored.isValid() ? stored : QVariant(defaultValueForPersistentKey(key));
}
