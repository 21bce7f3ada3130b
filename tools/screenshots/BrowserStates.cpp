/*
 * Fills the local store with a fixed set of categories and poses the main browser on one of them.
 * The scenes share showBrowser, which fills the store on first use, sets the display mode, reloads
 * the outline, picks the category by its visible name and may select a card. The door and delete
 * scenes then act on the same item list. The services provider is installed during static
 * initialization, because the scenes look it up through BrowserServices::instance() and skip their
 * browser steps if it is not there.
 */
#include "ScreenshotScene.h"

#include "browser/BrowserServicesProvider.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "browser/outline/RootContentController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/ItemInterationController.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "shell/door/DoorContainerController.h"
#include "shell/main/MainWindowController.h"
#include "store/crypto/CryptoHelper.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/passcodes/PasswordClass.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QTreeView>

namespace screenshots {
namespace {

using CatICPtr = std::shared_ptr<CategoryInteractionController>;

// Must stay four digits long, because fillTheSafe records the category's passcode type as
// FourDigit.
const QString kVaultPasscode = QStringLiteral("2468");

// Makes a category with one web account per title and returns it, so that the caller can set more
// on it. The category is committed before items are created in it, and each item is committed
// separately. An empty title list gives an empty category, as for "Travel".
CatICPtr category(const std::shared_ptr<ManagedObjectContext>& moc, const QString& name, double order,
                  const QStringList& titles) {
    CatICPtr made = CategoryInteractionController::CatICNewinMoc(moc, order);
    made->setName(name);
    (void)made->commitChangesWithChangeNotification(false);
    const ItemICPtr templateIC = webAccountTemplate();
    double itemOrder = 1;
    for (const QString& title : titles) {
        const ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(made, templateIC);
        if (!item) {
            continue;
        }
        item->setItemInNormalState();
        (void)item->setTitle(title);
        // The number advances only for items that were made, so a skipped title leaves no gap: the
        // items get 1, 2, 3 and so on.
        item->setOrder(itemOrder++);
        item->changeOccuredAndIsVisibleInThumbnail(true, true);
        (void)item->commitChangesWithChangeNotification(false);
    }
    return made;
}

// The fixture safe's categories, made once per run: a full one, a small one, an empty one and one with a
// passcode of its own.
void fillTheSafe() {
    static bool filled = false;
    if (filled) {
        return;
    }
    // Set before the work starts, so a later call returns at once whatever this one managed to
    // make.
    filled = true;
    ItemInterationController::installPictureCommitter();
    const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(
        ContextObjectFactory::fileContextDefault(), true);
    // Several scenes select rows 0 to 2 of this category, so it needs at least three items. The
    // last title contains markup characters, which makes it visible whether titles are drawn as
    // plain or as rich text.
    category(moc, QStringLiteral("Web accounts"), 1,
             {QStringLiteral("Bank of the Valley"), QStringLiteral("Mail"), QStringLiteral("Bookshop"),
              QStringLiteral("Train tickets"), QStringLiteral("Photo library"), QStringLiteral("Tax office"),
              QStringLiteral("Insurance"), QStringLiteral("Music <b>club</b>")});
    category(moc, QStringLiteral("Work"), 2, {QStringLiteral("Intranet"), QStringLiteral("Time sheets")});
    category(moc, QStringLiteral("Travel"), 3, {});
    const CatICPtr vault = category(moc, QStringLiteral("Private"), 4, {QStringLiteral("Diary")});
    // category() has already committed the vault, so the protection set from here on needs the
    // further commit below.
    vault->setDoubleProtected(true);
    // The attribute holds the MD5 digest of the passcode, not the digits; the type stored next to
    // it tells which kind of keypad belongs to it.
    vault->setEncryptedAttribute(QStringLiteral("ENC_PASSWORD"), CryptoHelper::md5(kVaultPasscode));
    vault->setEncryptedAttribute(QStringLiteral("ENC_PASSWORD_TYPE"), PasswordClass::FourDigit);
    (void)vault->commitChangesWithChangeNotification(false);
    (void)moc->save();
}

// Shows the browser with a category chosen by name and the given display mode.
void showBrowser(Scene& scene, int mode, const QString& categoryName, int selectedRow = -1) {
    fillTheSafe();
    // The lambda asks for the current category at each call, so the password controller follows
    // later changes of the selection.
    CategoryPasswordController::setCurrentCategoryProvider(
        [] { return CurrentCategoryManager::sharedInstance().currentCategoryIC(); });
    CurrentCategoryManager::sharedInstance().setViewMode(mode);
    auto services = std::dynamic_pointer_cast<BrowserServicesProvider>(BrowserServices::instance());
    if (!services || !services->outline()) {
        return;
    }
    // Has to come before the search below, so that the outline's model includes the categories
    // fillTheSafe has just made.
    services->reloadData();
    RootContentController* outline = services->outline();
    QAbstractItemModel* model = outline->outlineView()->model();
    // The model has two levels: sections at the top and categories below them. The search compares
    // display texts and does not stop at a match, so with equal names the last one ends up
    // selected. Without a match the selection stays as it was.
    for (int s = 0; s < model->rowCount(); ++s) {
        const QModelIndex section = model->index(s, 0);
        for (int r = 0; r < model->rowCount(section); ++r) {
            if (model->index(r, 0, section).data().toString() == categoryName) {
                outline->outlineView()->selectionModel()->setCurrentIndex(model->index(r, 0, section),
                                                                          QItemSelectionModel::ClearAndSelect);
            }
        }
    }
    MainContentViewController* list = services->itemList();
    // The default of -1 selects nothing, and a row beyond the end is ignored: row 2 needs at least
    // three items in the list.
    if (selectedRow >= 0 && list->model()->rowCount() > selectedRow) {
        list->selectItems({list->model()->itemAt(selectedRow)});
    }
    settle();
    (void)scene;
}

// The window libraries are all linked here: the browser fills the main split as the application's start-up does.
const bool browserInstalled = [] {
    // Runs as part of initializing the constant, so no scene has to call install() itself; the
    // returned bool only gives the lambda a variable to initialize.
    BrowserServicesProvider::install();
    return true;
}();

// The second argument of showBrowser is the display mode: 0 is used for the grid, 1 for the list
// and 2 for the extended view. "outline-badges" passes no row, as "Travel" has no items to select.
const Register browserStates({
    {QStringLiteral("main-grid"), [](Scene& scene) { showBrowser(scene, 0, QStringLiteral("Web accounts"), 1); }},
    {QStringLiteral("main-list"), [](Scene& scene) { showBrowser(scene, 1, QStringLiteral("Web accounts"), 2); }},
    {QStringLiteral("main-extended"), [](Scene& scene) { showBrowser(scene, 2, QStringLiteral("Web accounts"), 0); }},
    {QStringLiteral("outline-badges"), [](Scene& scene) { showBrowser(scene, 0, QStringLiteral("Travel")); }},
    {QStringLiteral("category-door-keypad"),
     [](Scene& scene) {
         showBrowser(scene, 0, QStringLiteral("Private"));
         // The door's first panel offers its buttons; "Enter Passcode" brings the keypad of the category's kind.
         auto services = std::dynamic_pointer_cast<BrowserServicesProvider>(BrowserServices::instance());
         if (services && services->itemList()) {
             services->itemList()->door()->enterPasswordPressed();
         }
         settle();
     }},
    {QStringLiteral("main-grid-narrow"),
     [](Scene& scene) {
         // Narrowed before the browser is filled, so the cards are laid out for the small width
         // from the start.
         scene.window().resize(640, 600);
         settle();
         showBrowser(scene, 0, QStringLiteral("Web accounts"), 0);
     }},
    {QStringLiteral("delete-confirm"),
     [](Scene& scene) {
         // Delete on the selected card asks first, over the dimmed window.
         showBrowser(scene, 0, QStringLiteral("Web accounts"), 0);
         auto services = std::dynamic_pointer_cast<BrowserServicesProvider>(BrowserServices::instance());
         if (services && services->itemList()) {
             // Acts on the selection, so showBrowser must have selected row 0 first.
             services->itemList()->deleteSelectedItems();
         }
         settle();
     }},
});

} // namespace
} // namespace screenshots
