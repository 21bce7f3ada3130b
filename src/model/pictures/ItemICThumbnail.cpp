/*
 * Adapts an item controller to the interface of the picture queue. Calls are passed on to the
 * controller when there is one; without it the object still answers with its id, reports no key
 * and completes a regeneration as failed.
 */
#include "model/pictures/ItemICThumbnail.h"

#include "model/items/ItemInterationController.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/stores/ContextObject.h"

#include <QCoreApplication>
#include <QTimer>

// The id is read from the member because the parameter has been moved from; this relies on itemIC_
// being declared before itemId_.
ItemICThumbnail::ItemICThumbnail(std::shared_ptr<ItemInterationController> itemIC)
    : itemIC_(std::move(itemIC)), itemId_(itemIC_ ? itemIC_->itemID() : QString()) {}

ThumbnailItemPtr ItemICThumbnail::forItem(std::shared_ptr<ItemInterationController> itemIC) {
    return std::make_shared<ItemICThumbnail>(std::move(itemIC));
}

QString ItemICThumbnail::itemID() const {
    return itemId_;
}

bool ItemICThumbnail::isEncryptionKeyAvailable() const {
    return itemIC_ && itemIC_->isEncryptionKeyAvailable();
}

void ItemICThumbnail::regenerateCacheInformationAsychWithCompletionBlock(const RegenerationCompletion& completion) {
    if (itemIC_) {
        itemIC_->regenerateCacheInformationAsychWithCompletionBlock(completion);
        return;
    }
    // The failure is delivered from the event loop, after this call has returned. The id is
    // captured by value, so the callback does not depend on this object's lifetime.
    QTimer::singleShot(0, QCoreApplication::instance(), [completion, id = itemId_] {
        if (completion) {
            completion(false, id);
        }
    });
}

void ItemICThumbnail::sendChangeStatusNotificationFromContext(const QString& context) {
    QVariantMap userInfo{{Notifications::Key::itemID, itemId_}, {Notifications::Key::context, context}};
    NotificationCenter::defaultCenter().post(Notifications::StatusItemChanged, {}, userInfo);
    if (itemIC_) {
        itemIC_->triggerChangeValueForKey(QStringLiteral("thumbnailCard"));
        itemIC_->triggerChangeValueForKey(QStringLiteral("thumbnailListModeCard"));
    }
}
