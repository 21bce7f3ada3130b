#pragma once

#include "model/ThumbnailItem.h"

#include <memory>

class ItemInterationController;

// An item controller as the picture queue sees it.
class ItemICThumbnail : public ThumbnailItem {
public:
    explicit ItemICThumbnail(std::shared_ptr<ItemInterationController> itemIC);
    [[nodiscard]] static ThumbnailItemPtr forItem(std::shared_ptr<ItemInterationController> itemIC);

    [[nodiscard]] QString itemID() const override;
    [[nodiscard]] bool isEncryptionKeyAvailable() const override;
    // Renders and writes on the main thread (the pictures are small); the answer comes from the event loop.
    void regenerateCacheInformationAsychWithCompletionBlock(const RegenerationCompletion& completion) override;
    // "StatusItemChanged" with the item's id and store.
    void sendChangeStatusNotificationFromContext(const QString& context) override;

private:
    std::shared_ptr<ItemInterationController> itemIC_;
    QString itemId_;
};
