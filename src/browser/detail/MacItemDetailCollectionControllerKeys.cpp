/*
 * Works out where tabbing enters and leaves the title and the cards, and hands those widgets to
 * the keyboard manager. The cards come from the current faces, and the note card's ends are looked
 * up by field order. The pointers belong to the present views, so the report has to be repeated
 * when faces or title field change.
 */
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/KeyboardManagerItem.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/SubItemViewPrototype.h"

#include <QLineEdit>

// A linear search in which the first field with a matching order wins; nullptr means the card has
// no such field.
QWidget* FullSizeCardView::responderForFieldTag(int tag) const {
    for (const FieldViewController* field : fieldViewControllers_) {
        if (field->order() == tag)
            return field->valueView();
    }
    return nullptr;
}

void MacItemDetailCollectionController::reportTabEnds() {
    if (!keyboardManager_)
        return;
    const FullSizeCardView* mainCard = nullptr;
    const FullSizeCardView* noteCard = nullptr;
    // Only the first card of each kind counts: once set, a pointer is kept and later faces are
    // passed over.
    for (const SubItemViewPrototype* face : faceItems_) {
        switch (face->representedObject().type()) {
        case SubItemInteractionController::NoteCard:
            noteCard = noteCard ? noteCard : face->cardView();
            break;
        case SubItemInteractionController::SecondFace:
            break;
        default:
            mainCard = mainCard ? mainCard : face->cardView();
            break;
        }
    }
    KeyboardManagerItem& keys = *keyboardManager_;
    keys.setTitleResponder(titleFieldInCreationModeOnly_ ? titleFieldInCreationModeOnly_.data() : titleInEditMode_);
    // Missing cards are reported as nullptr, so ends from an earlier set of faces do not linger.
    keys.setFirstMainCardResponder(mainCard ? mainCard->firstNextResponder() : nullptr);
    keys.setLastMainCardResponder(mainCard ? mainCard->lastNextResponder() : nullptr);
    keys.setFirstNoteCardResponder(noteCard ? noteCard->responderForFieldTag(91) : nullptr);
    keys.setFirstContactCardResponder(noteCard ? noteCard->responderForFieldTag(92) : nullptr);
    keys.setLastContactCardResponder(noteCard ? noteCard->responderForFieldTag(95) : nullptr);
    keys.setFirstWebCardResponder(noteCard ? noteCard->responderForFieldTag(96) : nullptr);
    keys.setLastWebCardResponder(noteCard ? noteCard->responderForFieldTag(99) : nullptr);
}
