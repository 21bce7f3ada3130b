/*
 * Carries out the commands of the item list: keys, notifications, the context menu and drags lead
 * to the same methods, which ask the list controller for the selection and the category. Copy,
 * share, preview and folder export start from itemICSelectedForContextualMenu(), which is empty
 * while commands are not allowed. Drags pass through one event filter; dropTarget() decides what
 * may land at a point, and a drop then reorders the grid or imports files. Paste and file import
 * finish later, so their callbacks check that this object still exists and shows the same category
 * before reloading the list.
 */
#include "browser/list/ItemListCommands.h"

#include "browser/batch/BatchMaskWait.h"
#include "browser/list/EmptyViewControllerOverlay.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/ItemListPasteboard.h"
#include "browser/list/ItemPreviewDialog.h"
#include "browser/list/MainContentViewController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/ItemInterationController.h"
#include "platform/Notifications.h"
#include "shell/logic/WindowManager.h"
#include "shell/menus/MenuIconFont.h"
#include "shell/services/BackupServices.h"
#include "shell/services/SharingServices.h"
#include "shell/windows/WaitingProcessWindowController.h"
#include "store/files/FileStructure.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>

using ItemListDropRules::Operation;

namespace {

QString localized(const char* text) {
    return LocaleManager::translate(QString::fromUtf8(text));
}

void warn(const QString& message) {
    WindowManager::sharedInstance().displayWarningWithMessage(message);
}

// Where the export panels open: the documents folder, or the home folder where there is none (a panel given a
// missing folder opens in the program's working folder).
QString exportStartFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// A file panel is a sheet of the window manager, so it dims the window and a lock cancels it like any other sheet.
// The caller connects its answer after this, so that the manager has let the panel go before the answer runs and
// whatever the answer shows is not refused. A refused panel (another sheet is up, batch work) is thrown away.
bool showFilePanel(QFileDialog* panel) {
    // True means only that the panel is now showing. The user's choice arrives later, through
    // QDialog::finished.
    if (WindowManager::sharedInstance().displaySheet(panel))
        return true;
    panel->deleteLater();
    return false;
}

Qt::DropAction dropActionOf(Operation operation) {
    switch (operation) {
    case Operation::Copy:
        return Qt::CopyAction;
    case Operation::Move:
        return Qt::MoveAction;
    case Operation::None:
        break;
    }
    return Qt::IgnoreAction;
}

} // namespace

ItemListCommands::ItemListCommands(MainContentViewController* list) : QObject(list), list_(list) {
    setObjectName(QStringLiteral("itemListCommands"));

    // Keys of the list: the standard copy, paste and delete keys while the focus is in the list (an in-place
    // title editor keeps them for its text).
    const auto addAction = [this](const QString& name, const QString& title, const QKeySequence& keys,
                                  const std::function<void()>& run) {
        auto* action = new QAction(title, list_);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, run);
        // A shortcut limited to a widget works only once its action has been added to that widget.
        list_->addAction(action);
        return action;
    };
    addAction(QStringLiteral("copy"), localized("Copy"), QKeySequence::Copy, [this] { copy(); });
    addAction(QStringLiteral("paste"), localized("Paste"), QKeySequence::Paste, [this] { paste(); });
    addAction(QStringLiteral("deleteItem"), localized("Delete"), QKeySequence::Delete,
              [this] { list_->deleteSelectedItems(); });
    exportAction_ = new QAction(localized("Export…"), this);
    exportAction_->setObjectName(QStringLiteral("exportItems"));
    connect(exportAction_, &QAction::triggered, this, &ItemListCommands::exportSelectedItems);

    ContextualItemMenuManager& menus = ContextualItemMenuManager::sharedInstance();
    menus.setDelegate(this);
    contextMenu_ = menus.menuItemAvailableFromRightClick(list_);
    contextMenu_->addSeparator();
    contextMenu_->addAction(exportAction_);
    // Worked out each time the menu opens, because nothing here follows changes of the selection.
    connect(contextMenu_, &QMenu::aboutToShow, this,
            [this] { exportAction_->setEnabled(!itemICSelectedForContextualMenu().isEmpty()); });

    // The grid has to stay first: eventFilter() takes views_.value(0) as the grid for the Escape
    // key. The two lists are filled in step, since viewOfViewport() finds a viewport in one and
    // returns the view at the same index in the other.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(list_->gridView()), static_cast<QAbstractItemView*>(list_->listView()),
          static_cast<QAbstractItemView*>(list_->extendedListView())}) {
        views_.append(view);
        viewports_.append(view->viewport());
        view->setAcceptDrops(true);
        view->viewport()->setAcceptDrops(true);
        // Mouse and drag events of an item view arrive at its viewport, key presses at the view
        // itself, so the filter is installed on both.
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // Scroll areas report this point in viewport coordinates, so the viewport and not the view
        // has to map it to the screen.
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& point) { contextMenu_->popup(view->viewport()->mapToGlobal(point)); });
    }
    overlay_ = list_->overlay();
    overlay_->setAcceptDrops(true);
    // Events of the overlay reach handleDrag() with a null view, which dropTarget() treats like an
    // empty list.
    overlay_->installEventFilter(this);

    auto& center = NotificationCenter::defaultCenter();
    const auto observe = [&](const QString& name, std::function<void(const Notification&)> handler) {
        observers_.push_back(center.addObserver(name, std::move(handler), {}, this));
    };
    observe(Notifications::copySelectedItems, [this](const Notification&) { copy(); });
    observe(Notifications::pasteSelectedItems, [this](const Notification&) { paste(); });
    observe(Notifications::shareSelectedItems, [this](const Notification&) { share(); });
    observe(Notifications::importSharedItems, [this](const Notification&) { importShared(); });
    // The notification's object chooses between all items (true) and the selection; a notification
    // without one means the selection.
    observe(Notifications::exportCSV, [this](const Notification& note) { exportItemsToCSV(note.object.toBool()); });
    observe(Notifications::importCSV, [this](const Notification&) { importFromCSV(); });
    // This request only opens. Calling togglePreview() on a visible preview would close it.
    observe(Notifications::openQuickLook, [this](const Notification&) {
        if (!preview_ || !preview_->isVisible())
            togglePreview();
    });
    connect(&AuthenticationManagement::sharedInstance(), &AuthenticationManagement::isAuthenticatedChanged, this,
            [this](bool authenticated) {
                if (!authenticated)
                    safeDidLock();
            });
}

ItemListCommands::~ItemListCommands() {
    ContextualItemMenuManager& menus = ContextualItemMenuManager::sharedInstance();
    // The menu manager is shared, and another list may have become its delegate since; that one
    // must not be removed.
    if (menus.delegate() == this)
        menus.setDelegate(nullptr);
    // The preview's parent is the window, so it would outlive this object. The pointer is already
    // null if the window was destroyed first.
    if (preview_)
        delete preview_.data();
}

ItemListCommands::CategoryPtr ItemListCommands::category() const {
    return list_->category();
}

bool ItemListCommands::commandsAllowed() const {
    return list_->model()->commandsAllowed();
}

bool ItemListCommands::isSearching() const {
    return !CurrentCategoryManager::sharedInstance().currentSearchingCriteria().isEmpty();
}

bool ItemListCommands::isSmartView() const {
    return category() && category()->isSmartView();
}

void ItemListCommands::safeDidLock() {
    // Nothing of the closed safe stays reachable: our items leave the clipboard and the preview closes.
    ItemListPasteboard::dropOurTypesFromClipboard();
    closePreview();
}

void ItemListCommands::closePreview() {
    if (preview_ && preview_->isVisible())
        preview_->close();
}

// ---- Delegate of the item menus -------------------------------------------------------------------------------

QList<ItemListCommands::ItemPtr> ItemListCommands::itemICSelectedForContextualMenu() {
    // The empty list is what stops the commands while they are not allowed: copy(), share(),
    // togglePreview() and exportSelectedItems() return on an empty selection without a check of
    // their own.
    return commandsAllowed() ? list_->selectedItems() : QList<ItemPtr>();
}

bool ItemListCommands::canPasteFromPasteboard() {
    if (!commandsAllowed())
        return false;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // Looks at the same two sources as paste(), items first and then local files, so the menu's
    // answer follows what a paste would find.
    return !ItemListPasteboard::itemsFrom(mime, category()).isEmpty() ||
           !ItemListPasteboard::localFilesFrom(mime).isEmpty();
}

// ---- Copy and paste ----------------------------------------------------------------------------------------------

void ItemListCommands::copy() {
    const QList<ItemPtr> items = itemICSelectedForContextualMenu();
    if (items.isEmpty())
        return;
    ItemListPasteboard::writeToClipboard(items);
}

void ItemListCommands::paste() {
    const CategoryPtr target = category();
    if (!target)
        return;
    // A paste ends a search, so that what arrives is seen in its place.
    if (isSearching())
        CurrentCategoryManager::sharedInstance().setCurrentSearchingCriteria(QString());
    // Comes after the search has been ended, so that the answer is about the state in which the
    // paste will run.
    if (!commandsAllowed())
        return;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const QList<ItemPtr> items = ItemListPasteboard::itemsFrom(mime, target);
    // Items take precedence: files on the clipboard are looked at only when it holds no items.
    if (!items.isEmpty()) {
        if (target->isSmartView()) {
            warn(localized("Items cannot be copied in this category"));
            return;
        }
        runPasteBatch(items);
        return;
    }
    if (!ItemListPasteboard::localFilesFrom(mime).isEmpty()) {
        const ItemPtr selected = list_->currentSelectedItem();
        // Files go in at the row of the selected item: row 4 gives index 4. Without a selection,
        // or when the model does not know the item, the row is -1 and qMax() makes it 0, the start
        // of the list.
        const int row = selected ? list_->model()->rowOfItemId(selected->itemID()) : -1;
        importURLFromPastboard(mime, qMax(0, row));
    }
}

// The items are captured by value, so a clipboard that changes during the wait does not change
// what is pasted.
void ItemListCommands::runPasteBatch(const QList<ItemPtr>& items) {
    // The dimming of the element that led here may still be on: the batch starts once it has lifted.
    BatchMaskWait::whenUnmasked(
        this, [this, items] { pasteItemsNow(items); }, &BatchMaskWait::tellGaveUp);
}

void ItemListCommands::pasteItemsNow(const QList<ItemPtr>& items) {
    // Read again and not handed over from paste(), so that the checks below concern the very
    // category the items go into.
    const CategoryPtr target = category();
    // The safe may have locked, or the list moved on, while the batch waited.
    if (!target || !commandsAllowed() || target->isSmartView() || !AuthenticationManagement::isAuthenticated())
        return;
    WindowManager& manager = WindowManager::sharedInstance();
    auto* sheet = new WaitingProcessWindowController(list_->window());
    sheet->setMessage(localized("Pasting the items…"));
    // The sheet has to be up before the batch flag is set, because the window manager refuses new
    // sheets during batch work. On refusal the flag has not been touched, so nothing needs
    // undoing.
    if (!manager.displaySheet(sheet)) {
        // Refused (another modal element is up, which the manager has said): nothing is pasted.
        sheet->deleteLater();
        return;
    }
    waitingSheet_ = sheet;
    // Busy until the last item has arrived: a lock asked for meanwhile waits for the end of the batch.
    manager.setIsAppInBatch(true);
    // The import may end after the list or the sheet has been destroyed, so the callback holds
    // both weakly. The category is held by its shared pointer and stays alive until then.
    QPointer<ItemListCommands> self(this);
    QPointer<QObject> opened(sheet);
    target->importItems(items, true, [self, opened, target](bool success) {
        WindowManager& windows = WindowManager::sharedInstance();
        // Only the sheet this batch opened is closed, never one that took its place.
        if (opened && windows.sheet() == opened)
            windows.closeSheet();
        // Tested a second time because closing the sheet may already have destroyed it.
        if (opened)
            opened->deleteLater();
        // Cleared before the test of self: the flag belongs to the whole application, and a list
        // destroyed during the import must not leave it set.
        windows.setIsAppInBatch(false);
        if (!self)
            return;
        self->waitingSheet_ = nullptr;
        // If another category is shown by now, its rows have nothing to do with this paste and are
        // left alone.
        if (self->category() == target)
            self->list_->model()->reload();
        if (!success)
            warn(localized("Some items could not be pasted."));
        emit self->pasteFinished(success);
    });
}

// ---- Share and CSV ---------------------------------------------------------------------------------------------

void ItemListCommands::share() {
    const QList<ItemPtr> items = itemICSelectedForContextualMenu();
    if (items.isEmpty())
        return;
    // All sizes are gathered first because the limit is judged for the whole selection, before any
    // sheet is shown.
    QList<qint64> sizes;
    for (const ItemPtr& item : items)
        sizes.append(item->fileSize());
    if (!ItemListDropRules::shareSizeAllowed(sizes)) {
        WindowManager::sharedInstance().displayCriticalWithTitle(localized("Notice"),
                                                                 localized("The sharing of items is limited to 10mb"));
        return;
    }
    if (!SharingServices::instance()->showShareSheet(items))
        warn(localized("Sharing items is not available."));
}

void ItemListCommands::importShared() {
    SharingServices::instance()->showShareImportSheet();
}

void ItemListCommands::exportItemsToCSV(bool allItems) {
    // Needed here because the export of all items does not go through
    // itemICSelectedForContextualMenu() and its check.
    if (!AuthenticationManagement::isAuthenticated())
        return;
    QList<ItemPtr> items;
    if (allItems) {
        for (const ManagedObjectPtr& record : ContextManagement::sharedInstance().getAllNonProtectedItems()) {
            // Records for which no controller can be made are left out of the export.
            if (ItemPtr item = ItemInterationController::ItemInterationControllerWithItem(record))
                items.append(item);
        }
    } else {
        items = itemICSelectedForContextualMenu();
        if (items.isEmpty())
            return;
    }
    // Items of one kind stay together, each kind by title.
    struct Keyed {
        QString kind;
        QString title;
        ItemPtr item;
    };
    QList<Keyed> keyed;
    // The sort keys are fetched once per item, not in each comparison. An item without a kind or
    // title gets an empty string for it, so the comparison needs no special case.
    for (const ItemPtr& item : items) {
        const ItemPtr kind = item->templateConfigItemIC();
        keyed.append({kind ? kind->title().value_or(QString()) : QString(), item->title().value_or(QString()), item});
    }
    // Kind decides first, title only between equals: Login/Bank, Card/Visa, Login/Amazon becomes
    // Card/Visa, Login/Amazon, Login/Bank. The stable sort keeps items with equal kind and title
    // in the order they came in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int byKind = QString::localeAwareCompare(a.kind, b.kind);
        return byKind != 0 ? byKind < 0 : QString::localeAwareCompare(a.title, b.title) < 0;
    });
    items.clear();
    for (const Keyed& k : keyed)
        items.append(k.item);

    // Captured by the panel's answer and again by the completion callback, which keeps the service
    // alive until the export has reported back.
    const std::shared_ptr<BackupServices> backup = BackupServices::instance();
    const QString folder = exportStartFolder();
    auto* panel = new QFileDialog(list_->window(), localized("Export as CSV"),
                                  QDir(folder).filePath(backup->csvFileNameForItemsCount(int(items.size()))),
                                  localized("CSV files (*.csv)"));
    panel->setObjectName(QStringLiteral("csvExportPanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no extension: "accounts" is saved as "accounts.csv".
    panel->setDefaultSuffix(QStringLiteral("csv"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    if (!showFilePanel(panel))
        return;
    // The items were fixed when the panel opened, so a selection changed since then does not
    // change the export.
    connect(panel, &QDialog::finished, this, [panel, items, backup](int result) {
        // value(0) gives an empty string when the panel has no file to report, where an index
        // would fail; the test below then ends the export.
        const QString path = panel->selectedFiles().value(0);
        panel->deleteLater();
        if (result != QDialog::Accepted || path.isEmpty())
            return;
        // Does not capture this object, so success or failure is still reported if the list has
        // gone by the time the writer ends.
        auto done = [backup](bool ok, int count, const QString& written, const QString& error) {
            if (!ok) {
                // The reason comes from the writer in plain words, without the file's path.
                const QString title = localized("An error occurred during the CSV export!");
                if (error.isEmpty())
                    warn(title);
                else
                    WindowManager::sharedInstance().displayWarningWithTitle(title, error);
                return;
            }
            backup->showCSVExportDone(written, count);
        };
        backup->exportItemsToCSV(items, path, done);
    });
}

void ItemListCommands::importFromCSV() {
    if (!BackupServices::instance()->showCSVImportSheet())
        warn(localized("CSV import is not available."));
}

// ---- Preview and export ------------------------------------------------------------------------------------------

void ItemListCommands::togglePreview() {
    if (preview_ && preview_->isVisible()) {
        closePreview();
        return;
    }
    const QList<ItemPtr> items = itemICSelectedForContextualMenu();
    if (items.isEmpty())
        return;
    // Created at first use and kept after closing, so later calls only give it new items. Its
    // parent window may destroy it, in which case the pointer is null and a new one is made here.
    if (!preview_) {
        preview_ = new ItemPreviewDialog(list_->window());
    }
    preview_->setItems(items);
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

void ItemListCommands::exportSelectedItems() {
    const QList<ItemPtr> items = itemICSelectedForContextualMenu();
    if (items.isEmpty())
        return;
    auto* panel = new QFileDialog(list_->window(), localized("Export to a Folder"), exportStartFolder());
    panel->setObjectName(QStringLiteral("exportFolderPanel"));
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    if (!showFilePanel(panel))
        return;
    QPointer<ItemListCommands> self(this);
    connect(panel, &QDialog::finished, this, [self, panel, items](int result) {
        const QString folder = panel->selectedFiles().value(0);
        panel->deleteLater();
        if (!self || result != QDialog::Accepted || folder.isEmpty())
            return;
        const QStringList names = self->namesOfPromisedFilesDroppedAtDestination(folder, items);
        // A name comes back only for a file that really reached the folder: five items and four
        // names bring up this warning.
        if (names.size() < items.size())
            warn(localized("Some items could not be exported."));
    });
}

QStringList ItemListCommands::namesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                                       const QList<ItemPtr>& items) {
    QStringList names;
    // The folder may have vanished since it was chosen; the empty result then counts as no item
    // exported.
    if (!QFileInfo(folder).isDir())
        return names;
    for (const ItemPtr& item : items) {
        if (!item)
            continue;
        // An item that yields no clear copy is skipped and has no name in the result, which is how
        // the caller learns of it.
        const auto clearCopy = item->previewItemURL();
        if (!clearCopy)
            continue;
        // The name comes from item data, which may come from shares or CSV: only its last component counts.
        const QString name =
            ItemListDropRules::exportFileName(item->exportFileName(), QFileInfo(*clearCopy).fileName());
        // Asked for one item at a time, after the previous file has been moved, so files of this
        // same export are already in the folder when the next path is chosen.
        const QString target = ItemListDropRules::uniqueExportPath(folder, name);
        if (FileStructure::moveToURL(*clearCopy, target))
            names.append(QFileInfo(target).fileName());
        // What was not moved leaves no clear copy behind.
        item->clearFileNotEncryptedOnDiskIfNecessary();
    }
    return names;
}

// ---- Drops -------------------------------------------------------------------------------------------------------

void ItemListCommands::importURLFromPastboard(const QMimeData* mimeData, int index) {
    const CategoryPtr target = category();
    if (!target || !commandsAllowed())
        return;
    const QStringList files = ItemListPasteboard::localFilesFrom(mimeData);
    // Addresses that are not local files get a message. Data without any address is passed over in
    // silence.
    if (files.isEmpty()) {
        if (mimeData && mimeData->hasUrls())
            warn(localized("Only files on this computer can be imported."));
        return;
    }
    QPointer<ItemListCommands> self(this);
    target->importFiles(files, index, [self, target](bool success, const QString& message) {
        if (!success) {
            warn(message);
            return;
        }
        // The files went into the category captured at the start; the list is reloaded only if it
        // still shows that one.
        if (self && self->category() == target)
            self->list_->model()->reload();
    });
}

bool ItemListCommands::canDragFromView(QAbstractItemView* view) const {
    if (!commandsAllowed() || list_->selectedItems().isEmpty())
        return false;
    // Only the grid has a rule of its own here, since a drag inside it can reorder. The other
    // views need no more than a selection.
    if (view == list_->gridView())
        return ItemListDropRules::gridCanDrag(isSmartView(), isSearching());
    return true;
}

// Used by drag enter, drag move and drop alike, so the cursor shown on the way and the final drop
// follow the same rules. A target returned untouched is the answer when there is no category, no
// permission or no data.
ItemListCommands::DropTarget ItemListCommands::dropTarget(QAbstractItemView* view, const QMimeData* mimeData,
                                                          const QPoint& point) const {
    DropTarget target;
    if (!category() || !commandsAllowed() || !mimeData)
        return target;
    const ItemListModel* model = list_->model();
    const int rows = model->rowCount();
    const bool hasFiles = !ItemListPasteboard::localFilesFrom(mimeData).isEmpty();
    // An empty list shows its overlay, which takes files at the start of the category.
    if (rows == 0 || view == nullptr) {
        target.operation = hasFiles ? Operation::Copy : Operation::None;
        return target;
    }
    if (view == list_->gridView()) {
        const bool inside = ItemListPasteboard::isOwnPayload(mimeData);
        ItemListDropRules::GridPosition position = ItemListDropRules::GridPosition::Before;
        // Stays at the end when the point lies after the last card.
        int index = rows;
        const QModelIndex under = view->indexAt(point);
        if (under.isValid()) {
            const QRect rect = view->visualRect(under);
            // The middle half of a card counts as on it, the outer quarters as beside it. For row
            // 3 with a rectangle from x 0 to 199, the middle runs from 50 to 149; a point at x 20
            // gives index 3, one at x 180 gives index 4.
            const QRect card = rect.adjusted(rect.width() / 4, 0, -rect.width() / 4, 0);
            if (card.contains(point)) {
                position = ItemListDropRules::GridPosition::On;
                index = under.row();
            } else {
                index = point.x() < rect.center().x() ? under.row() : under.row() + 1;
            }
        } else {
            // Between cards: before the first card that comes after the point in reading order.
            for (int row = 0; row < rows; ++row) {
                const QRect rect = view->visualRect(model->index(row, ItemListModel::TitleColumn));
                // A card comes after the point if it starts lower, or lies to the right on the
                // same line. With three cards to a line and the point in the gap between cards 4
                // and 5, cards 0 to 2 end above it, 3 and 4 start to its left, and 5 is the first
                // to match.
                if (rect.top() > point.y() || (rect.bottom() >= point.y() && rect.left() > point.x())) {
                    index = row;
                    break;
                }
            }
        }
        Operation operation = ItemListDropRules::gridDropOperation(isSearching(), inside, position);
        // From outside only local files are taken.
        if (operation == Operation::Copy && !hasFiles)
            operation = Operation::None;
        target.operation = operation;
        target.index = index;
        return target;
    }
    // The lists: above a row (its top or bottom quarter), or below the last one.
    bool above = true;
    int index = rows;
    const QModelIndex under = view->indexAt(point);
    if (under.isValid()) {
        const QRect rect = view->visualRect(under);
        // In a row 40 pixels high, the edge is 10: y 0 to 9 means above this row, y 30 to 39 above
        // the next, and y 10 to 29 on the row itself. The minimum of 2 keeps an edge that can be
        // hit in very low rows.
        const int edge = qMax(2, rect.height() / 4);
        if (point.y() < rect.top() + edge) {
            index = under.row();
        } else if (point.y() > rect.bottom() - edge) {
            index = under.row() + 1;
        } else {
            above = false;
            index = under.row();
        }
    }
    Operation operation = ItemListDropRules::tableDropOperation(isSmartView(), isSearching(), above);
    // Whatever the rule answered, the list views take nothing from a payload without local files.
    if (!hasFiles)
        operation = Operation::None;
    target.operation = operation;
    target.index = index;
    return target;
}

void ItemListCommands::moveItemsInGrid(const QMimeData* mimeData, int index) {
    const CategoryPtr target = category();
    if (!target)
        return;
    // Only items shown here move, matched by id in the order they were dragged.
    QHash<QString, ItemPtr> shownById;
    // If an id is shown twice, its first row stands for it.
    for (const ItemPtr& shown : list_->model()->items()) {
        if (!shownById.contains(shown->itemID()))
            shownById.insert(shown->itemID(), shown);
    }
    QList<ItemPtr> matches;
    for (const ItemPtr& dragged : ItemListPasteboard::itemsFrom(mimeData, target)) {
        // take() keeps an id dragged twice from moving twice.
        if (ItemPtr shown = shownById.take(dragged->itemID()))
            matches.append(shown);
    }
    // Nothing is reordered when none of the dragged items is shown here any more.
    if (matches.isEmpty())
        return;
    target->moveItemICs(matches, index);
    // The category's order has changed by now, so the model sorts by it again. The selection is
    // set after that, on the items at their new places.
    list_->model()->sortByUserOrder();
    list_->selectItems(matches);
}

QAbstractItemView* ItemListCommands::viewOfViewport(QObject* object) const {
    for (qsizetype i = 0; i < viewports_.size(); ++i) {
        if (viewports_.at(i) && viewports_.at(i) == object)
            return views_.at(i);
    }
    return nullptr;
}

// True means the event is used up, so the view's own drag handling does not run for these four
// kinds of event. Anything else returns false and goes on to the view.
bool ItemListCommands::handleDrag(QAbstractItemView* view, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter: {
        // Entering over a card where nothing may land must not close the view to the rest of the drag: the enter
        // is taken whenever the payload could land somewhere here, and each move decides for its own place.
        auto* enter = static_cast<QDragEnterEvent*>(event);
        const QMimeData* data = enter->mimeData();
        const bool couldLand = commandsAllowed() && (ItemListPasteboard::isOwnPayload(data) ||
                                                     !ItemListPasteboard::localFilesFrom(data).isEmpty());
        if (!couldLand) {
            enter->ignore();
            return true;
        }
        const DropTarget target = dropTarget(view, data, enter->position().toPoint());
        enter->setDropAction(target.operation == Operation::None ? Qt::IgnoreAction : dropActionOf(target.operation));
        enter->accept();
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        const DropTarget target = dropTarget(view, move->mimeData(), move->position().toPoint());
        if (target.operation == Operation::None) {
            move->ignore();
        } else {
            // The action is set and then confirmed with accept(); acceptProposedAction() would put
            // the source's proposed action in its place.
            move->setDropAction(dropActionOf(target.operation));
            move->accept();
        }
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Checked again at the place of the drop.
        const DropTarget target = dropTarget(view, drop->mimeData(), drop->position().toPoint());
        if (target.operation == Operation::None) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(dropActionOf(target.operation));
        drop->accept();
        // None has returned above, so what is not a move is a copy of files.
        if (target.operation == Operation::Move)
            moveItemsInGrid(drop->mimeData(), target.index);
        else
            importURLFromPastboard(drop->mimeData(), target.index);
        return true;
    }
    default:
        return false;
    }
}

void ItemListCommands::startDrag(QAbstractItemView* view) {
    const QList<ItemPtr> items = list_->selectedItems();
    // Not deleted here: Qt disposes of the drag object itself once the drag is over.
    auto* drag = new QDrag(view);
    drag->setMimeData(ItemListPasteboard::mimeDataForItems(items));
    const QModelIndex current = view->currentIndex();
    // The picture is that of the current item, even when several are dragged. Without a usable one
    // the drag runs with no picture set.
    const QVariant picture = current.isValid() ? current.data(ItemListModel::ListPictureRole) : QVariant();
    if (picture.canConvert<QImage>() && !picture.value<QImage>().isNull())
        drag->setPixmap(QPixmap::fromImage(picture.value<QImage>().scaledToWidth(64, Qt::SmoothTransformation)));
    // The grid reorders (a move inside the application); a drop elsewhere copies.
    const Qt::DropActions actions =
        view == list_->gridView() ? (Qt::MoveAction | Qt::CopyAction) : Qt::DropActions(Qt::CopyAction);
    // Blocks until the drag has ended. Copy is the default, so a target has to choose the move
    // explicitly.
    drag->exec(actions, Qt::CopyAction);
}

// Sorts events by the object they were sent to: the overlay, then the viewports for mouse and
// drags, then the views for keys. False lets the receiver handle the event as usual.
bool ItemListCommands::eventFilter(QObject* watched, QEvent* event) {
    if (overlay_ && watched == overlay_)
        return handleDrag(nullptr, event);
    if (QAbstractItemView* view = viewOfViewport(watched)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a left press on an item can begin a drag; a press on empty space stays with the
            // view. The event is passed on either way, so selecting works as before.
            pressed_ = mouse->button() == Qt::LeftButton && view->indexAt(mouse->position().toPoint()).isValid();
            pressPoint_ = mouse->position().toPoint();
            return false;
        }
        case QEvent::MouseButtonRelease:
            pressed_ = false;
            return false;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The distance is counted along both axes: with a start distance of 10, a move by 6
            // and 3 is still a click, while 6 and 4 begins a drag. The button is tested as well
            // because its release may have happened outside the viewport.
            if (!pressed_ || !(mouse->buttons() & Qt::LeftButton) ||
                (mouse->position().toPoint() - pressPoint_).manhattanLength() < QApplication::startDragDistance())
                return false;
            // Cleared before the drag runs, because exec() has an event loop of its own and the
            // release that ends the drag may not come through here. A drag that is refused is not
            // tried again until the next press.
            pressed_ = false;
            if (!canDragFromView(view))
                return false;
            startDrag(view);
            // Used up, so that the view does not begin a drag or a selection of its own from the
            // same move.
            return true;
        }
        default:
            return handleDrag(view, event);
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys typed into an in-place editor go to the editor, not to the view.
        QAbstractItemView* view = nullptr;
        for (const QPointer<QAbstractItemView>& candidate : views_) {
            if (candidate && candidate == watched)
                view = candidate;
        }
        if (!view)
            return false;
        // Space opens or closes the preview of the selection (nothing without one); Escape in the grid ends a
        // search, and is not passed on.
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!list_->selectedItems().isEmpty())
                togglePreview();
            // Used up with or without a selection, so the view does not act on the space bar
            // itself.
            return true;
        }
        if (key->key() == Qt::Key_Escape && view == views_.value(0)) {
            if (isSearching())
                CurrentCategoryManager::sharedInstance().setCurrentSearchingCriteria(QString());
            return true;
        }
    }
    return false;
}
