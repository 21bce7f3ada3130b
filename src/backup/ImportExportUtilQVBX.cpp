// The cross-platform backup: writer, reader, key merge and the upper-casing of Windows-edition trees.
#include "backup/BackupEntryNames.h"
#include "backup/BackupFileRepresentation.h"
#include "backup/ImportExportUtil.h"

#include "model/categories/CategoryInteractionController.h"
#include "platform/OperationQueue.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/resources/BuiltInSettings.h"
#include "store/stores/ContextFileObject.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace {

constexpr int backupIterations = 10000;

// Error texts of the archive name files by their full path; the alerts show them relative to the store folders
// (the shell drops any alert that names the tree folder).
QString withoutFolders(QString text, const QList<ImportExportUtil::StoreFolders>& stores) {
    for (const auto& store : stores) {
        text.replace(QFileInfo(store.tree).path() + QLatin1Char('/'), QString());
        text.replace(QFileInfo(store.keys).path() + QLatin1Char('/'), QString());
    }
    return text.replace(QLatin1String("RootUserDocument/"), QString());
}

// Renames in two steps through a "$$" name, so that a change of letter case also takes on a file system that
// ignores case. The new location, or the old one when the rename failed.
QString renameTo(const QString& path, const QString& newName) {
    const QFileInfo info(path);
    if (info.fileName() == newName)
        return path;
    QDir parent = info.dir();
    const QString detour = QStringLiteral("$$") + newName;
    if (!parent.rename(info.fileName(), detour))
        return path;
    if (!parent.rename(detour, newName)) {
        (void)parent.rename(detour, info.fileName());
        return path;
    }
    return parent.filePath(newName);
}

bool hasIdLength(const QString& id) {
    return id.size() == 36;
}

} // namespace

SecureBytes ImportExportUtil::backupEncryptionKeyWithPassword(const QString& password) {
    return CryptoHelper::hmaSH1Salt(BuiltInSettings::backupSalt(), backupIterations, password);
}

QString ImportExportUtil::backupFileName(const QDateTime& when, qint64 itemCount) {
    return QStringLiteral("%1_(%2_items).qvbx")
        .arg(when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")))
        .arg(itemCount);
}

QString ImportExportUtil::backupName() {
    ContextManagement& registry = ContextManagement::sharedInstance();
    qint64 count = 0;
    for (const ContextPtr& store : registry.userAvailableFileContext())
        for (const ManagedObjectPtr& category :
             registry.categoryInContextFile(store).value_or(QList<ManagedObjectPtr>()))
            if (const auto controller = CategoryInteractionController::CategoryInteractionControllerWithCat(category))
                count += controller->itemCount();
    const QString name = backupFileName(QDateTime::currentDateTime(), count);
    UserDefaults::sharedInstance().setValue(QStringLiteral("lastBackupName"), name);
    return name;
}

void ImportExportUtil::createCrossPlateformBackupWithUserPassword(const QString& password, const CancelBlock& cancel,
                                                                  const ProgressBlock& progress,
                                                                  const Completion& completion) {
    QList<StoreFolders> stores;
    for (const ContextPtr& store : ContextManagement::sharedInstance().userAvailableFileContext())
        stores.append({store->contextRootDirectoryPath(), store->dataKeyDirectory()});
    createCrossPlateformBackupOfStores(stores, backupName(), password, cancel, progress, completion);
}

void ImportExportUtil::createCrossPlateformBackupOfStores(const QList<StoreFolders>& stores, const QString& fileName,
                                                          const QString& password, const CancelBlock& cancel,
                                                          const ProgressBlock& progress, const Completion& completion) {
    const SecureBytes backupKey = backupEncryptionKeyWithPassword(password);
    const QVariantMap encryptedKeys =
        DataKeyFactory::sharedInstance().exportCurrentInMemoryKeysWithEncryptionKey(backupKey.view());
    if (encryptedKeys.isEmpty())
        return failAtOnce(completion, QStringLiteral("Keys cannot be exported for backup"));
    const QString folder = EncFileManagement::dirBackup();
    (void)FileStructure::clearDirIfNecessary(folder);
    const QString target = QDir(folder).filePath(fileName);

    const StickyCancel asked{cancel};
    QThreadPool::globalInstance()->start([stores, encryptedKeys, folder, target, asked, progress, completion] {
        qint64 total = 0;
        for (const StoreFolders& store : stores)
            total += FileInformation::sizeInBytes(store.tree) + FileInformation::sizeInBytes(store.keys);
        const QString partial = partialPath(folder, QFileInfo(target).fileName());
        QString failure;
        {
            ZipArchive zip;
            bool ok = zip.createZipFile(partial, BuiltInSettings::archivePassword());
            qint64 level = 0;
            for (const StoreFolders& store : stores) {
                ok = ok && zip.addContentOfDirectory(store.tree, QFileInfo(store.tree).fileName(), {}, asked, progress,
                                                     level, total);
                level += FileInformation::sizeInBytes(store.tree);
                ok = ok && zip.addContentOfDirectory(store.keys, QStringLiteral("contextKeys"), {}, asked, progress,
                                                     level, total);
                level += FileInformation::sizeInBytes(store.keys);
            }
            QString plistError;
            const std::optional<QByteArray> keysPlist = PropertyList::toXml(encryptedKeys, &plistError);
            if (ok && !keysPlist)
                failure = plistError;
            ok = ok && keysPlist && zip.addDataToZip(*keysPlist, QStringLiteral("keys.plist"));
            ok = ok && zip.closeZipFile();
            if (!ok && failure.isEmpty())
                failure = zip.lastError();
        }
        ImportExportResult result = finishArchive(partial, target, withoutFolders(failure, stores), asked(),
                                                  QStringLiteral("The backup could not be written: "));
        postCompletion(completion, std::move(result));
    });
}

void ImportExportUtil::restoreCrossPlateformBackupFromPath(const QString& path, bool fromWindows,
                                                           const ContextPtr& intoContext, const QString& password,
                                                           const ContextPtr& mergeKeyInContext,
                                                           const CancelBlock& cancel, const ProgressBlock& progress,
                                                           const Completion& completion) {
    if (!readyToRestoreInto(intoContext, completion))
        return;
    const QString tree = intoContext->contextRootDirectoryPath();
    const QString keysDirectory = intoContext->dataKeyDirectory();
    auto backupKey = std::make_shared<SecureBytes>(backupEncryptionKeyWithPassword(password));
    const StickyCancel asked{cancel};

    QThreadPool::globalInstance()->start([path, fromWindows, intoContext, mergeKeyInContext, tree, keysDirectory,
                                          backupKey, asked, progress, completion] {
        const QString restore = crossPlateformDirRestore();
        auto fail = [&](const QString& error, bool show) { failRestore(completion, error, show, asked()); };
        (void)FileStructure::clearDirIfNecessary(restore);
        postProgress(progress, 0.1);
        QString error;
        if (!extractOutsideArchive(path, fromWindows ? QString() : BuiltInSettings::archivePassword(), restore,
                                   archiveCaps().backup, BackupEntryNames::isCrossPlatformBackupEntry, asked, progress,
                                   0.1, 0.5, &error))
            return fail(QStringLiteral("The backup %1 cannot be opened: %2").arg(QFileInfo(path).fileName(), error),
                        true);
        postProgress(progress, 0.5);

        const QVariantMap stored = FileStructure::readDict(dataKeyURLWithRoot(restore)).value_or(QVariantMap());
        DataKeyTable keys = DataKeyFactory::decryptKeys(stored, backupKey->view());
        if (keys.empty())
            return fail(QStringLiteral("The password does not open this backup."), false);
        // A key that the merge at the end would refuse refuses the backup now, before the long part.
        if (mergeKeyInContext)
            if (const std::optional<QString> conflict = keyConflictWithLoadedKeys(keys))
                return fail(*conflict, true);
        const QString restoredTree = userDataURLWithRoot(restore);
        if (!QFileInfo::exists(restoredTree))
            return fail(QStringLiteral("The backup holds no items."), true);
        // Every item of the backup must become an item: one that cannot be read refuses the whole backup.
        if (const std::optional<QString> unreadable = unreadableEntryOfTree(restoredTree, false))
            return fail(*unreadable, true);
        if (asked())
            return fail(QStringLiteral("Cancelled."), false);

        if (!FileStructure::moveToURL(restoredTree, tree))
            return fail(QStringLiteral("The restored items could not be moved into place."), true);
        const QString restoredKeys = userContextKeysURLWithRoot(restore);
        if (QFileInfo::exists(restoredKeys)) {
            FileStructure::removeFile(keysDirectory);
            if (!FileStructure::moveToURL(restoredKeys, keysDirectory))
                return fail(QStringLiteral("The restored key files could not be moved into place."), true);
        }
        if (fromWindows)
            updateFileStructureToUppercaseFromPath(tree);

        auto held = std::make_shared<DataKeyTable>(std::move(keys));
        MainQueue::async([intoContext, mergeKeyInContext, tree, held, progress, completion] {
            QString error;
            if (!rebuildRestoredTree(intoContext, tree, &error)) {
                intoContext->releaseMoc();
                return failRestore(completion, error, true);
            }
            intoContext->releaseMoc();
            // The safe's keys change last, once everything else of the backup was read: a refused backup leaves
            // them as they were.
            ImportExportResult result;
            if (!mergeKeyInContext)
                result.keys = std::make_shared<const DataKeyTable>(std::move(*held));
            else if (!restoreCrossPlateformKeys(*held, mergeKeyInContext, &error))
                return failRestore(completion, error, true);
            if (progress) {
                progress(0.8);
                progress(1.0);
            }
            result.success = true;
            result.path = crossPlateformDirStructure();
            if (completion)
                completion(result);
        });
    });
}

void ImportExportUtil::restoreBackupFromPath(const QString& path, const ContextPtr& intoContext,
                                             const QString& password, const ContextPtr& mergeKeyInContext,
                                             const CancelBlock& cancel, const ProgressBlock& progress,
                                             const Completion& completion) {
    if (BackupFileRepresentation::isCrossPlateformBackup(path) || BackupFileRepresentation::isWindowsBackup(path))
        return restoreCrossPlateformBackupFromPath(path, BackupFileRepresentation::isWindowsBackup(path), intoContext,
                                                   password, mergeKeyInContext, cancel, progress, completion);
    if (BackupFileRepresentation::isUniversalBackup(path))
        return restoreUniversalBackupFromPath(path, intoContext, password, mergeKeyInContext, cancel, progress,
                                              completion);
    if (BackupFileRepresentation::isDBbackup(path))
        return restoreDBBackupFromPath(path, intoContext, password, mergeKeyInContext, cancel, progress, completion);
    if (completion)
        completion(ImportExportResult::failed(QStringLiteral("This file is not a quiVern backup.")));
}

bool ImportExportUtil::restoreCrossPlateformKeys(const DataKeyTable& keys, const ContextPtr& toContext,
                                                 QString* error) {
    DataKeyFactory& factory = DataKeyFactory::sharedInstance();
    const QString file = toContext && toContext->name() == ContextObjectFactory::testName()
                             ? toContext->dataKeyUniqueFile()
                             : factory.fileCurrentAppKeys();
    auto setError = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const std::optional<SecureBytes> master = MasterKeyManagement::sharedInstance().masterKey();
    if (!master)
        return setError(QStringLiteral("The safe is locked: the backup's keys cannot be added to it."));
    QStringList conflicts;
    Error failure;
    if (!factory.mergeDataKeyAtPathKeepingExistingKeys(file, master->view(), keys, &conflicts, &failure)) {
        if (!conflicts.isEmpty())
            return setError(keyConflictMessage(conflicts));
        return setError(QStringLiteral("The backup's keys could not be added to the safe's keys."));
    }
    if (!factory.loadDataKeyAtPath(file, master->view()))
        return setError(QStringLiteral("The safe's keys could not be read again after the restore."));
    return true;
}

QString ImportExportUtil::keyConflictMessage(const QStringList& devices) {
    return QStringLiteral("The backup holds a different key for a device this safe already knows (%1). Restoring it "
                          "would make that device's items unreadable, so nothing was restored.")
        .arg(devices.join(QStringLiteral(", ")));
}

std::optional<QString> ImportExportUtil::keyConflictWithLoadedKeys(const DataKeyTable& keys) {
    QStringList conflicts;
    for (const auto& [device, key] : keys) {
        const std::optional<SecureBytes> known = DataKeyFactory::sharedInstance().getDataKeyForDevice(device);
        if (known && !known->equals(key.view()))
            conflicts << device;
    }
    if (conflicts.isEmpty())
        return std::nullopt;
    return keyConflictMessage(conflicts);
}

void ImportExportUtil::updateFileStructureToUppercaseFromPath(const QString& tree) {
    for (const QString& entry : FileInformation::listDirectory(tree).value_or(QStringList())) {
        const QFileInfo info(entry);
        const QString name = info.fileName();
        if (!info.isDir() || name.size() < 38 || !name.startsWith(QLatin1String("c_")) ||
            !CryptoHelper::isUUIDString(name.mid(2)))
            continue;
        updateCategoryFileStructureToUppercaseFromPath(renameTo(entry, QStringLiteral("c_") + name.mid(2).toUpper()));
    }
}

void ImportExportUtil::updateCategoryFileStructureToUppercaseFromPath(const QString& categoryDirectory) {
    for (const QString& entry : FileInformation::listDirectory(categoryDirectory).value_or(QStringList())) {
        const QFileInfo info(entry);
        if (info.isDir()) {
            const QString name = info.fileName();
            if (!name.startsWith(QLatin1String("i_")) || !CryptoHelper::isUUIDString(name.mid(2)))
                continue;
            const QString item = renameTo(entry, QStringLiteral("i_") + name.mid(2).toUpper());
            const QString infoFile = QDir(item).filePath(QStringLiteral("item-info.plist"));
            std::optional<QVariantMap> dictionary = FileStructure::readDict(infoFile);
            const QVariant id = dictionary ? dictionary->value(QStringLiteral("ITEM_ID")) : QVariant();
            if (!dictionary || id.typeId() != QMetaType::QString || !hasIdLength(id.toString()))
                continue;
            dictionary->insert(QStringLiteral("ITEM_ID"), id.toString().toUpper());
            const QVariant creation = dictionary->value(QStringLiteral("itemIdAtCreation"));
            if (creation.typeId() == QMetaType::QString)
                dictionary->insert(QStringLiteral("itemIdAtCreation"), creation.toString().toUpper());
            FileStructure::writeDictToFile(infoFile, *dictionary);
            continue;
        }
        std::optional<QVariantMap> dictionary = FileStructure::readDict(entry);
        const QVariant id = dictionary ? dictionary->value(QStringLiteral("categoryId")) : QVariant();
        if (!dictionary || id.typeId() != QMetaType::QString || !hasIdLength(id.toString()))
            continue;
        dictionary->insert(QStringLiteral("categoryId"), id.toString().toUpper());
        FileStructure::writeDictToFile(entry, *dictionary);
    }
}
