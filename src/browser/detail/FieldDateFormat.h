#pragma once

#include <QLocale>
#include <QString>

// Dates and times of card fields: stored in one universal form, shown in the user's locale. Dates are shown with a
// four-digit year, so that a shown date read back gives the same day (a two-digit "30" would come back as 1930).
class FieldDateFormat {
public:
    // The stored form: "yyyy-MM-ddTHH:mm:ss".
    static const QString kUniversalFormat;

    [[nodiscard]] static bool isDateType(const QString& type);
    // The text shown for a stored value of a "Date", "Time" or "MonthYear" field; other values as they are.
    [[nodiscard]] static QString displayText(const QString& type, const QString& stored,
                                             const QLocale& locale = QLocale());
    // The stored form of what the field shows: a date or time that reads back is stored in the universal form,
    // anything else (also "") as it stands.
    [[nodiscard]] static QString storedText(const QString& type, const QString& shown,
                                            const QLocale& locale = QLocale());
    // The locale's short date format, with the year written in four digits.
    [[nodiscard]] static QString shortDateFormat(const QLocale& locale);
};
