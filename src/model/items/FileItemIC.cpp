/*
 * Turns a stored item record, or a file on disk, into an item controller. An existing record is
 * wrapped together with the store context that its own managed context belongs to. A new item
 * starts as a copy of the generic picture template, sized from the file, and only then receives
 * the document and its title.
 */
#include "model/items/FileItemIC.h"

#include "model/categories/CategoryInteractionController.h"
#include "platform/Log.h"
#include "store/stores/ContextManagement.h"
#include "store/records/ManagedObjectContext.h"

#include <QFileInfo>

ItemICPtr FileItemIC::fileItemWithItem(const ManagedObjectPtr& item) {
    if (!item || !item->managedObjectContext())
        return nullptr;
    return std::make_shared<FileItemIC>(item, ContextManagement::sharedInstance().contextForManagedObjectContext(
                                                  item->managedObjectContext()->shared_from_this()));
}

ItemICPtr FileItemIC::createNewFileItemICintoCatIC(const std::shared_ptr<CategoryInteractionController>& category,
                                                   const QString& fileName, const QString& path) {
    const ItemICPtr model = ItemInterationController::ItemInterationControllerWithItem(getSpecificItemGenericPicture());
    if (!model)
        return nullptr;
    // A path that does not exist counts as 0 bytes with a warning, and creation still goes on.
    ItemICPtr item = createNewItemInterationControllerIntoCatIC(category, model, fileSizeInBitesAtPath(path));
    if (!item)
        return nullptr;
    item->setDocFileNamed(fileName, path);
    (void)item->setTitle(fileName);
    // A directory is marked as a package; if the store refuses the flag, that is only logged and
    // the item is still returned.
    if (QFileInfo(path).isDir() && !item->dbItem()->setValue(QStringLiteral("isPackageFile"), true))
        QV_WARN(QStringLiteral("Exception : isPackageFile refused by the store's data model"));
    return item;
}

qint64 FileItemIC::fileSizeInBitesAtPath(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        QV_WARN(QStringLiteral("Error getting file size :%1").arg(path));
        return 0;
    }
    return info.size();
}
