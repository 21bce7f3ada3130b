/*
 * Carries out the store layer's requests on categories and items directly on records and files.
 * Most of the work is the import: each item is copied as record, documents and information file,
 * the target database is saved once for all of them, and only then do moved items leave their
 * source. Deleting a category removes its records first and its directories afterwards. The
 * current implementation sits in one slot behind a mutex, and file copying goes back through that
 * slot so that an installed implementation can take it over.
 */
#include "store/services/ModelServices.h"

#include "platform/Log.h"
#include "platform/OperationQueue.h"
#include "store/crypto/CryptoHelper.h"
#include "store/files/FileOperations.h"
#include "store/files/FileStructure.h"
#include "store/records/FileRepresentation.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

namespace {

QMutex instanceMutex;
// Null means that the default implementation is made at the next instance() call.
std::shared_ptr<ModelServices> current;

const QString kCategoryId = QStringLiteral("categoryId");
const QString kItemId = QStringLiteral("ITEM_ID");
const QString kCatName = QStringLiteral("CAT_NAME");

// The store whose context holds the record (none for a record outside every open store).
ContextObjectPtr storeOf(const ManagedObjectPtr& record) {
    // A null record, a record without context and a store without an open context all give null,
    // so callers have a single case to test.
    ManagedObjectContext* context = record ? record->managedObjectContext() : nullptr;
    if (!context)
        return nullptr;
    const ContextObjectPtr store =
        ContextManagement::sharedInstance().contextForManagedObjectContext(context->shared_from_this());
    return store && store->moc() ? store : nullptr;
}

// CAT_NAME holds the category's identifier, not its title. A failed fetch looks the same as a
// category without items.
QList<ManagedObjectPtr> itemsOfCategory(ManagedObjectContext& context, const QString& categoryId) {
    return context
        .executeFetchRequest(FetchRequest{QStringLiteral("ITEM"), Predicate::equal(kCatName, categoryId), {}, 0, 0})
        .value_or(QList<ManagedObjectPtr>());
}

// Removes a directory of the store's tree (and its cache twin), handing the removal over.
void removeTreeDirectory(const ContextObjectPtr& store, const QString& directory, const QString& cacheDirectory) {
    if (!directory.isEmpty() && QFileInfo::exists(directory)) {
        // The callback holds its own copies of the store pointer and path, so both stay valid for
        // as long as the callback is kept.
        FileStructure::removeFileCoordinated(directory, store->synchronized(), [store, directory] {
            store->notifyRemoteSharingDeletionIfNeededAtUrl(directory);
        });
    }
    // The cache copy is removed directly and without notice to synchronisation; a failure here is
    // ignored.
    if (!cacheDirectory.isEmpty() && QFileInfo::exists(cacheDirectory))
        (void)FileOperations::remove(cacheDirectory);
}

// Copies one item into the target category of the target store: record, documents, then information file.
// Nothing of the copy is left behind when a step fails.
ManagedObjectPtr copyItem(const ContextObjectPtr& source, const ManagedObjectPtr& item, const ContextObjectPtr& target,
                          const QString& targetCategoryId, bool keepIdentifier) {
    const std::shared_ptr<ManagedObjectContext> targetContext = target->moc();
    std::optional<QVariantMap> dictionary = FileRepresentation::toDictionary(item);
    if (!targetContext || !dictionary)
        return nullptr;
    const QString sourceId = item->stringValue(kItemId);
    const QString sourceCategoryId = item->stringValue(kCatName);
    // A moved item keeps its identifier, while a copy gets a new one so that it can exist beside
    // its source.
    const QString itemId = keepIdentifier ? sourceId : CryptoHelper::getUUID();
    // The same dictionary feeds the new record and the information file, so both must carry the
    // new identifier. The old category is taken out because the target category is passed
    // separately.
    dictionary->insert(kItemId, itemId);
    dictionary->remove(kCatName);

    const QString targetDirectory =
        FileStructure::URLForItemParentDirectoryForItemID(itemId, targetCategoryId, *target, false);
    const QString sourceDirectory =
        FileStructure::URLForItemParentDirectoryForItemID(sourceId, sourceCategoryId, *source, false);
    // Refusing an existing target directory before anything is created means the clean-up below
    // can only delete a directory made by this call. It also stops an item from being moved into
    // the category it is already in, where source and target directory are the same.
    if (targetDirectory.isEmpty() || sourceDirectory.isEmpty() || QFileInfo::exists(targetDirectory))
        return nullptr;
    ManagedObjectPtr copy = FileRepresentation::createItemFromDictionary(*dictionary, *targetContext, targetCategoryId);
    if (!copy)
        return nullptr;

    // Called through instance() and not directly, so that an installed override of copyItemFiles()
    // is used.
    const bool ok = ModelServices::instance()->copyItemFiles(target, sourceDirectory, targetDirectory, *dictionary);
    if (!ok) {
        targetContext->deleteObject(copy);
        if (QFileInfo::exists(targetDirectory))
            (void)FileOperations::remove(targetDirectory);
        return nullptr;
    }
    // Applies only to a synchronised target and an item that names a device. The result is
    // ignored, so a failure does not undo the copy.
    const QString device = copy->stringValue(QStringLiteral("ENCRYPT_DEVICE"));
    if (!device.isEmpty() && target->synchronized())
        (void)target->updateDataKeyForDeviceID(device);
    return copy;
}

} // namespace

std::shared_ptr<ModelServices> ModelServices::instance() {
    QMutexLocker lock(&instanceMutex);
    if (!current)
        current = std::make_shared<ModelServices>();
    return current;
}

void ModelServices::setInstance(std::shared_ptr<ModelServices> services) {
    // Declared before the lock so that it is destroyed after the unlock: the old implementation's
    // destructor may then call instance() without a deadlock.
    std::shared_ptr<ModelServices> previous;
    QMutexLocker lock(&instanceMutex);
    previous = std::move(current);
    current = std::move(services);
}

void ModelServices::deprecateThumbnailInformation(const std::shared_ptr<ContextObject>& store,
                                                  const ManagedObjectPtr& item) {
    (void)store;
    (void)item;
}

bool ModelServices::deleteCategory(const std::shared_ptr<ContextObject>& store, const ManagedObjectPtr& category,
                                   bool commit, bool notifyRemote) {
    ManagedObjectContext* context = category ? category->managedObjectContext() : nullptr;
    if (!store || !context)
        return false;
    // Read before the record is deleted, because the directories are still derived from it
    // afterwards.
    const QString categoryId = category->stringValue(kCategoryId);
    for (const ManagedObjectPtr& item : itemsOfCategory(*context, categoryId))
        context->deleteObject(item);
    context->deleteObject(category);
    if (notifyRemote) {
        removeTreeDirectory(store, FileStructure::URLForCategoryDir(categoryId, *store, false),
                            FileStructure::URLForCategoryDir(categoryId, *store, true));
    }
    // Without commit the deletions stay pending in the context and the result is true; saving is
    // then up to the caller.
    return !commit || ContextManagement::saveDBForMOC(store->moc());
}

bool ModelServices::saveCatFile(const std::shared_ptr<ContextObject>& store, const ManagedObjectPtr& category) {
    if (!store || !category)
        return false;
    // Everything needed for the write is checked first, so a category that cannot be described
    // leaves no empty directory behind.
    const std::optional<QVariantMap> dictionary = FileRepresentation::toDictionary(category);
    const QString categoryId = category->stringValue(kCategoryId);
    const QString directory = FileStructure::URLForCategoryDir(categoryId, *store, false);
    const QString info = FileStructure::URLForCategoryInfo(categoryId, *store);
    if (!dictionary || directory.isEmpty() || info.isEmpty())
        return false;
    const bool coordinated = store->synchronized();
    (void)FileStructure::createDirIfNecessaryCoordinated(
        directory, coordinated, [store, directory] { store->notifyRemoteSharingModificationIfNeededAtUrl(directory); });
    return FileStructure::writeDictToFile(info, *dictionary, coordinated,
                                          [store, info] { store->notifyRemoteSharingModificationIfNeededAtUrl(info); });
}

void ModelServices::importItems(const std::shared_ptr<ContextObject>& targetStore,
                                const ManagedObjectPtr& targetCategory, const QList<ManagedObjectPtr>& items,
                                int copyOption, const ImportCompletion& completion) {
    // Starts as the check of the target and turns false at the first item that fails. An empty
    // item list with a valid target therefore counts as a success.
    bool allImported = targetStore && targetCategory && targetStore->moc();
    const QString targetCategoryId = targetCategory ? targetCategory->stringValue(kCategoryId) : QString();
    // Two records of progress: the sources to remove after a successful move, and the target
    // directories to remove after a failure.
    QList<std::pair<ContextObjectPtr, ManagedObjectPtr>> moved;
    QStringList copiedDirectories;
    for (const ManagedObjectPtr& item : items) {
        if (!allImported)
            break;
        const ContextObjectPtr source = storeOf(item);
        // Option 0 keeps the identifier and marks a move; any other value makes a copy.
        const ManagedObjectPtr copy =
            source ? copyItem(source, item, targetStore, targetCategoryId, copyOption == 0) : nullptr;
        if (!copy) {
            QV_WARN(QStringLiteral("The item %1 could not be imported").arg(item->stringValue(kItemId)));
            allImported = false;
            break;
        }
        moved.append({source, item});
        // Built from the copy's identifier, since a copied item no longer shares that of its
        // source.
        copiedDirectories.append(FileStructure::URLForItemParentDirectoryForItemID(
            copy->stringValue(kItemId), targetCategoryId, *targetStore, false));
    }
    // One save covers all items, so the target database receives the import as a whole. The
    // sources are untouched up to this point.
    if (allImported)
        allImported = ContextManagement::saveDBForMOC(targetStore->moc());
    // A moved item leaves its source only once its copy is stored.
    if (allImported && copyOption == 0) {
        for (const auto& [source, item] : moved) {
            // Identifier and category are taken before the record is deleted, as the paths of both
            // directories depend on them.
            const QString itemId = item->stringValue(kItemId);
            const QString categoryId = item->stringValue(kCatName);
            removeTreeDirectory(source,
                                FileStructure::URLForItemParentDirectoryForItemID(itemId, categoryId, *source, false),
                                FileStructure::URLForItemParentDirectoryForItemID(itemId, categoryId, *source, true));
            if (ManagedObjectContext* context = item->managedObjectContext())
                context->deleteObject(item);
            (void)ContextManagement::saveDBForMOC(source->moc());
        }
    } else if (!allImported && targetStore && targetStore->moc()) {
        // Nothing of a failed import stays in the target: its records and the files already copied go.
        targetStore->moc()->rollback();
        // The failing item is not in this list; copyItem() has already cleaned up after it.
        for (const QString& directory : copiedDirectories)
            (void)FileOperations::remove(directory);
    }
    // Queued in every case, including an invalid target, so the caller gets success and failure
    // the same way.
    if (completion)
        MainQueue::async([completion, allImported] { completion(allImported); });
}

std::optional<QString> ModelServices::searchableText(const ManagedObjectPtr& item) {
    (void)item;
    return std::nullopt;
}

QMap<QString, int> ModelServices::fullTextSearchWithString(const ManagedObjectPtr& item, const QString& text) {
    QMap<QString, int> counts;
    if (!item)
        return counts;
    // Only the title is searched. A title that cannot be decrypted counts as empty and gives no
    // matches.
    const QString title = item->decryptedText(QStringLiteral("ENC_ITEM_NAME")).value_or(QString());
    // For the title "Bank card bank" and the text "bank  card" the result is bank 2, card 1.
    // Overlapping matches count separately, so "aa" is found twice in "aaa"; keywords without a
    // match are left out.
    for (const QString& keyword : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const int found = int(title.count(keyword, Qt::CaseInsensitive));
        if (found > 0)
            counts.insert(keyword, found);
    }
    return counts;
}

bool ModelServices::copyItemFiles(const std::shared_ptr<ContextObject>& target, const QString& sourceDirectory,
                                  const QString& targetDirectory, const QVariantMap& itemInfo) {
    const bool coordinated = target->synchronized();
    bool ok = QDir().mkpath(targetDirectory);
    // A document the source lacks is skipped without failing. After the first failure the
    // remaining names are passed over.
    for (const QString& name : {QStringLiteral("icon"), QStringLiteral("file"), QStringLiteral("file2")}) {
        const QString from = QDir(sourceDirectory).filePath(name);
        if (!ok || !QFileInfo::exists(from))
            continue;
        const QString to = QDir(targetDirectory).filePath(name);
        ok = FileStructure::moveFileToURL(from, to, true, coordinated,
                                          [target, to] { target->notifyRemoteSharingModificationIfNeededAtUrl(to); });
    }
    if (!ok)
        return false;
    // Written last, so an information file appears only once the documents are in place. On
    // failure the directory is left as it is, and copyItem() removes it.
    const QString info = QDir(targetDirectory).filePath(QStringLiteral("item-info.plist"));
    return FileStructure::writeDictToFile(
        info, itemInfo, coordinated, [target, info] { target->notifyRemoteSharingModificationIfNeededAtUrl(info); });
}

bool ModelServices::isDoubleProtected(const ManagedObjectPtr& category) {
    return category && category->boolValue(QStringLiteral("IS_MASTER_CODE_PROTECTED"));
}
