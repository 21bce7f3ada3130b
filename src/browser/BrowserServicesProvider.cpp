/*
 * Builds the two browser panes and the detail area on request and wires them with signals, so the
 * panes hold no calls to each other here. A category picked in the outline goes to the list, and
 * the list's selection goes to the detail panel or to the stack shown for several items. The
 * outline and the list may be made in either order, because each maker tries the wiring and it
 * succeeds once both exist. Both are held in guarded pointers that turn null when the widgets die,
 * so the other calls test them first.
 */
#include "browser/BrowserServicesProvider.h"

#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/MultipleItemDetailController.h"
#include "browser/newitem/NewItemCreationWindowController.h"
#include "platform/AppActivity.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "browser/list/ItemListCommands.h"
#include "browser/list/MainContentViewController.h"
#include "browser/outline/RootContentController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "shell/toolkit/TextureView.h"

RootContentController* BrowserServicesProvider::outline() const {
    return outline_;
}

void BrowserServicesProvider::togglePreviewPanel() {
    if (itemList_)
        itemList_->commands()->togglePreview();
}

MainContentViewController* BrowserServicesProvider::itemList() const {
    return itemList_;
}

void BrowserServicesProvider::install() {
    setInstance(std::make_shared<BrowserServicesProvider>());
}

QWidget* BrowserServicesProvider::makeCategoryOutline(QWidget* parent) {
    outline_ = new RootContentController(parent);
    connectPanes();
    return outline_;
}

// The list must be stored before the detail panel is attached, since the attaching reads its
// detail pane from the member.
QWidget* BrowserServicesProvider::makeItemList(QWidget* parent) {
    itemList_ = new MainContentViewController(parent);
    attachDetailPanel();
    connectPanes();
    return itemList_;
}

void BrowserServicesProvider::connectPanes() {
    if (!outline_ || !itemList_) {
        return;
    }
    // The unique connection makes a repeated call harmless: a category change still reaches the
    // list once. Qt supports this for member function slots but not for lambdas, so a lambda here
    // would lose the protection.
    QObject::connect(outline_, &RootContentController::categoryDidChange, itemList_,
                     &MainContentViewController::setCategory, Qt::UniqueConnection);
}

void BrowserServicesProvider::attachDetailPanel() {
    // The detail panel lives in the list's detail pane and follows its selection; the item it leaves is saved
    // first, so a changed selection never drops an edit.
    QWidget* pane = itemList_->detailPane();
    // A widget can have only one layout, so one the pane already has is reused.
    auto* layout = pane->layout() ? pane->layout() : new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* detail = new MacItemDetailCollectionController(pane, AppActivity::shared());
    layout->addWidget(detail);
    QObject::connect(itemList_, &MainContentViewController::selectedItemChanged, detail,
                     [detail](const std::shared_ptr<ItemInterationController>& item) {
                         // A repeated signal for the item already shown stops here, which spares a
                         // save and a reload in the middle of an edit.
                         if (detail->itemIC() == item)
                             return;
                         (void)detail->forceSaveData();
                         detail->setItemIC(item);
                     });
    // Several selected items show as a stack in the detail panel's place.
    auto* multiple = new MultipleItemDetailController(pane);
    multiple->hide();
    layout->addWidget(multiple);
    QObject::connect(itemList_, &MainContentViewController::selectedItemsChanged, multiple,
                     [detail, multiple](const QList<std::shared_ptr<ItemInterationController>>& items) {
                         // With three items selected the stack gets all three and the detail panel
                         // hides. With one or none the stack is emptied, so it keeps no hold on
                         // earlier items, and the detail panel returns.
                         const bool several = items.size() > 1;
                         multiple->setItemICs(several ? items : QList<std::shared_ptr<ItemInterationController>>());
                         multiple->setVisible(several);
                         detail->setVisible(!several);
                     });
}

bool BrowserServicesProvider::newItemSheet(QWidget* mainWindow) {
    return NewItemCreationWindowController::present(mainWindow);
}

void BrowserServicesProvider::reloadData() {
    if (outline_) {
        // The cache is reset before the outline refreshes, so the refresh can't draw on the old
        // entries. Without an outline neither step runs.
        CurrentCategoryManager::sharedInstance().resetCache();
        outline_->refreshData();
    }
}

void BrowserServicesProvider::focusSearchField() {
    // The field is found by object name anywhere in the list's window, so renaming it there would
    // silently disable this. A disabled field is left alone.
    QWidget* window = itemList_ ? itemList_->window() : nullptr;
    auto* field = window ? window->findChild<QLineEdit*>(QStringLiteral("searchBar")) : nullptr;
    if (field && field->isEnabled()) {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    }
}
