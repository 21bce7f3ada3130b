/*
 * Walks a whole store tree by turning each category directory of the root into a reader and
 * updating them one after another. Each category reader goes on to its own items, so one call here
 * covers the tree.
 */
#include "store/stores/ContextFileObject.h"

#include "store/files/FileInformation.h"

std::unique_ptr<ContextFileObject> ContextFileObject::fileObjectAtURL(const QString& url,
                                                                      const std::shared_ptr<ManagedObjectContext>& moc,
                                                                      const ContextObjectPtr& context) {
    if (!isReadableLocation(url))
        return nullptr;
    return std::unique_ptr<ContextFileObject>(new ContextFileObject(url, moc, context));
}

QList<std::shared_ptr<CategoryFileObject>> ContextFileObject::categoryFileObjects() const {
    QList<std::shared_ptr<CategoryFileObject>> readers;
    // An unreadable root gives an empty list, and entries that are not category directories are
    // skipped.
    for (const QString& entry : FileInformation::contentOfDirectory(url()).value_or(QStringList())) {
        if (auto reader = CategoryFileObject::fileObjectAtURL(entry, moc(), context()))
            readers.append(std::move(reader));
    }
    return readers;
}

void ContextFileObject::updateOrCreateInDBWithNotification(bool notify) {
    // The readers return no result, so a category that could not be read does not stop those after
    // it.
    for (const std::shared_ptr<CategoryFileObject>& reader : categoryFileObjects())
        reader->updateOrCreateInDBWithNotification(notify);
}
