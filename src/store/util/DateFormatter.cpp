/*
 * Converts between dates and the texts of field values, in both directions. Writers turn the date
 * into local time first, then use either the C locale with a fixed pattern or the current locale's
 * short form. Readers mirror them, and the general date reader tries each date form in turn.
 */
#include "store/util/DateFormatter.h"

#include <QLocale>

namespace {

const QString universalFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");
const QString monthYearFormat = QStringLiteral("MM/yyyy");

std::optional<QDateTime> localMidnight(const QDate& day) {
    if (!day.isValid())
        return std::nullopt;
    // Where a clock change skips midnight, this is the first moment that exists that day, so don't
    // count on 00:00.
    const QDateTime date = day.startOfDay(Qt::LocalTime);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

// Reads a day in the locale's short form. Where that form has a two-digit year, a typed four-digit year is
// taken as it stands, and a two-digit one (which Qt reads as 19xx) is placed, as the platform's formatters
// do, within the 80 years before and the 20 years after the current year.
QDate shortFormDay(const QString& text) {
    const QLocale locale;
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // "yyyy" also contains "yy", hence the second test.
    const bool twoDigitYear = format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyy"));
    const QDate parsed = locale.toDate(text, format);
    if (!twoDigitYear)
        return parsed;
    // The two-digit pattern rejects "2014", so the text is read again with a four-digit year.
    if (!parsed.isValid())
        return locale.toDate(text, QString(format).replace(QLatin1String("yy"), QLatin1String("yyyy")));
    const int first = QDate::currentDate().year() - 80;
    // In 2024 first is 1944: "30" gives -1914 % 100 = -14, plus 100 is 86, so 2030; "50" gives
    // 1950. Adding 100 is needed because the remainder can be negative.
    const int year = first + ((parsed.year() % 100 - first) % 100 + 100) % 100;
    return QDate(year, parsed.month(), parsed.day());
}

} // namespace

QString DateFormatter::universalDateString(const QDateTime& date) {
    // The text carries no zone or milliseconds, so it reads back as the same instant, to the
    // second, only in the same time zone.
    return date.isValid() ? QLocale::c().toString(date.toLocalTime(), universalFormat) : QString();
}

QString DateFormatter::monthYearDateString(const QDateTime& date) {
    return date.isValid() ? QLocale::c().toString(date.toLocalTime(), monthYearFormat) : QString();
}

QString DateFormatter::dayMonthYearDateString(const QDateTime& date) {
    return date.isValid() ? QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat) : QString();
}

QString DateFormatter::timeString(const QDateTime& date) {
    return date.isValid() ? QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat) : QString();
}

std::optional<QDateTime> DateFormatter::dateWithUniversalString(const QString& text) {
    const QDateTime date = QLocale::c().toDateTime(text, universalFormat);
    return date.isValid() ? std::optional<QDateTime>(date.toLocalTime()) : std::nullopt;
}

std::optional<QDateTime> DateFormatter::dateWithDayMonthYearString(const QString& text) {
    return localMidnight(shortFormDay(text));
}

std::optional<QDateTime> DateFormatter::dateWithMonthYearString(const QString& text) {
    return localMidnight(QLocale::c().toDate(text, monthYearFormat));
}

std::optional<QDateTime> DateFormatter::parseDateString(const QString& text) {
    if (auto date = dateWithUniversalString(text))
        return date;
    if (auto date = dateWithDayMonthYearString(text))
        return date;
    return dateWithMonthYearString(text);
}

std::optional<QDateTime> DateFormatter::parseTimeString(const QString& text) {
    const QTime time = QLocale().toTime(text, QLocale::ShortFormat);
    if (!time.isValid())
        return std::nullopt;
    // The fixed day makes parsed times comparable with each other.
    const QDateTime date(QDate(2000, 1, 1), time, Qt::LocalTime);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}
