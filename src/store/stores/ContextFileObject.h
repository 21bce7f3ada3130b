#pragma once

#include "store/stores/CategoryFileObject.h"
#include "store/stores/FileObject.h"

#include <QList>

// The reader of a whole tree ("RootUserDocument"): every category directory in listing order.
class ContextFileObject : public FileObject {
public:
    // Nothing when nothing exists at the location.
    [[nodiscard]] static std::unique_ptr<ContextFileObject>
    fileObjectAtURL(const QString& url, const std::shared_ptr<ManagedObjectContext>& moc,
                    const ContextObjectPtr& context);

    // One reader per category directory ("c_" followed by a UUID) of the root, in listing order.
    [[nodiscard]] QList<std::shared_ptr<CategoryFileObject>> categoryFileObjects() const;
    void updateOrCreateInDBWithNotification(bool notify) override;

private:
    using FileObject::FileObject;
};
