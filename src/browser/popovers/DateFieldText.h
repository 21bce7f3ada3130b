#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// How a date, time or month-and-year field's text is read and written. Month-and-year texts are "month/year"
// without padding ("3/2016"); months are kept within 1-12 and years to four digits within a sane range.
class DateFieldText {
public:
    enum class Kind { Date, Time, MonthYear };

    static constexpr int kFirstYear = 1900;
    static constexpr int kLastYear = 2199;

    struct MonthYear {
        int month = 1;
        int year = kFirstYear;
        bool operator==(const MonthYear&) const = default;
    };

    // "m/y" split at "/": nothing unless there are exactly two parts; parts that are not numbers read as 0 and are
    // then brought into range.
    [[nodiscard]] static std::optional<MonthYear> readMonthYear(const QString& text);
    [[nodiscard]] static int clampMonth(int month);
    [[nodiscard]] static int clampYear(int year);
    [[nodiscard]] static QString monthYearText(const MonthYear& value);

    // The field's text of a date or time in the locale's short form.
    [[nodiscard]] static QString text(Kind kind, const QDateTime& value);
    // The date or time of a field's text; nothing when it cannot be read.
    [[nodiscard]] static std::optional<QDateTime> read(Kind kind, const QString& text);
};
