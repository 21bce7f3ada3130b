/*
 * Shows a multiple selection as a count above a small stack of overlapping cards. The card views
 * are made once and refilled on each new selection: slotItems decides which item each slot gets,
 * createCardStack fills or hides the slots and then sets their stacking order. Slot positions are
 * fixed, so a slot's place on screen does not tell how high it lies in the stack;
 * visibleSlotsFromBottom reads that from the widget tree.
 */
#include "browser/detail/MultipleItemDetailController.h"

#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/MacPreviewStructureFactory.h"
#include "shell/toolkit/TextFieldAppearance.h"

#include "store/resources/LocaleManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Each card of the stack lies this much lower and further right than the one before it.
constexpr QPoint kStackStep(18, 14);

} // namespace

MultipleItemDetailController::MultipleItemDetailController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MultipleItemDetailController"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 24, 16, 16);
    column->setSpacing(18);

    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAlignment(Qt::AlignCenter);
    QFont titleFont = titleLabel_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    titleLabel_->setFont(titleFont);
    titleLabel_->setStyleSheet(QStringLiteral("color: #4a4f57;"));
    column->addWidget(titleLabel_);

    cardPlaceHolder_ = new QWidget(this);
    cardPlaceHolder_->setObjectName(QStringLiteral("cardPlaceHolder"));
    const QSize card(MacPreviewStructureFactory::kCardWidth, MacPreviewStructureFactory::kCardHeight);
    // Room for one card plus the offset of the last: with three slots, 392 + 2 * 18 = 428 wide and
    // 247 + 2 * 14 = 275 high.
    cardPlaceHolder_->setFixedSize(card + QSize(kStackStep.x(), kStackStep.y()) * (kStackSize - 1));
    for (int slot = 0; slot < kStackSize; ++slot) {
        auto* view = new FullSizeCardView(cardPlaceHolder_);
        view->setObjectName(QStringLiteral("card%1").arg(slot + 1));
        view->move(kStackStep * slot);
        // The stack only shows: no hover box, no copy, no edit.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->setFocusPolicy(Qt::NoFocus);
        // Cards stay hidden until createCardStack has an item for them.
        view->hide();
        cards_[slot] = view;
    }
    column->addWidget(cardPlaceHolder_, 0, Qt::AlignHCenter);
    column->addStretch();
}

MultipleItemDetailController::~MultipleItemDetailController() = default;

// Items are dealt round the slots and later ones overwrite earlier ones, so the last few of the
// selection remain. Five items give {3, 4, 2}; two give {0, 1, -1}, where -1 marks an empty slot.
// The initialiser needs one -1 per slot, since a slot left out would start at 0 and claim the
// first item.
std::array<int, MultipleItemDetailController::kStackSize> MultipleItemDetailController::slotItems(int count) {
    std::array<int, kStackSize> taken{-1, -1, -1};
    for (int index = 0; index < count; ++index)
        taken[index % kStackSize] = index;
    return taken;
}

void MultipleItemDetailController::setItemICs(const QList<ItemICPtr>& items) {
    itemICs_ = items;
    // The count covers the whole selection, including items that get no card.
    TextFieldAppearance::setTextValue(titleLabel_, LocaleManager::translate(QStringLiteral("%d cards selected"))
                                                       .replace(QStringLiteral("%d"), QString::number(items.size())));
    createCardStack();
}

void MultipleItemDetailController::createCardStack() {
    const std::array<int, kStackSize> taken = slotItems(static_cast<int>(itemICs_.size()));
    for (int slot = 0; slot < kStackSize; ++slot) {
        FullSizeCardView* view = cards_[slot];
        const ItemICPtr item = taken[slot] >= 0 ? itemICs_.at(taken[slot]) : nullptr;
        shownItems_[slot] = item;
        // Views are reused, so the previous item's fields go first; a document or an empty slot
        // adds none of its own afterwards.
        view->removeFieldControllers();
        // An unavailable item leaves its slot empty, and no earlier item takes its place.
        // shownItems_ is cleared too, because the raising loop below relies on it to skip hidden
        // cards.
        if (!item || item->informationIsNotAvailable()) {
            shownItems_[slot] = nullptr;
            view->hide();
            continue;
        }
        if (item->hasFileDocument()) {
            view->setBackgroundImage(item->getDocumentPreview());
        } else {
            view->setBackgroundImage(item->backgroundImage());
            view->setCardContentWithStructure(item->structureID(), item->dataContentForMainCard(),
                                              item->labelIsOnDarkBackground(), false);
        }
        view->show();
    }
    // Raising each item's card in selection order leaves the last item on top, the one before it under it.
    for (int index = 0; index < itemICs_.size(); ++index) {
        // A slot may be raised more than once, and its last raise counts: five items raise slots
        // 0, 1, 2, 0, 1, which ends as 2, 0, 1 from bottom to top.
        if (shownItems_[index % kStackSize])
            cards_[index % kStackSize]->raise();
    }
}

QList<int> MultipleItemDetailController::visibleSlotsFromBottom() const {
    QList<int> order;
    // Qt keeps child widgets in stacking order and raise() moves one to the end of the list, so
    // walking children() goes from bottom to top.
    for (QObject* child : cardPlaceHolder_->children()) {
        for (int slot = 0; slot < kStackSize; ++slot) {
            // isHidden() tests the card's own flag, so the answer also holds while the window
            // itself is not yet shown.
            if (child == cards_[slot] && !cards_[slot]->isHidden())
                order.append(slot);
        }
    }
    return order;
}
