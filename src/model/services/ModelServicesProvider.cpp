/*
 * Turns requests about item and category records into calls on controllers: a factory supplies the
 * controller for the record, the request is passed on, and the controller's answer goes back. A
 * record that gets no controller yields a neutral answer (false, an empty map, no text) instead of
 * an error. The store parameters are unnamed because the record alone decides the work. The class
 * declares no fields of its own; the two current category methods work on the state held by
 * CurrentCategoryManager.
 */
#include "model/services/ModelServicesProvider.h"

#include "model/text/StringUtil.h"
#include "store/stores/SearchIndex.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/ItemConfigLookups.h"
#include "model/items/ItemICFactory.h"
#include "platform/OperationQueue.h"
#include "store/records/ManagedObject.h"
#include "store/resources/LocaleManager.h"

// The provider is set before the index is first touched, so an index that asks for the services
// while it is built already finds this one.
void ModelServicesProvider::install() {
    ModelServices::setInstance(std::make_shared<ModelServicesProvider>());
    // The index of the searchable texts follows log in and lock from now on.
    (void)SearchIndex::sharedInstance();
}

void ModelServicesProvider::uninstall() {
    ModelServices::setInstance(nullptr);
}

void ModelServicesProvider::deprecateThumbnailInformation(const std::shared_ptr<ContextObject>&,
                                                          const ManagedObjectPtr& item) {
    if (const ItemICPtr controller = ItemICFactory::ItemInterationControllerWithItem(item))
        controller->deprecateThumbnailInformation();
}

bool ModelServicesProvider::deleteCategory(const std::shared_ptr<ContextObject>&, const ManagedObjectPtr& category,
                                           bool commit, bool notifyRemote) {
    // False covers both a category without a controller and a deletion that failed; the caller
    // cannot tell them apart.
    const CatICPtr controller = CategoryInteractionController::CategoryInteractionControllerWithCat(category);
    return controller && controller->deleteCatWithDBCommit(commit, notifyRemote);
}

bool ModelServicesProvider::saveCatFile(const std::shared_ptr<ContextObject>&, const ManagedObjectPtr& category) {
    const CatICPtr controller = CategoryInteractionController::CategoryInteractionControllerWithCat(category);
    return controller && controller->writeCategoryFile();
}

// False does not mean that nothing was imported. With 5 items of which 4 get a controller, those 4
// are still handed to the target, and the completion answers false even when their import
// succeeds.
void ModelServicesProvider::importItems(const std::shared_ptr<ContextObject>&, const ManagedObjectPtr& targetCategory,
                                        const QList<ManagedObjectPtr>& items, int copyOption,
                                        const ImportCompletion& completion) {
    const CatICPtr target = CategoryInteractionController::CategoryInteractionControllerWithCat(targetCategory);
    if (!target) {
        // Queued instead of called directly, so the completion does not run inside the caller's
        // own call. It is captured by value because the reference may be gone by then.
        MainQueue::async([completion] { completion(false); });
        return;
    }
    QList<ItemICPtr> controllers;
    for (const ManagedObjectPtr& item : items)
        if (const ItemICPtr controller = ItemICFactory::ItemInterationControllerWithItem(item))
            controllers.append(controller);
    // Worked out before the import starts, so the callback carries one bool and not the two lists.
    const bool allWrapped = controllers.size() == items.size();
    // Only option 1 becomes true; every other value is passed as false.
    target->importItems(controllers, copyOption == 1,
                        [completion, allWrapped](bool success) { completion(success && allWrapped); });
}

QMap<QString, int> ModelServicesProvider::fullTextSearchWithString(const ManagedObjectPtr& item, const QString& text) {
    const ItemICPtr controller = ItemICFactory::ItemInterationControllerWithItem(item);
    return controller ? controller->fullTextSearchWithString(text) : QMap<QString, int>();
}

// The controller is asked only when the direct read gives no value at all. A text that is present
// but empty counts as an answer and is returned as it is.
std::optional<QString> ModelServicesProvider::searchableText(const ManagedObjectPtr& item) {
    // An item of a user's store is read straight from its records (the index reads every item this way).
    if (std::optional<QString> text = ItemConfigLookups::foldedSearchTextOfUserItem(item, SearchIndex::kSeparator))
        return text;
    const ItemICPtr controller = ItemICFactory::ItemInterationControllerWithItem(item);
    return controller ? controller->foldedSearchText() : std::nullopt;
}

// PreviewIC::contains folds titles and search texts with the same function, so a change to the
// folding affects both kinds of search.
QString ModelServicesProvider::foldSearchText(const QString& text) {
    return StringUtil::foldForSearch(text);
}

bool ModelServicesProvider::isDoubleProtected(const ManagedObjectPtr& category) {
    const CatICPtr controller = CategoryInteractionController::CategoryInteractionControllerWithCat(category);
    return controller && controller->isDoubleProtected();
}

// An empty string stands for three cases: no current category, a category whose user is not logged
// in, and a category without an id.
QString ModelServicesProvider::currentCategoryID() {
    const CatICPtr& current = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    if (!current || !current->isUserLoggued())
        return QString();
    return current->catID().value_or(QString());
}

void ModelServicesProvider::localizeDefaultCategory(const ManagedObjectPtr& category) {
    if (!category)
        return;
    // The shipped texts are the keys of the categories' string table.
    for (const QString& attribute : {QStringLiteral("NAME"), QStringLiteral("DESC")}) {
        // The translation overwrites the key it was looked up with, so a second call would look up
        // the translated text. An empty attribute is left alone.
        const QString shipped = category->stringValue(attribute);
        if (!shipped.isEmpty())
            (void)category->setValue(attribute, LocaleManager::translate(shipped, QStringLiteral("categories")));
    }
}

void ModelServicesProvider::setCurrentCategory(const ManagedObjectPtr& category) {
    // A record without a controller leaves the current category as it was; it does not clear it.
    if (const CatICPtr controller = CategoryInteractionController::CategoryInteractionControllerWithCat(category))
        CurrentCategoryManager::sharedInstance().setCurrentCategoryIC(controller);
}
