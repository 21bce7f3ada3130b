/*
 * Registers three pictures of the browser that need stored items: a password's action button
 * opened in edit mode, three items selected, and the second face of an item. The scenes go through
 * showCategory, which fills the sample category on its first call, points the outline at it and
 * selects rows of the item list by their number. The scenes that need the item's detail pass that
 * list to detailOf and work on the faces of the controller it finds. The sample category is
 * shared, so the scenes depend on the order and the tab that fillCategory gives its items.
 */
#include "ScreenshotScene.h"

#include "browser/BrowserServicesProvider.h"
#include "browser/detail/FieldViewController.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/NoteAndMoreCardViewController.h"
#include "browser/detail/SubItemViewPrototype.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "browser/outline/RootContentController.h"
#include "shell/toolkit/TextureView.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/FieldInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/records/FetchRequest.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QScrollArea>
#include <QToolButton>
#include <QTreeView>

namespace screenshots {
namespace {

// Used twice: as the name fillCategory gives the category and as the text showCategory looks for
// among the outline's rows. The two must stay equal, or the category is made but not selected.
const QString kCategory = QStringLiteral("Field actions");

// The category of these states, made once per run: four web accounts with a login, a password, an address, a
// note and a contact.
void fillCategory() {
    static bool filled = false;
    if (filled)
        return;
    // Set before the checks below, so a run without a store or web account template is not tried
    // again by the next scene.
    filled = true;
    ContextManagement& registry = ContextManagement::sharedInstance();
    const auto moc = registry.managedObjectContextForType(ContextObjectFactory::fileContextDefault(), true);
    const ItemICPtr webAccount = webAccountTemplate();
    if (!moc || !webAccount)
        return;
    const CatICPtr folder = CategoryInteractionController::CatICNewinMoc(moc, 60.0);
    folder->setName(kCategory);
    (void)folder->commitChangesWithChangeNotification(false);
    const QStringList titles{QStringLiteral("Bank"), QStringLiteral("Mail"), QStringLiteral("Bookshop"),
                             QStringLiteral("Train tickets")};
    // Name, phone, mobile and e-mail, in the order of the contact fields.
    const QStringList contact{QStringLiteral("Ada Lovelace"), QStringLiteral("+44 20 7946 0958"),
                              QStringLiteral("+44 7700 900123"), QStringLiteral("ada@example.com")};
    double order = 1;
    for (const QString& title : titles) {
        ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(folder, webAccount);
        if (!item)
            continue;
        item->setItemInNormalState();
        // Counted up only for items that were made, so a failed one leaves no gap: Bank gets 1,
        // Mail 2, Bookshop 3 and Train tickets 4.
        item->setOrder(order++);
        const QString layout = item->XIBName().value_or(QString());
        (void)item->setTitle(title);
        (void)item->setValueForFieldName(QStringLiteral("alice"),
                                         ItemInterationController::mainCardLoginFieldNameForXIBName(layout));
        (void)item->setValueForFieldName(QStringLiteral("S3cret!pass"),
                                         ItemInterationController::mainCardPasswordFieldNameForXIBName(layout));
        (void)item->setValueForFieldName(QStringLiteral("https://%1.example").arg(title.toLower().remove(' ')),
                                         ItemInterationController::mainCardUrlFieldNameForXIBName(layout));
        // The contact tab's fields, in the order of their tags.
        int next = 0;
        // A value is used up only when a field with a tag from 92 to 95 comes by, so the values
        // follow the order in which the item lists its fields, not the tag itself. The check of
        // next keeps at() within the four values if more fields match.
        for (const FieldICPtr& field : item->FieldInteractionControllers()) {
            if (field->tag() >= 92 && field->tag() <= 95 && next < contact.size())
                (void)item->setValueForFieldName(contact.at(next++), field->name());
        }
        // The note-contact scene chooses no tab itself; it relies on the one stored here.
        item->setTabSelected(NoteAndMoreCardViewController::kTabContact);
        item->changeOccuredAndIsVisibleInThumbnail(true, true);
        (void)item->commitChangesWithChangeNotification(false);
    }
    (void)moc->save();
}

// The browser on the category, in list mode, with the rows given selected.
MainContentViewController* showCategory(const QList<int>& rows) {
    // Comes before reloadData, so that the outline is reloaded with the category already in the
    // store.
    fillCategory();
    // The function asks the manager each time it is called, so it follows the category selected
    // further down rather than the one current now.
    CategoryPasswordController::setCurrentCategoryProvider(
        [] { return CurrentCategoryManager::sharedInstance().currentCategoryIC(); });
    // 1 is the list mode. The manager is shared with the scenes of ItemCommandStates.cpp, which
    // set 0, so the mode is set on each call.
    CurrentCategoryManager::sharedInstance().setViewMode(1);
    auto services = std::dynamic_pointer_cast<BrowserServicesProvider>(BrowserServices::instance());
    if (!services || !services->outline())
        return nullptr;
    services->reloadData();
    RootContentController* outline = services->outline();
    QAbstractItemModel* model = outline->outlineView()->model();
    // The outline's model has two levels, sections and the rows below them, and the display text
    // is compared. The loop does not stop at a match: with two rows of the same name the last one
    // stays selected, and with none the selection is left as it was.
    for (int s = 0; s < model->rowCount(); ++s) {
        const QModelIndex section = model->index(s, 0);
        for (int r = 0; r < model->rowCount(section); ++r) {
            if (model->index(r, 0, section).data().toString() == kCategory)
                outline->outlineView()->selectionModel()->setCurrentIndex(model->index(r, 0, section),
                                                                          QItemSelectionModel::ClearAndSelect);
        }
    }
    MainContentViewController* list = services->itemList();
    QList<ItemICPtr> selected;
    // Rows past the end of the list are dropped, so a shorter list gives a smaller selection
    // instead of a failed access.
    for (int row : rows) {
        if (row < list->model()->rowCount())
            selected.append(list->model()->itemAt(row));
    }
    list->selectItems(selected);
    settle();
    return list;
}

// Searches all levels below the detail pane. A null list is passed on as null, so a scene can nest
// the call around showCategory and test the result once.
MacItemDetailCollectionController* detailOf(MainContentViewController* list) {
    return list ? list->detailPane()->findChild<MacItemDetailCollectionController*>() : nullptr;
}

const Register fieldActionStates({
    // The selected item being edited, its password's generator opened from the key button beside it.
    {QStringLiteral("field-actions"),
     [](Scene&) {
         MacItemDetailCollectionController* panel = detailOf(showCategory({0}));
         // The order counts: edit mode is switched on before the faces are read, and each test
         // guards the next. If one fails, the scene ends with the browser as it stands.
         if (!panel || !panel->setIsInEditMode(true) || panel->faceItems().isEmpty())
             return;
         settle();
         const ItemICPtr& item = panel->itemIC();
         const QString name =
             ItemInterationController::mainCardPasswordFieldNameForXIBName(item->XIBName().value_or(QString()));
         // The name comes from the item's layout, the same way fillCategory found the field to
         // store the password in, so both reach the same field.
         FieldViewController* field = panel->faceItems().first()->cardView()->fieldViewControllerForFieldName(name);
         if (field && field->actionButton())
             field->actionButton()->click();
         settle();
     }},
    // Three items selected: the count and the stack of their cards in the detail's place.
    {QStringLiteral("multiple-selection"),
     [](Scene&) {
         (void)showCategory({0, 1, 2});
     }},
    // The second face of an item on its contact tab.
    {QStringLiteral("note-contact"),
     [](Scene&) {
         // Row 1, as field-actions puts row 0 into edit mode.
         MacItemDetailCollectionController* panel = detailOf(showCategory({1}));
         // Two faces are needed because at(1) is read below, and at() does not accept an index out
         // of range.
         if (!panel || panel->faceItems().size() < 2)
             return;
         // The detail pane scrolls to the note card.
         panel->faceItems().at(1)->cardView()->setFocus();
         // Takes the first scroll area found below the panel. Qt scrolls only to a widget that
         // lies inside the area's own content widget.
         if (auto* scroll = panel->findChild<QScrollArea*>())
             scroll->ensureWidgetVisible(panel->faceItems().at(1));
         settle();
     }},
});

} // namespace
} // namespace screenshots
