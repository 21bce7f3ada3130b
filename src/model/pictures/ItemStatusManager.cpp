/*
 * Makes item pictures again one at a time: a request enters the front of the queue, the oldest is
 * taken from the back into beeingGenerated_, and a timer starts its generation from the event
 * loop. The completion returns through finishGeneration, which records the result, notifies and
 * launches the next item. ticket_ ties each timer and completion to its generation, so those of an
 * earlier one are dropped. generationStarted_ tells an item merely taken off the queue from one
 * whose work has begun, which decides what releasing the lock does.
 */
#include "model/pictures/ItemStatusManager.h"

#include "model/items/ItemTemporaryFiles.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/SharedInstance.h"
#include "store/passcodes/AuthenticationManagement.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {
SharedInstance<ItemStatusManager> shared;
} // namespace

ItemStatusManager::ItemStatusManager() {
    // The safe locked: nothing queued or decrypted is kept, and the clear copies go.
    connect(&AuthenticationManagement::sharedInstance(), &AuthenticationManagement::isAuthenticatedChanged, this,
            [this](bool authenticated) {
                if (!authenticated) {
                    safeDidLock();
                }
            });
}
ItemStatusManager::~ItemStatusManager() = default;

ItemStatusManager& ItemStatusManager::sharedInstance() {
    return shared.get();
}

void ItemStatusManager::setSharedInstance(std::unique_ptr<ItemStatusManager> manager) {
    shared.set(std::move(manager));
}

QString ItemStatusManager::descriptionForStatus(int status) {
    switch (status) {
    case UnknownAsNotAuthenticated:
        return QStringLiteral("UnknownAsNotAuthenticated");
    case MissingKey:
        return QStringLiteral("MissingKey");
    case CacheThumbnailNeedToBeGenerated:
        return QStringLiteral("CacheThumbnailNeedToBeGenerated");
    case CacheThumbnailGenerating:
        return QStringLiteral("CacheThumbnailGenerating");
    case CacheThumbnailErrorInGeneration:
        return QStringLiteral("CacheThumbnailErrorInGeneration");
    case OK:
        return QStringLiteral("OK");
    default:
        return QString();
    }
}

// A running generation is checked before the error registry, so an item made again after a failure
// shows 61 and not 62.
int ItemStatusManager::statusForItem(const QString& itemId, bool keyAvailable, bool safeOpen) {
    if (!keyAvailable) {
        return safeOpen ? MissingKey : UnknownAsNotAuthenticated;
    }
    if (isGeneratingThumbnail(itemId)) {
        return CacheThumbnailGenerating;
    }
    return isInError(itemId) ? CacheThumbnailErrorInGeneration : OK;
}

void ItemStatusManager::queueItemForThumbnailGeneration(const ThumbnailItemPtr& item) {
    if (isLock_ || !item) {
        return;
    }
    const QString itemId = item->itemID();
    // value() gives false for an unknown id, so only a registered failure refuses the item, until
    // registerInError is called with false or the queue is reset.
    if (itemsInError_.value(itemId) || isQueued(itemId)) {
        return;
    }
    queue_.push_front(item);
    if (!beeingGenerated_) {
        startProcessingThumnailQueue();
    }
}

// Locking does not stop a generation that has begun: its answer is still recorded and the next
// item leaves the queue, but generateThumbnail holds that one back until the lock is released.
void ItemStatusManager::lockItemForThumbnailGeneration(bool lock) {
    isLock_ = lock;
    if (lock) {
        return;
    }
    if (beeingGenerated_ && !generationStarted_) {
        // Launched while locked: its generation was held back and starts now.
        scheduleGeneration();
    } else {
        startProcessingThumnailQueue();
    }
}

void ItemStatusManager::startProcessingThumnailQueue() {
    if (!isLock_ && !beeingGenerated_ && !queue_.empty()) {
        launchNextThumbnailGeneration();
    }
}

void ItemStatusManager::launchNextThumbnailGeneration() {
    if (queue_.empty()) {
        return;
    }
    beeingGenerated_ = queue_.back();
    queue_.pop_back();
    ++ticket_;
    generationStarted_ = false;
    updateStatus(CacheThumbnailGenerating, beeingGenerated_->itemID());
    scheduleGeneration();
}

void ItemStatusManager::scheduleGeneration() {
    // Later, from the event loop, so the list can draw the item's new state first.
    QTimer::singleShot(0, this, [this, ticket = ticket_] {
        if (ticket == ticket_) {
            generateThumbnail();
        }
    });
}

void ItemStatusManager::generateThumbnail() {
    if (isLock_ || !beeingGenerated_) {
        return;
    }
    if (!beeingGenerated_->isEncryptionKeyAvailable()) {
        // Its key is gone: the item is dropped (its next request queues it again) and the queue goes on.
        beeingGenerated_.reset();
        startProcessingThumnailQueue();
        return;
    }
    // The local copy and the flag come before the call, because a completion that runs before the
    // call returns empties beeingGenerated_ and may launch the next item, which sets the flag back
    // to false.
    const ThumbnailItemPtr item = beeingGenerated_;
    generationStarted_ = true;
    QPointer<ItemStatusManager> self(this);
    item->regenerateCacheInformationAsychWithCompletionBlock(
        [self, ticket = ticket_](bool success, const QString& itemId) {
            if (self) {
                self->finishGeneration(ticket, success, itemId);
            }
        });
}

void ItemStatusManager::finishGeneration(quint64 ticket, bool success, const QString& itemId) {
    // An answer after a reset (or for another generation than the running one) changes nothing.
    if (!beeingGenerated_ || ticket != ticket_ || itemId != beeingGenerated_->itemID()) {
        return;
    }
    // The slot is emptied and the result registered before the notification, so a listener asking
    // for the status with the key available gets 100 or 62 and no longer 61.
    const ThumbnailItemPtr item = std::move(beeingGenerated_);
    beeingGenerated_.reset();
    registerInError(!success, itemId);
    item->sendChangeStatusNotificationFromContext(QString());
    launchNextThumbnailGeneration();
}

void ItemStatusManager::updateStatus(int status, const QString& itemId) {
    (void)status;
    if (itemId.isEmpty()) {
        return;
    }
    NotificationCenter::defaultCenter().post(Notifications::StatusItemChanged, {},
                                             {{Notifications::Key::itemID, itemId}});
}

void ItemStatusManager::registerInError(bool inError, const QString& itemId) {
    itemsInError_.insert(itemId, inError);
}

// Reads the shared instance, while registerInError writes to the instance it is called on; the two
// agree only when that instance is the shared one.
bool ItemStatusManager::isInError(const QString& itemId) {
    return sharedInstance().itemsInError_.value(itemId, false);
}

bool ItemStatusManager::isGeneratingThumbnail(const QString& itemId) {
    const ItemStatusManager& manager = sharedInstance();
    return manager.beeingGenerated_ && !itemId.isEmpty() && manager.beeingGenerated_->itemID() == itemId;
}

// Looks at waiting items only; the one being generated has already left the queue.
bool ItemStatusManager::isQueued(const QString& itemId) const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [&](const ThumbnailItemPtr& queued) { return queued->itemID() == itemId; });
}

void ItemStatusManager::removeItemFromQueueForThumbnailGeneration(const QString& itemId) {
    std::erase_if(queue_, [&](const ThumbnailItemPtr& queued) { return queued->itemID() == itemId; });
}

// The running generation is not cancelled. Its completion still carries the old ticket, so it is
// ignored even when the same item has been queued and launched again. The lock flag keeps its
// value.
void ItemStatusManager::resetQueueForItemThumbnailGeneration() {
    beeingGenerated_.reset();
    ++ticket_;
    itemsInError_.clear();
    queue_.clear();
}

void ItemStatusManager::safeDidLock() {
    resetQueueForItemThumbnailGeneration();
    ItemTemporaryFiles::clearAllFilesNotEncryptedOnDisk();
}
