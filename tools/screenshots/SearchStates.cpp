/*
 * Fills the safe with categories to search, chooses one in the outline and types into the
 * toolbar's search field. showCategory does the first two, and typeSearch comes after it so that
 * the text is entered with the wanted category and display mode in place. The records are made
 * once per process while each state has a Scene of its own, so later states count on finding them
 * in the stores.
 */
#include "ScreenshotScene.h"

#include "browser/BrowserServicesProvider.h"
#include "browser/list/MainContentViewController.h"
#include "browser/outline/RootContentController.h"
#include "browser/search/SearchBar.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/categories/SmartViewFactory.h"
#include "model/items/ItemInterationController.h"
#include "shell/main/MainWindowController.h"
#include "shell/main/ToolbarSearchField.h"
#include "store/records/FetchRequest.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QPushButton>
#include <QTreeView>

namespace screenshots {
namespace {

// Makes one category with an item for each title; an empty list leaves the category empty. The
// category is committed before items are created in it.
void addCategory(const std::shared_ptr<ManagedObjectContext>& moc, const QString& name, double order,
                 const QStringList& titles) {
    const CatICPtr category = CategoryInteractionController::CatICNewinMoc(moc, order);
    category->setName(name);
    (void)category->commitChangesWithChangeNotification(false);
    const ItemICPtr templateIC = webAccountTemplate();
    // Item orders start at a hundred times the category's own: category 11 numbers its items 1100,
    // 1101 and so on, and category 12 starts at 1200. Up to 100 titles fit without touching the
    // next category's range.
    double itemOrder = 100 * order;
    for (const QString& title : titles) {
        const ItemICPtr item =
            ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC);
        if (!item) {
            continue;
        }
        item->setItemInNormalState();
        (void)item->setTitle(title);
        (void)item->setValueForFieldName(QStringLiteral("me@example.com"), QStringLiteral("Username"));
        item->setOrder(itemOrder++);
        item->changeOccuredAndIsVisibleInThumbnail(true, true);
        (void)item->commitChangesWithChangeNotification(false);
    }
}

// An empty name matches any view of the type. When the list of views cannot be had it counts as
// empty, and the answer is false.
bool hasSmartView(int type, const QString& name = QString()) {
    const auto views = ContextManagement::sharedInstance()
                           .categoryInContextFile(ContextObjectFactory::fileContextSmartViews())
                           .value_or(QList<ManagedObjectPtr>());
    for (const ManagedObjectPtr& record : views) {
        const CatICPtr view = CategoryInteractionController::CategoryInteractionControllerWithCat(record);
        if (view && view->smartViewType() == type &&
            (name.isEmpty() || view->localizedName().value_or(QString()) == name)) {
            return true;
        }
    }
    return false;
}

// Categories to search in, the "All" view and a saved search, made once per run.
void fillForSearch() {
    static bool filled = false;
    if (filled) {
        return;
    }
    // Set first, so that a call made while the filling is under way does not add the categories
    // twice.
    filled = true;
    ItemInterationController::installPictureCommitter();
    ContextManagement& registry = ContextManagement::sharedInstance();
    const auto moc = registry.managedObjectContextForType(ContextObjectFactory::fileContextDefault(), true);
    addCategory(moc, QStringLiteral("Finance"), 11,
                {QStringLiteral("Savings account"), QStringLiteral("Credit card"), QStringLiteral("Bank of the North"),
                 QStringLiteral("Tax return"), QStringLiteral("Pension fund")});
    addCategory(moc, QStringLiteral("Shopping"), 12,
                {QStringLiteral("Bookshop card"), QStringLiteral("Garden centre"),
                 QStringLiteral("Bank holiday tickets"), QStringLiteral("Grocery delivery")});
    addCategory(moc, QStringLiteral("Archive"), 13, {});
    (void)moc->save();
    // The store may already hold an "All" view, and then no second one is made.
    if (!hasSmartView(CategoryInteractionController::AllItems)) {
        (void)SmartViewFactory::createSmartViewAll();
    }
    // A saved search as the editor stores it.
    const CatICPtr saved =
        CategoryInteractionController::CatICNewinMoc(registry.userSmartViewsManagedObjectContext(), 20);
    saved->setName(QStringLiteral("Search for \"bank card\""));
    saved->setIcon(QStringLiteral("IconCategory_Folder-66.png"));
    // The kind and the text of the search are written straight to the record behind the
    // controller, and the commit follows so that it includes them.
    const ManagedObjectPtr& record = saved->coreDataCategory();
    (void)record->setValue(QStringLiteral("is_smartview"), true);
    (void)record->setValue(QStringLiteral("smartview_type"), int(CategoryInteractionController::SavedSearch));
    (void)record->setValue(QStringLiteral("search_text"), QStringLiteral("bank card"));
    (void)saved->commitChangesWithChangeNotification(false);
    (void)saved->saveCatFile();
}

// The browser in the display mode with the named category chosen in the outline.
MainContentViewController* showCategory(int mode, const QString& name) {
    fillForSearch();
    CurrentCategoryManager::sharedInstance().setViewMode(mode);
    auto services = std::dynamic_pointer_cast<BrowserServicesProvider>(BrowserServices::instance());
    if (!services || !services->outline()) {
        return nullptr;
    }
    // Reloaded after the filling, so that the outline's model holds the new categories before they
    // are looked for by name.
    services->reloadData();
    RootContentController* outline = services->outline();
    QAbstractItemModel* model = outline->outlineView()->model();
    // The walk covers two levels, sections and their rows, and compares the name with the shown
    // text. Without a match the selection stays as it was; with several, the last one ends up
    // current.
    for (int s = 0; s < model->rowCount(); ++s) {
        const QModelIndex section = model->index(s, 0);
        for (int r = 0; r < model->rowCount(section); ++r) {
            if (model->index(r, 0, section).data().toString() == name) {
                outline->outlineView()->selectionModel()->setCurrentIndex(model->index(r, 0, section),
                                                                          QItemSelectionModel::ClearAndSelect);
            }
        }
    }
    settle();
    return services->itemList();
}

void typeSearch(Scene& scene, const QString& text) {
    if (ToolbarSearchField* field = scene.window().searchBar()) {
        field->setFocus();
        field->setText(text);
    }
    settle();
}

const Register searchStates({
    {QStringLiteral("search-all"),
     [](Scene& scene) {
         showCategory(0, QStringLiteral("Finance"));
         // Titles with this word exist in two categories, "Bank of the North" in Finance and "Bank
         // holiday tickets" in Shopping, while Finance is the one selected.
         typeSearch(scene, QStringLiteral("bank"));
     }},
    // The same search over the table: the scope bar sits above the column headers.
    {QStringLiteral("search-all-table"),
     [](Scene& scene) {
         showCategory(2, QStringLiteral("Finance"));
         typeSearch(scene, QStringLiteral("bank"));
     }},
    {QStringLiteral("search-category"),
     [](Scene& scene) {
         MainContentViewController* list = showCategory(2, QStringLiteral("Finance"));
         typeSearch(scene, QStringLiteral("card"));
         if (list) {
             // The button belongs to the list's own search bar and is pressed once the text is in.
             // The list is nullptr when the browser has no outline, and the state then shows the
             // plain search.
             list->searchBar()->currentCategorySearchButton()->click();
         }
         settle();
     }},
    {QStringLiteral("smart-view-readonly"),
     [](Scene&) { showCategory(2, QStringLiteral("Search for \"bank card\"")); }},
});

} // namespace
} // namespace screenshots
