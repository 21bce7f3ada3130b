/*
 * Converts between date values and the text of a field, with text() and read() choosing the form
 * by Kind. Both directions share shortDateFormat() for dates and the clamps for month and year, so
 * they agree on the form. Unreadable text gives nothing, while a month or year out of range is
 * pulled to the nearest limit. No state is kept: the default locale is looked up on each call.
 */
#include "browser/popovers/DateFieldText.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

std::optional<DateFieldText::MonthYear> DateFieldText::readMonthYear(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    // toInt() gives 0 for text that is no number, and the clamp lifts it to 1. So 13/2024 reads as
    // 12/2024 and x/2024 as 1/2024.
    return MonthYear{clampMonth(parts.at(0).trimmed().toInt()), clampYear(parts.at(1).trimmed().toInt())};
}

int DateFieldText::clampMonth(int month) {
    return std::clamp(month, 1, 12);
}

int DateFieldText::clampYear(int year) {
    return std::clamp(year, kFirstYear, kLastYear);
}

QString DateFieldText::monthYearText(const MonthYear& value) {
    return QStringLiteral("%1/%2").arg(clampMonth(value.month)).arg(clampYear(value.year));
}

namespace {

// The locale's short date form with a four-digit year, so dates never turn ambiguous.
QString shortDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The check keeps a format that already has yyyy from being widened twice. M/d/yy becomes
    // M/d/yyyy.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace

QString DateFieldText::text(Kind kind, const QDateTime& value) {
    const QLocale locale;
    switch (kind) {
    case Kind::Date:
        return locale.toString(value.date(), shortDateFormat(locale));
    case Kind::Time:
        return locale.toString(value.time(), QLocale::ShortFormat);
    case Kind::MonthYear:
        return monthYearText({value.date().month(), value.date().year()});
    }
    return {};
}

std::optional<QDateTime> DateFieldText::read(Kind kind, const QString& text) {
    const QLocale locale;
    switch (kind) {
    case Kind::Date: {
        // The form written by text() is tried first, then the locale's own short form, then ISO.
        QDate date = locale.toDate(text.trimmed(), shortDateFormat(locale));
        if (!date.isValid()) {
            // An older text with a two-digit year, read in this century rather than the 1900s.
            date = locale.toDate(text.trimmed(), QLocale::ShortFormat);
            // Qt places two-digit years in the 1900s, so 24 arrives as 1924 and becomes 2024.
            if (date.isValid() && date.year() < 2000)
                date = date.addYears(100);
        }
        if (!date.isValid())
            date = QDate::fromString(text, Qt::ISODate);
        // startOfDay() gives the first moment that exists, even where a clock change skips
        // midnight.
        return date.isValid() ? std::optional<QDateTime>(date.startOfDay()) : std::nullopt;
    }
    case Kind::Time: {
        const QTime time = locale.toTime(text.trimmed(), QLocale::ShortFormat);
        // A time alone carries no day, so today's date is filled in.
        return time.isValid() ? std::optional<QDateTime>(QDateTime(QDate::currentDate(), time)) : std::nullopt;
    }
    case Kind::MonthYear: {
        const std::optional<MonthYear> value = readMonthYear(text);
        // The month is represented by its first day, which exists for every clamped month.
        return value ? std::optional<QDateTime>(QDate(value->year, value->month, 1).startOfDay()) : std::nullopt;
    }
    }
    return std::nullopt;
}
