#pragma once

#include "model/pictures/ThumbnailItem.h"
#include "store/records/ManagedObject.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Decides per store when every cached picture must be made again (another card layout version, another language,
// another screen kind) and regenerates a list of items one per pass of the event loop, with progress.
class ContextObject;

class ThumbnailCardManager {
public:
    using Progress = std::function<void(double fraction)>;
    using Completion = std::function<void(bool success)>;
    // Makes one item's pictures synchronously.
    using Regeneration = std::function<void()>;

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

    // Regenerates one item synchronously; the shipped default items of the configuration store are skipped.
    static void generateThumbnailAndOtherCacheForItem(const ManagedObjectPtr& item);
    [[nodiscard]] static QList<Regeneration> regenerationsForItems(const QList<ManagedObjectPtr>& items);

    // Runs the regenerations one per pass (last first), reporting (N - remaining) / N before each pass and 1 at the
    // end (once for an empty list); the completion gets true. `context` ends the batch when it is destroyed.
    static void generateThumbnailForItems(QList<Regeneration> items, const Progress& progress,
                                          const Completion& completion, QObject* context);
};
