/*
 * Checks that dates are written and parsed in fixed numeric forms and in short forms taken from
 * the default locale. Each test first installs a default QLocale through a scope guard, because
 * the formatter calls take no locale, and then compares the text or reads it back into a date. The
 * shared moment is a local time, so the expected strings do not depend on the time zone the tests
 * run in.
 */
#include "store/util/DateFormatter.h"
#include "store/util/DateUtilities.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Runs a test in a given locale and puts the previous one back.
class ScopedLocale {
public:
    // QLocale() without arguments is a copy of the current default, and the initializer runs
    // before the body, so the old default is held before it is replaced.
    explicit ScopedLocale(const QLocale& locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

const QDateTime moment(QDate(2014, 3, 1), QTime(10, 20, 30), Qt::LocalTime);

} // namespace

TEST(DateFormatter, WritesEachForm) {
    ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DateFormatter::universalDateString(moment), QStringLiteral("2014-03-01T10:20:30"));
    EXPECT_EQ(DateFormatter::monthYearDateString(moment), QStringLiteral("03/2014"));
    EXPECT_EQ(DateFormatter::dayMonthYearDateString(moment), QStringLiteral("3/1/14"));
    EXPECT_EQ(DateUtilities::longFormatDayOnly(moment), QStringLiteral("Saturday, March 1, 2014"));
    EXPECT_TRUE(DateUtilities::longFormatDescription(moment).startsWith(QStringLiteral("Saturday, March 1, 2014 ")));
    EXPECT_TRUE(DateUtilities::longFormatDescription(moment).contains(QStringLiteral("10:20")));
    EXPECT_TRUE(DateFormatter::timeString(moment).startsWith(QStringLiteral("10:20")));
    // The same instant expressed in UTC must still print as local time. In a zone two hours ahead
    // of UTC, the UTC value holds 08:20:30 and the text still says 10:20:30.
    EXPECT_EQ(DateFormatter::universalDateString(moment.toUTC()), QStringLiteral("2014-03-01T10:20:30"));
    EXPECT_EQ(DateFormatter::universalDateString(QDateTime()), QString());
    EXPECT_EQ(DateUtilities::longFormatDescription(QDateTime()), QString());
}

TEST(DateFormatter, ParsesTheFirstFormThatFits) {
    ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime firstOfMarch(QDate(2014, 3, 1), QTime(0, 0), Qt::LocalTime);
    // Text without a day or time is filled in: 03/2014 becomes midnight on the first. 2014-03-01
    // alone fits none of the forms, and month 13 is refused instead of rolling over into the next
    // year.
    const struct {
        const char* text;
        std::optional<QDateTime> date;
    } cases[] = {
        {"2014-03-01T10:20:30", moment}, {"3/1/14", firstOfMarch},     {"3/1/2014", firstOfMarch},
        {"03/2014", firstOfMarch},       {"2014-03-01", std::nullopt}, {"2014-13-01T10:20:30", std::nullopt},
        {"13/2014", std::nullopt},       {"yesterday", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> parsed = DateFormatter::parseDateString(QString::fromLatin1(c.text));
        EXPECT_EQ(parsed.has_value(), c.date.has_value());
        if (parsed && c.date) {
            EXPECT_EQ(*parsed, *c.date);
            EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime);
        }
    }
    EXPECT_EQ(DateFormatter::dateWithMonthYearString(QStringLiteral("2014-03-01T10:20:30")), std::nullopt);
    EXPECT_EQ(DateFormatter::dateWithUniversalString(QStringLiteral("03/2014")), std::nullopt);
}

TEST(DateFormatter, ShortFormsReadBackInEveryLocale) {
    // Both dates have zero seconds, so the times still compare equal if the written form leaves
    // seconds out.
    const QDateTime recent(QDate(2014, 3, 1), QTime(10, 20), Qt::LocalTime);
    // With a two-digit year this date is written as 12/31/50 in the United States, and it must
    // read back as 1950, not 2050.
    const QDateTime older(QDate(1950, 12, 31), QTime(23, 5), Qt::LocalTime);
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
          QLocale(QLocale::French, QLocale::France), QLocale(QLocale::Japanese, QLocale::Japan),
          QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        SCOPED_TRACE(locale.name().toStdString());
        ScopedLocale scoped(locale);
        for (const QDateTime& date : {recent, older}) {
            const auto day = DateFormatter::dateWithDayMonthYearString(DateFormatter::dayMonthYearDateString(date));
            ASSERT_TRUE(day.has_value());
            EXPECT_EQ(day->date(), date.date());
            const auto time = DateFormatter::parseTimeString(DateFormatter::timeString(date));
            ASSERT_TRUE(time.has_value());
            EXPECT_EQ(time->time(), date.time());
            // Text with only a time names no day, so the parser supplies 1 January 2000.
            EXPECT_EQ(time->date(), QDate(2000, 1, 1));
            // The numeric forms do not depend on the locale.
            EXPECT_EQ(DateFormatter::parseDateString(DateFormatter::universalDateString(date)), date);
            EXPECT_EQ(DateFormatter::monthYearDateString(date), date.toString(QStringLiteral("MM/yyyy")));
        }
        EXPECT_EQ(DateFormatter::parseTimeString(QStringLiteral("not a time")), std::nullopt);
    }
}
