/*
 * Collects the stores whose pictures are due and turns them into one batch of items. An empty
 * batch is recorded and passed over at once; otherwise the door shows progress until the batch's
 * completion records the result, removes the overlay and continues the unlock.
 */
#include "shell/main/ThumbnailRegenerationStep.h"

#include "shell/door/DoorContainerController.h"

#include "model/pictures/ThumbnailCardManager.h"
#include "platform/Log.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextObject.h"

#include <QPointer>

void ThumbnailRegenerationStep::run(DoorContainerController* door, std::function<void()> next) {
    const QList<std::shared_ptr<ContextObject>> stores = ThumbnailCardManager::contextRequiringThumbnailRegeneration();
    // The completion needs only the names, so it captures these and not the stores.
    QStringList names;
    for (const std::shared_ptr<ContextObject>& store : stores)
        names.append(store->name());
    QList<ThumbnailCardManager::Regeneration> items = ThumbnailCardManager::regenerationsForContexts(stores);
    // A store can be due and still have no items to make, so this tests the items and not the
    // stores.
    if (items.isEmpty()) {
        // Nothing to make: the stores are up to date as they stand.
        (void)ThumbnailCardManager::contextsHaveBeenRegenerated(names, {});
        if (next)
            next();
        return;
    }
    door->showProgressActivityWithText(LocaleManager::translate(
        QStringLiteral("Your app is being optimized for your device and will be ready in a minute")));
    door->updateProgress(0.0);
    // The door may be destroyed while the batch runs; the callbacks then find a null pointer
    // instead of a dangling one.
    QPointer<DoorContainerController> guarded(door);
    ThumbnailCardManager::generateThumbnailForItems(
        std::move(items),
        [guarded](double fraction) {
            if (guarded)
                guarded->updateProgress(fraction);
        },
        [guarded, names, next = std::move(next)](const ThumbnailCardManager::BatchResult& result) {
            // Recording needs no door, so it precedes the door check; the overlay and the next
            // step do need one.
            const QStringList done = ThumbnailCardManager::contextsHaveBeenRegenerated(names, result);
            // With three names and two recorded as done, the warning reports one store.
            if (!result.success())
                QV_WARN(QStringLiteral("Pictures of %1 store(s) could not all be made; they are made again at the "
                                       "next unlock")
                            .arg(names.size() - done.size()));
            if (!guarded)
                return;
            // Reached after a failed batch too, so missing pictures do not hold up the unlock.
            guarded->hideProgressActivity();
            if (next)
                next();
        },
        door);
}
