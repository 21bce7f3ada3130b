/*
 * Builds long, readable date texts, empty for an invalid date.
 */
#include "store/util/DateUtilities.h"

#include <QLocale>

QString DateUtilities::longFormatDayOnly(const QDateTime& date) {
    return date.isValid() ? QLocale().toString(date.toLocalTime().date(), QLocale::LongFormat) : QString();
}

QString DateUtilities::longFormatDescription(const QDateTime& date) {
    if (!date.isValid())
        return QString();
    // Converting once, before splitting, keeps day and time consistent: a late UTC evening may
    // already be the next local day.
    const QDateTime local = date.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::LongFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}
