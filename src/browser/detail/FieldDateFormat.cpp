#include "browser/detail/FieldDateFormat.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

const QString FieldDateFormat::kUniversalFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

namespace {

const QString kMonthYearFormat = QStringLiteral("MM/yyyy");
// A time has no day of its own; it is stored on this one.
const QDate kTimeDay(2001, 1, 1);

QDateTime universal(const QString& text) {
    return QDateTime::fromString(text, FieldDateFormat::kUniversalFormat);
}

QDate parseDate(const QString& text, const QLocale& locale) {
    if (const QDateTime when = universal(text); when.isValid())
        return when.date();
    // The four-digit form only for a text that holds a four-digit year (the parser would take "14" as year 14).
    static const QRegularExpression fourDigits(QStringLiteral("\\d{4}"));
    if (text.contains(fourDigits)) {
        if (const QDate date = locale.toDate(text, FieldDateFormat::shortDateFormat(locale)); date.isValid())
            return date;
    }
    // Typed with a two-digit year: taken as the year of this century, or of the last when that lies over twenty
    // years ahead.
    if (QDate date = locale.toDate(text, locale.dateFormat(QLocale::ShortFormat)); date.isValid()) {
        const int century = QDate::currentDate().year() / 100 * 100;
        int year = century + date.year() % 100;
        if (year > QDate::currentDate().year() + 20)
            year -= 100;
        return QDate(year, date.month(), date.day());
    }
    // Month and year, with or without the leading zero ("03/2016" as shown, "3/2016" as the picker writes it).
    return QDate::fromString(text, QStringLiteral("M/yyyy"));
}

} // namespace

bool FieldDateFormat::isDateType(const QString& type) {
    return type == u"Date" || type == u"Time" || type == u"MonthYear";
}

QString FieldDateFormat::shortDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return format;
}

QString FieldDateFormat::displayText(const QString& type, const QString& stored, const QLocale& locale) {
    if (!isDateType(type) || stored.isEmpty())
        return stored;
    if (type == u"Time") {
        const QDateTime when = universal(stored);
        return when.isValid() ? locale.toString(when.time(), QLocale::ShortFormat) : stored;
    }
    const QDate date = parseDate(stored, locale);
    if (!date.isValid())
        return stored;
    return type == u"MonthYear" ? date.toString(kMonthYearFormat) : locale.toString(date, shortDateFormat(locale));
}

QString FieldDateFormat::storedText(const QString& type, const QString& shown, const QLocale& locale) {
    if (!isDateType(type) || shown.isEmpty())
        return shown;
    if (type == u"Time") {
        if (const QDateTime when = universal(shown); when.isValid())
            return shown;
        const QTime time = locale.toTime(shown, QLocale::ShortFormat);
        return time.isValid() ? QDateTime(kTimeDay, time).toString(kUniversalFormat) : shown;
    }
    const QDate date = parseDate(shown, locale);
    return date.isValid() ? QDateTime(date, QTime(0, 0)).toString(kUniversalFormat) : shown;
}
