/*
 * Decides which stores have out-of-date cached pictures and makes them again in small steps. A
 * store is out of date when the identifier saved in the user defaults differs from the one built
 * now from layout version, language and store name. The items of such stores become Regeneration
 * entries, which runPass works through one per timer shot, collecting the names of stores with a
 * failure. The batch itself records nothing: the caller hands its result to
 * contextsHaveBeenRegenerated, which saves the new identifier for the stores that succeeded.
 */
#include "model/pictures/ThumbnailCardManager.h"

#include "model/items/ItemInterationController.h"
#include "model/templates/PreviewFactory.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/resources/BundleResources.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

QString layoutVersion() {
    const auto info = PropertyList::readFile(BundleResources::pathForResource(QStringLiteral("Info.plist")));
    return info ? info->toMap().value(QStringLiteral("BV_XIBVersion")).toString() : QString();
}

// The current language as the locale names itself, e.g. "English (United States)".
QString localeDisplayName() {
    const QLocale locale;
    return QStringLiteral("%1 (%2)").arg(locale.nativeLanguageName(), locale.nativeTerritoryName());
}

// State of one run, shared by its successive timer callbacks; each callback holds a reference, so
// the batch lives until the last one is done or dropped.
struct Batch {
    QList<ThumbnailCardManager::Regeneration> items;
    qsizetype initialCount = 0;
    ThumbnailCardManager::Progress progress;
    ThumbnailCardManager::Completion completion;
    ThumbnailCardManager::BatchResult result;
    QPointer<QObject> context;
};

void runPass(const std::shared_ptr<Batch>& batch) {
    const qsizetype remaining = batch->items.size();
    if (batch->progress) {
        // The share already done: with 4 items at the start and 3 left it reports 0.25. An empty
        // batch reports 1.0, which avoids dividing zero by zero.
        batch->progress(batch->initialCount == 0 ? 1.0 : double(batch->initialCount - remaining) / batch->initialCount);
    }
    // Tested before the context, so an empty batch completes at once, inside the call that started
    // it, even without a context. With items left and no context, the run ends without calling the
    // completion.
    if (remaining == 0) {
        if (batch->completion) {
            batch->completion(batch->result);
        }
        return;
    }
    if (!batch->context) {
        return; // the owner of the batch is gone
    }
    QTimer::singleShot(10, batch->context.data(), [batch] {
        // Items are taken from the end of the list, so the last store's items are made first.
        const ThumbnailCardManager::Regeneration regeneration = batch->items.takeLast();
        // One failed item, or an entry without a function, marks its whole store as failed; the
        // remaining items still run.
        if (!regeneration.run || !regeneration.run()) {
            batch->result.failedStores.insert(regeneration.storeName);
        }
        runPass(batch);
    });
}

} // namespace

QString ThumbnailCardManager::cacheKeyForContext(const QString& storeName) {
    return QStringLiteral("cacheKeyForContext%1").arg(storeName);
}

QString ThumbnailCardManager::uniqueCacheIdentifierForContext(const QString& storeName) {
    // Version 7, "Deutsch (Deutschland)" and a store "Main" give "7-Deutsch
    // (Deutschland)-Mac-2X-Main". A new layout version or another language therefore makes every
    // store's saved identifier differ.
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(layoutVersion(), localeDisplayName(), QStringLiteral("Mac"), QStringLiteral("2X"), storeName);
}

bool ThumbnailCardManager::cacheNeedToBeRegeneratedForContext(const QString& storeName) {
    return UserDefaults::sharedInstance().stringForKey(cacheKeyForContext(storeName)) !=
           uniqueCacheIdentifierForContext(storeName);
}

bool ThumbnailCardManager::doesRequieredForContext(const QString& storeName, bool hasMainContext, bool keyLoaded) {
    return hasMainContext && keyLoaded && cacheNeedToBeRegeneratedForContext(storeName);
}

void ThumbnailCardManager::updatedIndicatorToRegenerateCacheForContext(const QString& storeName) {
    UserDefaults::sharedInstance().setValue(cacheKeyForContext(storeName), uniqueCacheIdentifierForContext(storeName));
}

void ThumbnailCardManager::contextsHaveBeenRegenerated(const QStringList& storeNames) {
    for (const QString& name : storeNames) {
        updatedIndicatorToRegenerateCacheForContext(name);
    }
}

// Overwrites the saved identifier without starting any work; the store is judged again when
// contextRequiringThumbnailRegeneration is next called.
void ThumbnailCardManager::forceRegenerationForContext(const QString& storeName) {
    UserDefaults::sharedInstance().setValue(cacheKeyForContext(storeName), QString());
}

QList<ContextObjectPtr> ThumbnailCardManager::contextRequiringThumbnailRegeneration() {
    ContextManagement& registry = ContextManagement::sharedInstance();
    QList<ContextObjectPtr> stores;
    for (const ContextObjectPtr& store : registry.userAvailableFileContextWithConfig()) {
        const bool hasMainContext = store->moc() && registry.isStartedForType(store);
        if (doesRequieredForContext(store->name(), hasMainContext,
                                    AuthenticationManagement::isAuthenticatedForContext(store))) {
            stores.append(store);
        }
    }
    return stores;
}

QList<ManagedObjectPtr> ThumbnailCardManager::itemsForContexts(const QList<ContextObjectPtr>& stores) {
    QList<ManagedObjectPtr> items;
    for (const ContextObjectPtr& store : stores) {
        if (store && store->name() == ContextObjectFactory::configName()) {
            items.append(PreviewFactory::previewAvailableForUser());
        } else if (const auto all = ContextManagement::sharedInstance().itemInContext(store)) {
            items.append(*all);
        }
    }
    return items;
}

bool ThumbnailCardManager::generateThumbnailAndOtherCacheForItem(const ManagedObjectPtr& item) {
    const ItemICPtr itemIC = ItemInterationController::ItemInterationControllerWithItem(item);
    if (!itemIC) {
        return false;
    }
    // A default configuration counts as a success without any work, so it does not mark its store
    // as failed.
    return itemIC->isDefaultConfig() || itemIC->regenerateCacheInformation();
}

QList<ThumbnailCardManager::Regeneration>
ThumbnailCardManager::regenerationsForItems(const QList<ManagedObjectPtr>& items, const QString& storeName) {
    QList<Regeneration> regenerations;
    for (const ManagedObjectPtr& item : items) {
        regenerations.append({storeName, [item] { return generateThumbnailAndOtherCacheForItem(item); }});
    }
    return regenerations;
}

QList<ThumbnailCardManager::Regeneration>
ThumbnailCardManager::regenerationsForContexts(const QList<ContextObjectPtr>& stores) {
    QList<Regeneration> regenerations;
    for (const ContextObjectPtr& store : stores) {
        if (!store) {
            continue;
        }
        QList<ManagedObjectPtr> items = itemsForContexts({store});
        if (store->name() == ContextObjectFactory::configName()) {
            // Removed before the entries are built, so default items take no timer pass and do not
            // count in the progress.
            items.removeIf([](const ManagedObjectPtr& item) {
                return item && item->stringValue(QStringLiteral("IS_DEFAULT")) == QLatin1String("Y");
            });
        }
        regenerations.append(regenerationsForItems(items, store->name()));
    }
    return regenerations;
}

// With stores A and B and a failure in B, only A is saved and returned; B keeps its old identifier
// and so is proposed again later. A store that had no items counts as done.
QStringList ThumbnailCardManager::contextsHaveBeenRegenerated(const QStringList& storeNames,
                                                              const BatchResult& result) {
    QStringList done;
    for (const QString& name : storeNames) {
        if (!result.failedStores.contains(name)) {
            done.append(name);
        }
    }
    contextsHaveBeenRegenerated(done);
    return done;
}

void ThumbnailCardManager::generateThumbnailForItems(QList<Regeneration> items, const Progress& progress,
                                                     const Completion& completion, QObject* context) {
    auto batch = std::make_shared<Batch>();
    // The size is read before the list is moved from, since the progress is measured against it.
    batch->initialCount = items.size();
    batch->items = std::move(items);
    batch->progress = progress;
    batch->completion = completion;
    batch->context = context;
    runPass(batch);
}
