/*
 * Checks the date, time and month/year picker together with the text conversions behind it. The
 * conversions are tested without a widget, through tables of typed texts and expected results. The
 * picker tests open a real widget on a field's text, drive its calendar, time edit or spin boxes,
 * and compare what its change handler received. The fixture fixes the default locale to en_US
 * around each of its tests, because several expected texts are written in US order.
 */
#include "browser/popovers/DatePickerViewController.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

class DatePickerTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(saved_); }

    // Opens a picker that records every text it hands to the field.
    std::unique_ptr<DatePickerViewController> open(DateFieldText::Kind kind, const QString& text) {
        auto picker = std::make_unique<DatePickerViewController>(kind, text);
        // The handler is attached after construction, so what is recorded starts here: a text sent
        // on show or by a later change. It captures the fixture, which outlives the pickers
        // because they are locals of the test body.
        picker->setChangeHandler([this](const QString& value) { sent_.append(value); });
        picker->show();
        return picker;
    }

    // A default-constructed QLocale takes the default in force at that moment. The fixture is
    // built before SetUp runs, so this holds the earlier locale and TearDown can restore it.
    QLocale saved_;
    // Shared by every picker opened in one test and never cleared, so an empty list speaks for all
    // pickers opened so far.
    QStringList sent_;
};

TEST(DateFieldTextTest, MonthYearTexts) {
    using MY = DateFieldText::MonthYear;
    // Out-of-range numbers are pulled to the nearest limit instead of being rejected: months to
    // 1..12, years to 1900..2199. So 13 becomes 12, and the year 16 becomes 1900, not 2016. A
    // month that is no number counts as 1. A text with one part or three parts does not read at
    // all.
    const struct {
        const char* text;
        std::optional<MY> expected;
    } cases[] = {
        {"3/2016", MY{3, 2016}},  {"12/1999", MY{12, 1999}},  {"13/2016", MY{12, 2016}}, {"0/2016", MY{1, 2016}},
        {"ab/2016", MY{1, 2016}}, {"3/16", MY{3, 1900}},      {"3/98765", MY{3, 2199}},  {" 4 / 2020 ", MY{4, 2020}},
        {"2016", std::nullopt},   {"1/2/2016", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<MY> read = DateFieldText::readMonthYear(QString::fromUtf8(c.text));
        // Stops the test on a mismatch, so both optionals hold a value when they are dereferenced
        // below.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(*read, *c.expected) << c.text;
        }
    }
    EXPECT_EQ(DateFieldText::monthYearText({3, 2016}), QStringLiteral("3/2016"));
    // Writing applies the same limits as reading: month 13 gives 12 and year 20160 gives 2199.
    EXPECT_EQ(DateFieldText::monthYearText({13, 20160}), QStringLiteral("12/2199"));
}

TEST_F(DatePickerTest, DatesAreWrittenWithFourDigitYearsAndReadBack) {
    const QDateTime date = QDate(2016, 3, 14).startOfDay();
    const QString text = DateFieldText::text(DateFieldText::Kind::Date, date);
    EXPECT_EQ(text, QStringLiteral("3/14/2016"));
    EXPECT_EQ(DateFieldText::read(DateFieldText::Kind::Date, text), date);
    // A two-digit year lands in this century: 16 reads as 2016, not 1916.
    EXPECT_EQ(DateFieldText::read(DateFieldText::Kind::Date, QStringLiteral("3/14/16")), date);
    EXPECT_FALSE(DateFieldText::read(DateFieldText::Kind::Date, QStringLiteral("next week")));
}

TEST_F(DatePickerTest, CalendarOpensOnTheFieldOrTodayAndSendsOnlyChanges) {
    auto empty = open(DateFieldText::Kind::Date, QString());
    ASSERT_TRUE(empty->datePicker());
    EXPECT_FALSE(empty->monthTF());
    EXPECT_EQ(empty->datePicker()->selectedDate(), QDate::currentDate());
    auto unreadable = open(DateFieldText::Kind::Date, QStringLiteral("sometime"));
    EXPECT_EQ(unreadable->datePicker()->selectedDate(), QDate::currentDate());
    // Falling back to today only moves the calendar. Neither picker may write today's date into a
    // field the user has not touched.
    EXPECT_TRUE(sent_.isEmpty());

    auto picker = open(DateFieldText::Kind::Date, QStringLiteral("3/14/2016"));
    EXPECT_EQ(picker->datePicker()->selectedDate(), QDate(2016, 3, 14));
    EXPECT_TRUE(sent_.isEmpty());
    picker->datePicker()->setSelectedDate(QDate(2016, 3, 15));
    EXPECT_EQ(sent_, QStringList{QStringLiteral("3/15/2016")});
}

TEST_F(DatePickerTest, TimeFollowsTheField) {
    const QLocale locale;
    auto picker = open(DateFieldText::Kind::Time, locale.toString(QTime(9, 30), QLocale::ShortFormat));
    ASSERT_TRUE(picker->timePicker());
    EXPECT_EQ(picker->timePicker()->time(), QTime(9, 30));
    picker->timePicker()->setTime(QTime(21, 45));
    // Guards last(), which must not be called on an empty list. Only the final text is compared,
    // so intermediate sends would be accepted.
    ASSERT_FALSE(sent_.isEmpty());
    EXPECT_EQ(sent_.last(), locale.toString(QTime(21, 45), QLocale::ShortFormat));
}

TEST_F(DatePickerTest, MonthYearOpensOnTheFieldAndRefusesAThirteenthMonth) {
    auto picker = open(DateFieldText::Kind::MonthYear, QStringLiteral("3/2016"));
    ASSERT_TRUE(picker->monthTF());
    EXPECT_FALSE(picker->datePicker());
    EXPECT_EQ(picker->monthTF()->value(), 3);
    EXPECT_EQ(picker->yearTF()->value(), 2016);
    EXPECT_TRUE(sent_.isEmpty());

    picker->monthTF()->setFocus();
    // With the 3 selected, the typed digits replace it instead of being added to it. The checks
    // leave open which digits the box keeps, but the last text sent must agree with its value.
    picker->monthTF()->selectAll();
    QTest::keyClicks(picker->monthTF(), QStringLiteral("13"));
    EXPECT_LE(picker->monthTF()->value(), 12);
    EXPECT_FALSE(sent_.contains(QStringLiteral("13/2016")));
    EXPECT_EQ(sent_.last(), QStringLiteral("%1/2016").arg(picker->monthTF()->value()));

    // The month stepper wraps; the year stays within four digits.
    picker->monthTF()->setValue(12);
    // Going from 12 to 1 does not carry into the year, which stays 2016.
    picker->monthTF()->stepUp();
    EXPECT_EQ(sent_.last(), QStringLiteral("1/2016"));
    picker->yearTF()->setValue(99999);
    EXPECT_EQ(sent_.last(), QStringLiteral("1/2199"));

    // Without a slash the text does not read as month and year, so both boxes show today's values;
    // the 2016 is not picked up as a year.
    auto oneField = open(DateFieldText::Kind::MonthYear, QStringLiteral("2016"));
    EXPECT_EQ(oneField->monthTF()->value(), QDate::currentDate().month());
    EXPECT_EQ(oneField->yearTF()->value(), QDate::currentDate().year());
}

TEST(DatePickerKindTest, FieldTypes) {
    EXPECT_EQ(DatePickerViewController::kindForFieldType(QStringLiteral("Date")), DateFieldText::Kind::Date);
    EXPECT_EQ(DatePickerViewController::kindForFieldType(QStringLiteral("Time")), DateFieldText::Kind::Time);
    EXPECT_EQ(DatePickerViewController::kindForFieldType(QStringLiteral("MonthYear")), DateFieldText::Kind::MonthYear);
    EXPECT_FALSE(DatePickerViewController::kindForFieldType(QStringLiteral("Text")));
}

} // namespace
