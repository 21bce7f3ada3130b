/*
 * Holds the check state of the listed rows and derives the select-all box from it. The change
 * notification names no row, so a listener has to read the rows again, for instance with
 * selectAllState(). Pressing the box writes to the rows with their announcements muted.
 */
#include "sync/CategoryToMoveObject.h"

#include "platform/NotificationCenter.h"

#include <algorithm>

const QString CategoryToMoveObject::CategoryToMoveSelectionChanged = QStringLiteral("CategoryToMoveSelectionChanged");

CategoryToMoveObject::CategoryToMoveObject(std::shared_ptr<CategoryInteractionController> catIC)
    : catIC_(std::move(catIC)) {}

void CategoryToMoveObject::setIsSelected(bool selected) {
    isSelected_ = selected;
    // Posted even when the row already had this value.
    if (sendNotificationOnUpdate_)
        NotificationCenter::defaultCenter().post(CategoryToMoveSelectionChanged);
}

namespace CategoryMoveSelection {

State selectAllState(const CategoryToMoveList& rows) {
    // Every row counts here, selectable or not: of 3 rows, 1 or 2 selected give Mixed and 3 give
    // On.
    const auto selected = std::count_if(rows.cbegin(), rows.cend(), [](const auto& row) { return row->isSelected(); });
    if (selected > 0 && selected < rows.size())
        return State::Mixed;
    if (selected > 0 && selected == rows.size())
        return State::On;
    return State::Off;
}

State selectAllValueChanged(const CategoryToMoveList& rows, State shown) {
    const State state = shown == State::Mixed ? State::On : shown;
    for (const auto& row : rows) {
        // The row's own setting is put back afterwards, so a row that was silent before stays
        // silent.
        const bool announce = row->sendNotificationOnUpdate();
        row->setSendNotificationOnUpdate(false);
        row->setIsSelected(state == State::On);
        row->setSendNotificationOnUpdate(announce);
    }
    return state;
}

CategoryToMoveList rowsToMove(const CategoryToMoveList& rows) {
    CategoryToMoveList chosen;
    // Select-all also checks rows that are not selectable, so being selected is not enough to be
    // moved.
    std::copy_if(rows.cbegin(), rows.cend(), std::back_inserter(chosen),
                 [](const auto& row) { return row->isSelected() && row->isSelectable(); });
    return chosen;
}

} // namespace CategoryMoveSelection
