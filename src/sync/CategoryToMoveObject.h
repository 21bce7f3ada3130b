#pragma once

#include <QList>
#include <QString>

#include <memory>

class CategoryInteractionController;

// One category listed in the move-to-cloud sheet, with its check box.
class CategoryToMoveObject {
public:
    static const QString CategoryToMoveSelectionChanged;

    explicit CategoryToMoveObject(std::shared_ptr<CategoryInteractionController> catIC = {});

    [[nodiscard]] const std::shared_ptr<CategoryInteractionController>& catIC() const { return catIC_; }
    [[nodiscard]] bool isSelected() const { return isSelected_; }
    // Stores the value, then announces the change when the row is set to announce.
    void setIsSelected(bool selected);
    [[nodiscard]] bool isSelectable() const { return isSelectable_; }
    void setIsSelectable(bool selectable) { isSelectable_ = selectable; }
    [[nodiscard]] bool sendNotificationOnUpdate() const { return sendNotificationOnUpdate_; }
    void setSendNotificationOnUpdate(bool send) { sendNotificationOnUpdate_ = send; }

private:
    std::shared_ptr<CategoryInteractionController> catIC_;
    bool isSelected_ = false;
    bool isSelectable_ = false;
    bool sendNotificationOnUpdate_ = false;
};

using CategoryToMoveList = QList<std::shared_ptr<CategoryToMoveObject>>;

// The select-all check box over the movable rows.
namespace CategoryMoveSelection {
enum class State { Off, Mixed, On };

// On when every row is selected, mixed when some are, off otherwise (an empty list is off).
[[nodiscard]] State selectAllState(const CategoryToMoveList& rows);
// The user pressed the check box showing `shown`: a mixed box becomes on; on selects every row, off clears them.
// The rows do not announce these changes. Answers the box's new state.
State selectAllValueChanged(const CategoryToMoveList& rows, State shown);
// The rows to move, in list order: selected and selectable.
[[nodiscard]] CategoryToMoveList rowsToMove(const CategoryToMoveList& rows);
} // namespace CategoryMoveSelection
