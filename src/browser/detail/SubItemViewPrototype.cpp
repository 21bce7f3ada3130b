/*
 * Draws the faces of an item into one reused card view and keeps a snapshot of what the card then
 * holds. setRepresentedObject() and setEditMode() store their arguments and call render(), which
 * chooses the drawing by the face's type and takes the snapshot last. hasChanges() compares the
 * card's present data with that snapshot, and dumpValueInSubItem() passes the same data to a face.
 */
#include "browser/detail/SubItemViewPrototype.h"

#include "browser/detail/FullSizeCardView.h"
#include "shell/services/BrowserServices.h"
#include "shell/services/PictureSearchServices.h"
#include "store/resources/LocaleManager.h"

#include <QToolButton>

#include <QVBoxLayout>

SubItemViewPrototype::SubItemViewPrototype(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("subItemPrototype"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    cardView_ = new FullSizeCardView(this);
    // Given as a callback because there is neither an item nor a title source yet at this point.
    cardView_->setSearchingTextSource([this] { return searchingTextForGoogle(); });
    column->addWidget(cardView_, 0, Qt::AlignHCenter);
    // A document's face offers its preview.
    qlPreviewButton_ = new QToolButton(this);
    qlPreviewButton_->setObjectName(QStringLiteral("qlPreviewButton"));
    qlPreviewButton_->setText(LocaleManager::translate(QStringLiteral("Quick Look")));
    qlPreviewButton_->setAutoRaise(true);
    qlPreviewButton_->hide();
    connect(qlPreviewButton_, &QToolButton::clicked, this, &SubItemViewPrototype::qlPreviewButtonPressed);
    column->addWidget(qlPreviewButton_, 0, Qt::AlignHCenter);
}

QString SubItemViewPrototype::searchingTextForGoogle() const {
    // The source may not have been set, and calling an empty std::function throws. A typed title
    // of nothing but spaces counts as none and falls through to the item's title.
    if (typedTitle_) {
        if (const QString typed = typedTitle_().trimmed(); !typed.isEmpty())
            return typed;
    }
    const QString title = item_ ? item_->title().value_or(QString()) : QString();
    return PictureSearchServices::instance()->searchTextForTitle(title);
}

void SubItemViewPrototype::qlPreviewButtonPressed() {
    BrowserServices::instance()->togglePreviewPanel();
}

void SubItemViewPrototype::setRepresentedObject(const SubItemInteractionController& face, const ItemICPtr& item,
                                                bool editMode) {
    face_ = face;
    item_ = item;
    isInEditMode_ = editMode;
    render();
}

void SubItemViewPrototype::setEditMode(bool editMode) {
    if (editMode == isInEditMode_)
        return;
    isInEditMode_ = editMode;
    // Rendering takes a new snapshot too, so after a change of mode hasChanges() measures from
    // this point on.
    render();
}

void SubItemViewPrototype::render() {
    qlPreviewButton_->setVisible(item_ && item_->hasFileDocument() &&
                                 face_.type() != SubItemInteractionController::NoteCard);
    if (!item_) {
        cardView_->removeFieldControllers();
        // Emptied here because the return below skips the snapshot at the end of the method.
        filledContent_.clear();
        return;
    }
    switch (face_.type()) {
    case SubItemInteractionController::NoteCard:
        cardView_->setBackgroundImage({});
        cardView_->setCardContentForNoteAndMoreWithData(item_->dataContentForNoteAndMore(), isInEditMode_);
        break;
    case SubItemInteractionController::SecondFace:
        cardView_->setCardStyle(item_->macCardStyle());
        // This face is a picture alone. The card view is reused between faces, so fields of the
        // face drawn before have to go.
        cardView_->removeFieldControllers();
        cardView_->setBackgroundImage(item_->getDocumentPreview());
        break;
    default:
        cardView_->setCardStyle(item_->macCardStyle());
        // A document shows its preview in place of fields, on the main face as well as on the
        // second.
        if (item_->hasFileDocument()) {
            cardView_->removeFieldControllers();
            cardView_->setBackgroundImage(item_->getDocumentPreview());
        } else {
            cardView_->setBackgroundImage(item_->backgroundImage());
            cardView_->setCardContentWithStructure(item_->structureID(), item_->dataContentForMainCard(),
                                                   item_->labelIsOnDarkBackground(), isInEditMode_);
        }
        break;
    }
    // Read back from the card, not taken from the item: both sides of the comparison in
    // hasChanges() then have the same form, and whatever the card itself does to a value does not
    // count as an edit.
    filledContent_ = cardView_->dataContent();
}

QVariantMap SubItemViewPrototype::dictValues() const {
    return cardView_->dataContent();
}

bool SubItemViewPrototype::hasChanges() const {
    return face_.type() != SubItemInteractionController::SecondFace && dictValues() != filledContent_;
}

void SubItemViewPrototype::dumpValueInSubItem(const SubItemInteractionController& face) const {
    face.setValueForDataContent(dictValues());
}

void SubItemViewPrototype::enterEvent(QEnterEvent* event) {
    isMouseOver_ = true;
    QWidget::enterEvent(event);
}

void SubItemViewPrototype::leaveEvent(QEvent* event) {
    isMouseOver_ = false;
    QWidget::leaveEvent(event);
}
