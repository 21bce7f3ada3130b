#pragma once

#include "browser/popovers/DateFieldText.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCalendarWidget;
class QSpinBox;
class QTimeEdit;

// The popover content in which a date, time or month-and-year field is entered. It opens on the field's text and
// hands every change to its change handler at once; there is no OK button, closing keeps the last value.
class DatePickerViewController : public QWidget {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(const QString& text)>;

    DatePickerViewController(DateFieldText::Kind kind, const QString& dateStrValue, QWidget* parent = nullptr);
    ~DatePickerViewController() override;

    // The kind of a field type ("Date", "Time", "MonthYear"); nothing for other fields.
    [[nodiscard]] static std::optional<DateFieldText::Kind> kindForFieldType(const QString& fieldType);

    void setChangeHandler(ChangeHandler handler) { handler_ = std::move(handler); }
    [[nodiscard]] DateFieldText::Kind kind() const { return kind_; }
    [[nodiscard]] const QString& dateStrValue() const { return dateStrValue_; }

    // Present by kind: the calendar for dates, the time editor for times, the two steppers for months and years.
    [[nodiscard]] QCalendarWidget* datePicker() const { return datePicker_; }
    [[nodiscard]] QTimeEdit* timePicker() const { return timePicker_; }
    [[nodiscard]] QSpinBox* monthTF() const { return monthTF_; }
    [[nodiscard]] QSpinBox* yearTF() const { return yearTF_; }

private:
    void controlTextDidChange();

    DateFieldText::Kind kind_;
    QString dateStrValue_;
    ChangeHandler handler_;
    QCalendarWidget* datePicker_ = nullptr;
    QTimeEdit* timePicker_ = nullptr;
    QSpinBox* monthTF_ = nullptr;
    QSpinBox* yearTF_ = nullptr;
};
