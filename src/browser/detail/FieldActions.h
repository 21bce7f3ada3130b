#pragma once

#include <QFlags>
#include <QString>

#include <optional>

// What a field of a card offers the user, by its kind, its mode and its card. Outside edit mode a text field with
// a value offers a copy through the clipboard guard, and a masked one (password, PIN) shows its value in large
// type on request; in edit mode a main card's password field has a generator, its date fields a picker, a picture
// field the picture search (only once the search is installed), and a long text takes Return and Tab as text.
class FieldActions {
public:
    enum Action {
        Copy = 0x01,
        ShowInLargeType = 0x02,
        PasswordGenerator = 0x04,
        DatePicker = 0x08,
        PictureSearch = 0x10,
        TypedLineBreaks = 0x20,
    };
    Q_DECLARE_FLAGS(Actions, Action)

    // `onMainCard` is false for the note card, whose fields get neither generator nor picker.
    [[nodiscard]] static Actions actionsFor(const QString& type, bool editMode, bool onMainCard,
                                            bool pictureSearchInstalled);

    [[nodiscard]] static bool isMasked(const QString& type);
    [[nodiscard]] static bool isDatePickerType(const QString& type);
    // The picker layout by field kind: "DatePickerViewCalendar", "DatePickerViewTime", "DatePickerViewMonthYear";
    // nothing for other kinds.
    [[nodiscard]] static std::optional<QString> datePickerXIB(const QString& type);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FieldActions::Actions)
