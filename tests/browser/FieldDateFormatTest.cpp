/*
 * Checks the conversion of date fields between their stored form, such as 2014-03-01T00:00:00, and
 * the text shown in a locale. One test feeds each result into the next conversion to catch values
 * that drift, the other compares single conversions in both directions. The locale is passed to
 * each call.
 */
#include "browser/detail/FieldDateFormat.h"

#include <gtest/gtest.h>

namespace {

// A date saved, shown, read back and saved again keeps its day across several rounds, in locales whose short format
// writes two-digit years.
TEST(FieldDateFormatTest, DatesSurviveRepeatedSaves) {
    // The 1930 rows are the critical ones: shown as 30, the year could come back as 2030, while
    // 2014 would survive being cut to 14.
    const struct {
        const char* locale;
        const char* stored;
    } cases[] = {
        {"en_US", "1930-03-01T00:00:00"},
        {"en_US", "2014-03-01T00:00:00"},
        {"de_DE", "1930-03-01T00:00:00"},
        {"de_DE", "2014-03-01T00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.stored);
        const QLocale locale{QString::fromLatin1(c.locale)};
        QString stored = QString::fromLatin1(c.stored);
        for (int save = 0; save < 3; ++save) {
            const QString shown = FieldDateFormat::displayText(QStringLiteral("Date"), stored, locale);
            // The first four characters of the stored text are the year, for example 1930.
            EXPECT_TRUE(shown.contains(stored.left(4))) << shown.toStdString(); // four-digit year on screen
            stored = FieldDateFormat::storedText(QStringLiteral("Date"), shown, locale);
        }
        EXPECT_EQ(stored, QString::fromLatin1(c.stored));
    }
}

TEST(FieldDateFormatTest, KindsAndFreeText) {
    const QLocale us(QStringLiteral("en_US"));
    // A date is stored at midnight and a month/year on the first of its month. The String row
    // looks like a date but stays as it is, because the type decides, not the text.
    const struct {
        const char* type;
        const char* shown;
        const char* stored;
    } cases[] = {
        {"Date", "3/1/2014", "2014-03-01T00:00:00"},
        {"Date", "3/1/14", "2014-03-01T00:00:00"}, // typed with two digits: this century
        {"Date", "next tuesday", "next tuesday"},  // does not read: kept as typed
        {"Date", "", ""},
        {"MonthYear", "04/2027", "2027-04-01T00:00:00"},
        {"MonthYear", "4/2027", "2027-04-01T00:00:00"}, // as the picker writes it
        {"String", "3/1/14", "3/1/14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.shown);
        EXPECT_EQ(FieldDateFormat::storedText(QString::fromLatin1(c.type), QString::fromLatin1(c.shown), us),
                  QString::fromLatin1(c.stored));
    }
    // A time has no day of its own and is stored on 2001-01-01. The shown text comes from the
    // locale, so the test does not depend on how its short format is spelled.
    EXPECT_EQ(FieldDateFormat::storedText(QStringLiteral("Time"), us.toString(QTime(14, 30), QLocale::ShortFormat), us),
              QStringLiteral("2001-01-01T14:30:00"));
    EXPECT_EQ(FieldDateFormat::displayText(QStringLiteral("MonthYear"), QStringLiteral("2027-04-01T00:00:00"), us),
              QStringLiteral("04/2027"));
    EXPECT_EQ(FieldDateFormat::displayText(QStringLiteral("Time"), QStringLiteral("2001-01-01T14:30:00"), us),
              us.toString(QTime(14, 30), QLocale::ShortFormat));
}

} // namespace
