#pragma once

#include "browser/list/ItemListDropRules.h"
#include "browser/list/ItemPreviewDialog.h"
#include "platform/NotificationCenter.h"
#include "shell/menus/ContextualItemMenuManager.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <memory>
#include <vector>

class CategoryInteractionController;
class ItemInterationController;
class MainContentViewController;
class QAbstractItemView;
class QAction;
class QDropEvent;
class QMenu;
class QMimeData;

// The commands of the item list on its selection (copy, paste, share, CSV export and import, preview, export to
// a folder), its context menu and its drags and drops (reordering in the grid, files dropped onto the lists or
// onto the empty overlay). The list owns it; it reaches the list only through the list's public face.
//
// Paste of items is one batch: it waits for any dimming to lift, shows a waiting sheet, raises the busy flag
// (a lock asked for meanwhile waits), and ends once, when the import completes, closing only the sheet it opened.
class ItemListCommands : public QObject, public ContextualItemMenuManagerDataSourceDelegate {
    Q_OBJECT
public:
    using ItemPtr = std::shared_ptr<ItemInterationController>;
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;

    explicit ItemListCommands(MainContentViewController* list);
    ~ItemListCommands() override;

    // ---- Commands --------------------------------------------------------------------------------------------
    void copy();
    void paste();
    void share();
    void importShared();
    // All items of every ordinary category without a passcode of its own, or the selection.
    void exportItemsToCSV(bool allItems);
    void importFromCSV();
    // Opens the preview of the selection, or closes it when it is open.
    void togglePreview();
    // Closes the preview when it is open.
    void closePreview();
    // Asks for a folder, then writes the selected items' files (documents, or card pictures) into it.
    void exportSelectedItems();

    // Writes each item's clear file into the folder under its own name, made unique with " - Copy"; the names
    // written, in item order (an item whose file cannot be written is left out and reported).
    [[nodiscard]] QStringList namesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                                       const QList<ItemPtr>& items);
    // Imports the local files of the payload into the shown category at that position of the list.
    void importURLFromPastboard(const QMimeData* mimeData, int index);

    // ---- Drops -----------------------------------------------------------------------------------------------
    // What a drop at that point of a view's viewport would do, and at which position of the list.
    struct DropTarget {
        ItemListDropRules::Operation operation = ItemListDropRules::Operation::None;
        int index = 0;
    };
    [[nodiscard]] DropTarget dropTarget(QAbstractItemView* view, const QMimeData* mimeData, const QPoint& point) const;
    [[nodiscard]] bool canDragFromView(QAbstractItemView* view) const;
    // A drag entering, moving over or dropped on one of the views (null: the empty overlay); true when handled.
    // The views' event filter calls it; tests hand it synthetic events.
    bool handleDrag(QAbstractItemView* view, QEvent* event);

    // ---- Delegate of the item menus ----------------------------------------------------------------------------
    [[nodiscard]] QList<ItemPtr> itemICSelectedForContextualMenu() override;
    [[nodiscard]] bool canPasteFromPasteboard() override;

    [[nodiscard]] QMenu* contextMenu() const { return contextMenu_; }
    [[nodiscard]] QAction* exportAction() const { return exportAction_; }
    [[nodiscard]] ItemPreviewDialog* previewDialog() const { return preview_; }
    // The waiting sheet of a paste under way; null when none.
    [[nodiscard]] QObject* waitingSheet() const { return waitingSheet_; }

signals:
    // A paste batch ended (whatever its outcome); `success` when every item arrived.
    void pasteFinished(bool success);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] CategoryPtr category() const;
    [[nodiscard]] bool commandsAllowed() const;
    [[nodiscard]] bool isSearching() const;
    [[nodiscard]] bool isSmartView() const;
    [[nodiscard]] QAbstractItemView* viewOfViewport(QObject* object) const;
    void runPasteBatch(const QList<ItemPtr>& items);
    void pasteItemsNow(const QList<ItemPtr>& items);
    void moveItemsInGrid(const QMimeData* mimeData, int index);
    void startDrag(QAbstractItemView* view);
    void safeDidLock();

    MainContentViewController* list_ = nullptr;
    // The views and what they show, kept to recognise the objects whose events come here.
    QList<QPointer<QAbstractItemView>> views_;
    QList<QPointer<QWidget>> viewports_;
    QPointer<QWidget> overlay_;
    QMenu* contextMenu_ = nullptr;
    QAction* exportAction_ = nullptr;
    QPointer<ItemPreviewDialog> preview_;
    QPointer<QObject> waitingSheet_;
    QPoint pressPoint_;
    bool pressed_ = false;
    std::vector<NotificationObserver> observers_;
};
