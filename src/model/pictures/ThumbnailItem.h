#pragma once

#include <QString>

#include <functional>
#include <memory>

// What the picture queue needs of one item: its identity, whether its pictures can be made now, and the
// regeneration itself. The item controller implements it; tests use small fakes.
class ThumbnailItem {
public:
    using RegenerationCompletion = std::function<void(bool success, const QString& itemId)>;

    virtual ~ThumbnailItem() = default;

    [[nodiscard]] virtual QString itemID() const = 0;
    // True when the owning device's data key is loaded; items with no device reference always count as keyed.
    [[nodiscard]] virtual bool isEncryptionKeyAvailable() const = 0;
    // Makes the item's pictures again; the completion runs on the main thread with the result and the item's id.
    virtual void regenerateCacheInformationAsychWithCompletionBlock(const RegenerationCompletion& completion) = 0;
    // Announces the item's new status ("StatusItemChanged" with the item's id and store).
    virtual void sendChangeStatusNotificationFromContext(const QString& context) = 0;
};

using ThumbnailItemPtr = std::shared_ptr<ThumbnailItem>;
