/*
 * Lets the picture queue rebuild an item's cached pictures and announce the change by passing each
 * request on to the shared item controller; with a null controller the key check and the rebuild
 * answer false.
 */
#include "model/ItemICThumbnail.h"

#include "model/ItemInterationController.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/ContextObject.h"

#include <QCoreApplication>
#include <QTimer>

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
    const bool success = itemIC_ && itemIC_->regenerateCacheInformation();
    // The rebuild has already finished here and only its answer waits for the event loop, so the
    // completion does not run inside the caller's own call. The lambda holds copies of the id and
    // the result, so this object may be gone by then.
    QTimer::singleShot(0, QCoreApplication::instance(), [completion, success, id = itemId_] {
        if (completion) {
            completion(success, id);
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
