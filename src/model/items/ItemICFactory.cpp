/*
 * Wraps item records in the controller class that fits them, makes new items from other items or
 * from document files, and copies, moves and removes the files that belong to an item. The record
 * half starts from a category or a record and ends in ItemInterationControllerWithItem or
 * FileItemIC; the file half works on ItemPlace values alone and needs no record. A move is a copy
 * of the possible file types followed by removal of the source, and a failed copy is undone by the
 * same removal applied to the target. Changes outside the cache tree are handed over to
 * synchronisation through the callbacks given to FileStructure.
 */
#include "model/items/ItemICFactory.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/items/FileItemIC.h"
#include "platform/Log.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/records/FileRepresentation.h"
#include "store/files/FileStructure.h"
#include "store/records/ManagedObjectContext.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

// Upper-case, without braces. The same form names new items and the temporary directories of
// imported files.
QString newItemId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Without a store the location is empty, which copyFileType reads as nothing to copy for a source
// and as a failure for a target.
QString fileLocation(int type, const ItemICFactory::ItemPlace& place) {
    return place.store ? FileStructure::URLForItem(place.itemId, place.categoryId, type, *place.store) : QString();
}

QString itemDirectory(const ItemICFactory::ItemPlace& place, bool cacheOnly) {
    return place.store ? FileStructure::URLForItemParentDirectoryForItemID(place.itemId, place.categoryId, *place.store,
                                                                           cacheOnly)
                       : QString();
}

// Compares the kind of both paths and, for plain files, the size in bytes; contents are not read.
// A missing path is neither directory nor file, so it matches nothing.
bool sameFile(const QString& a, const QString& b) {
    const QFileInfo first(a), second(b);
    if (first.isDir() || second.isDir())
        return first.isDir() && second.isDir();
    return first.isFile() && second.isFile() && first.size() == second.size();
}

} // namespace

ItemICPtr ItemICFactory::ItemInterationControllerWithItem(const ManagedObjectPtr& item) {
    if (!item)
        return nullptr;
    // Asks whether a value is present, not whether it can be decrypted, so the choice of class
    // does not depend on the data key.
    if (item->hasValue(QStringLiteral("ENC_FILE_NAME")))
        return FileItemIC::fileItemWithItem(item);
    return ItemInterationController::ItemInterationControllerWithItem(item);
}

ItemICPtr ItemICFactory::createNewItemICFromItemIC(const ItemICPtr& source, const CatICPtr& category) {
    if (!source || !category || !category->context())
        return nullptr;
    const std::optional<QVariantMap> info = source->fileInfo();
    const std::shared_ptr<ManagedObjectContext> moc = category->context()->moc();
    const QString categoryId = category->catID().value_or(QString());
    if (!info || !moc || categoryId.isEmpty())
        return nullptr;
    // The dictionary fills the record first; the values set below must come after it, or the copy
    // would carry the identity and category the dictionary supplied.
    const ManagedObjectPtr record = FileRepresentation::createItemFromDictionary(*info, *moc, categoryId);
    if (!record)
        return nullptr;
    const ManagedObjectPtr original = source->dbItem();
    (void)record->setValue(QStringLiteral("ITEM_ID"), newItemId());
    (void)record->setValue(QStringLiteral("CREATED_DATE"), FileRepresentation::timeStamp());
    (void)record->setValue(QStringLiteral("CAT_NAME"), categoryId);
    (void)record->setValue(QStringLiteral("CURRENT_OPENED_TAB"), original->value(QStringLiteral("CURRENT_OPENED_TAB")));
    const std::shared_ptr<ContextObject> sourceStore = source->DEPRECTATED_CONTEXT();
    // These relations are carried over just for a source in the templates store.
    if (sourceStore && sourceStore->name() == ContextObjectFactory::configName()) {
        for (const char* relation : {"PREVIEW_SET", "TYPE_REL", "SAFEBOX"})
            (void)record->setObject(QLatin1String(relation), original->object(QLatin1String(relation)));
    }
    ItemICPtr copy = ItemInterationControllerWithItem(record);
    // Other devices of the user must be able to read the copy: its device's key goes into the watched store.
    const QString device = record->stringValue(QStringLiteral("ENCRYPT_DEVICE"));
    if (copy && category->context()->synchronized() && !device.isEmpty()) {
        if (const std::optional<SecureBytes> key = DataKeyFactory::sharedInstance().getDataKeyForDevice(device))
            (void)category->context()->addKeyInContextWithDataKey(*key, device);
    }
    return copy;
}

ItemICPtr ItemICFactory::createNewItemICWithFileURL(const QString& path, const QString& fileName,
                                                    const CatICPtr& category, bool copy) {
    if (path.isEmpty() || !category)
        return nullptr;
    const QFileInfo file(path);
    if (!file.exists())
        return nullptr;
    if (file.isDir()) {
        // Document packages are folders on disk and are judged by suffix alone: "Letter.pages" and
        // "Letter.PAGES" pass, a plain folder does not.
        static const QStringList packages{QStringLiteral("pages"), QStringLiteral("numbers"), QStringLiteral("key")};
        if (!packages.contains(file.suffix().toLower()))
            return nullptr;
    } else {
        const int kind = FileInformation::docType(path);
        if (kind == 0 || kind == 7)
            return nullptr;
    }
    QString location = path;
    if (copy) {
        // A fresh directory for each import lets the copy keep its own file name without meeting
        // another file of that name.
        const QString temp = EncFileManagement::dirTemp() + QStringLiteral("/") + newItemId();
        (void)FileStructure::createDirIfNecessary(temp);
        location = temp + QStringLiteral("/") + file.fileName();
        (void)FileInformation::copyItemToURL(path, location);
    }
    return FileItemIC::createNewFileItemICintoCatIC(category, fileName, location);
}

bool ItemICFactory::copyFileType(int type, const ItemPlace& source, const ItemPlace& target) {
    const QString from = fileLocation(type, source);
    const QString to = fileLocation(type, target);
    // Items need not have each file type, so a missing source counts as success. This comes before
    // the target test: a target without location fails only when there is something to copy.
    if (from.isEmpty() || !QFileInfo::exists(from))
        return true;
    if (to.isEmpty())
        return false;
    const bool cache = EncFileManagement::documentTypeIsCache(type);
    const std::shared_ptr<ContextObject> store = target.store;
    // The parent directory is made and handed over before the file is put into it. The callbacks
    // hold their own copies of store and path, so they stay valid if they run after this method
    // has returned.
    const QString directory = QFileInfo(to).absolutePath();
    (void)FileStructure::createDirIfNecessaryCoordinated(
        directory, !cache && store->synchronized(), [store, directory, cache] {
            if (!cache)
                ItemInterationController::handOverToSynchronisation(store, directory, false);
        });
    const bool copied =
        FileStructure::moveFileToURL(from, to, true, !cache && store->synchronized(), [store, to, cache] {
            if (!cache)
                ItemInterationController::handOverToSynchronisation(store, to, false);
        });
    // A reported success is not enough: both paths must exist and match. This also relies on the
    // source still being there after the call.
    return copied && sameFile(from, to);
}

bool ItemICFactory::copyFilesAssociatedWithItem(const ItemPlace& source, const ItemPlace& target) {
    if (!source.store || !target.store)
        return false;
    for (const int type : EncFileManagement::possibleFileTypeForItem()) {
        if (type == EncFileManagement::FileTypeItemInfo)
            continue;
        // Pictures of the cache tree are made again when missing; the item's own files must all arrive.
        if (!copyFileType(type, source, target) && !EncFileManagement::documentTypeIsCache(type)) {
            QV_WARN(QStringLiteral("Copy of file type %1 of item %2 failed").arg(type).arg(source.itemId));
            // No partial copy stays behind: the new item's directories are taken back.
            (void)removeFilesAssociatedWithItem(target);
            return false;
        }
    }
    return true;
}

bool ItemICFactory::removeFilesAssociatedWithItem(const ItemPlace& item) {
    const QString directory = itemDirectory(item, false);
    if (directory.isEmpty())
        return false;
    if (QFileInfo::exists(directory)) {
        const std::shared_ptr<ContextObject> store = item.store;
        // The last argument true marks a removal, where copyFileType passes false for new paths.
        FileStructure::removeFileCoordinated(directory, store->synchronized(), [store, directory] {
            ItemInterationController::handOverToSynchronisation(store, directory, true);
        });
    }
    const QString cache = itemDirectory(item, true);
    if (!cache.isEmpty() && QFileInfo::exists(cache))
        (void)FileStructure::removeFile(cache);
    // The answer depends on the item's main directory alone. An item that had no directory answers
    // true, and a cache directory that could not be removed does not change the result.
    return !QFileInfo::exists(directory);
}

bool ItemICFactory::moveFileAssociatedWithItem(const ItemPlace& source, const ItemPlace& target, bool copyOption) {
    if (!copyFilesAssociatedWithItem(source, target))
        return false;
    // With copyOption the removal is not called at all. A false answer from a move can also mean
    // that the files arrived but the source directory could not be removed.
    return copyOption || removeFilesAssociatedWithItem(source);
}

QString ItemICFactory::fileURL(const ManagedObjectPtr& item) {
    if (!item)
        return {};
    // The suffix is what follows the last dot: "Plan.v2.pdf" gives "pdf". A name that cannot be
    // decrypted gives an empty answer.
    return QFileInfo(item->decryptedText(QStringLiteral("ENC_FILE_NAME")).value_or(QString())).suffix();
}
