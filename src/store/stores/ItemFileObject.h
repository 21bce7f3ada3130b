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

    // While one lives on this thread, the items read into its context are saved together, one transaction every
    // `every` items and one for the rest when it ends, instead of a save (and a sync to disk) per item. A crash
    // in between loses only the items of the batch not yet saved: the database stays whole and can be read again.
    class BatchedSaves {
    public:
        explicit BatchedSaves(std::shared_ptr<ManagedObjectContext> moc, int every = 500);
        ~BatchedSaves();
        BatchedSaves(const BatchedSaves&) = delete;
        BatchedSaves& operator=(const BatchedSaves&) = delete;

    private:
        friend class ItemFileObject;
        // True when the batch took the save of a change in `moc` over.
        bool counted(const std::shared_ptr<ManagedObjectContext>& moc);

        std::shared_ptr<ManagedObjectContext> moc_;
        int every_;
        int pending_ = 0;
        BatchedSaves* previous_;
    };

private:
    ItemFileObject(QString url, std::shared_ptr<ManagedObjectContext> moc, ContextObjectPtr context, QString itemId,
                   QString categoryId)
        : FileObject(std::move(url), std::move(moc), std::move(context)), itemID_(std::move(itemId)),
          catID_(std::move(categoryId)) {}
    QString itemID_;
    QString catID_;
};
