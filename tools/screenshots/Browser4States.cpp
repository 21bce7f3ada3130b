/*
 * Registers scenes that each pose one browser surface over the main window: field popovers, the
 * background chooser, the import review and a stacked picture of items. The popover scenes hand a
 * widget to showPopover, which hangs it on a small anchor in the window. The review and stack
 * scenes first call makeItems to put a category with web accounts into the local store, then pass
 * the resulting items on. Nothing is built at registration; a scene's function does its work when
 * it is called with a Scene.
 */
#include "ScreenshotScene.h"

#include "browser/backgrounds/CardBackgroundChooser.h"
#include "browser/popovers/DatePickerViewController.h"
#include "browser/popovers/PasswordGeneratorMacViewController.h"
#include "browser/review/NewItemCreationWorkflowViewController.h"
#include "browser/stack/ItemStackImageGenerator.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "model/pictures/BackgroundCardManager.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"
#include "store/records/FetchRequest.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace screenshots {
namespace {

// An invisible spot of the main window that stands for a field's button: popovers open below it.
QWidget* fieldButton(Scene& scene, QPoint at) {
    // The window is the parent, so the position is in the window's coordinates and Qt deletes the
    // anchor together with the window.
    auto* anchor = new QWidget(&scene.window());
    anchor->setGeometry(QRect(at, QSize(24, 24)));
    return anchor;
}

// The point is the top left corner of the anchor, not of the popover: for (520, 180) the anchor
// covers x 520 to 543 and y 180 to 203.
void showPopover(Scene& scene, QWidget* content, QPoint at) {
    scene.manager().showPopoverWithController(content, fieldButton(scene, at), false);
    settle();
}

// What makeItems produced. Both members are empty if the store or the template was missing, and
// the list can be shorter than the list of titles.
struct Made {
    CatICPtr category;
    QList<ItemICPtr> items;
};

// A category of the fixture safe's local store with web accounts titled as given.
Made makeItems(const QString& category, const QStringList& titles) {
    ContextManagement& registry = ContextManagement::sharedInstance();
    const auto moc = registry.managedObjectContextForType(ContextObjectFactory::fileContextDefault(), true);
    const ItemICPtr webAccount = webAccountTemplate();
    if (!moc || !webAccount)
        return {};
    // Each call makes a new category, even if one of that name exists. The value 50 is higher than
    // those the other scenes pass here (1 to 4, and 40).
    const CatICPtr folder = CategoryInteractionController::CatICNewinMoc(moc, 50.0);
    folder->setName(category);
    (void)folder->commitChangesWithChangeNotification(false);
    Made made{folder, {}};
    for (const QString& title : titles) {
        ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(folder, webAccount);
        if (!item)
            continue;
        item->setItemInNormalState();
        (void)item->setTitle(title);
        (void)item->setValueForFieldName(QStringLiteral("me@example.com"), QStringLiteral("Username"));
        (void)item->commitChangesWithChangeNotification(false);
        // An item that could not be created was skipped above, so positions follow the items made,
        // not the titles: if the second of three titles fails, the third one's item is at index 1.
        made.items.append(item);
    }
    return made;
}

// The review of the first `count` made items in an import sheet over the main window.
NewItemCreationWorkflowViewController* showReview(Scene& scene, const Made& made, int count) {
    auto* sheet = new QDialog(&scene.window());
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    QVariantList records;
    // The records are plain indices; a count of 3 gives 0, 1 and 2, and a count of 0 gives an
    // empty review.
    for (int i = 0; i < count; ++i)
        records.append(i);
    // The callback turns a record back into its item. It holds its own copy of the list because
    // the caller's Made may be a temporary that is gone by the time a record is asked for. value()
    // returns a null pointer for an index past the end, so a short list causes no out-of-range
    // access.
    auto* review = new NewItemCreationWorkflowViewController(
        records, made.category,
        [items = made.items](const QVariant& record, const CatICPtr&) { return items.value(record.toInt()); }, {}, {},
        sheet);
    layout->addWidget(review);
    sheet->resize(560, 440);
    scene.manager().displaySheet(sheet);
    review->startWorkflow();
    settle();
    return review;
}

const Register browser4States({
    {QStringLiteral("field-date"),
     [](Scene& scene) {
         // A fixed date instead of today's keeps the picture the same from run to run.
         showPopover(scene,
                     new DatePickerViewController(
                         DateFieldText::Kind::Date,
                         DateFieldText::text(DateFieldText::Kind::Date, QDate(2016, 3, 14).startOfDay())),
                     QPoint(520, 180));
     }},
    {QStringLiteral("field-time"),
     [](Scene& scene) {
         showPopover(scene,
                     new DatePickerViewController(
                         DateFieldText::Kind::Time,
                         DateFieldText::text(DateFieldText::Kind::Time, QDateTime(QDate(2016, 3, 14), QTime(9, 30)))),
                     QPoint(520, 180));
     }},
    {QStringLiteral("field-month-year"),
     [](Scene& scene) {
         showPopover(scene, new DatePickerViewController(DateFieldText::Kind::MonthYear, QStringLiteral("3/2016")),
                     QPoint(520, 180));
     }},
    {QStringLiteral("field-generator"),
     [](Scene& scene) { showPopover(scene, new PasswordGeneratorMacViewController, QPoint(520, 220)); }},
    {QStringLiteral("backgrounds"),
     [](Scene& scene) {
         const QVariantList catalogue = BackgroundCardManager::backgroundOrderBySection();
         // A catalogue with fewer than three entries yields an empty name here, since value()
         // falls back to an empty QVariant.
         const QString current = catalogue.value(2).toMap().value(QStringLiteral("fileName")).toString();
         showPopover(scene, new CardBackgroundChooser(current), QPoint(560, 120));
     }},
    {QStringLiteral("review"),
     [](Scene& scene) {
         const Made made = makeItems(QStringLiteral("Imported"),
                                     {QStringLiteral("Bank"), QStringLiteral("Mail"), QStringLiteral("Forum")});
         auto* review = showReview(scene, made, 3);
         // One press of Next moves the workflow on from where startWorkflow() left it, so the
         // picture shows a later step than the first.
         review->nextButton()->click();
         settle();
     }},
    {QStringLiteral("review-empty"),
     [](Scene& scene) { showReview(scene, makeItems(QStringLiteral("Imported"), {}), 0); }},
    {QStringLiteral("stack-3"),
     [](Scene& scene) {
         const QList<ItemICPtr> items =
             makeItems(QStringLiteral("Shared"), {QStringLiteral("Bank"), QStringLiteral("Mail"),
                                                  QStringLiteral("Forum"), QStringLiteral("Shop")})
                 .items;
         auto* picture = new QLabel;
         picture->setPixmap(QPixmap::fromImage(ItemStackImageGenerator::generateImageStackWihItemICs(items)));
         showPopover(scene, picture, QPoint(520, 160));
     }},
});

} // namespace
} // namespace screenshots
