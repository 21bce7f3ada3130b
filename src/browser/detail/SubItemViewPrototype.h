#pragma once

#include "model/items/ItemInterationController.h"
#include "model/items/SubItemInteractionController.h"

#include <QVariantMap>
#include <QWidget>

#include <functional>

class FullSizeCardView;
class QToolButton;

// One face of the shown item in the detail panel: a full-size card the face is drawn into, in view or edit mode.
// It remembers what it was filled with, so the panel can tell whether the user changed anything.
class SubItemViewPrototype : public QWidget {
    Q_OBJECT
public:
    explicit SubItemViewPrototype(QWidget* parent = nullptr);

    // Shows `face` of `item` (the face's own item, as its concrete controller).
    void setRepresentedObject(const SubItemInteractionController& face, const ItemICPtr& item, bool editMode);
    [[nodiscard]] const SubItemInteractionController& representedObject() const { return face_; }
    // Redraws the face in the other mode; nothing when the mode is already the one asked.
    void setEditMode(bool editMode);
    [[nodiscard]] bool isInEditMode() const { return isInEditMode_; }

    // The card's data as the user left it.
    [[nodiscard]] QVariantMap dictValues() const;
    // Whether the card now differs from what it was filled with.
    [[nodiscard]] bool hasChanges() const;
    // Hands the card's data to `face` (of this item or, for a new item, of the item made from it).
    void dumpValueInSubItem(const SubItemInteractionController& face) const;
    // What the card holds now is what the item holds.
    void markSaved() { filledContent_ = dictValues(); }
    [[nodiscard]] FullSizeCardView* cardView() const { return cardView_; }
    [[nodiscard]] bool isMouseOver() const { return isMouseOver_; }
    // Where the title being typed is read (the panel's title field), for the picture search's text.
    void setSearchingTextSource(std::function<QString()> typedTitle) { typedTitle_ = std::move(typedTitle); }
    // The text a picture field of this face starts its search from: the title being typed when there is one,
    // else what the picture search proposes for the item's title.
    [[nodiscard]] QString searchingTextForGoogle() const;
    // The preview button of a document's face: opens or closes the preview of the list's selection.
    void qlPreviewButtonPressed();
    [[nodiscard]] QToolButton* qlPreviewButton() const { return qlPreviewButton_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void render();

    SubItemInteractionController face_;
    ItemICPtr item_;
    FullSizeCardView* cardView_ = nullptr;
    QToolButton* qlPreviewButton_ = nullptr;
    QVariantMap filledContent_;
    std::function<QString()> typedTitle_;
    bool isInEditMode_ = false;
    bool isMouseOver_ = false;
};
