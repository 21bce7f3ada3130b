/*
 * Shows template cards from one of two sources, the selected outline row or the search text, and
 * reports the choice through signals. Both sources end in showTemplates(), which rebuilds the grid
 * and templates_ together, so a grid row is also an index into templates_. Selecting a card emits
 * couldSelectTemplate, a double click emits didSelectTemplate, and cancelSelection withdraws the
 * earlier choice. The constructor leaves the outline empty until refreshData() is called.
 */
#include "browser/newitem/NewItemCreationViewController.h"

#include "model/templates/PreviewFactory.h"
#include "model/templates/PreviewSetContext.h"
#include "model/templates/PreviewSetFactory.h"

#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidget>

namespace {

constexpr int kOutlineWidth = 200;
constexpr int kCardWidth = 150;
// Multiplying first keeps the ratio in whole numbers: 150 * 247 = 37050, and 37050 / 392 gives 94.
// With 247 / 392 worked out first the height would be 0.
constexpr int kCardHeight = kCardWidth * 247 / 392;
// Where an outline row keeps what it stands for.
constexpr int kGroupRole = Qt::UserRole;
// Stored on set rows only: the position of the set in its group's previewSets().
constexpr int kSetRole = Qt::UserRole + 1;

} // namespace

NewItemCreationViewController::NewItemCreationViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NewItemCreationViewController"));
    outlineView_ = new QTreeWidget(this);
    outlineView_->setObjectName(QStringLiteral("outlineView"));
    outlineView_->setHeaderHidden(true);
    outlineView_->setRootIsDecorated(false);
    outlineView_->setIndentation(12);
    outlineView_->setIconSize(QSize(20, 20));
    detailCollectionView_ = new QListWidget(this);
    detailCollectionView_->setObjectName(QStringLiteral("detailCollectionView"));
    detailCollectionView_->setViewMode(QListView::IconMode);
    detailCollectionView_->setIconSize(QSize(kCardWidth, kCardHeight));
    // A cell is 164 by 128, which leaves 34 under a card 94 high for the title.
    detailCollectionView_->setGridSize(QSize(kCardWidth + 14, kCardHeight + 34));
    detailCollectionView_->setResizeMode(QListView::Adjust);
    // Icon mode lets items be dragged about by default; Static keeps the cards in their grid
    // cells.
    detailCollectionView_->setMovement(QListView::Static);
    detailCollectionView_->setWordWrap(true);
    detailCollectionView_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(outlineView_, &QTreeWidget::itemSelectionChanged, this,
            &NewItemCreationViewController::outlineSelectionChanged);
    connect(detailCollectionView_, &QListWidget::itemSelectionChanged, this,
            &NewItemCreationViewController::gridSelectionChanged);
    connect(detailCollectionView_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { activateTemplateAt(detailCollectionView_->row(item)); });
    layoutViews();
}

void NewItemCreationViewController::refreshData() {
    outlineView_->clear();
    QTreeWidgetItem* first = nullptr;
    for (const std::shared_ptr<PreviewSetContext>& group :
         PreviewSetFactory::availablePreviewSetContextWithAll(false)) {
        auto* header = new QTreeWidgetItem(outlineView_, {group->localizedTitle().toUpper()});
        header->setData(0, kGroupRole, group->previewSetContext());
        QFont bold = header->font(0);
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 0.85);
        header->setFont(0, bold);
        header->setSizeHint(0, QSize(0, 20));
        for (const ManagedObjectPtr& set : group->previewSets()) {
            auto* row = new QTreeWidgetItem(header, {PreviewSetContext::title(set)});
            row->setData(0, kGroupRole, group->previewSetContext());
            row->setIcon(0, QIcon(QPixmap::fromImage(PreviewSetContext::iconImage(set))));
            row->setSizeHint(0, QSize(0, 26));
            // The row is already a child of the header here, so this is its position among the
            // group's sets, 0 for the first.
            row->setData(0, kSetRole, header->indexOfChild(row));
            if (!first)
                first = row;
        }
        header->setExpanded(true);
    }
    // Making the row current runs outlineSelectionChanged(), which fills the grid unless a search
    // is active. If no group has a set, nothing gets selected and only the signal below goes out.
    if (first)
        outlineView_->setCurrentItem(first);
    emit cancelSelection();
}

void NewItemCreationViewController::outlineSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = outlineView_->selectedItems();
    // While there is search text the grid belongs to the search results, so outline changes must
    // not replace them.
    if (selected.isEmpty() || !search_.isEmpty())
        return;
    QTreeWidgetItem* row = selected.first();
    const std::shared_ptr<PreviewSetContext> group =
        PreviewSetContext::previewSetContext(row->data(0, kGroupRole).toInt());
    if (!group)
        return;
    // A row without a parent is a group header and shows the templates of the whole group.
    if (!row->parent()) {
        showTemplates(group->previewItemICs());
        return;
    }
    const QList<ManagedObjectPtr> sets = group->previewSets();
    const int index = row->data(0, kSetRole).toInt();
    // The sets are fetched anew on each selection, so a stored position could lie past the end of
    // a list that has become shorter.
    if (index >= 0 && index < sets.size())
        showTemplates(PreviewSetContext::itemICs(sets[index]));
}

void NewItemCreationViewController::setSearch(const QString& text) {
    // Stored before anything else because layoutViews() and outlineSelectionChanged() both read
    // it. With the text emptied, the latter no longer returns early and brings back the templates
    // of the row still selected in the outline.
    search_ = text;
    layoutViews();
    if (text.isEmpty()) {
        outlineSelectionChanged();
        return;
    }
    showTemplates(PreviewFactory::previewItemICSearch(text));
}

void NewItemCreationViewController::showTemplates(const QList<ItemICPtr>& templates) {
    detailCollectionView_->clear();
    templates_ = templates;
    for (const ItemICPtr& templateIC : templates_) {
        const QImage card = templateIC->generateCardFullSize();
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(card.scaled(
                                             kCardWidth, kCardHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation))),
                                         templateIC->title().value_or(QString()), detailCollectionView_);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        item->setSizeHint(QSize(kCardWidth + 10, kCardHeight + 30));
    }
    // The new cards start unselected, so this call withdraws the template picked from the previous
    // contents.
    gridSelectionChanged();
}

void NewItemCreationViewController::gridSelectionChanged() {
    // Sent before any new choice, so a listener ends up with no template when the selection is
    // empty and with the new one otherwise.
    emit cancelSelection();
    const QList<QListWidgetItem*> selected = detailCollectionView_->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = detailCollectionView_->row(selected.first());
    if (row >= 0 && row < templates_.size())
        emit couldSelectTemplate(templates_[row]);
}

void NewItemCreationViewController::selectTemplateAt(int row) {
    detailCollectionView_->setCurrentRow(row);
}

void NewItemCreationViewController::activateTemplateAt(int row) {
    if (row < 0 || row >= templates_.size())
        return;
    // Selecting first means couldSelectTemplate, if the row was not yet selected, arrives before
    // didSelectTemplate.
    selectTemplateAt(row);
    emit didSelectTemplate(templates_[row]);
}

void NewItemCreationViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutViews();
}

// Places both views by hand, so it has to run again after each resize and each change of the
// search text. At a width of 700 the grid starts at 200 and is 500 wide; during a search it starts
// at 0 and takes all 700.
void NewItemCreationViewController::layoutViews() {
    const bool searching = !search_.isEmpty();
    outlineView_->setVisible(!searching);
    outlineView_->setGeometry(0, 0, kOutlineWidth, height());
    const int left = searching ? 0 : kOutlineWidth;
    detailCollectionView_->setGeometry(left, 0, width() - left, height());
}
