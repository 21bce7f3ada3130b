#pragma once

#include "model/pictures/ThumbnailItem.h"

#include <memory>

class ItemInterationController;

// An item controller as the picture queue sees it.
class ItemICThumbnail : public ThumbnailItem {
public:
    explicit ItemICThumbnail(std::shared_ptr<ItemInterationController> itemIC);
    [[nodiscard]] static ThumbnailItemPtr forItem(std::shared_ptr<ItemInterationController> itemIC);

    [[nodiscard]] QString itemID() const override;
    [[nodiscard]] bool isEncryptionKeyAvailable() const override;
    // Renders on the main thread, writes on the store's file queue; the answer comes on the main thread.
    void regenerateCacheInformationAsychWithCompletionBlock(const RegenerationCompletion& completion) override;
    // "StatusItemChanged" with the item's id and store.
    void sendChangeStatusNotificationFromContext(const QString& context) override;

private:
    std::shared_ptr<ItemInterationController> itemIC_;
    QString itemId_;
};
