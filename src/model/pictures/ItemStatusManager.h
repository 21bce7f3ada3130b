#pragma once

#include "model/pictures/ThumbnailItem.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

// The queue that makes stale item pictures again, one item at a time on the main thread, oldest request first,
// with the registry of items whose last generation failed, and the item status codes the views show.
class ItemStatusManager : public QObject {
    Q_OBJECT
public:
    enum Status : int {
        UnknownAsNotAuthenticated = 1,
        MissingKey = 2,
        CacheThumbnailNeedToBeGenerated = 60,
        CacheThumbnailGenerating = 61,
        CacheThumbnailErrorInGeneration = 62,
        OK = 100,
    };

    ItemStatusManager();
    ~ItemStatusManager() override;

    static ItemStatusManager& sharedInstance();
    // Replaces the shared instance (tests); nullptr makes the next call build a fresh one.
    static void setSharedInstance(std::unique_ptr<ItemStatusManager> manager);

    // The name of a status code; "" for any other code.
    [[nodiscard]] static QString descriptionForStatus(int status);
    // An item's status: with its key, 61 while generated, 62 when its last generation failed, else 100; without
    // its key, 2 while the safe is open and 1 otherwise.
    [[nodiscard]] static int statusForItem(const QString& itemId, bool keyAvailable, bool safeOpen);

    // Queues the item (not while locked, not when in error, not twice) and starts the queue when idle.
    void queueItemForThumbnailGeneration(const ThumbnailItemPtr& item);
    // While locked nothing is queued and nothing starts; releasing the lock starts what waits.
    void lockItemForThumbnailGeneration(bool lock);
    [[nodiscard]] bool isLocked() const { return isLock_; }
    void startProcessingThumnailQueue();
    void launchNextThumbnailGeneration();
    void generateThumbnail();

    // Posts "StatusItemChanged" with the id (nothing without an id); the status itself is computed by the item.
    void updateStatus(int status, const QString& itemId);
    void registerInError(bool inError, const QString& itemId);
    [[nodiscard]] static bool isInError(const QString& itemId);
    [[nodiscard]] static bool isGeneratingThumbnail(const QString& itemId);
    [[nodiscard]] bool isQueued(const QString& itemId) const;
    [[nodiscard]] int queueLength() const { return int(queue_.size()); }
    void removeItemFromQueueForThumbnailGeneration(const QString& itemId);
    // Forgets the item being generated, the error registry and the queue; a late answer is then ignored.
    void resetQueueForItemThumbnailGeneration();
    // The safe locked (announced by the authentication): everything queued or registered is forgotten (items hold
    // decrypted content) and every clear temporary copy is removed.
    void safeDidLock();

private:
    void scheduleGeneration();
    void finishGeneration(quint64 ticket, bool success, const QString& itemId);

    bool isLock_ = false;
    std::deque<ThumbnailItemPtr> queue_; // front: newest request, back: oldest
    ThumbnailItemPtr beeingGenerated_;
    bool generationStarted_ = false;
    quint64 ticket_ = 0; // numbers each generation, so an answer of an earlier one is recognised
    QHash<QString, bool> itemsInError_;
};
