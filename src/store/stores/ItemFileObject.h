#pragma once

#include "store/stores/FileObject.h"

// The reader of one item directory ("i_" followed by the item's UUID, inside a category directory).
class ItemFileObject : public FileObject {
public:
    // Nothing when nothing exists at the location, or it is not an item directory inside a category directory.
    [[nodiscard]] static std::unique_ptr<ItemFileObject>
    fileObjectAtURL(const QString& url, const std::shared_ptr<ManagedObjectContext>& moc,
                    const ContextObjectPtr& context);

    // The identifiers of the directory and of its category, upper-case.
    [[nodiscard]] const QString& itemID() const { return itemID_; }
    [[nodiscard]] const QString& catID() const { return catID_; }
    [[nodiscard]] QString infoURL() const;
    [[nodiscard]] bool isIcloudContext() const;

    [[nodiscard]] ManagedObjectPtr itemFromDBWithID(const QString& itemId) const;
    // The item's create-or-update step; true when the record was created or changed.
    bool itemUpdateProcessWithItemID(const QString& itemId, const QString& categoryId, const QVariantMap& itemInfo,
                                     bool notify);
    void updateOrCreateInDBWithNotification(bool notify) override;

private:
    ItemFileObject(QString url, std::shared_ptr<ManagedObjectContext> moc, ContextObjectPtr context, QString itemId,
                   QString categoryId)
        : FileObject(std::move(url), std::move(moc), std::move(context)), itemID_(std::move(itemId)),
          catID_(std::move(categoryId)) {}
    QString itemID_;
    QString catID_;
};
