/*
 * Pins down the rows, labels and stored-value lookups behind the time pickers. A table row holds a
 * time, kept as a string, and its description. A stored number is matched to a row index, and when
 * no row fits, withStoredValue() adds one that describes it. The last test covers the defaults
 * used while a key has no stored value.
 */
#include "ShellFixture.h"

#include "shell/logic/TimePickerModel.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

QStringList times(const TimePeriodTable& table) {
    QStringList out;
    for (const TimePeriod& row : table)
        out << row.time;
    return out;
}

class TimePickerModelTest : public ShellFixture {};

TEST_F(TimePickerModelTest, TablesByFlags) {
    struct Case {
        TimePeriodTable table;
        QStringList times;
    };
    // In the short tables the first flag moves "0" from the front to the end and the second
    // appends "-1" as the last row. The medium tables come out the same for both flag pairs tried,
    // and the long one gains a closing "0" when its flag is set.
    const Case cases[] = {
        {TimePickerModel::timePickerShortPeriodWithNever(false, false), {"0", "30", "120", "300", "600", "900"}},
        {TimePickerModel::timePickerShortPeriodWithNever(true, false), {"30", "120", "300", "600", "900", "0"}},
        {TimePickerModel::timePickerShortPeriodWithNever(true, true), {"30", "120", "300", "600", "900", "0", "-1"}},
        {TimePickerModel::timePickerShortPeriodWithNever(false, true), {"0", "30", "120", "300", "600", "900", "-1"}},
        {TimePickerModel::timePickerMediumPeriodWithNever(true, true), {"10", "30", "60", "1440", "4320", "10080"}},
        {TimePickerModel::timePickerMediumPeriodWithNever(false, false), {"10", "30", "60", "1440", "4320", "10080"}},
        {TimePickerModel::timePickerLongPeriodWithNever(false), {"1", "7", "14", "30", "90", "180"}},
        {TimePickerModel::timePickerLongPeriodWithNever(true), {"1", "7", "14", "30", "90", "180", "0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(times(c.table), c.times);

    // "0" changes its label with the table's never flag only.
    EXPECT_EQ(TimePickerModel::timePickerShortPeriodWithNever(false, false).first().description, "Immediately");
    // Row 5 is "0" here because the first flag moved it behind "900"; row 6 is the appended "-1".
    EXPECT_EQ(TimePickerModel::timePickerShortPeriodWithNever(true, true).at(5).description, "Never");
    EXPECT_EQ(TimePickerModel::timePickerShortPeriodWithNever(true, true).at(6).description, "Forever");
    EXPECT_EQ(TimePickerModel::timePickerShortPeriodWithNever(false, false).at(3).description, "5 Minutes");
}

// A time without a matching label gives an empty string, as 45 does in seconds and in minutes. In
// seconds, 360 and 960 share the labels of 300 and 900, so the default of autoLockTime, 360, still
// has a name.
TEST_F(TimePickerModelTest, Labels) {
    EXPECT_EQ(TimePickerModel::descriptionForTimeInSecond("45", false), "");
    EXPECT_EQ(TimePickerModel::descriptionForTimeInSecond("0", true), "Never");
    EXPECT_EQ(TimePickerModel::descriptionForTimeInSecond("360", false), "5 Minutes");
    EXPECT_EQ(TimePickerModel::descriptionForTimeInSecond("960", false), "15 Minutes");
    EXPECT_EQ(TimePickerModel::descriptionForTimeInMinutes("60"), "1 hour");
    EXPECT_EQ(TimePickerModel::descriptionForTimeInMinutes("4320"), "3 days");
    EXPECT_EQ(TimePickerModel::descriptionForTimeInMinutes("45"), "");
    EXPECT_EQ(TimePickerModel::descriptionForTimeInDays("14"), "2 weeks");
    EXPECT_EQ(TimePickerModel::descriptionForTimeInDays("-1"), "Forever");
    EXPECT_EQ(TimePickerModel::descriptionForTimeInDays("2"), "");
}

TEST_F(TimePickerModelTest, StoredValuesFindTheirRow) {
    const TimePeriodTable shortTable = TimePickerModel::timePickerShortPeriodWithNever(false, false);
    struct Case {
        double stored;
        int index;    // in the table itself
        int ownRowAt; // in the table with the stored value's row (-1: no row added)
    };
    // The table has six rows, so an added one lands at index 6. 360 counts as the 300 row and 960
    // as the 900 row, so neither gets its own; 45, -1 and 7200 match nothing, read as index 0 in
    // the plain table, and need one.
    const Case cases[] = {
        {300, 3, -1}, {360, 3, -1}, {900, 5, -1}, {960, 5, -1}, {0, 0, -1}, {45, 0, 6}, {-1, 0, 6}, {7200, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(TimePickerModel::indexForInterval(c.stored, shortTable), c.index);
        const TimePeriodTable shown =
            TimePickerModel::withStoredValue(shortTable, c.stored, TimePickerModel::Unit::Seconds);
        if (c.ownRowAt < 0) {
            EXPECT_EQ(shown, shortTable);
        } else {
            ASSERT_EQ(shown.size(), shortTable.size() + 1);
            // The added row must be found again and give back the exact number, so showing a
            // stored value does not change it.
            EXPECT_EQ(TimePickerModel::indexForInterval(c.stored, shown), c.ownRowAt);
            EXPECT_EQ(TimePickerModel::timeIntervalAtIndex(c.ownRowAt, shown), c.stored);
        }
    }
    EXPECT_EQ(TimePickerModel::withStoredValue(shortTable, 45, TimePickerModel::Unit::Seconds).last().description,
              "45 Seconds");
    // An index outside the table reads as 0 instead of running off its end.
    EXPECT_EQ(TimePickerModel::timeIntervalAtIndex(99, shortTable), 0);
    EXPECT_EQ(TimePickerModel::timeIntervalAtIndex(-1, shortTable), 0);
}

TEST_F(TimePickerModelTest, PersistentKeys) {
    EXPECT_EQ(TimePickerModel::defaultValueForPersistentKey("autoLockTime"), "360");
    EXPECT_EQ(TimePickerModel::defaultValueForPersistentKey("backupReminder"), "14");
    EXPECT_EQ(TimePickerModel::defaultValueForPersistentKey("sharingAvailable"), "1440");
    EXPECT_EQ(TimePickerModel::defaultValueForPersistentKey("gracePeriodTime"), "0");
    EXPECT_EQ(TimePickerModel::getCurrentTimeForPersistentKey("backupReminder"), QVariant(QStringLiteral("14")));
    // Saved as a number although the default is a string, so the reader converts with toInt().
    ASSERT_TRUE(UserDefaults::sharedInstance().setValue("backupReminder", 30));
    EXPECT_EQ(TimePickerModel::getCurrentTimeForPersistentKey("backupReminder").toInt(), 30);
}

} // namespace
