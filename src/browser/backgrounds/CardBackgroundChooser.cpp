/*
 * Lays the catalogue out as a scrolling grid of tiles and keeps at most one of them selected. A
 * tile only signals that it was clicked; the chooser then moves the selection across all tiles and
 * passes the file name to the handler. The selection is stored in the tiles themselves, so looking
 * it up means scanning them. The opening selection and a user's choice share the same selecting
 * step, but only the choice goes on to the handler.
 */
#include "browser/backgrounds/CardBackgroundChooser.h"

#include "browser/backgrounds/CardBackgroundItem.h"
#include "model/pictures/BackgroundCardManager.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

CardBackgroundChooser::CardBackgroundChooser(const QString& initialFileImage, QWidget* parent)
    : CardBackgroundChooser(initialFileImage, BackgroundCardManager::backgroundOrderBySection(), parent) {}

CardBackgroundChooser::CardBackgroundChooser(const QString& initialFileImage, const QVariantList& entries,
                                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("cardBackgroundChooser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("backgroundScrollView"));
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new QWidget(scrollArea_);
    grid->setObjectName(QStringLiteral("collectionView"));
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(6, 6, 6, 6);
    gridLayout->setSpacing(6);
    for (const QVariant& entry : entries) {
        auto* item = new CardBackgroundItem(entry.toMap(), grid);
        // The count before appending gives the cell: the sixth tile has index 5 and lands in row
        // 1, column 1.
        gridLayout->addWidget(item, int(items_.size()) / kColumns, int(items_.size()) % kColumns);
        connect(item, &CardBackgroundItem::clicked, this, [this, item] { choose(item); });
        items_.append(item);
    }
    // The stretch goes to the row after the last tile, so spare height collects below and the
    // tiles stay packed at the top.
    gridLayout->setRowStretch(gridLayout->rowCount(), 1);
    scrollArea_->setWidget(grid);
    const QSize cell = CardBackgroundItem::itemSize();
    // Rows round up and stay between one and three: 9 entries give 3, 13 would give 4 but are held
    // to 3, and none still gives 1.
    const int rows = std::min(3, std::max(1, int((items_.size() + kColumns - 1) / kColumns)));
    // With tiles of 138 by 91, three rows give a height of 3 * 97 + 6 + 30 = 327. The last 30
    // pixels let the top of a fourth row peek out as a hint to scroll.
    scrollArea_->setFixedSize(kColumns * (cell.width() + 6) + 6 + scrollArea_->verticalScrollBar()->sizeHint().width(),
                              rows * (cell.height() + 6) + 6 + cell.height() / 3);
    layout->addWidget(scrollArea_);

    // The current background is selected quietly: opening is not a choice.
    for (CardBackgroundItem* item : std::as_const(items_)) {
        // The first match wins; an unknown file name leaves nothing selected.
        if (item->fileName() == initialFileImage) {
            select(item);
            break;
        }
    }
}

CardBackgroundChooser::~CardBackgroundChooser() {
    handler_ = nullptr;
}

CardBackgroundItem* CardBackgroundChooser::selectedItem() const {
    for (CardBackgroundItem* item : items_) {
        if (item->isSelected())
            return item;
    }
    return nullptr;
}

void CardBackgroundChooser::select(CardBackgroundItem* item) {
    for (CardBackgroundItem* other : std::as_const(items_))
        other->setSelected(other == item);
}

void CardBackgroundChooser::choose(CardBackgroundItem* item) {
    if (!item)
        return;
    // The selection moves before the handler runs, so a handler that asks for the selected item
    // gets the new one. Choosing the selected tile again is reported too.
    select(item);
    if (handler_)
        handler_(item->fileName());
}

void CardBackgroundChooser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (CardBackgroundItem* item = selectedItem())
        scrollArea_->ensureWidgetVisible(item);
}
