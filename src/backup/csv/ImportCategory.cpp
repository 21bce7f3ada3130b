#include "backup/csv/ImportCategory.h"

#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

std::shared_ptr<ManagedObjectContext> ImportCategory::localContext() {
    return ContextManagement::sharedInstance().managedObjectContextForType(ContextObjectFactory::fileContextDefault(),
                                                                           true);
}

CatICPtr ImportCategory::create(const QString& name) {
    const auto moc = localContext();
    CatICPtr category = moc ? CategoryInteractionController::CatICNewinMoc(moc, 0) : nullptr;
    if (!category)
        return nullptr;
    category->setName(name);
    if (!category->commitChangesWithChangeNotification(false) || !category->saveCatFile()) {
        (void)category->deleteCatWithDBCommit(true, false);
        return nullptr;
    }
    return category;
}
