/*
 * Sits between the mouse, the drawing and the owner of a card grid. A CardViewBox turns viewport
 * events into calls here, and these either go on to the owner's delegate or change the hover
 * state. That state decides which buttons show: the card painter asks this class about each card
 * while painting, and pressInside applies the same answers to hit testing. Margins come from the
 * delegate and set both the painter's card position and the grid's cell size, so the two have to
 * change together.
 */
#include "browser/cards/CardViewPrototype.h"

#include "browser/cards/ThumbnailCardDelegate.h"
#include "browser/list/ItemListModel.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/ItemInterationController.h"
#include "store/resources/LocaleManager.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>

CardViewPrototype::CardViewPrototype(QListView* grid, ThumbnailCardDelegate* cards, CardViewPrototypeDelegate* delegate)
    : QObject(grid), grid_(grid), cards_(cards), delegate_(delegate) {
    box_ = new CardViewBox(grid_, this, this);
    actionMenu_ = new QMenu(grid_);
    actionMenu_->setObjectName(QStringLiteral("cardActionMenu"));
    QAction* remove = actionMenu_->addAction(LocaleManager::translate(QStringLiteral("Delete")));
    remove->setObjectName(QStringLiteral("deleteCard"));
    // The index is read when the action fires, so it is the card the menu was last opened for. If
    // that row has gone meanwhile, the persistent index is invalid and deleteCard does nothing.
    connect(remove, &QAction::triggered, this, [this] { deleteCard(menuIndex_); });
    cards_->setPrototype(this);
    // This calls the delegate from inside the constructor, so the delegate must be able to answer
    // before its owner has stored the new object's pointer.
    refreshMargins();
}

CardViewPrototype::~CardViewPrototype() {
    // The painter may have been destroyed first, in which case the QPointer is null. While it
    // lives on, it goes back to marking favourites only.
    if (cards_) {
        cards_->setPrototype(nullptr);
    }
}

void CardViewPrototype::setMarginHeight(double marginHeight, double marginWidth) {
    const double height = qMax(0.0, marginHeight);
    const double width = qMax(0.0, marginWidth);
    cards_->setMarginWidth(width);
    cards_->setMarginHeight(height);
    // With both margins at 10, a cell is 200 + 20 = 220 wide and 126 + 20 + 22 = 168 high.
    cellSize_ = QSize(qRound(ThumbnailCardDelegate::CardWidth + 2 * width),
                      qRound(ThumbnailCardDelegate::CardHeight + 2 * height + ThumbnailCardDelegate::TitleHeight));
    if (grid_->gridSize() != cellSize_) {
        grid_->setGridSize(cellSize_);
    }
}

void CardViewPrototype::refreshMargins() {
    if (delegate_) {
        setMarginHeight(delegate_->cardViewPrototypeMarginHeight(this), delegate_->cardViewPrototypeMarginWidth(this));
    } else {
        setMarginHeight(0, 0);
    }
}

CardViewPrototype::ItemPtr CardViewPrototype::itemAt(const QModelIndex& index) const {
    return index.isValid() ? index.data(ItemListModel::ItemRole).value<ItemPtr>() : nullptr;
}

bool CardViewPrototype::isMouseOver(const QModelIndex& index) const {
    // Rows alone are compared, so the index must come from the grid's own flat list.
    return index.isValid() && mouseOver_.isValid() && mouseOver_.row() == index.row();
}

void CardViewPrototype::setIsMouseOver(const QModelIndex& index, bool over) {
    // The old card is remembered before the change because both cards need repainting: one loses
    // its buttons, the other gains them.
    const QModelIndex before = mouseOver_;
    mouseOver_ = over ? QPersistentModelIndex(index) : QPersistentModelIndex();
    repaint(before);
    repaint(index);
}

bool CardViewPrototype::mustFavoriteButtonBeVisible(const QModelIndex& index) const {
    // This test comes first so that it overrides both hover and the favourite flag.
    const auto category = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    if (category && category->isDoubleProtected()) {
        return false;
    }
    // Neither hovered nor a favourite: hidden, without asking the item anything.
    const bool over = isMouseOver(index);
    if (!over && !index.data(ItemListModel::FavoriteRole).toBool()) {
        return false;
    }
    const ItemPtr item = itemAt(index);
    return item && item->isFavoriteOptionAvailable();
}

void CardViewPrototype::repaint(const QModelIndex& index) {
    if (index.isValid()) {
        grid_->viewport()->update(grid_->visualRect(index));
    }
}

void CardViewPrototype::deleteCard(const QModelIndex& index) {
    if (delegate_ && itemAt(index)) {
        delegate_->cardViewPrototypeShouldDelete(this, index);
    }
}

void CardViewPrototype::simpleClick(const QModelIndex& index) {
    if (delegate_) {
        delegate_->cardViewPrototypeSimpleClick(this, index);
    }
}

void CardViewPrototype::doubleClick(const QModelIndex& index) {
    if (delegate_) {
        delegate_->cardViewPrototypeDoubleClick(this, index);
    }
}

void CardViewPrototype::rightClick(const QModelIndex& index) {
    if (delegate_) {
        delegate_->cardViewPrototypeRightClick(this, index);
    }
}

void CardViewPrototype::mouseEntered(const QModelIndex& index) {
    // The delegate is asked on entry only; a changed answer takes effect the next time the mouse
    // enters a card.
    if (delegate_ && delegate_->shouldAllowActionButtons(this)) {
        setIsMouseOver(index, true);
    }
}

void CardViewPrototype::mouseExited(const QModelIndex& index) {
    if (isMouseOver(index)) {
        setIsMouseOver(index, false);
    }
}

bool CardViewPrototype::pressInside(const QModelIndex& index, const QPoint& viewportPoint) {
    // Hit testing uses the painter's own rectangles and visibility rules, so a button that is not
    // drawn cannot take a press.
    const QRect cell = grid_->visualRect(index);
    if (actionButtonVisible(index) && cards_->actionButtonRect(cell).contains(viewportPoint)) {
        // The menu acts on its own card: a card outside the selection becomes the selection first.
        if (!grid_->selectionModel()->isSelected(index)) {
            grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        }
        openActionMenu(index);
        return true;
    }
    if (mustFavoriteButtonBeVisible(index) && cards_->favoriteButtonRect(cell).contains(viewportPoint)) {
        if (const ItemPtr item = itemAt(index)) {
            item->setIsFavoriteOnTheFly(!item->isFavorite());
        }
        repaint(index);
        return true;
    }
    return false;
}

void CardViewPrototype::openActionMenu(const QModelIndex& index) {
    // popup() returns at once, so the card has to be kept here until the user picks an action.
    menuIndex_ = QPersistentModelIndex(index);
    emit actionMenuRequested(index);
    const QRectF button = cards_->actionButtonRect(grid_->visualRect(index));
    actionMenu_->popup(grid_->viewport()->mapToGlobal(button.bottomLeft().toPoint()));
}
