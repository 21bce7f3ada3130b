// The item-sharing package: writer, reader and the re-encryption of item files between keys.
#include "backup/BackupEntryNames.h"
#include "backup/CategoryFileRepresentation.h"
#include "backup/ImportExportUtil.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "platform/OperationQueue.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/Encryption.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/resources/BuiltInSettings.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/stores/ItemFileObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThreadPool>

#include <vector>

namespace {

// Sender and receiver each derive the share key with this count, so changing it would leave
// packages made earlier impossible to open.
constexpr int sharingIterations = 10000;
// These documents are encrypted as whole files; item-info.plist is left out because its values are
// encrypted one by one.
const QStringList itemDocumentFiles = {QStringLiteral("icon"), QStringLiteral("file"), QStringLiteral("file2")};

// What the writer needs of one item, taken on the main thread.
struct SharedItem {
    // The last component of this path becomes the item's directory name inside the package.
    QString directory;
    QString title;
    // The key belongs to the device recorded on the item, so items in one share may need different
    // keys.
    SecureBytes key;
};

// A data value re-encrypted, or nothing when it does not decrypt with the old key. Empty values stay empty.
std::optional<QVariant> reencryptedValue(const QVariant& value, QByteArrayView oldKey, QByteArrayView newKey) {
    // Numbers, strings and other values that are not byte arrays are not encrypted and pass
    // through unchanged.
    if (value.typeId() != QMetaType::QByteArray)
        return value;
    const QByteArray data = value.toByteArray();
    if (data.isEmpty())
        return value;
    // An empty result is the only sign of failure here, which is why empty input has to be
    // returned before this call.
    const QByteArray result = Encryption::reencryptDataWithOldKey(data, oldKey, newKey);
    if (result.isEmpty())
        return std::nullopt;
    return QVariant(result);
}

} // namespace

// The salt and the password must both match on the two sides, since the key is recomputed by the
// receiver and not sent.
SecureBytes ImportExportUtil::sharingEncryptionKeyWithSalt(const QString& salt, const QString& password) {
    return CryptoHelper::hmaSH1Salt(salt, sharingIterations, password);
}

// Three items shared at 14:05:09 local time give a name ending in "14-05-09_(3_items).qvis".
// Hyphens stand in for the colons, which some file systems do not accept.
QString ImportExportUtil::sharingFileName(const QDateTime& when, qint64 itemCount) {
    return QStringLiteral("%1_(%2_items).qvis")
        .arg(when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")))
        .arg(itemCount);
}

// All values are converted in memory and the file is written only at the end, so a value that
// fails to decrypt leaves the file as it was. The walk covers top-level values and the fields of
// dictionaries held directly in top-level lists; deeper nesting is not entered.
bool ImportExportUtil::reencryptPlistFile(const QString& path, QByteArrayView oldKey, QByteArrayView newKey) {
    std::optional<QVariantMap> dictionary = FileStructure::readDict(path);
    if (!dictionary)
        return false;
    for (auto it = dictionary->begin(); it != dictionary->end(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantList) {
            QVariantList list = it.value().toList();
            for (QVariant& element : list) {
                if (element.typeId() != QMetaType::QVariantMap)
                    continue;
                // toMap and toList return copies, so the changed dictionary must be stored back in
                // the list, and the list back in the top-level dictionary, or the new values would
                // be lost.
                QVariantMap member = element.toMap();
                for (auto field = member.begin(); field != member.end(); ++field) {
                    const std::optional<QVariant> value = reencryptedValue(field.value(), oldKey, newKey);
                    if (!value)
                        return false;
                    field.value() = *value;
                }
                element = member;
            }
            it.value() = list;
            continue;
        }
        const std::optional<QVariant> value = reencryptedValue(it.value(), oldKey, newKey);
        if (!value)
            return false;
        it.value() = *value;
    }
    return FileStructure::writeDictToFile(path, *dictionary);
}

// Re-encrypts a received tree in place, one item directory at a time. After a failure some files
// are already under the new key and others still under the old one, so the tree can't be retried
// with the same keys and has to be given up.
bool ImportExportUtil::reencryptAllItemsInPath(const QString& directory, QByteArrayView oldKey, QByteArrayView newKey,
                                               const ProgressBlock& progress) {
    // A directory that cannot be listed counts as empty, and the result is then true.
    const QStringList entries = FileInformation::listDirectory(directory).value_or(QStringList());
    const qsizetype n = entries.size();
    for (qsizetype k = 0; k < n; ++k) {
        for (const QString& file : FileInformation::listDirectory(entries[k]).value_or(QStringList())) {
            // The suffix picks the method: a plist has its values converted separately, while any
            // other file is converted as a whole.
            const bool done = QFileInfo(file).suffix() == QLatin1String("plist")
                                  ? reencryptPlistFile(file, oldKey, newKey)
                                  : FileStructure::reencryptFileWithOldKey(file, oldKey, newKey, false);
            if (!done)
                return false;
        }
        // This pass fills only the first half of the progress: with 4 items it reports 1/10 to
        // 4/10, and the import in restoreSharingFromData goes on from 5/10.
        postProgress(progress, double(k + 1) / double(2 * n + 2));
    }
    return true;
}

// Copies each item to a work tree, moves the copies from their device keys to one new item key,
// seals that key with the share key and packs both into an archive. Keys and titles are collected
// before the task starts, so the pool thread never touches the item objects.
void ImportExportUtil::prepareSharingForItems(const QList<ItemPtr>& items, const QString& salt,
                                              const QString& accessKey, const CancelBlock& cancel,
                                              const ProgressBlock& progress, const Completion& completion) {
    // The task holds the keys through shared pointers, so copying the task does not duplicate the
    // key bytes.
    auto shared = std::make_shared<std::vector<SharedItem>>();
    for (const ItemPtr& item : items) {
        std::optional<SecureBytes> key =
            item ? DataKeyFactory::sharedInstance().getDataKeyForDevice(item->deviceID()) : std::nullopt;
        // One item without a usable key stops the whole share before any file is written.
        if (!key || key->isEmpty())
            return failAtOnce(completion, QStringLiteral("Sharing keys cannot be empty"));
        shared->push_back({QFileInfo(item->urlForFileType(EncFileManagement::FileTypeItemInfo)).path(),
                           item->title().value_or(QString()), std::move(*key)});
    }
    auto shareKey = std::make_shared<SecureBytes>(sharingEncryptionKeyWithSalt(salt, accessKey));
    const QString name = sharingFileName(QDateTime::currentDateTime(), items.size());
    UserDefaults::sharedInstance().setValue(QStringLiteral("lastBackupName"), name);

    const StickyCancel asked{cancel};
    QThreadPool::globalInstance()->start([shared, shareKey, name, asked, progress, completion] {
        const QString folder = EncFileManagement::dirBackup();
        const QString work = partialPath(folder, QStringLiteral("share"));
        const QString tree = userDataURLWithRoot(work);
        // A new key is made for every package. It has to stay a UUID text, because the receiver
        // uses that form to tell a right access key from a wrong one.
        const SecureBytes itemKey = SecureBytes::fromUtf8(CryptoHelper::getUUID());
        const QString target = QDir(folder).filePath(name);
        const QString partial = partialPath(folder, name);
        QString failure;

        const std::size_t n = shared->size();
        QDir().mkpath(tree);
        // The first item that fails fills in the failure text, which ends the loop and skips the
        // packing.
        for (std::size_t k = 0; k < n && failure.isEmpty(); ++k) {
            const SharedItem& item = (*shared)[k];
            // Only the copy is re-encrypted; the stored item keeps its own key.
            const QString copy = QDir(tree).filePath(QFileInfo(item.directory).fileName());
            bool ok = FileInformation::copyItemToURL(item.directory, copy);
            for (const QString& document : itemDocumentFiles) {
                const QString file = QDir(copy).filePath(document);
                // An item need not have every document, so an absent one is skipped. Once a step
                // has failed, ok stays false and the remaining documents are left alone.
                if (ok && QFileInfo::exists(file))
                    ok = FileStructure::reencryptFileWithOldKey(file, item.key.view(), itemKey.view(), false);
            }
            // The plist is required: there is no existence check, so one that cannot be read fails
            // the item.
            ok = ok && reencryptPlistFile(QDir(copy).filePath(QStringLiteral("item-info.plist")), item.key.view(),
                                          itemKey.view());
            if (!ok)
                failure = QStringLiteral("The item \"%1\" could not be prepared for sharing.").arg(item.title);
            // With 3 items this reports 1/4, 2/4 and 3/4; 1.0 is kept for a finished archive.
            postProgress(progress, double(k + 1) / double(n + 1));
        }
        if (failure.isEmpty()) {
            // The access key protects just this short item key, so the item files themselves do
            // not depend on it directly.
            const QByteArray sealed = Crypto::encryptedCopy(itemKey.view(), shareKey->view());
            const std::optional<QByteArray> keyPlist =
                PropertyList::toXml(QVariantMap{{QStringLiteral("key"), sealed}}, &failure);
            ZipArchive zip;
            // The chain stops at the first step that fails. No archive is begun without the key
            // plist, and closing comes last, after the tree and the key are in.
            bool ok = keyPlist && zip.createZipFile(partial, BuiltInSettings::archivePassword()) &&
                      zip.addContentOfDirectory(tree, QStringLiteral("RootUserDocument"), {}, asked, progress, 0,
                                                FileInformation::sizeInBytes(tree)) &&
                      zip.addDataToZip(*keyPlist, QStringLiteral("key.plist")) && zip.closeZipFile();
            // A message already set by the plist conversion is kept, since the archive has no
            // error of its own in that case.
            if (!ok && failure.isEmpty())
                failure = zip.lastError();
        }
        // The work tree goes away on success, failure and cancellation alike; by now the archive
        // no longer needs it.
        FileStructure::removeFile(work);
        ImportExportResult result = finishArchive(partial, target, failure, asked(),
                                                  QStringLiteral("The items could not be packed for sharing: "));
        if (result.success)
            postProgress(progress, 1.0);
        postCompletion(completion, std::move(result));
    });
}

// Runs in three stages: size and key checks on the calling thread, unpacking and re-encryption on
// a pool thread, then the new category and its records on the main queue. The device key is
// fetched first because the received files end up encrypted with it.
void ImportExportUtil::restoreSharingFromData(const QByteArray& data, const QString& salt, const QString& accessKey,
                                              const CancelBlock& cancel, const ProgressBlock& progress,
                                              const Completion& completion) {
    if (data.size() > archiveCaps().shareCap)
        return failAtOnce(completion, QStringLiteral("The shared package is larger than a share may hold; nothing was "
                                                     "received."));
    const QString deviceId = CryptoHelper::getDeviceID();
    std::optional<SecureBytes> deviceKey = DataKeyFactory::sharedInstance().getDataKeyForDevice(deviceId);
    if (!deviceKey || deviceKey->isEmpty())
        return failAtOnce(completion, QStringLiteral("The shared items cannot be received while the safe is locked."));
    const ContextPtr store = ContextObjectFactory::fileContextImportBackup();
    ContextManagement& registry = ContextManagement::sharedInstance();
    // A context still registered under this store's name is released first, so the import does not
    // continue in it.
    if (registry.isRegistered(store->name()))
        registry.releaseMOCForType(store);
    // The first key is the share key that opens the package's item key; the second is this
    // device's key.
    auto keys = std::make_shared<std::pair<SecureBytes, SecureBytes>>(sharingEncryptionKeyWithSalt(salt, accessKey),
                                                                      std::move(*deviceKey));
    const StickyCancel asked{cancel};

    QThreadPool::globalInstance()->start([data, keys, store, deviceId, asked, progress, completion] {
        const QString restore = sharingDirRestore();
        // The second argument is handed to failRestore; cancellation and a wrong access key pass
        // false, the other failures true.
        auto fail = [&](const QString& error, bool show) { failRestore(completion, error, show, asked()); };
        // The downloaded bytes go to a file of their own name, removed when done.
        QTemporaryFile package(QDir(EncFileManagement::dirTemp()).filePath(QStringLiteral("items-XXXXXX.qvis")));
        // The extractor opens the package by name, so the bytes must be flushed from the buffer to
        // the file before that.
        if (!package.open() || package.write(data) != data.size() || !package.flush())
            return fail(QStringLiteral("The shared items could not be saved for reading."), true);
        (void)FileStructure::clearDirIfNecessary(restore);
        ExtractionFailure failure;
        // What the package declares is checked against the share cap before anything is written.
        if (!extractOutsideArchive(package.fileName(), BuiltInSettings::archivePassword(), restore,
                                   archiveCaps().sharing(), BackupEntryNames::isSharingPackageEntry, asked, nullptr,
                                   0.0, 0.0, &failure)) {
            // Extraction also ends early when cancelled, so this is asked first; otherwise a
            // cancellation would be reported as a bad package.
            if (asked())
                return fail(QString(), false);
            // The temporary file name means nothing to the user, so the message says "the package"
            // in its place.
            return fail(extractionFailureText(package.fileName(), BuiltInSettings::archivePassword(), failure, nullptr,
                                              QStringLiteral("The shared items"))
                            .replace(package.fileName(), QStringLiteral("the package")),
                        true);
        }

        // A missing file or entry gives an invalid value here, which fails the type check below
        // and ends in the same message as a wrong access key.
        const QVariant sealed = FileStructure::readDict(QDir(restore).filePath(QStringLiteral("key.plist")))
                                    .value_or(QVariantMap())
                                    .value(QStringLiteral("key"));
        std::optional<SecureBytes> itemKey = sealed.typeId() == QMetaType::QByteArray
                                                 ? Crypto::decryptedCopy(sealed.toByteArray(), keys->first.view())
                                                 : std::nullopt;
        // The item key is a UUID text: anything else means the access key is wrong.
        if (!itemKey || !DataKeyFactory::isDataConsistent(itemKey->view()) ||
            !CryptoHelper::isUUIDString(QString::fromUtf8(itemKey->view())))
            return fail(QStringLiteral("The access key does not open these shared items."), false);
        const QString received = userDataURLWithRoot(restore);
        // The tree is examined before any of its files is rewritten; a returned text is the reason
        // for refusing it.
        if (const std::optional<QString> refused = refusedPartOfTree(received, true))
            return fail(*refused, true);
        postProgress(progress, 0.1);

        // Counted now because the items are moved out of this directory later, while the progress
        // still needs the number.
        const qsizetype n = FileInformation::listDirectory(received).value_or(QStringList()).size();
        if (!reencryptAllItemsInPath(received, itemKey->view(), keys->second.view(), progress))
            return fail(QStringLiteral("The shared items are damaged and could not be read."), true);
        // This is the last point where cancelling has an effect; the stage on the main queue does
        // not ask again.
        if (asked())
            return fail(QString(), false);
        const QString tree = store->contextRootDirectoryPath();
        QDir().mkpath(tree);

        MainQueue::async([store, tree, received, n, deviceId, progress, completion] {
            // The import context is released before the failure is reported, so the partly filled
            // category is not left open.
            auto refuse = [&](const QString& error) {
                store->releaseMoc();
                failRestore(completion, error, true);
            };
            const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(store, true);
            const CatICPtr category = CategoryInteractionController::CatICNewinMoc(moc, 0.0);
            const std::optional<QString> categoryId = category ? category->catID() : std::nullopt;
            // The items' directory is derived from the category's identifier, so the category is
            // committed before any item is moved.
            if (!categoryId || !category->commitChangesWithChangeNotification(false))
                return refuse(QStringLiteral("The category for the shared items could not be made."));
            const QString directory = FileStructure::URLForCategoryDir(*categoryId, tree);
            qsizetype k = 0;
            {
                // The inner scope ends the batch before the records are counted below.
                const ItemFileObject::BatchedSaves batch(moc);
                for (const QString& item : CategoryFileRepresentation::itemsFileRepresentation(received)) {
                    const QString name = QFileInfo(item).fileName();
                    const QString target = QDir(directory).filePath(name);
                    if (!FileStructure::moveToURL(item, target))
                        return refuse(QStringLiteral("The shared item \"%1\" could not be received; nothing was "
                                                     "received.")
                                          .arg(name));
                    // An item without a reader is not reported here; it is still counted in k, so
                    // the comparison after the loop catches it.
                    if (const auto reader = ItemFileObject::fileObjectAtURL(target, moc, store))
                        reader->updateOrCreateInDBWithNotification(false);
                    ++k;
                    // Already on the main queue, so progress is called directly. With 4 items it
                    // runs from 5/10 to 8/10.
                    if (progress)
                        progress(double(n + k) / double(2 * n + 2));
                }
            }
            // All or nothing: every shared item must have become a record of the new category.
            const QList<ItemICPtr> items = category->itemICInCategory();
            // If 5 items were moved but only 4 became records, the message says 1 of the 5 could
            // not be read.
            if (items.size() != k)
                return refuse(QStringLiteral("%1 of the %2 shared items could not be read; nothing was received.")
                                  .arg(k - items.size())
                                  .arg(k));
            // The files are now encrypted with this device's key, so each record must name this
            // device or a later key lookup would use the sender's identifier.
            for (const ItemICPtr& item : items)
                item->setDeviceID(deviceId);
            (void)ContextManagement::saveDBForMOC(moc);
            ImportExportResult result;
            result.success = true;
            result.path = directory;
            if (completion)
                completion(result);
        });
    });
}
