/*
 * Brings stores and settings from older versions to the present file layout and encryption.
 * runUpgradesAfterOpening takes an opened store through three steps in order: moving its files
 * into the directory tree, writing absent category files, and re-encrypting items. A store's
 * progress is kept in its context information file, whose existence marks the move and whose keys
 * mark the later steps; application-wide upgrades keep their flags in UserDefaults. An upgrade
 * that runs here sets its flag after its work succeeded, so a failed one stays due, and the store
 * steps pass over what an earlier run finished.
 */
#include "store/upgrades/UpgradeManager.h"

#include "platform/FileCoordinator.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/Encryption.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/crypto/PasswordUtility.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/resources/LocaleManager.h"
#include "store/services/ModelServices.h"
#include "store/services/ShellServices.h"
#include "store/services/StoreServices.h"
#include "store/services/SyncServices.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

#include "store/records/FileRepresentation.h"
#include "store/records/ManagedObject.h"
#include "store/records/ManagedObjectContext.h"
#include "store/services/SyncBridge.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

const QString kDropboxAccounts = QStringLiteral("DropboxAccountIDS");
const QString kLastDropboxLinked = QStringLiteral("lastDropboxIDLinked");

// Re-encryption converts these attributes and the field contents. An encrypted attribute of an
// item that is missing here would stay under the older key while the rest of the item moves to the
// new one.
const QStringList kItemEncryptedAttributes = {QStringLiteral("ENC_ITEM_NAME"), QStringLiteral("encIconURL"),
                                              QStringLiteral("ENC_FILE_NAME")};
const QString kFieldValues = QStringLiteral("FIELD_VALUES");
const QString kFieldContent = QStringLiteral("ENC_STRING_CONTENT");
// The information file first, then the icon and the two documents.
constexpr int kItemFileTypes[] = {1, 2, 3, 4};
// A re-encrypted copy lies beside the file it replaces, so the final rename stays within one
// folder. A copy still found under this suffix tells a later run which files have yet to be put in
// place.
const QString kPendingSuffix = QStringLiteral(".v3upgrade");

// Holds the hook set by setInterruptionAfterSaveForTests. It is empty until set, and reencryptItem
// calls it between saving the database and replacing the files.
std::function<bool()>& interruptionAfterSave() {
    static std::function<bool()> interruption;
    return interruption;
}

// Every stored encrypted value of the item: its own attributes, then its field values.
QList<std::pair<ManagedObjectPtr, QString>> encryptedValuesOf(const ManagedObjectPtr& item) {
    // Each value is paired with the record that owns it, because field values are records of their
    // own and the new value has to be set on them, not on the item.
    QList<std::pair<ManagedObjectPtr, QString>> values;
    for (const QString& attribute : kItemEncryptedAttributes)
        values.append({item, attribute});
    for (const ManagedObjectPtr& field : item->objects(kFieldValues))
        values.append({field, kFieldContent});
    return values;
}

// A decryption that gives some result is not enough to say that the key fits: the clear data must
// pass the consistency check as well.
bool readsWith(const QByteArray& stored, QByteArrayView key) {
    const std::optional<SecureBytes> clear = Crypto::decryptedCopy(stored, key);
    return clear && DataKeyFactory::isDataConsistent(clear->view());
}

QString itemFilePath(const std::shared_ptr<ContextObject>& store, const ManagedObjectPtr& item, int type) {
    return FileStructure::URLForItem(item->stringValue(QStringLiteral("ITEM_ID")),
                                     item->stringValue(QStringLiteral("CAT_NAME")), type,
                                     store->contextRootDirectoryPath(), store->contextCacheRootDirectoryPath());
}

void removePendingFiles(const QStringList& pending) {
    for (const QString& path : pending)
        QFile::remove(path);
}

// Replaces each file by its re-encrypted copy, in one atomic step per file.
bool putPendingFilesInPlace(const std::shared_ptr<ContextObject>& store, const ManagedObjectPtr& item) {
    // A failed rename does not end the loop, so the other files still get in place. The copy that
    // failed keeps its suffix and is tried again by the next run of reencryptItem.
    bool ok = true;
    for (int type : kItemFileTypes) {
        const QString path = itemFilePath(store, item, type);
        // No copy under the suffix means that the file had none or was replaced by an earlier run,
        // so calling this again for the same item does no harm to finished files.
        if (path.isEmpty() || !QFileInfo::exists(path + kPendingSuffix))
            continue;
        // On POSIX systems std::rename replaces an existing target, whereas QFile::rename refuses
        // to, and a removal beforehand would leave a moment without any file.
        if (std::rename(QFile::encodeName(path + kPendingSuffix).constData(), QFile::encodeName(path).constData()) !=
            0) {
            QV_WARN(QStringLiteral("The re-encrypted file could not replace %1").arg(path));
            ok = false;
        }
    }
    return ok;
}

// Writes an information file into the store's tree (under coordination for a watched store) and hands the new
// file over to synchronisation like any other write of the store.
bool writeHandedOver(const std::shared_ptr<ContextObject>& store, const QString& path, const QVariantMap& info) {
    const bool coordinated = store->synchronized();
    (void)FileStructure::createDirIfNecessaryCoordinated(QFileInfo(path).path(), coordinated, {});
    // The callback holds its own copies of the store pointer and the path, so both stay valid
    // however late it is called.
    return FileStructure::writeDictToFile(path, info, coordinated,
                                          [store, path] { store->notifyRemoteSharingModificationIfNeededAtUrl(path); });
}

// Writes the information file of each category that has none in the store's tree; answers how many failed.
int writeMissingCategoryFiles(const std::shared_ptr<ContextObject>& store, const QList<ManagedObjectPtr>& categories) {
    int failures = 0;
    for (const ManagedObjectPtr& category : categories) {
        const QString infoPath =
            FileStructure::URLForCategoryInfo(category->stringValue(QStringLiteral("categoryId")), *store);
        // An existing file is left as it is, even where it differs from the record. A category
        // without a path is passed over and does not count as a failure.
        if (infoPath.isEmpty() || QFileInfo::exists(infoPath))
            continue;
        const std::optional<QVariantMap> info = FileRepresentation::toDictionary(category);
        if (!info || !writeHandedOver(store, infoPath, *info))
            ++failures;
    }
    return failures;
}

} // namespace

bool UpgradeManager::upgradeCategoryInfoMissingForContext(const std::shared_ptr<ContextObject>& store) {
    const std::shared_ptr<ManagedObjectContext> moc = store ? store->moc() : nullptr;
    const auto categories = moc ? ContextManagement::categoryInManagedContext(moc) : std::nullopt;
    // A missing context, a failed fetch and a single failed file all leave the upgrade due. An
    // empty list of categories passes and is marked as done.
    if (!categories || writeMissingCategoryFiles(store, *categories) > 0)
        return false; // tried again at the next opening
    return setUpgradeDoneForKey(CategoryInfoMissing, store);
}

// Works in stages so that records and files end under the same key: find out which key reads the
// stored values, re-encrypt them in memory, write re-encrypted copies beside the files, save the
// database, then rename the copies into place. A failure up to and including the save removes the
// copies and rolls the records back. After the save the copies must stay, because the saved
// records already match them and the next run completes the renaming.
UpgradeManager::ReencryptionResult UpgradeManager::reencryptItem(const std::shared_ptr<ContextObject>& store,
                                                                 const ManagedObjectPtr& item, QByteArrayView oldKey,
                                                                 QByteArrayView newKey) {
    if (!store || !item || !item->managedObjectContext())
        return ReencryptionResult::Failed;
    // The key test: values that read only with the new key were converted by an earlier run, which may have
    // stopped before its files were in place.
    bool anyOld = false;
    bool anyNew = false;
    for (const auto& [record, attribute] : encryptedValuesOf(item)) {
        const QByteArray stored = record->value(attribute).toByteArray();
        // An empty value says nothing about a key. An item with nothing but empty values leaves
        // both flags false and is answered as Unchanged.
        if (stored.isEmpty())
            continue;
        anyOld = anyOld || readsWith(stored, oldKey);
        anyNew = anyNew || readsWith(stored, newKey);
    }
    // No value needs the older key any more. If some read with the new key, copies left by a run
    // that stopped after its save are put in place now; if none reads with either key, the files
    // are not touched. An item with a mix of both goes on to the conversion below.
    if (!anyOld) {
        if (anyNew && !putPendingFilesInPlace(store, item))
            return ReencryptionResult::Failed;
        return ReencryptionResult::Unchanged;
    }

    bool changed = false;
    for (const auto& [record, attribute] : encryptedValuesOf(item)) {
        // Where no re-encrypted value comes back, the stored bytes stay as they are and the loop
        // goes on with the next value.
        const std::optional<QByteArray> reencrypted =
            Encryption::reencryptStoredValue(record->value(attribute).toByteArray(), oldKey, newKey);
        if (reencrypted && record->setValue(attribute, *reencrypted))
            changed = true;
    }
    if (!changed)
        return ReencryptionResult::Unchanged;

    // Saving and rolling back act on the context, not on this item alone, so other unsaved changes
    // in it would be saved or dropped along with the item's. Callers should come here with none
    // pending.
    ManagedObjectContext* moc = item->managedObjectContext();
    QStringList pending;
    // The list is captured by reference, so the copies removed are those entered up to the moment
    // of the failure. The originals have not been replaced at any point where this is called.
    const auto fail = [&](const QString& why) {
        QV_WARN(QStringLiteral("Item %1 keeps its older encryption: %2")
                    .arg(item->stringValue(QStringLiteral("ITEM_ID")), why));
        removePendingFiles(pending);
        moc->rollback();
        return ReencryptionResult::Failed;
    };
    // Type 1, the information file, is left out: it is rebuilt from the record further down
    // instead of being re-encrypted as a block of bytes.
    for (int type : {2, 3, 4}) {
        const QString path = itemFilePath(store, item, type);
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        const std::optional<QByteArray> data = FileStructure::readDataCoordinated(path, store->synchronized());
        // An unreadable file and one that does not decrypt both end as an empty array and fail the
        // whole item. Going on would save records under the new key beside a document that still
        // needs the older one.
        const QByteArray reencrypted = data ? Encryption::reencryptDataWithOldKey(*data, oldKey, newKey) : QByteArray();
        if (reencrypted.isEmpty())
            return fail(QStringLiteral("%1 does not read with the older key").arg(path));
        // The name is entered before the write, so a copy that was written in part is removed by
        // fail() too.
        pending << path + kPendingSuffix;
        if (!FileStructure::writeDataAtomically(pending.last(), reencrypted))
            return fail(QStringLiteral("%1 could not be written").arg(pending.last()));
    }
    const QString infoPath = itemFilePath(store, item, 1);
    // Built after the values were set on the record, so the dictionary holds the re-encrypted ones
    // although the database has not been saved yet.
    const std::optional<QVariantMap> info = FileRepresentation::toDictionary(item);
    // An information file that does not exist is not created here; the record alone carries the
    // new values then.
    if (!infoPath.isEmpty() && QFileInfo::exists(infoPath)) {
        pending << infoPath + kPendingSuffix;
        if (!info || !FileStructure::writeDictToFile(pending.last(), *info))
            return fail(QStringLiteral("its information file could not be written"));
    }
    // The save has to wait until the copies are on disk. Were it done first, a stop in between
    // would leave records under the new key, files under the older one and no copies from which
    // the next run could finish.
    if (moc->save() == ManagedObjectContext::SaveResult::Failed)
        return fail(QStringLiteral("the database could not be saved"));
    // A hook that answers true ends the run with the records saved and the copies not yet renamed,
    // which is the state that the key test at the start recognises and completes.
    if (interruptionAfterSave() && interruptionAfterSave()())
        return ReencryptionResult::Failed;
    return putPendingFilesInPlace(store, item) ? ReencryptionResult::Reencrypted : ReencryptionResult::Failed;
}

bool UpgradeManager::upgradeItemEncryptionToVersion3ForContext(const std::shared_ptr<ContextObject>& store) {
    const std::shared_ptr<ManagedObjectContext> moc = store ? store->moc() : nullptr;
    if (!moc)
        return false;
    const auto items = ContextManagement::itemInManagedObject(moc);
    if (!items)
        return false;
    // One failed item does not hold up the others, it just keeps the store from being marked. At
    // the next run the items already converted are answered as Unchanged.
    bool allDone = true;
    for (const ManagedObjectPtr& item : *items) {
        const QString device = item->stringValue(QStringLiteral("ENCRYPT_DEVICE"));
        // Without a device there is no key to look up. Such an item is passed over and does not
        // keep the upgrade due.
        if (device.isEmpty())
            continue;
        const std::optional<SecureBytes> newKey = anewKeyForDeviceID(device);
        const std::optional<SecureBytes> oldKey = oldKeyForDeviceID(device);
        if (!newKey || !oldKey) {
            allDone = false; // the device's key is not loaded: tried again at the next run
            continue;
        }
        // Both forms are derived from the same data key of the device. Where they come out equal,
        // the item already reads with the new form and needs no conversion.
        if (*newKey == *oldKey)
            continue;
        const ReencryptionResult result = reencryptItem(store, item, oldKey->view(), newKey->view());
        if (result == ReencryptionResult::Failed)
            allDone = false;
    }
    // If the flag cannot be written the run counts as not done, since the store will be due again.
    if (allDone && !setUpgradeDoneForKey(CryptoV3Upgrade, store))
        allDone = false;
    return allDone;
}

void UpgradeManager::runUpgradesAfterOpening(const std::shared_ptr<ContextObject>& store) {
    if (!store || store->name() == ContextObjectFactory::configName())
        return;
    // The delete option is off for an iCloud store, so its files are copied and the old ones stay;
    // the files of other stores are moved.
    if (contextNeedUpgrade(store))
        upgradeContextToNewDataStructureWithDeleteOption(store, !ContextObjectFactory::isICloudName(store->name()));
    if (needUpgradeCategoryInfoMissingForContext(store))
        upgradeCategoryInfoMissingForContext(store);
    const std::shared_ptr<ManagedObjectContext> moc = store->moc();
    // A count that fails is taken as 1, so the store is treated as holding items and the
    // conversion waits for authentication. Without a context the result is false, and the
    // conversion itself then gives up.
    const bool holdsItems =
        moc && moc->countForFetchRequest(FetchRequest{QStringLiteral("ITEM"), Predicate(), {}}).value_or(1) > 0;
    // A store with items waits until the user is authenticated, because converting them needs the
    // device keys. A store without items needs no key and can be marked at once.
    if (!(holdsItems && !AuthenticationManagement::isAuthenticated()) &&
        needUpgradeItemEncryptionToVersion3ForContext(store, false))
        (void)upgradeItemEncryptionToVersion3ForContext(store); // a failed run stays due and runs again
}

bool UpgradeManager::contextNeedUpgrade(const std::shared_ptr<ContextObject>& store) {
    return store && !store->contextInfoPath().isEmpty() && !QFileInfo::exists(store->contextInfoPath());
}

// Writes the mark rather than asking for it: once the information file exists, contextNeedUpgrade
// answers false for this store.
bool UpgradeManager::contextHasBeenUpgraded(const std::shared_ptr<ContextObject>& store) {
    if (!store || store->contextInfoPath().isEmpty())
        return false;
    const bool iCloud = ContextObjectFactory::isICloudName(store->name());
    FileStructure::createDirIfNecessaryCoordinated(QFileInfo(store->contextInfoPath()).path(), iCloud, {});
    // The file starts with a time stamp and no upgrade keys. needUpgradeForKey takes an absent key
    // as not due, so a store marked here does not go through the flagged upgrades afterwards.
    return FileStructure::writeDictToFile(store->contextInfoPath(),
                                          {{QStringLiteral("timeStamp"), FileRepresentation::timeStamp()}}, iCloud, {});
}

// True means that nothing is left to do for this type: there was no old file, the tree already has
// one, or the move has just succeeded. False keeps the whole store due.
bool UpgradeManager::upgradeDocumentType(int type, const std::shared_ptr<ContextObject>& store,
                                         const ManagedObjectPtr& item, bool copy) {
    const QString oldPath = EncFileManagement::sharedInstance().DEPRECATED_getPathForItem(
        item->stringValue(QStringLiteral("ITEM_ID")), type, store->directoryPath(), store->cacheDirectoryPath(), false);
    if (oldPath.isEmpty() || !QFileInfo::exists(oldPath))
        return true;
    // A mandatory file that is still to be downloaded blocks its item. A file of another type goes
    // on to the move even when it is not downloaded.
    if (!FileInformation::isDownloaded(oldPath) && isFileTypeMandatory(type))
        return false;
    const QString newPath = itemFilePath(store, item, type);
    if (newPath.isEmpty())
        return false;
    // The file in the tree wins and is not overwritten. The old one is removed unless the store is
    // being copied, which lets a repeated run pass over files that an earlier one brought across.
    if (QFileInfo::exists(newPath)) {
        if (!copy)
            FileStructure::removeFileCoordinated(oldPath, store->synchronized(), {});
        return true;
    }
    (void)FileStructure::createDirIfNecessaryCoordinated(
        QFileInfo(newPath).path(), store->synchronized() || ContextObjectFactory::isICloudName(store->name()), {});
    // The file arrives in the tree as any store write does: handed over to synchronisation once it is there.
    return FileStructure::moveFileToURL(oldPath, newPath, copy, store->synchronized(), [store, newPath] {
        store->notifyRemoteSharingModificationIfNeededAtUrl(newPath);
    });
}

bool UpgradeManager::upgradeAllAssociatedFileForItem(const std::shared_ptr<ContextObject>& store,
                                                     const ManagedObjectPtr& item, bool copy) {
    // Stops at the first type that fails. Types handled before it stay in the tree, and the next
    // run finds them done.
    for (int type : EncFileManagement::possibleFileTypeForItem()) {
        if (!upgradeDocumentType(type, store, item, copy))
            return false;
    }
    return true;
}

bool UpgradeManager::upgradeContextToNewDataStructureWithDeleteOption(const std::shared_ptr<ContextObject>& store,
                                                                      bool deleteOption) {
    const std::shared_ptr<ManagedObjectContext> moc =
        store ? ContextManagement::sharedInstance().managedObjectContextForType(store, true) : nullptr;
    if (!moc)
        return false;
    const bool copy = !deleteOption;
    int failures = 0;
    const auto categories = ContextManagement::categoryInManagedContext(moc);
    const auto items = ContextManagement::itemInManagedObject(moc);
    if (!categories || !items)
        return false;
    // The number counts categories and items, not single files: two category files that could not
    // be written and one item with several documents left behind give 3.
    failures += writeMissingCategoryFiles(store, *categories);
    for (const ManagedObjectPtr& item : *items) {
        const QString infoPath = itemFilePath(store, item, 1);
        bool ok = !infoPath.isEmpty();
        if (ok && !QFileInfo::exists(infoPath)) {
            const std::optional<QVariantMap> info = FileRepresentation::toDictionary(item);
            ok = info && writeHandedOver(store, infoPath, *info);
        }
        // The short circuit leaves the documents where they are when the information file is
        // missing, so they do not reach the tree without the file that describes them.
        if (!ok || !upgradeAllAssociatedFileForItem(store, item, copy))
            ++failures;
    }
    if (failures > 0) {
        // Nothing that stayed behind is removed and the store is not marked: the next opening tries again.
        ErrorManagement::displayCriticalErrorMessage(
            LocaleManager::translate(
                QStringLiteral("%i files were not downloaded localy, therefore have not been upgraded"))
                .replace(QStringLiteral("%i"), QString::number(failures)));
        return false;
    }
    if (deleteOption) {
        // Only folders that the migration emptied go: a file it did not move keeps its folder.
        const EncFileManagement& layout = EncFileManagement::sharedInstance();
        // The old layout gives paths of files, not of folders, so a path is built for each type
        // and its folder part kept. If two types share a folder, the later round finds it gone and
        // skips it.
        for (int type : {3, 4, 2, 1}) {
            const QString folder =
                QFileInfo(layout.DEPRECATED_getPathForItem(QStringLiteral("00000000-0000-0000-0000-000000000000"), type,
                                                           store->directoryPath(), store->cacheDirectoryPath(), false))
                    .path();
            if (folder.isEmpty() || !QFileInfo(folder).isDir())
                continue;
            // QDir::rmdir refuses a folder that still holds something, so no listing is needed
            // first and a file arriving in the meantime keeps its folder.
            const auto removeIfEmpty = [](const QString& path) { return QDir().rmdir(path); };
            if (ContextObjectFactory::isICloudName(store->name()) || store->synchronized())
                (void)FileCoordinator::sharedInstance().coordinateDeleting(folder, removeIfEmpty);
            else
                (void)removeIfEmpty(folder);
        }
    }
    if (ContextObjectFactory::isICloudName(store->name())) {
        (void)extractKeyFromContext(store);
        if (!categories->isEmpty() || !items->isEmpty())
            UserDefaults::sharedInstance().setValue(QStringLiteral("NeedWarningUserOfUpgradingOtherDevice"), true);
    }
    // The mark comes last. A stop anywhere before it leaves the store without its information
    // file, and the whole step is run again at the next opening.
    return contextHasBeenUpgraded(store);
}

// Writes the keys held in the store's records out as one key file per device. The records come
// newest first, so of two records of a device, updated on day 9 and day 4, the first is written
// and the second finds the file there. This relies on the pushed file being at its path before the
// next record is looked at. A key file that existed before the run is kept.
bool UpgradeManager::extractKeyFromContext(const std::shared_ptr<ContextObject>& store) {
    const std::shared_ptr<ManagedObjectContext> moc =
        store ? ContextManagement::sharedInstance().managedObjectContextForType(store, true) : nullptr;
    QString error;
    const std::optional<QList<ManagedObjectPtr>> records =
        moc ? moc->executeFetchRequest(
                  FetchRequest{QStringLiteral("KEYS"), Predicate(), {{QStringLiteral("lastUpdated"), false}}, 0, 0},
                  &error)
            : std::nullopt;
    // A missing context and a failed fetch both end here. A store without key records does not: it
    // gives an empty list and the answer true.
    if (!records) {
        ErrorManagement::displayCriticalError(
            Error(QStringLiteral("RecordStore"), 0, {{QStringLiteral("errorMessage"), error}}),
            QStringLiteral("extractKeyFromContext"));
        return false;
    }
    const QString directory = EncFileManagement::diriCloudKey();
    for (const ManagedObjectPtr& record : *records) {
        const QString deviceId = record->stringValue(QStringLiteral("device_UUID"));
        // The identifier names a file: only the identifier form is taken.
        const QString fileName = deviceId.isEmpty() ? QString() : EncFileManagement::keyFileNameForDeviceID(deviceId);
        if (directory.isEmpty() || fileName.isEmpty())
            continue;
        const QString path = QDir(directory).filePath(fileName);
        if (QFileInfo::exists(path))
            continue; // a newer record of the device was written already
        (void)SyncBridge::instance()->pushKeyFileIntoICloud(
            path, record->bytesValue(QStringLiteral("enc_key")), deviceId,
            record->stringValue(QStringLiteral("device_type")),
            record->stringValue(QStringLiteral("device_description")),
            record->stringValue(QStringLiteral("device_userInterfaceIdiom")));
    }
    return true;
}

void UpgradeManager::setInterruptionAfterSaveForTests(std::function<bool()> interruption) {
    interruptionAfterSave() = std::move(interruption);
}

namespace {

QString keysFileFor(const std::shared_ptr<ContextObject>& store) {
    // A null store gets the ordinary keys file, like a store of any name but the fake one.
    const bool fake = store && store->name() == ContextObjectFactory::fakeName();
    return fake ? EncFileManagement::fileAppFakeKeys() : EncFileManagement::fileAppKeys();
}

} // namespace

QVariantMap UpgradeManager::propertyOfContext(const std::shared_ptr<ContextObject>& store) {
    if (!store || store->contextInfoPath().isEmpty())
        return {};
    if (!QFileInfo::exists(store->contextInfoPath()))
        return {};
    // A file that cannot be read gives an empty map, the same answer as for a store without a path
    // or without the file.
    return FileStructure::readDictCoordinated(store->contextInfoPath(), store->synchronized()).value_or(QVariantMap());
}

bool UpgradeManager::savePropertyOfContext(const std::shared_ptr<ContextObject>& store, const QVariantMap& dictionary) {
    if (!store || store->contextInfoPath().isEmpty())
        return false;
    return FileStructure::writeDictToFile(store->contextInfoPath(), dictionary, store->synchronized(), {});
}

// An absent key gives false, a key stored as false gives true and one stored as true gives false.
// A store whose information file is absent, as after a failed move, therefore has none of these
// upgrades due.
bool UpgradeManager::needUpgradeForKey(const QString& key, const std::shared_ptr<ContextObject>& store) {
    const QVariantMap properties = propertyOfContext(store);
    return properties.contains(key) && !properties.value(key).toBool();
}

// The whole map is read, changed and written back, so the other keys in the file survive. Writing
// creates the file if it is absent, and its existence is what contextNeedUpgrade tests, so a flag
// must not be set before the move into the tree is complete.
bool UpgradeManager::setUpgradeDoneForKey(const QString& key, const std::shared_ptr<ContextObject>& store) {
    QVariantMap properties = propertyOfContext(store);
    properties.insert(key, true);
    return savePropertyOfContext(store, properties);
}

bool UpgradeManager::needUpgradeCategoryInfoMissingForContext(const std::shared_ptr<ContextObject>& store) {
    return needUpgradeForKey(CategoryInfoMissing, store);
}

bool UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(const std::shared_ptr<ContextObject>& store,
                                                                   bool forced) {
    // When forced, the stored flag is not consulted: the upgrade is due if both key forms of this
    // device can be had and differ.
    if (forced) {
        const QString device = CryptoHelper::getDeviceID();
        const std::optional<SecureBytes> current = anewKeyForDeviceID(device);
        const std::optional<SecureBytes> older = oldKeyForDeviceID(device);
        return current && older && current->view() != older->view();
    }
    return needUpgradeForKey(CryptoV3Upgrade, store);
}

bool UpgradeManager::needUpgradeCryptoToVersion3ForContext(const std::shared_ptr<ContextObject>& store) {
    (void)store;
    // The keys file is chosen by the application's current state; the store passed in has no
    // influence on the answer.
    const bool fake = ContextManagement::sharedInstance().fakeSafeState();
    const QString path = fake ? EncFileManagement::fileAppFakeKeys() : EncFileManagement::fileAppKeys();
    return !DataKeyFactory::isDataKeyVersion3OrMoreAtPath(path);
}

// Derives the older string key and the new key from the same passcode and has the data key in the
// keys file changed from one to the other. The records and files of the store are not touched
// here. A passcode that fails the older check ends the call before any key is derived.
bool UpgradeManager::upgradeCryptoManagementToVersion3ForContext(const std::shared_ptr<ContextObject>& store,
                                                                 const QString& passcode) {
    if (!PasswordUtility::DEPRECATED_isPasswordGood(passcode))
        return false;
    const QString oldKey = MasterKeyManagement::DEPRECATED_generateKeyWithPassword(passcode);
    const std::optional<SecureBytes> newKey =
        MasterKeyManagement::generateKeyDataWithPassword(passcode, PasswordClass::mainPassword()->passwordType());
    bool ok = false;
    // Without a new master key the keys file is left alone and the answer stays false.
    if (newKey) {
        ok = DataKeyFactory::sharedInstance().changeDataKeyEncryptionAtPathFromOldStringMasterKey(
            keysFileFor(store), oldKey, newKey->view());
    }
    QV_LOG(QStringLiteral("%1 context has been upgrade in 3.0 withSucess:%2")
               .arg(store ? store->name() : QString(), ok ? QStringLiteral("YES") : QStringLiteral("NO")));
    return ok;
}

bool UpgradeManager::upgradeMasterKeyManagementToVersion3WithPassword(const QString& passcode,
                                                                      const std::shared_ptr<ContextObject>& store) {
    return upgradeCryptoManagementToVersion3ForContext(store, passcode);
}

// The caller must provide 33 bytes: up to 32 for the key and at least one closing zero. A key of
// 16 bytes fills positions 0 to 15 and leaves 17 zeros. A key that is inconsistent, too long or
// has a zero byte inside is not copied even in part, and the output stays cleared.
void UpgradeManager::dataKeyUsingGetCStringForDevice(QByteArrayView key, unsigned char* out) {
    std::memset(out, 0, 33);
    if (!DataKeyFactory::isDataConsistent(key) || key.size() > 32 || key.contains('\0'))
        return;
    std::memcpy(out, key.data(), static_cast<size_t>(key.size()));
}

std::optional<SecureBytes> UpgradeManager::anewKeyForDeviceID(const QString& deviceId) {
    const std::optional<SecureBytes> dataKey = DataKeyFactory::sharedInstance().getDataKeyForDevice(deviceId);
    if (!dataKey)
        return std::nullopt;
    // formatDataKey gets a bare pointer without a length, so the buffer must have its full size
    // before the call.
    SecureBytes key(Crypto::keySize);
    Crypto::formatDataKey(dataKey->view(), key.data());
    return key;
}

std::optional<SecureBytes> UpgradeManager::oldKeyForDeviceID(const QString& deviceId) {
    const std::optional<SecureBytes> dataKey = DataKeyFactory::sharedInstance().getDataKeyForDevice(deviceId);
    if (!dataKey)
        return std::nullopt;
    // One byte more than the longest key is needed for the closing zero of the copy. The result is
    // then cut to Crypto::keySize, the size that anewKeyForDeviceID uses, so that the two forms
    // can be compared.
    SecureBytes text(33);
    dataKeyUsingGetCStringForDevice(dataKey->view(), text.data());
    text.truncate(Crypto::keySize);
    return text;
}

// Turns the single older store into the store of one account by appending the account to the
// folder's name: a folder P and the account 42 give P42. The caller's folder is named by the bare
// Dropbox prefix, so the result matches the name under which the account's context is looked up.
bool UpgradeManager::moveSingleDropboxStore(const QString& legacyDirectory, const QString& accountID) {
    // The account's store is never built before the move: building it creates its folders, and the rename
    // would then fail on every launch.
    const QString target = legacyDirectory + accountID;
    if (ContextManagement::sharedInstance().fileContextWithName(ContextObjectFactory::dropboxPrefix() + accountID))
        return false;
    if (QFileInfo::exists(target)) {
        // Folders without a single file are what an earlier failed attempt left behind; anything else is data
        // that must not be overwritten. Hidden files count, a folder that cannot be read proves nothing, and the
        // folders go one empty folder at a time, so that no file can be lost even if one arrives meanwhile.
        if (!QFileInfo(target).isDir() || !FileInformation::removeEmptyFolderTree(target))
            return false;
    }
    return QDir().rename(legacyDirectory, target);
}

void UpgradeManager::upgradeDropboxAccountsManagement() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    if (defaults.boolForKey(dropboxAccountManagementUpgrade, false))
        return;
    const ContextObjectPtr local = ContextObjectFactory::fileContextDefault();
    const QString legacy =
        local ? QFileInfo(local->directoryPath()).dir().filePath(ContextObjectFactory::dropboxPrefix()) : QString();
    // Without an older folder there is nothing to move, and the upgrade is marked as done straight
    // away.
    if (!legacy.isEmpty() && QFileInfo(legacy).isDir()) {
        // Without a linked account the single store has no owner to be named after: it stays as it is and the
        // upgrade is tried again at the next launch, as after a failed rename.
        const QString accountID = SyncServices::instance()->linkedUserID();
        if (!ContextObjectFactory::isUsableAccountID(accountID) || !moveSingleDropboxStore(legacy, accountID)) {
            QV_WARN(QStringLiteral("ERROR DURING DROPBOX MIGRATION!"));
            return;
        }
        // The account is entered in the settings after the rename, so that they do not name an
        // account whose folder is still under the older name.
        defaults.setValue(kLastDropboxLinked, accountID);
        defaults.setValue(kDropboxAccounts,
                          QVariantMap{{accountID, StoreServices::instance().linkedDropboxUserName()}});
    }
    defaults.setValue(dropboxAccountManagementUpgrade, true);
}

namespace {

// Saves the store's categories after a change made without notification, then writes each one's file.
bool saveCategoriesWithFiles(const std::shared_ptr<ContextObject>& store, const QList<ManagedObjectPtr>& categories) {
    bool ok = ContextManagement::saveDBForMOC(store->moc());
    const std::shared_ptr<ModelServices> model = ModelServices::instance();
    // The call stands before the && so that each category's file is written even after an earlier
    // failure, including a failed save of the database.
    for (const ManagedObjectPtr& category : categories)
        ok = model->saveCatFile(store, category) && ok;
    return ok;
}

std::optional<QList<ManagedObjectPtr>> categoriesOfStore(const std::shared_ptr<ContextObject>& store) {
    const std::shared_ptr<ManagedObjectContext> moc =
        store ? ContextManagement::sharedInstance().managedObjectContextForType(store, true) : nullptr;
    if (!moc)
        return std::nullopt;
    return ContextManagement::categoryInManagedContext(moc);
}

// Runs a one-shot upgrade of the application: the flag is set once every step succeeded, so a failed run is tried
// again at the next log in (each step leaves alone what it already changed).
void runOnce(const QString& flag, const std::function<bool()>& upgrade) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    if (defaults.boolForKey(flag, false))
        return;
    if (upgrade())
        defaults.setValue(flag, true);
    else
        QV_WARN(QStringLiteral("The upgrade %1 did not complete; it is tried again at the next log in").arg(flag));
}

} // namespace

bool UpgradeManager::raiseCategoryOrdersOfStore(const std::shared_ptr<ContextObject>& store) {
    const std::optional<QList<ManagedObjectPtr>> categories = categoriesOfStore(store);
    if (!categories)
        return false;
    // The first category speaks for the whole store, because all orders are raised in one pass. A
    // first order of 3 becomes 1003, and a second run sees that it is at least 1000 and changes
    // nothing.
    const QString order = QStringLiteral("ORDER");
    // The order read as an integer, as the older versions compared it: 999.5 still counts as 999.
    if (categories->isEmpty() || static_cast<qint64>(categories->first()->doubleValue(order)) >= 1000)
        return true;
    // The order is rounded to single precision before the addition: 3 gives exactly 1003, while
    // 2.1 gives about 1002.0999999.
    for (const ManagedObjectPtr& category : *categories)
        (void)category->setValue(order, double(float(category->doubleValue(order))) + 1000.0);
    return saveCategoriesWithFiles(store, *categories);
}

void UpgradeManager::upgradeCategoriesUserOrderForTheDropboxVersion() {
    // With iCloud switched off or no linked store the answer is true, which sets the flag, so an
    // iCloud store linked afterwards is not raised by this upgrade.
    runOnce(sectionsUpgradeForDropbox, [] {
        if (!SyncServices::instance()->iCloudSettingActivated())
            return true;
        const ContextObjectPtr iCloud = ContextObjectFactory::currentlyLinkediCloudContext();
        return !iCloud || raiseCategoryOrdersOfStore(iCloud);
    });
}

bool UpgradeManager::translateCategoryNamesOfStore(const std::shared_ptr<ContextObject>& store) {
    const std::optional<QList<ManagedObjectPtr>> categories = categoriesOfStore(store);
    if (!categories)
        return false;
    const QString table = QStringLiteral("categories");
    for (const ManagedObjectPtr& category : *categories) {
        // A text that the table does not know stands for itself: a user's own name is never blanked.
        for (const QString& attribute : {QStringLiteral("NAME"), QStringLiteral("DESC")}) {
            // An absent name or description stays absent instead of being stored as an empty text.
            if (category->hasValue(attribute))
                (void)category->setValue(attribute, LocaleManager::translate(category->stringValue(attribute), table));
        }
    }
    return saveCategoriesWithFiles(store, *categories);
}

void UpgradeManager::upgradeCategoriesNameToTranslatedOnes() {
    runOnce(categoryNameUpgrade, [] {
        bool ok = translateCategoryNamesOfStore(ContextObjectFactory::fileContextDefault());
        // The iCloud store is translated even if the default one failed, because the call stands
        // before the &&. A failure of either leaves the flag unset, and both stores are gone
        // through again at the next log in.
        if (SyncServices::instance()->iCloudSettingActivated()) {
            if (const ContextObjectPtr iCloud = ContextObjectFactory::currentlyLinkediCloudContext())
                ok = translateCategoryNamesOfStore(iCloud) && ok;
        }
        return ok;
    });
}

bool UpgradeManager::needMavericksSecurityQuestionUpgrade() {
    return !UserDefaults::sharedInstance().boolForKey(securityQuestionMavericksUpgradeDone, false);
}

void UpgradeManager::upgradeMavericksSecurityQuestionDone() {
    // The flag is stored before the shell is told, so code that asks
    // needMavericksSecurityQuestionUpgrade in response already gets the new answer.
    UserDefaults::sharedInstance().setValue(securityQuestionMavericksUpgradeDone, true);
    ShellServices::instance()->canPasscodeBeResetDidChange();
}

void UpgradeManager::upgradeSecurityQuestionDone() {
    UserDefaults::sharedInstance().setValue(securityQuestionIsUpgraded, true);
}

// A first set-up has no older data to convert, so these upgrades are marked without being run. The
// two category upgrades are not among them: their flags are left to runOnce, which sets them when
// it has run the steps.
void UpgradeManager::markUpgradesDoneAtFirstSetUp(const QString& applicationVersion) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(securityQuestionIsUpgraded, true);
    defaults.setValue(securityQuestionMavericksUpgradeDone, true);
    defaults.setValue(dropboxAccountManagementUpgrade, true);
    defaults.setValue(lastVersionBeforeUpgrade, applicationVersion);
}
