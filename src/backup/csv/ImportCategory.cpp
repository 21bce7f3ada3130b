/*
 * Makes and removes the category an import fills. A caller creates it first, then adds its items,
 * and hands it to discard when one of them fails; create uses the same discard for its own
 * half-made category.
 */
#include "backup/csv/ImportCategory.h"

#include "platform/Log.h"
#include "store/resources/LocaleManager.h"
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
    // The category file is only attempted once the commit went through. Failure of either step
    // goes through discard, because a record may already exist by then.
    if (!category->commitChangesWithChangeNotification(false) || !category->saveCatFile()) {
        discard(category);
        return nullptr;
    }
    return category;
}

void ImportCategory::discard(const CatICPtr& category) {
    // A null category is ignored. A failed removal is only logged, so callers are not told of it.
    if (category && !category->deleteCatWithDBCommit(true, false))
        QV_WARN(QStringLiteral("the unfinished import category could not be removed"));
}

QString ImportCategory::creationFailedMessage() {
    return LocaleManager::translate(QStringLiteral("The import category could not be created."));
}

QString ImportCategory::itemFailedMessage() {
    return LocaleManager::translate(QStringLiteral("An item could not be imported: nothing was kept."));
}
