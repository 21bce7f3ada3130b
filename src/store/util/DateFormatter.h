#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The fixed date texts of date, month-year and time field values. Every operation works in the current
// locale (QLocale(), which QLocale::setDefault changes) and the local time zone. The two fixed numeric forms
// ("yyyy-MM-ddTHH:mm:ss" and "MM/yyyy") always use ASCII digits, so a value written under one locale reads
// back under any other. A two-digit year read in the locale's short form falls within the 80 years before
// and the 20 years after the current year. An invalid date gives the empty text; a text that does not
// parse gives nothing.
class DateFormatter {
public:
    [[nodiscard]] static QString universalDateString(const QDateTime& date);
    [[nodiscard]] static QString monthYearDateString(const QDateTime& date);
    [[nodiscard]] static QString dayMonthYearDateString(const QDateTime& date);
    [[nodiscard]] static QString timeString(const QDateTime& date);

    [[nodiscard]] static std::optional<QDateTime> dateWithUniversalString(const QString& text);
    // Midnight of the day.
    [[nodiscard]] static std::optional<QDateTime> dateWithDayMonthYearString(const QString& text);
    // Midnight of the month's first day.
    [[nodiscard]] static std::optional<QDateTime> dateWithMonthYearString(const QString& text);
    // The universal form, then the locale's short date, then month and year: the first that parses.
    [[nodiscard]] static std::optional<QDateTime> parseDateString(const QString& text);
    // The locale's short time, on 1 January 2000.
    [[nodiscard]] static std::optional<QDateTime> parseTimeString(const QString& text);
};
