#pragma once

#include "model/pictures/ThumbnailItem.h"
#include "store/records/ManagedObject.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Decides per store when every cached picture must be made again (another card layout version, another language,
// another screen kind) and regenerates a list of items one per pass of the event loop, with progress.
class ContextObject;

class ThumbnailCardManager {
public:
    using Progress = std::function<void(double fraction)>;
    // One item of a batch: the store it belongs to and the work that makes its pictures synchronously, answering
    // whether they were made.
    struct Regeneration {
        QString storeName;
        std::function<bool()> run;
    };
    // What a batch did: the stores of which at least one item's pictures could not be made.
    struct BatchResult {
        QSet<QString> failedStores;
        [[nodiscard]] bool success() const { return failedStores.isEmpty(); }
    };
    using Completion = std::function<void(const BatchResult& result)>;

    // "cacheKeyForContext" followed by the store's name.
    [[nodiscard]] static QString cacheKeyForContext(const QString& storeName);
    // Layout version "-" language "-" "Mac" "-" "2X" "-" store name.
    [[nodiscard]] static QString uniqueCacheIdentifierForContext(const QString& storeName);
    [[nodiscard]] static bool cacheNeedToBeRegeneratedForContext(const QString& storeName);
    // The store needs it, has its database open and its key loaded.
    [[nodiscard]] static bool doesRequieredForContext(const QString& storeName, bool hasMainContext, bool keyLoaded);
    static void updatedIndicatorToRegenerateCacheForContext(const QString& storeName);
    static void contextsHaveBeenRegenerated(const QStringList& storeNames);
    // Forces the next unlock to regenerate the store (after its items were encrypted again).
    static void forceRegenerationForContext(const QString& storeName);

    // The user's stores and the configuration store, in that order, whose pictures must be made again now.
    [[nodiscard]] static QList<std::shared_ptr<ContextObject>> contextRequiringThumbnailRegeneration();
    // The records to regenerate for those stores, store after store: the templates offered to the user for the
    // configuration store, every item for the others.
    [[nodiscard]] static QList<ManagedObjectPtr> itemsForContexts(const QList<std::shared_ptr<ContextObject>>& stores);

    // Regenerates one item synchronously and answers whether its pictures were made; the shipped default items of
    // the configuration store have none to make and answer true. An item that cannot be read answers false.
    [[nodiscard]] static bool generateThumbnailAndOtherCacheForItem(const ManagedObjectPtr& item);
    [[nodiscard]] static QList<Regeneration> regenerationsForItems(const QList<ManagedObjectPtr>& items,
                                                                   const QString& storeName = {});
    // The regenerations of the items of the stores (see itemsForContexts), each tagged with its store; the shipped
    // default items of the configuration store have nothing to regenerate and are left out.
    [[nodiscard]] static QList<Regeneration>
    regenerationsForContexts(const QList<std::shared_ptr<ContextObject>>& stores);

    // Runs the regenerations one per pass (last first), reporting (N - remaining) / N before each pass and 1 at the
    // end (once for an empty list); the completion gets the stores with a failed item. `context` ends the batch
    // when it is destroyed.
    static void generateThumbnailForItems(QList<Regeneration> items, const Progress& progress,
                                          const Completion& completion, QObject* context);
    // Records as regenerated those of the stores none of whose items failed in the batch, and answers them; a
    // store with a failure is asked for again at the next unlock.
    static QStringList contextsHaveBeenRegenerated(const QStringList& storeNames, const BatchResult& result);
};
