#pragma once

#include <QDateTime>
#include <QString>

// Long date texts of the period settings, in the current locale and the local time zone.
class DateUtilities {
public:
    // The full date, no time ("Saturday, March 1, 2014").
    [[nodiscard]] static QString longFormatDayOnly(const QDateTime& date);
    // The full date with the short time ("Saturday, March 1, 2014 10:20 AM").
    [[nodiscard]] static QString longFormatDescription(const QDateTime& date);
};
