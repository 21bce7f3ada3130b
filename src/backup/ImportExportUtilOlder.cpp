// Older backups: the universal backup reader and the key forms of older keys files.
#include "backup/BackupDatabaseCheck.h"
#include "backup/BackupEntryNames.h"
#include "backup/ImportExportUtil.h"

#include "platform/OperationQueue.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/DataKeyManagement.h"
#include "store/files/FileStructure.h"
#include "store/resources/BuiltInSettings.h"
#include "store/stores/ContextManagement.h"
#include "store/upgrades/UpgradeManager.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

std::optional<DataKeyTable> ImportExportUtil::olderBackupKeys(const QString& keysFile, const QString& password) {
    const QString digest = CryptoHelper::sha256(password);
    std::optional<DataKeyTable> keys = DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(keysFile, digest);
    if (!keys || keys->empty())
        keys =
            DataKeyFactory::sharedInstance().getDataKeysFromFileAtPath(keysFile, SecureBytes::fromUtf8(digest).view());
    if (!keys || keys->empty())
        keys = DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(keysFile, BuiltInSettings::legacyFallbackKey());
    if (!keys || keys->empty())
        return std::nullopt;
    return keys;
}

bool ImportExportUtil::restoreKeysWithUserPassword(const QString& password, const QString& keysFile,
                                                   const ContextPtr& toContext, QString* error) {
    const std::optional<DataKeyTable> keys = olderBackupKeys(keysFile, password);
    if (!keys) {
        if (error)
            *error = QStringLiteral("The password does not open this backup.");
        return false;
    }
    return restoreCrossPlateformKeys(*keys, toContext, error);
}

void ImportExportUtil::restoreUniversalBackupFromPath(const QString& path, const ContextPtr& intoContext,
                                                      const QString& password, const ContextPtr& mergeKeyInContext,
                                                      const CancelBlock&, const ProgressBlock& progress,
                                                      const Completion& completion) {
    if (!readyToRestoreInto(intoContext, completion))
        return;
    const QString directory = intoContext->directoryPath();

    QThreadPool::globalInstance()->start([path, password, mergeKeyInContext, directory, progress, completion] {
        const QString restore = crossPlateformDirRestore();
        auto fail = [&](const QString& error, bool show) { failRestore(completion, error, show); };
        (void)FileStructure::clearDirIfNecessary(restore);
        postProgress(progress, 0.1);
        QString error;
        // The archive is sealed with the user's password: a failure here is most often a wrong one.
        if (!unzipBackupAtPath(path, password, restore, BackupEntryNames::isUniversalBackupEntry, &error))
            return fail(QStringLiteral("The backup %1 cannot be opened: %2").arg(QFileInfo(path).fileName(), error),
                        false);
        postProgress(progress, 0.8);

        std::optional<DataKeyTable> keys = olderBackupKeys(QDir(restore).filePath(QStringLiteral("keys")), password);
        if (!keys)
            return fail(QStringLiteral("The password does not open this backup."), false);
        const QString structure = fileStructureURLWithRoot(restore);
        QString database = QDir(structure).filePath(QStringLiteral("UserQuiVern.sqlite"));
        const QString cloudDatabase = QDir(structure).filePath(QStringLiteral("icloudDB.nosync/UserQuiVern.sqlite"));
        if (!QFileInfo::exists(database) && QFileInfo::exists(cloudDatabase)) {
            if (!FileStructure::moveToURL(cloudDatabase, database))
                return fail(QStringLiteral("The backup's database could not be moved into place."), true);
            FileStructure::removeFile(QFileInfo(cloudDatabase).path());
        }
        if (!BackupDatabaseCheck::isSound(database, &error))
            return fail(error, true);
        ImportExportResult result;
        if (!mergeKeyInContext)
            result.keys = std::make_shared<const DataKeyTable>(std::move(*keys));
        else if (!restoreCrossPlateformKeys(*keys, mergeKeyInContext, &error))
            return fail(error, true);
        postProgress(progress, 1.0);

        FileStructure::removeFile(directory);
        result.success = FileStructure::moveToURL(structure, directory);
        result.path = structure;
        if (!result.success) {
            result.error = QStringLiteral("The restored store could not be moved into place.");
            showFailure(result.error);
        }
        postCompletion(completion, std::move(result));
    });
}

void ImportExportUtil::restoreDBBackupFromPath(const QString& path, const ContextPtr& intoContext,
                                               const QString& password, const ContextPtr& mergeKeyInContext,
                                               const CancelBlock& cancel, const ProgressBlock& progress,
                                               const Completion& completion) {
    if (!readyToRestoreInto(intoContext, completion))
        return;
    const QString directory = intoContext->directoryPath();
    const QString extracted = QDir(directory).filePath(QStringLiteral("UNZIPPED_FILE"));
    const QString keysFile = intoContext->dataKeyUniqueFile();
    FileStructure::removeFile(directory);
    FileStructure::removeFile(keysFile);
    QString error;
    // Sealed with the user's password: a failure here is most often a wrong one.
    if (!unzipBackupAtPath(path, password, extracted, BackupEntryNames::isDatabaseBackupEntry, &error)) {
        FileStructure::removeFile(directory);
        if (completion)
            completion(ImportExportResult::failed(
                QStringLiteral("The backup %1 cannot be opened: %2").arg(QFileInfo(path).fileName(), error)));
        return;
    }
    const QString database = QDir(extracted).filePath(QStringLiteral("UserQuiVern.sqlite"));
    std::optional<DataKeyTable> keys = olderBackupKeys(QDir(extracted).filePath(QStringLiteral("keys")), password);
    if (!keys || !BackupDatabaseCheck::isSound(database, &error)) {
        FileStructure::removeFile(directory);
        if (!keys) {
            if (completion)
                completion(ImportExportResult::failed(QStringLiteral("The password does not open this backup.")));
            return;
        }
        return failAtOnce(completion, error);
    }
    auto held = std::make_shared<const DataKeyTable>(std::move(*keys));

    QList<BatchTask> tasks = {{QStringLiteral("moveFileFromPath:"),
                               {{QStringLiteral("filePath"), QDir(extracted).filePath(QStringLiteral("keys"))},
                                {QStringLiteral("toPath"), keysFile}}}};
    if (mergeKeyInContext)
        tasks.append(
            {QStringLiteral("restoreKeys:"),
             {{QStringLiteral("userPassword"), password}, {QStringLiteral("toContext"), mergeKeyInContext->name()}}});
    tasks.append({QStringLiteral("restoreFiles:"),
                  {{QStringLiteral("FromDir"), extracted}, {QStringLiteral("ToDir"), directory}}});
    tasks.append({QStringLiteral("moveFileFromPath:"),
                  {{QStringLiteral("filePath"), database},
                   {QStringLiteral("toPath"), intoContext->dataBasePathWithDirectoryCreation()}}});
    tasks.append({QStringLiteral("removeFile:"), {{QStringLiteral("filePath"), extracted}}});

    executeBatchTask(tasks, cancel, progress, QVariant(),
                     [intoContext, mergeKeyInContext, held, completion](bool success, const QVariant&) {
                         ImportExportResult result;
                         if (success) {
                             // The files lie in the older per-type folders: bring them into the tree.
                             ContextManagement& registry = ContextManagement::sharedInstance();
                             success =
                                 registry.managedObjectContextForType(intoContext, true) &&
                                 UpgradeManager::upgradeContextToNewDataStructureWithDeleteOption(intoContext, true);
                             intoContext->releaseMoc();
                         }
                         result.success = success;
                         if (!success)
                             result.error = QStringLiteral("The backup could not be restored.");
                         else if (!mergeKeyInContext)
                             result.keys = held;
                         if (completion)
                             completion(result);
                     });
}
