#pragma once

#include "store/stores/FileObject.h"
#include "store/stores/ItemFileObject.h"

#include <QList>

// The reader of one category directory ("c_" followed by the category's UUID) and of its item directories.
class CategoryFileObject : public FileObject {
public:
    // Nothing when nothing exists at the location or it is not a category directory.
    [[nodiscard]] static std::unique_ptr<CategoryFileObject>
    fileObjectAtURL(const QString& url, const std::shared_ptr<ManagedObjectContext>& moc,
                    const ContextObjectPtr& context);

    // The identifier of the directory, upper-case.
    [[nodiscard]] const QString& catID() const { return catID_; }
    [[nodiscard]] QString infoURL() const;
    [[nodiscard]] bool needCoordination() const;
    [[nodiscard]] bool shouldLaunchDownloadIfNecesary() const;
    [[nodiscard]] static bool isIconFile(const QString& icon) { return ContextObject::isCategoryIconFile(icon); }

    [[nodiscard]] QList<std::shared_ptr<ItemFileObject>> itemFileObjects() const;
    [[nodiscard]] ManagedObjectPtr catFromDBWithID(const QString& categoryId) const;
    // The category's own create-or-update step (the items are not read); true when the category was read.
    bool categoryUpdateProcessWithCategoryID(const QString& categoryId, const QVariantMap& categoryInfo, bool notify);
    void updateOrCreateInDBWithNotification(bool notify) override;

private:
    CategoryFileObject(QString url, std::shared_ptr<ManagedObjectContext> moc, ContextObjectPtr context, QString id)
        : FileObject(std::move(url), std::move(moc), std::move(context)), catID_(std::move(id)) {}
    QString catID_;
};
