/*
 * Decides by exact type strings and a few flags what a field offers, and keeps no state. Picture
 * fields are settled first, then fields outside edit mode, and only then are the editing actions
 * added, so Copy is never combined with an editing action.
 */
#include "browser/detail/FieldActions.h"

bool FieldActions::isMasked(const QString& type) {
    return type == u"Password" || type == u"Numeric Password";
}

bool FieldActions::isDatePickerType(const QString& type) {
    return type == u"Date" || type == u"Time" || type == u"MonthYear";
}

std::optional<QString> FieldActions::datePickerXIB(const QString& type) {
    if (type == u"Date")
        return QStringLiteral("DatePickerViewCalendar");
    if (type == u"Time")
        return QStringLiteral("DatePickerViewTime");
    if (type == u"MonthYear")
        return QStringLiteral("DatePickerViewMonthYear");
    return std::nullopt;
}

FieldActions::Actions FieldActions::actionsFor(const QString& type, bool editMode, bool onMainCard,
                                               bool pictureSearchInstalled) {
    Actions actions;
    if (type == u"ImageButton") {
        if (editMode && pictureSearchInstalled)
            actions |= PictureSearch;
        return actions;
    }
    if (!editMode) {
        actions |= Copy;
        if (isMasked(type))
            actions |= ShowInLargeType;
        return actions;
    }
    if (type == u"Long String")
        actions |= TypedLineBreaks;
    // Compares with "Password" instead of calling isMasked, because a "Numeric Password" is masked
    // too but gets no generator.
    if (onMainCard && type == u"Password")
        actions |= PasswordGenerator;
    if (onMainCard && isDatePickerType(type))
        actions |= DatePicker;
    // Still empty for a type none of the tests above matched.
    return actions;
}
