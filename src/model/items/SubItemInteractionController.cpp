/*
 * Builds the faces of one item and passes a face's card data on to the right operation of that
 * item. Faces made for one item share ownership of it, so data set through any copy reaches the
 * same object.
 */
#include "model/items/SubItemInteractionController.h"

SubItemInteractionController SubItemInteractionController::subItemRelatedTo(std::shared_ptr<Item> itemIC, int type) {
    SubItemInteractionController face;
    face.setItemIC(std::move(itemIC));
    face.setType(type);
    return face;
}

QList<SubItemInteractionController> SubItemInteractionController::subItemICs(const std::shared_ptr<Item>& itemIC) {
    QList<SubItemInteractionController> faces{subItemRelatedTo(itemIC, MainCard)};
    // The second document adds a middle face, giving types 0, 2, 1; without it the list is 0, 1,
    // as it also is for a null item.
    if (itemIC && itemIC->hasFileDocument2()) {
        faces.append(subItemRelatedTo(itemIC, SecondFace));
    }
    faces.append(subItemRelatedTo(itemIC, NoteCard));
    return faces;
}

bool SubItemInteractionController::isInCreationMode() const {
    return itemIC_ && itemIC_->contextName() == u"FileContextConfig";
}

bool SubItemInteractionController::isInReviewModeForImport() const {
    return itemIC_ && itemIC_->contextName() == u"FileContextExternalImport";
}

bool SubItemInteractionController::isToolBarVisible() const {
    return !isInCreationMode() && !isInReviewModeForImport() && isMainCard();
}

void SubItemInteractionController::setValueForDataContent(const QVariantMap& cardData) const {
    if (!itemIC_) {
        return;
    }
    if (type_ == MainCard) {
        itemIC_->setValueForDataContent(cardData);
    } else if (type_ == NoteCard) {
        itemIC_->setValueForNoteContent(cardData);
    }
}
