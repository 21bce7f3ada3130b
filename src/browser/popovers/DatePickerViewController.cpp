/*
 * Shows one input widget for a field's kind, fills it from the field's text and turns each later
 * change back into text for the change handler. DateFieldText does the reading and writing, so the
 * widgets hold only dates, times and numbers. The constructor sets a widget's value before
 * connecting its signal; after that, user changes go through controlTextDidChange to the handler.
 */
#include "browser/popovers/DatePickerViewController.h"

#include "store/resources/LocaleManager.h"

#include <QCalendarWidget>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

DatePickerViewController::DatePickerViewController(DateFieldText::Kind kind, const QString& dateStrValue,
                                                   QWidget* parent)
    : QWidget(parent), kind_(kind), dateStrValue_(dateStrValue) {
    setObjectName(QStringLiteral("datePickerViewController"));
    // An empty text opens on now; a text that cannot be read opens on now as well, and nothing is sent until the
    // person changes the value.
    const QDateTime shown = DateFieldText::read(kind, dateStrValue).value_or(QDateTime::currentDateTime());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    switch (kind) {
    case DateFieldText::Kind::Date:
        datePicker_ = new QCalendarWidget(this);
        datePicker_->setObjectName(QStringLiteral("datePicker"));
        datePicker_->setGridVisible(false);
        datePicker_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // The range is set before the date because the calendar holds a selected date within its
        // range.
        datePicker_->setDateRange(QDate(DateFieldText::kFirstYear, 1, 1), QDate(DateFieldText::kLastYear, 12, 31));
        datePicker_->setSelectedDate(shown.date());
        layout->addWidget(datePicker_);
        connect(datePicker_, &QCalendarWidget::selectionChanged, this, &DatePickerViewController::controlTextDidChange);
        break;
    case DateFieldText::Kind::Time:
        timePicker_ = new QTimeEdit(shown.time(), this);
        timePicker_->setObjectName(QStringLiteral("timePicker"));
        timePicker_->setDisplayFormat(QLocale().timeFormat(QLocale::ShortFormat));
        timePicker_->setMinimumWidth(140);
        layout->addWidget(timePicker_);
        connect(timePicker_, &QTimeEdit::timeChanged, this, &DatePickerViewController::controlTextDidChange);
        break;
    case DateFieldText::Kind::MonthYear: {
        // Month and year are read from the raw text, not from the value shown above: "3/2016"
        // fills 3 and 2016, while a text without a slash gives no value and opens on the current
        // month.
        const auto value = DateFieldText::readMonthYear(dateStrValue);
        const QDate today = QDate::currentDate();
        auto* form = new QFormLayout;
        monthTF_ = new QSpinBox(this);
        monthTF_->setObjectName(QStringLiteral("monthTF"));
        monthTF_->setRange(1, 12);
        // Stepping up from 12 gives 1 and leaves the year as it is.
        monthTF_->setWrapping(true);
        monthTF_->setValue(value ? value->month : today.month());
        yearTF_ = new QSpinBox(this);
        yearTF_->setObjectName(QStringLiteral("yearTF"));
        // A spin box starts with the range 0-99 and clamps to it, so 2016 set before this call
        // would be cut to 99.
        yearTF_->setRange(DateFieldText::kFirstYear, DateFieldText::kLastYear);
        yearTF_->setGroupSeparatorShown(false);
        yearTF_->setValue(value ? value->year : today.year());
        monthTF_->setMinimumWidth(90);
        yearTF_->setMinimumWidth(90);
        form->addRow(LocaleManager::translate(QStringLiteral("Month")), monthTF_);
        form->addRow(LocaleManager::translate(QStringLiteral("Year")), yearTF_);
        layout->addLayout(form);
        // Either stepper sends the whole text, so going from 3/2016 to 4/2017 calls the handler at
        // least twice, with an intermediate month and year in between.
        connect(monthTF_, &QSpinBox::valueChanged, this, &DatePickerViewController::controlTextDidChange);
        connect(yearTF_, &QSpinBox::valueChanged, this, &DatePickerViewController::controlTextDidChange);
        break;
    }
    }
}

DatePickerViewController::~DatePickerViewController() = default;

// The match is exact and case-sensitive: "date" gives nothing. Being static, it can be asked
// before a picker is built.
std::optional<DateFieldText::Kind> DatePickerViewController::kindForFieldType(const QString& fieldType) {
    if (fieldType == QLatin1String("Date"))
        return DateFieldText::Kind::Date;
    if (fieldType == QLatin1String("Time"))
        return DateFieldText::Kind::Time;
    if (fieldType == QLatin1String("MonthYear"))
        return DateFieldText::Kind::MonthYear;
    return std::nullopt;
}

// The constructor made the widget for kind_, which does not change afterwards, so the pointer used
// in each case is set. dateStrValue_ is not updated here and stays the text the picker opened
// with.
void DatePickerViewController::controlTextDidChange() {
    QString text;
    switch (kind_) {
    case DateFieldText::Kind::Date:
        // startOfDay gives the day's first valid moment, also where a clock change skips midnight.
        text = DateFieldText::text(kind_, datePicker_->selectedDate().startOfDay());
        break;
    case DateFieldText::Kind::Time:
        // Today's date only completes the QDateTime that text() takes; the time is what was
        // entered.
        text = DateFieldText::text(kind_, QDateTime(QDate::currentDate(), timePicker_->time()));
        break;
    case DateFieldText::Kind::MonthYear:
        text = DateFieldText::monthYearText({monthTF_->value(), yearTF_->value()});
        break;
    }
    // No handler may be set yet, and calling an empty std::function throws.
    if (handler_)
        handler_(text);
}
