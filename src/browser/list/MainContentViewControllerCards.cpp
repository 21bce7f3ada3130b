/*
 * Works out the margins of the grid's cards, answers clicks on them and slides the detail pane in
 * or out. Margins follow the grid's width at the moment of the call and are not stored here. A
 * right click first settles the selection, and a card's deletion acts on that selection rather
 * than on the card. The pane's last size is kept by the split view helper.
 */
#include "browser/list/MainContentViewController.h"

#include "browser/cards/ThumbnailCardDelegate.h"
#include "browser/list/ItemListModel.h"
#include "model/items/ItemInterationController.h"
#include "shell/toolkit/SplitViewUtil.h"
#include "shell/toolkit/TextureView.h"

#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>

double MainContentViewController::cardViewPrototypeMarginWidth(CardViewPrototype*) {
    const int width = grid_->viewport()->width();
    const int columns = ThumbnailCardDelegate::columnsForWidth(width);
    // The view keeps room for its scroll bar when it wraps, and wraps a cell that would touch the right edge.
    const int reserved = grid_->verticalScrollBar()->isVisible()
                             ? 1
                             : grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid_) + 1;
    // The floor of CardWidth + 4 leaves at least 2 on each side; a cell of CardWidth + 9 gives
    // 4.5.
    const int cell = qMax(ThumbnailCardDelegate::CardWidth + 4, (width - reserved) / columns);
    return (cell - ThumbnailCardDelegate::CardWidth) / 2.0;
}

double MainContentViewController::cardViewPrototypeMarginHeight(CardViewPrototype*) {
    return ThumbnailCardDelegate::MarginHeight;
}

void MainContentViewController::cardViewPrototypeRightClick(CardViewPrototype*, const QModelIndex& card) {
    const ItemPtr item = model_->itemAt(card.row());
    // A right click on one of three selected cards keeps all three selected.
    if (item && !selectedItems().contains(item)) {
        selectItems({item});
    }
}

void MainContentViewController::cardViewPrototypeShouldDelete(CardViewPrototype*, const QModelIndex& card) {
    if (model_->itemAt(card.row())) {
        deleteSelectedItems();
    }
}

void MainContentViewController::presentDetailPane(bool show) {
    if (!show) {
        SplitViewUtil::collapseSubView(splitView_, detailPane_, true);
        return;
    }
    if (!SplitViewUtil::isSubviewCollapsed(splitView_, detailPane_)) {
        return;
    }
    // The pane comes back at the size it had, never below the detail minimum, and never taller than the split.
    const int room = qMax(0, splitView_->height() - splitView_->handleWidth());
    // With 300 of room this is 300, with 800 it is 378; a remembered 120 is then raised to it.
    const int minimum = qMin(int(DetailMinimumHeight), room);
    if (SplitViewUtil::lastPosition(splitView_) < minimum) {
        SplitViewUtil::setLastPosition(splitView_, minimum);
    }
    // The slide can end after this widget is destroyed, so the callback holds a guarded pointer.
    QPointer<MainContentViewController> self(this);
    SplitViewUtil::uncollapseSubview(splitView_, detailPane_, true, [self](bool finished) {
        if (self && finished) {
            self->scrollToSelection();
        }
    });
}
