/*
 * Poses the detail panel and the new-item sheet around a single web login. The panel scenes start
 * from detailPanel and the sheet scenes from newItemSheet; both call bankItem, which makes the
 * login in the local store once and afterwards returns the same one, with its category made
 * current again. The template for it comes from webTemplate, which reads the config store. After
 * that, a scene opens a menu, hovers over a field or fills in the sheet.
 */
#include "ScreenshotScene.h"

#include "browser/detail/FieldViewController.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/SubItemViewPrototype.h"
#include "browser/newitem/NewItemCreationViewController.h"
#include "browser/newitem/NewItemCreationWindowController.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainSplitController.h"
#include "shell/main/MainWindowController.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/ItemInterationController.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace screenshots {
namespace {

// The ITEM_ID of the web login template; webTemplate expects exactly one record with it in the
// config store.
const QString kWebAccount = QStringLiteral("A2C4C5CB-CCA2-48F9-8031-14CC112C350F");

// Returns null if the fetch fails or finds anything other than exactly one record, so callers have
// to check the result.
ItemICPtr webTemplate() {
    ContextManagement& registry = ContextManagement::sharedInstance();
    // As at start-up: the templates offered depend on the categories' localisation.
    LocaleManager::updateCategoriesLocalization();
    // A config database that is already open is kept; the bundled one is set only if there is
    // none.
    if (!registry.configManagedObjectContext())
        registry.setBundledConfigDatabase(BundleResources::pathForResource(QStringLiteral("QuiVernHD.sqlite")),
                                          QStringLiteral("screenshots"));
    const auto config = registry.configManagedObjectContext();
    const auto found = config->executeFetchRequest(
        FetchRequest{QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("ITEM_ID"), kWebAccount), {}});
    return found && found->size() == 1 ? ItemInterationController::ItemInterationControllerWithItem(found->first())
                                       : nullptr;
}

// A category "Web" of the local store holding the web login "Bank" (alice / S3cret!pass), made current.
ItemICPtr bankItem() {
    // One item for every state of a run: the states share the fixture safe, and a second "Web" would show.
    static CatICPtr madeCategory;
    // Both statics are filled only at the very end, once the item is complete. An attempt that
    // returns early leaves them empty, so the next call tries again instead of handing out a
    // half-made item.
    static ItemICPtr made;
    if (made && madeCategory) {
        // Another scene may have made a different category current since the item was created.
        CurrentCategoryManager::sharedInstance().setCurrentCategoryIC(madeCategory);
        return made;
    }
    const ItemICPtr model = webTemplate();
    // The local store of the fixture safe.
    const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(
        ContextObjectFactory::fileContextDefault(), true);
    if (!model || !moc)
        return nullptr;
    const CatICPtr category = CategoryInteractionController::CatICNewinMoc(moc, 1.0);
    if (!category)
        return nullptr;
    category->setName(QStringLiteral("Web"));
    (void)category->commitChangesWithChangeNotification(false);
    CurrentCategoryManager::sharedInstance().setCurrentCategoryIC(category);
    ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(category, model);
    if (!item)
        return nullptr;
    item->setItemInNormalState();
    // The names of the login, password and URL fields depend on the item's layout, so they are
    // looked up by its XIB name and not written out here. An item without one passes an empty
    // name.
    const QString layout = item->XIBName().value_or(QString());
    (void)item->setTitle(QStringLiteral("Bank"));
    (void)item->setValueForFieldName(QStringLiteral("alice"),
                                     ItemInterationController::mainCardLoginFieldNameForXIBName(layout));
    (void)item->setValueForFieldName(QStringLiteral("S3cret!pass"),
                                     ItemInterationController::mainCardPasswordFieldNameForXIBName(layout));
    (void)item->setValueForFieldName(QStringLiteral("https://bank.example"),
                                     ItemInterationController::mainCardUrlFieldNameForXIBName(layout));
    (void)item->commitChangesWithChangeNotification(false);
    madeCategory = category;
    made = item;
    return item;
}

// The detail panel where the item list's detail pane sits: the right part of the open main window.
MacItemDetailCollectionController* detailPanel(Scene& scene) {
    // The panel is a child of the split but is placed by hand over its right-hand 460 pixels: in a
    // split 1000 pixels wide it starts at x = 540. Each call makes a new panel, and raise() puts
    // it above what is already there.
    QWidget* split = scene.window().mainSplit();
    auto* panel = new MacItemDetailCollectionController(split);
    panel->setGeometry(split->width() - 460, 0, 460, split->height());
    panel->setAutoFillBackground(true);
    panel->setItemIC(bankItem());
    panel->show();
    panel->raise();
    settle();
    return panel;
}

// Goes from the item's layout to the password field's name, and from there to the field on the
// first face of the card. The panel must already hold an item with at least one face. The result
// is null if that face has no such field.
TextFieldWithContextualMenu* passwordField(MacItemDetailCollectionController* panel) {
    const ItemICPtr& item = panel->itemIC();
    const QString name =
        ItemInterationController::mainCardPasswordFieldNameForXIBName(item->XIBName().value_or(QString()));
    FieldViewController* field = panel->faceItems().first()->cardView()->fieldViewControllerForFieldName(name);
    return field ? field->displayField() : nullptr;
}

// bankItem is called for its side effect: the "Web" category exists and is current before the
// sheet is constructed.
NewItemCreationWindowController* newItemSheet(Scene& scene) {
    (void)bankItem();
    auto* sheet = new NewItemCreationWindowController(&scene.window());
    scene.manager().displaySheet(sheet);
    return sheet;
}

const Register detailStates({
    {QStringLiteral("detail-view"), [](Scene& scene) { (void)detailPanel(scene); }},
    {QStringLiteral("detail-edit"), [](Scene& scene) { (void)detailPanel(scene)->setIsInEditMode(true); }},
    {QStringLiteral("detail-action-menu"),
     [](Scene& scene) {
         MacItemDetailCollectionController* panel = detailPanel(scene);
         // Found by object name, so the name has to match the one the panel gives its button.
         auto* button = panel->findChild<QToolButton*>(QStringLiteral("actionButton"));
         if (!button)
             return;
         // The menu is opened with popup(), which returns at once; exec() would block the scene
         // until the menu was closed.
         QMenu* menu = panel->actionMenu();
         // Under the button, its right edge on the button's, as the button itself opens it.
         menu->popup(button->mapToGlobal(QPoint(button->width() - menu->sizeHint().width(), button->height())));
         settle();
     }},
    {QStringLiteral("detail-backgrounds"),
     [](Scene& scene) {
         detailPanel(scene)->changeBackground();
         settle();
     }},
    {QStringLiteral("detail-hover-box"),
     [](Scene& scene) {
         // A point 4 pixels inside the right edge, at half height: in a field 200 pixels wide, x
         // is 196. The "hud" scene uses the left end of the same field instead and then presses
         // the button.
         if (TextFieldWithContextualMenu* field = passwordField(detailPanel(scene)))
             field->updateContextualView(QPoint(field->width() - 4, field->height() / 2));
     }},
    {QStringLiteral("hud"),
     [](Scene& scene) {
         MacItemDetailCollectionController* panel = detailPanel(scene);
         if (TextFieldWithContextualMenu* field = passwordField(panel)) {
             // The contextual view is updated for this point first, because the press that follows
             // depends on what the pointer is over.
             field->updateContextualView(QPoint(4, field->height() / 2));
             field->buttonPressed();
         }
     }},
    {QStringLiteral("new-item-templates"),
     [](Scene& scene) {
         NewItemCreationWindowController* sheet = newItemSheet(scene);
         sheet->templateViewController()->selectTemplateAt(0);
     }},
    {QStringLiteral("new-item-card"),
     [](Scene& scene) {
         NewItemCreationWindowController* sheet = newItemSheet(scene);
         // The template is set directly, without a choice in the list, and must be in place before
         // the button is pressed. The title is filled in last, on the card that belongs to the
         // chosen template.
         sheet->setCurrentTemplateIC(webTemplate());
         sheet->chooseTemplateButtonPressed();
         sheet->detailTitleCard()->setText(QStringLiteral("Bank"));
     }},
});

} // namespace
} // namespace screenshots
