/*
 * Runs the item list of one category: three views (card grid, plain list, list with columns) over
 * one item model and one selection, a detail pane below and a door in front. setCategory swaps the
 * content and then sets the view mode, the sort order and the door to match. Sort choices change
 * only the ordering object, whose signal brings the model, menu and headers in line. Selection
 * changes end in selectionDidChange, which tells the rest of the application and opens or closes
 * the detail pane. Deletion goes through a confirmation, a wait and then the batch itself.
 */
#include "browser/list/MainContentViewController.h"

#include "browser/batch/BatchMaskWait.h"
#include "browser/cards/ThumbnailCardDelegate.h"
#include "browser/list/EmptyViewControllerOverlay.h"
#include "browser/list/ItemListCommands.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/ItemRowDelegate.h"
#include "browser/list/OrderingModel.h"
#include "browser/search/ItemSearch.h"
#include "browser/search/SearchBar.h"
#include "browser/search/SearchController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/ItemInterationController.h"
#include "platform/Notifications.h"
#include "shell/door/DoorContainerController.h"
#include "shell/logic/WindowManager.h"
#include "shell/toolkit/TextureView.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"
#include "store/errors/EncryptionError.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassCategory.h"
#include "store/passcodes/WexDotUtils.h"
#include "store/resources/LocaleManager.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// The values are also the page indexes of modes_, so the pages must be added in this order.
enum Mode { Grid = 0, List = 1, ExtendedList = 2 };

// The sort key behind each column of the extended list.
const QStringList& keyOfColumn() {
    // The position in the list is the column number, used both ways: headerClicked turns column 3
    // into lastModifDate, and applySort turns lastModifDate back into 3. A new column needs its
    // key at the same place.
    static const QStringList keys = {QStringLiteral("title"),      QStringLiteral("mainLogin"),
                                     QStringLiteral("mainURL"),    QStringLiteral("lastModifDate"),
                                     QStringLiteral("isFavorite"), QStringLiteral("mainPasswordSecurityLevel")};
    return keys;
}

QTreeView* makeTable(QWidget* parent, const QString& name, QAbstractItemModel* model, QItemSelectionModel* selection) {
    auto* table = new QTreeView(parent);
    table->setObjectName(name);
    table->setModel(model);
    // Must follow setModel, which gives the view a selection model of its own; the shared one
    // keeps a selection alive when the mode changes.
    table->setSelectionModel(selection);
    table->setRootIsDecorated(false);
    table->setItemsExpandable(false);
    table->setUniformRowHeights(true);
    table->setAlternatingRowColors(true);
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // The view does not own its delegate; the table is its parent so that both go together.
    table->setItemDelegateForColumn(ItemListModel::TitleColumn, new ItemRowDelegate(table));
    return table;
}

} // namespace

MainContentViewController::MainContentViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("itemList"));
    model_ = new ItemListModel(this);
    selection_ = new QItemSelectionModel(model_, this);
    ordering_ = new OrderingModel(this);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("itemListContent"));
    content_->setAutoFillBackground(true);

    // Header strip with the sort menu.
    headerBox_ = new QWidget(content_);
    headerBox_->setObjectName(QStringLiteral("listHeaderBox"));
    orderButton_ = new QToolButton(headerBox_);
    orderButton_->setObjectName(QStringLiteral("orderMenuButton"));
    orderButton_->setPopupMode(QToolButton::InstantPopup);
    orderButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    orderButton_->setAutoRaise(true);
    auto* headerLayout = new QHBoxLayout(headerBox_);
    headerLayout->setContentsMargins(8, 2, 8, 2);
    headerLayout->addStretch();
    headerLayout->addWidget(orderButton_);
    buildOrderMenu();

    modes_ = new QStackedWidget(content_);
    grid_ = new QListView(modes_);
    grid_->setObjectName(QStringLiteral("gridView"));
    grid_->setViewMode(QListView::IconMode);
    grid_->setModel(model_);
    grid_->setSelectionModel(selection_);
    grid_->setModelColumn(ItemListModel::TitleColumn);
    // Icon mode would let cards be dragged about freely; Static keeps them where the model's order
    // puts them.
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setUniformItemSizes(true);
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setSpacing(0);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    cardDelegate_ = new ThumbnailCardDelegate(grid_);
    grid_->setItemDelegate(cardDelegate_);
    cardPrototype_ = new CardViewPrototype(grid_, cardDelegate_, this);
    // The grid can change size without this widget being resized, as when the splitter moves, so
    // its viewport is watched as well.
    grid_->viewport()->installEventFilter(this);
    list_ = makeTable(modes_, QStringLiteral("listView"), model_, selection_);
    list_->setHeaderHidden(true);
    for (int column = 1; column < ItemListModel::ColumnCount; ++column) {
        list_->setColumnHidden(column, true);
    }
    extended_ = makeTable(modes_, QStringLiteral("extendedListView"), model_, selection_);
    // Clicks are only reported; the tree view's own sorting stays off, and headerClicked passes
    // the choice to ordering_.
    extended_->header()->setSectionsClickable(true);
    extended_->header()->setSortIndicatorShown(true);
    extended_->header()->setStretchLastSection(true);
    // The modification date needs room for its seconds in locales whose short format shows them.
    const int widths[ItemListModel::ColumnCount] = {200, 130, 100, 160, 60, 100};
    for (int column = 0; column < ItemListModel::ColumnCount; ++column) {
        // The last width is only nominal, since the stretched last section takes the room that is
        // left.
        extended_->setColumnWidth(column, widths[column]);
    }
    connect(extended_->header(), &QHeaderView::sectionClicked, this, &MainContentViewController::headerClicked);
    modes_->addWidget(grid_);
    modes_->addWidget(list_);
    modes_->addWidget(extended_);

    // Not added as a page: it lies over whichever page is current, so the stack does not size it
    // and its geometry is set by hand after a resize.
    overlay_ = new EmptyViewControllerOverlay(modes_);

    detailPane_ = new TextureView(content_);
    detailPane_->setObjectName(QStringLiteral("itemView"));
    detailPane_->setBackground(QColor(240, 241, 243));
    auto* itemArea = new QWidget(content_);
    auto* itemLayout = new QVBoxLayout(itemArea);
    itemLayout->setContentsMargins(0, 0, 0, 0);
    itemLayout->setSpacing(0);
    mySearchBar_ = new SearchBar(itemArea);
    itemLayout->addWidget(mySearchBar_);
    itemLayout->addWidget(headerBox_);
    itemLayout->addWidget(modes_, 1);
    splitView_ = new QSplitter(Qt::Vertical, content_);
    splitView_->setObjectName(QStringLiteral("itemSplit"));
    splitView_->addWidget(itemArea);
    splitView_->addWidget(detailPane_);
    // Extra height goes to the item area, so the detail pane keeps its height when the window
    // grows.
    splitView_->setStretchFactor(0, 1);
    splitView_->setStretchFactor(1, 0);
    splitView_->setCollapsible(0, false);
    detailPane_->hide();
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(splitView_);
    connect(splitView_, &QSplitter::splitterMoved, this, [this](int position, int) {
        const int allowed = constrainDividerPosition(position, splitView_->height());
        // setSizes does not emit splitterMoved, so the correction does not call this handler
        // again.
        if (allowed != position) {
            splitView_->setSizes({allowed, splitView_->height() - allowed});
        }
    });

    door_ = new DoorContainerController(content_, this, this);
    door_->setObjectName(QStringLiteral("categoryDoor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(door_);

    connect(selection_, &QItemSelectionModel::selectionChanged, this, &MainContentViewController::selectionDidChange);
    connect(model_, &ItemListModel::contentChanged, this, &MainContentViewController::refreshOverlay);
    connect(model_, &QAbstractItemModel::modelReset, this, &MainContentViewController::refreshOverlay);
    // The one place where a changed order takes effect, whether it came from the menu or from a
    // column header.
    connect(ordering_, &OrderingModel::orderingChanged, this, [this] {
        refreshOrderMenu();
        applySort();
    });
    connect(&CurrentCategoryManager::sharedInstance(), &CurrentCategoryManager::viewModeChanged, this,
            &MainContentViewController::updateDisplayMode);

    auto& center = NotificationCenter::defaultCenter();
    const auto observe = [&](const QString& name, std::function<void(const Notification&)> handler) {
        observers_.push_back(center.addObserver(name, std::move(handler), {}, this));
    };
    observe(Notifications::deleselectAll, [this](const Notification&) { deselectAll(); });
    observe(Notifications::finishSharingItems, [this](const Notification&) { deselectAll(); });
    observe(Notifications::selectAllItems, [this](const Notification&) { selectAll(); });
    observe(Notifications::deleteSelectedItems, [this](const Notification&) { deleteSelectedItems(); });
    observe(QStringLiteral("selectNewObject"), [this](const Notification& note) { selectNewObject(note.object); });
    observe(QStringLiteral("refreshCategoryContentData"), [this](const Notification&) { model_->reload(); });
    observe(Notifications::FORCE_REFRESH_VIEW, [this](const Notification&) {
        // Rows drawn while a data key was missing are drawn again now that it may have come in.
        model_->forgetShownContent();
        model_->reload();
        shownMode_ = -1;
        updateDisplayMode();
        refreshDoor();
        // An item shown without its detail for want of its key opens once the key has come in.
        if (const QList<ItemPtr> items = selectedItems();
            keyAwaitedFor_ && items == QList<ItemPtr>{keyAwaitedFor_} && keyAwaitedFor_->isEncryptionKeyAvailable())
            selectionDidChange();
    });

    // Created once the views exist; setCategory and selectionDidChange test the pointer before
    // using it.
    commands_ = new ItemListCommands(this);

    // viewModeChanged reports only later changes, so the starting mode is applied here.
    updateDisplayMode();
    refreshOverlay();
    initSearchBar();
}

MainContentViewController::~MainContentViewController() {
    // The commands watch the views' events and the cards listen to the grid: both go before the views do.
    delete commands_;
    delete cardPrototype_;
}

// Keeps at least DetailMinimumHeight below the divider. When the whole split is lower than that,
// the upper limit becomes 0 instead of negative, because qBound needs its minimum not to exceed
// its maximum.
int MainContentViewController::constrainDividerPosition(int proposed, int splitHeight) {
    return qBound(0, proposed, qMax(0, splitHeight - DetailMinimumHeight));
}

void MainContentViewController::setCategory(const CategoryPtr& category) {
    // The preview shows items of the category left (which may lock again just below): it closes with every change
    // of category.
    if (commands_)
        commands_->closePreview();
    // Leaving a category with its own passcode closes its door again.
    if (category_ && category_ != category && category_->isDoubleProtected()) {
        // Setting the same category object again does not log it out, so an open category stays
        // open.
        category_->logOut();
    }
    // Told before category_ changes, while the old category can still be read here.
    searchWillChangeCategory(category);
    category_ = category;
    // clear also drops the current index. It runs before the model swaps its rows, so no selection
    // is left pointing at rows of the old category.
    selection_->clear();
    model_->setCategory(category);
    updateDisplayMode();
    refreshDoor();
}

// Brings the door in line with the model's lock state and can be called repeatedly: an open door
// over readable content is left alone. The locked branch reads the name from category_, so a
// locked model must have a category.
void MainContentViewController::refreshDoor() {
    if (model_->isLocked()) {
        door_->titleLabel()->setText(category_->localizedName().value_or(QString()));
        door_->loadLoginController();
        door_->setRotatingViewVisible(PasswordClass::categoryPassword()->isPasswordSetup());
        door_->lockDoorWithAnimation(false);
    } else if (!door_->isDoorOpen()) {
        door_->openDoorWithAnimation(false);
    }
}

void MainContentViewController::updateDisplayMode() {
    const int mode = CurrentCategoryManager::sharedInstance().viewMode();
    if (mode < Grid || mode > ExtendedList) {
        return;
    }
    // Set before the calls below, since applySort and scrollToSelection pick their view from it.
    shownMode_ = mode;
    modes_->setCurrentIndex(mode);
    // The extended list sorts by its column headers and the grid follows the user's order, so the
    // strip serves only the plain list.
    headerBox_->setVisible(mode == List && sortingHeadersShown_);
    applySort();
    if (mode == Grid) {
        layoutGrid();
    }
    scrollToSelection();
}

void MainContentViewController::applySort() {
    if (shownMode_ == Grid) {
        model_->sortByUserOrder();
    } else {
        model_->followOrderingModel(ordering_);
        // A key that has no column gives -1, and then no header shows an arrow.
        const int column = int(keyOfColumn().indexOf(ordering_->key()));
        extended_->header()->setSortIndicatorShown(column >= 0);
        if (column >= 0) {
            // Setting the indicator does not count as a click, so headerClicked is not called
            // back.
            extended_->header()->setSortIndicator(column,
                                                  ordering_->isAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
    }
}

void MainContentViewController::buildOrderMenu() {
    orderMenu_ = new QMenu(orderButton_);
    orderMenu_->setObjectName(QStringLiteral("orderMenu"));
    auto* group = new QActionGroup(orderMenu_);
    for (const QString& key : OrderingModel::possibleKeys()) {
        QAction* action = orderMenu_->addAction(OrderingModel::labelForKey(key));
        action->setCheckable(true);
        // The key stored here also tells these actions from Ascending and the separator, which
        // carry no data.
        action->setData(key);
        group->addAction(action);
        // triggered does not fire for setChecked, so refreshOrderMenu can tick the actions without
        // writing back to ordering_.
        connect(action, &QAction::triggered, this, [this, key](bool on) { ordering_->setOrderedBy(key, on); });
    }
    orderMenu_->addSeparator();
    QAction* ascending = orderMenu_->addAction(LocaleManager::translate(QStringLiteral("Ascending")));
    ascending->setObjectName(QStringLiteral("ascendingAction"));
    ascending->setCheckable(true);
    connect(ascending, &QAction::triggered, this, [this](bool on) { ordering_->setIsAscending(on); });
    orderButton_->setMenu(orderMenu_);
    refreshOrderMenu();
}

void MainContentViewController::refreshOrderMenu() {
    const QString key = ordering_->key();
    for (QAction* action : orderMenu_->actions()) {
        if (action->data().isValid()) {
            action->setChecked(action->data().toString() == key);
        } else if (action->objectName() == QStringLiteral("ascendingAction")) {
            action->setChecked(ordering_->isAscending());
        }
    }
    orderButton_->setText(ordering_->menuTitle());
    orderButton_->setIcon(QIcon::fromTheme(ordering_->menuImageName()));
    orderButton_->adjustSize();
}

void MainContentViewController::headerClicked(int column) {
    if (column < 0 || column >= keyOfColumn().size()) {
        return;
    }
    // Nothing is sorted here: rows and arrow follow when ordering_ reports the change.
    const QString key = keyOfColumn().at(column);
    // A click on the sorted column turns the direction round; another column starts ascending.
    const bool ascending = ordering_->key() == key ? !ordering_->isAscending() : true;
    (void)ordering_->setSortDescriptor(key, ascending);
}

void MainContentViewController::layoutGrid() {
    cardPrototype_->refreshMargins();
}

void MainContentViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(modes_->rect());
}

// Returns the base result, so the grid still gets its resize event.
bool MainContentViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() && event->type() == QEvent::Resize) {
        layoutGrid();
        overlay_->setGeometry(modes_->rect());
    }
    return QWidget::eventFilter(watched, event);
}

QList<int> MainContentViewController::selectedRows() const {
    // The grid selects single cells and the tables whole rows: any selected cell selects its row. The selection
    // is read as ranges and each row marked once, so a select-all costs one pass over the rows.
    const int rowCount = model_->rowCount();
    // One flag per row: ranges 1 to 3 and 3 to 4 in a list of 5 mark rows 1, 2, 3 and 4 and count
    // 4, although row 3 is met twice.
    std::vector<bool> marked(size_t(qMax(0, rowCount)), false);
    int count = 0;
    for (const QItemSelectionRange& range : selection_->selection()) {
        for (int row = qMax(0, range.top()); row <= range.bottom() && row < rowCount; ++row) {
            if (!marked[size_t(row)]) {
                marked[size_t(row)] = true;
                ++count;
            }
        }
    }
    QList<int> rows;
    rows.reserve(count);
    // Rows come out from top to bottom, whatever the order in which they were selected.
    for (int row = 0; row < rowCount; ++row) {
        if (marked[size_t(row)])
            rows.append(row);
    }
    return rows;
}

QList<MainContentViewController::ItemPtr> MainContentViewController::selectedItems() const {
    QList<ItemPtr> items;
    for (int row : selectedRows()) {
        if (ItemPtr item = model_->itemAt(row)) {
            items.append(item);
        }
    }
    return items;
}

MainContentViewController::ItemPtr MainContentViewController::currentSelectedItem() const {
    const QList<ItemPtr> items = selectedItems();
    // The lowest selected row in the list, not the one clicked last.
    return items.isEmpty() ? nullptr : items.last();
}

// Items the model does not list are skipped. When none is found, the empty selection still
// replaces the old one, so everything is deselected.
void MainContentViewController::selectItems(const QList<ItemPtr>& items) {
    QItemSelection wanted;
    for (const ItemPtr& item : items) {
        const int row = item ? model_->rowOfItemId(item->itemID()) : -1;
        if (row >= 0) {
            wanted.select(model_->index(row, 0), model_->index(row, ItemListModel::ColumnCount - 1));
        }
    }
    // One call for the whole set, so selectionDidChange does not run for each item in turn.
    selection_->select(wanted, QItemSelectionModel::ClearAndSelect);
    if (!wanted.isEmpty()) {
        selection_->setCurrentIndex(wanted.first().topLeft(), QItemSelectionModel::NoUpdate);
    }
    scrollToSelection();
}

void MainContentViewController::deselectAll() {
    selection_->clearSelection();
}

void MainContentViewController::deleteSelectedItems() {
    const QList<ItemPtr> items = selectedItems();
    if (items.isEmpty() || !model_->commandsAllowed())
        return;
    // The answer can come after this widget is gone. The items are captured now, so a selection
    // changed meanwhile does not alter what is deleted.
    QPointer<MainContentViewController> self(this);
    WindowManager::sharedInstance().displayInformation(
        CategoryInteractionController::shouldDeleteTitleWarningForItemsIC(items),
        CategoryInteractionController::shouldDeleteMessageWarningForItemsIC(items),
        AlertButton{LocaleManager::translate(QStringLiteral("OK")),
                    [self, items] {
                        if (self)
                            self->runDeleteBatch(items);
                    }},
        AlertButton{LocaleManager::translate(QStringLiteral("Cancel")), {}}, WindowManager::Warning);
}

void MainContentViewController::runDeleteBatch(const QList<ItemPtr>& items) {
    // Busy until the items are gone: a lock asked for meanwhile waits for the end of the batch. The alert's
    // dimming may still be fading: the work starts once it is gone, or gives up (busy lowered) when it stays.
    WindowManager::sharedInstance().setIsAppInBatch(true);
    // The batch flag raised above is lowered once on each path: at the end of deleteItemsNow, or
    // in the second callback when the wait gives up. An early return added to either would leave
    // the application busy.
    BatchMaskWait::whenUnmasked(
        this, [this, items] { deleteItemsNow(items); },
        [] {
            WindowManager::sharedInstance().setIsAppInBatch(false);
            BatchMaskWait::tellGaveUp();
        });
}

void MainContentViewController::deleteItemsNow(const QList<ItemPtr>& items) {
    // Looked up by object address; the set makes this one pass over the shown items, however many
    // are deleted.
    QSet<const ItemInterationController*> deleted;
    deleted.reserve(items.size());
    for (const ItemPtr& item : items)
        deleted.insert(item.get());
    QList<ItemPtr> kept = model_->items();
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&deleted](const ItemPtr& shown) { return deleted.contains(shown.get()); }),
               kept.end());
    // Cleared before the rows go, so selectionDidChange closes the detail pane before an item is
    // deleted.
    selection_->clearSelection();
    model_->mergeItems(kept);
    bool allDeleted = true;
    for (const ItemPtr& item : items) {
        // A failed deleteItem skips the commit, and the loop goes on with the other items. The
        // commit is told not to send change notifications; the category's count is refreshed once
        // after the loop.
        if (!item->deleteItem() || !item->commitChangesWithChangeNotification(false))
            allDeleted = false;
    }
    // An item the store kept comes back into the list rather than vanishing from view only, and the user is told.
    if (!allDeleted)
        model_->reload();
    if (category_)
        category_->sendNotificationForCountCategoryToBeRefresh();
    refreshOverlay();
    WindowManager::sharedInstance().setIsAppInBatch(false);
    if (!allDeleted)
        WindowManager::sharedInstance().displayWarningWithMessage(
            LocaleManager::translate(QStringLiteral("Some items could not be deleted.")));
}

void MainContentViewController::selectAll() {
    if (!model_->commandsAllowed() || model_->rowCount() == 0) {
        return;
    }
    // One range over all rows and columns; the check above is needed because with no rows the last
    // index would be row -1.
    selection_->select(
        QItemSelection(model_->index(0, 0), model_->index(model_->rowCount() - 1, ItemListModel::ColumnCount - 1)),
        QItemSelectionModel::ClearAndSelect);
}

// A variant of another type yields a null item and is ignored. An item the list does not know yet
// causes one reload; if it is still not listed, the selection ends up empty.
void MainContentViewController::selectNewObject(const QVariant& object) {
    const ItemPtr item = object.value<ItemPtr>();
    if (!item) {
        return;
    }
    if (model_->rowOfItemId(item->itemID()) < 0) {
        model_->reload();
    }
    selectItems({item});
}

void MainContentViewController::scrollToSelection() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    // Only the view on screen is scrolled; updateDisplayMode calls this again when another view
    // comes up. With several items selected, the lowest one is brought into view.
    const QModelIndex last = model_->index(rows.last(), ItemListModel::TitleColumn);
    if (shownMode_ == Grid) {
        grid_->scrollTo(last);
    } else if (shownMode_ == List) {
        list_->scrollTo(last);
    } else {
        extended_->scrollTo(last);
    }
}

// Also called directly by the forced refresh once an awaited key is there, with the selection
// unchanged. An empty selection leaves the preview open here; only one with items closes it.
void MainContentViewController::selectionDidChange() {
    const QList<ItemPtr> items = selectedItems();
    // A new selection closes the preview of the previous one.
    if (!items.isEmpty() && commands_)
        commands_->closePreview();
    // Posted before the key check, so listeners hear of the selection even when the detail stays
    // shut.
    NotificationCenter::defaultCenter().post(Notifications::itemSelectionHasChanged, QVariant(!items.isEmpty()));
    const ItemPtr single = items.size() == 1 ? items.first() : nullptr;
    // Reset each time, so the forced refresh reopens only an item that is still the one waiting
    // for its key.
    keyAwaitedFor_.reset();
    // Applies to a single item only; with several selected, no key is asked for and no warning is
    // shown.
    if (single && !single->informationIsNotAvailable() && !single->isEncryptionKeyAvailable()) {
        keyAwaitedFor_ = single;
        // No detail without the item's data key: a watched store asks the main window for the key of the device
        // that wrote the item; anywhere else the key cannot be had and the user is told.
        if (single->needUserToAuthenticate())
            NotificationCenter::defaultCenter().post(Notifications::contextNeedAuthenticationForItemIC,
                                                     QVariant::fromValue(single));
        else
            WindowManager::sharedInstance().displayCriticalWithMessage(
                EncryptionError::errorDataKeyMissingInDefaultContext().localizedDescription());
        // The list signal below still carries the item, while the single-item signal sends null in
        // its place.
        presentDetailPane(false);
        emit selectedItemChanged(nullptr);
        emit selectedItemsChanged(items);
        return;
    }
    // The pane opens only when the detail panel has placed a view in it; several items show there as a stack.
    const bool showDetail =
        !items.isEmpty() && !detailPane_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
    presentDetailPane(showDetail);
    // Null both for no item and for several; receivers can tell the two apart by the list that
    // follows.
    emit selectedItemChanged(single);
    emit selectedItemsChanged(items);
}

// A locked category gets no message even with no rows, because the door stands in front and an
// empty list would not mean an empty category.
void MainContentViewController::refreshOverlay() {
    QString message;
    if (!category_) {
        message = LocaleManager::translate(QStringLiteral("No category selected"));
    } else if (!model_->isLocked() && model_->rowCount() == 0) {
        message = LocaleManager::translate(QStringLiteral("This category is empty"));
    }
    overlay_->setGeometry(modes_->rect());
    overlay_->showMessage(message);
}

// ---- Category door -----------------------------------------------------------------------------------------

QString MainContentViewController::doorPasswordType(DoorContainerController*) {
    return PasswordClass::categoryPassword()->passwordType();
}

// With a WexDot passcode the entry first goes through a helper that tests candidates against the
// category; otherwise it is used as typed. An empty or rejected result shows the failure on the
// door and leaves the model as it was.
void MainContentViewController::doorAuthenticateWithPassword(DoorContainerController* door, const QString& password) {
    if (!category_) {
        return;
    }
    QString passcode = password;
    if (doorPasswordType(door) == PasswordClass::WexDot) {
        const CategoryPtr category = category_;
        passcode = WexDotUtils::goodWexdotPasswordFromPasswords(
            password, {[category](const QString& candidate) { return category->isPasswordGood(candidate); }});
    }
    if (passcode.isEmpty() || !category_->isPasswordGood(passcode)) {
        door->authenticationFailedWithAnimation(true);
        return;
    }
    (void)category_->authenticatePassword(passcode);
    // Reloaded after the category is authenticated, so the model can read rows it could not
    // before; the door opens last, on a list already filled.
    model_->reload();
    refreshOverlay();
    updateDisplayMode();
    door->openDoorWithAnimation(false);
}

void MainContentViewController::doorChangePasswordRequiered() {
    runCategoryPasscodeWorkflow(&ChangePasswordWorkFlow::changePassword);
}

void MainContentViewController::doorResetPasswordPressed() {
    runCategoryPasscodeWorkflow(&ChangePasswordWorkFlow::resetPassword);
}

void MainContentViewController::runCategoryPasscodeWorkflow(std::unique_ptr<ChangePasswordWorkFlow> (*make)(
    std::shared_ptr<PasswordClassObject>, ChangePasswordWorkFlow::CompletionHandler)) {
    // Only a category passcode that exists can be changed or reset; the lists and doors are drawn again after.
    const auto passcode = PasswordClass::categoryPassword();
    if (!passcode || passcode->passwordType().isEmpty()) {
        WindowManager::sharedInstance().displayWarningWithMessage(
            LocaleManager::translate(QStringLiteral("This category has no passcode of its own yet.")));
        return;
    }
    (void)WindowManager::sharedInstance().startWorkFlow(make(passcode, [](bool) {
                                                            // Runs for success and failure alike. It captures
                                                            // nothing of this widget and reaches the lists
                                                            // through the notification, so it may finish after
                                                            // the widget is gone.
                                                            NotificationCenter::defaultCenter().post(
                                                                Notifications::FORCE_REFRESH_VIEW);
                                                            WindowManager::sharedInstance().dismissWorkflow();
                                                        }).release());
}

// No existing passcode is required here, unlike the change and reset paths. After the workflow
// only this widget's door is refreshed, through a guarded pointer because the widget may be gone
// by then.
void MainContentViewController::doorSetupPasswordPressed() {
    QPointer<MainContentViewController> self(this);
    (void)WindowManager::sharedInstance().startWorkFlow(ChangePasswordWorkFlow::firstSetupPassword(
                                                            PasswordClass::categoryPassword(), [](const QString&) {},
                                                            [self](bool) {
                                                                WindowManager::sharedInstance().dismissWorkflow();
                                                                if (self) {
                                                                    self->refreshDoor();
                                                                }
                                                            })
                                                            .release());
}

// True only for a variant that holds a non-null category; another type converts to a null pointer
// and gives false.
bool MainContentViewController::doorMustOpenOnPasswordTypeChange(const QVariant& passwordObject) {
    return passwordObject.value<CategoryPtr>() != nullptr;
}
