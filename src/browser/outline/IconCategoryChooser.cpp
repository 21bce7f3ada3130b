/*
 * Builds a scrolling grid of icon cards and keeps at most one of them selected. The constructor
 * lays out the items and fixes the size of the scroll area from their number. A click goes through
 * choose(), which selects the item and then tells the delegate, while setInitialFileImage() uses
 * select() alone. Scrolling to the selected card is done when the widget is shown, or at once if
 * it is already visible.
 */
#include "browser/outline/IconCategoryChooser.h"

#include "browser/outline/IconCategoryItem.h"
#include "model/categories/CategoryInteractionController.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
constexpr int kSpacing = 4;
constexpr int kVisibleRows = 4;
} // namespace

IconCategoryChooser::IconCategoryChooser(QWidget* parent)
    : IconCategoryChooser(CategoryInteractionController::catIconAvailable(), parent) {}

IconCategoryChooser::IconCategoryChooser(const QStringList& icons, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("iconCategoryChooser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("collectionView"));
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new QWidget(scrollArea_);
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    gridLayout->setSpacing(kSpacing);
    for (const QString& icon : icons) {
        auto* item = new IconCategoryItem(icon, grid);
        // A file named IconCategory_Home.png would get the tooltip "Home": the prefix is removed
        // and the text up to the first dot kept.
        item->setToolTip(QString(icon).remove(QStringLiteral("IconCategory_")).section(QLatin1Char('.'), 0, 0));
        // The list size before the append is the new item's position: with 7 items present, the
        // next goes to row 1, column 1.
        gridLayout->addWidget(item, int(items_.size()) / kColumns, int(items_.size()) % kColumns);
        connect(item, &IconCategoryItem::clicked, this, [this, item] { choose(item); });
        items_.append(item);
    }
    // The empty row after the last takes up spare height, so a short grid keeps its cards together
    // at the top.
    gridLayout->setRowStretch(gridLayout->rowCount(), 1);
    scrollArea_->setWidget(grid);
    const QSize cell = IconCategoryItem::itemSize();
    // Rounds up to whole rows: 13 icons need 3 rows, and 25 need 5, of which 4 show and the rest
    // scroll. An empty list still counts as one row.
    const int rowsNeeded = std::max(1, int((items_.size() + kColumns - 1) / kColumns));
    const int rows = std::min(kVisibleRows, rowsNeeded);
    const int scrollBar = rowsNeeded > kVisibleRows ? scrollArea_->verticalScrollBar()->sizeHint().width() : 0;
    const int columns = std::max(1, std::min(kColumns, int(items_.size())));
    // Each cell brings one gap and a last one closes the edge: 6 cells of 62 pixels make 6 * 66 +
    // 4 = 400, plus the scroll bar's width when rows are hidden.
    scrollArea_->setFixedSize(columns * (cell.width() + kSpacing) + kSpacing + scrollBar,
                              rows * (cell.height() + kSpacing) + kSpacing);
    layout->addWidget(scrollArea_);
}

IconCategoryChooser::~IconCategoryChooser() {
    delegate_ = nullptr;
}

void IconCategoryChooser::setInitialFileImage(const QString& fileName) {
    // The icon in use is selected quietly: opening the chooser is no choice.
    const auto found = std::find_if(items_.cbegin(), items_.cend(), [&fileName](const IconCategoryItem* item) {
        return item->representedObject() == fileName;
    });
    // A null item clears the selection, so an unknown name leaves no earlier icon marked.
    select(found == items_.cend() ? nullptr : *found);
    if (isVisible() && found != items_.cend()) {
        scrollArea_->ensureWidgetVisible(*found);
    }
}

IconCategoryItem* IconCategoryChooser::selectedItem() const {
    const auto found =
        std::find_if(items_.cbegin(), items_.cend(), [](const IconCategoryItem* item) { return item->isSelected(); });
    return found == items_.cend() ? nullptr : *found;
}

void IconCategoryChooser::select(IconCategoryItem* item) {
    for (IconCategoryItem* other : std::as_const(items_)) {
        other->setSelected(other == item);
    }
}

void IconCategoryChooser::choose(IconCategoryItem* item) {
    if (!item) {
        return;
    }
    // Selected before the delegate is told, so selectedItem() already answers the new icon during
    // the callback. Choosing the selected icon again still reports it.
    select(item);
    if (delegate_) {
        delegate_->changeIconTo(item->representedObject());
    }
}

void IconCategoryChooser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (IconCategoryItem* item = selectedItem()) {
        scrollArea_->ensureWidgetVisible(item);
    }
}
