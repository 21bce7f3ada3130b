// Older backups: the universal backup reader and the key forms of older keys files.
#include "backup/BackupDatabaseCheck.h"
#include "backup/BackupEntryNames.h"
#include "backup/ImportExportUtil.h"

#include "platform/OperationQueue.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/DataKeyManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/records/FetchRequest.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/BuiltInSettings.h"
#include "store/stores/ContextManagement.h"
#include "store/upgrades/UpgradeManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

// Tries three ways in turn, and an empty table counts as not opened: the deprecated reader with
// the password's SHA-256 digest, the current reader with the same digest as bytes, and the
// deprecated reader with the built-in fallback key. The password plays no part in the last one.
std::optional<DataKeyTable> ImportExportUtil::olderBackupKeys(const QString& keysFile, const QString& password,
                                                              bool* fallbackOnly) {
    // Cleared first, so that the caller reads false when one of the two attempts with the password
    // worked.
    if (fallbackOnly)
        *fallbackOnly = false;
    const QString digest = CryptoHelper::sha256(password);
    std::optional<DataKeyTable> keys = DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(keysFile, digest);
    if (!keys || keys->empty())
        keys =
            DataKeyFactory::sharedInstance().getDataKeysFromFileAtPath(keysFile, SecureBytes::fromUtf8(digest).view());
    if (!keys || keys->empty()) {
        keys = DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(keysFile, BuiltInSettings::legacyFallbackKey());
        // Set before it is known whether the fallback worked, so the flag means something only
        // when a table is returned.
        if (fallbackOnly)
            *fallbackOnly = true;
    }
    if (!keys || keys->empty())
        return std::nullopt;
    return keys;
}

// Reads the keys of an older backup and merges them into the safe. Both halves report through
// error: a file that does not open is told here, a conflict or a locked safe by
// restoreCrossPlateformKeys.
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

// Opens a restored store whose database came with the backup, so that a database this version cannot read (a newer
// schema, for one) refuses the backup instead of leaving a store nothing can open; then adds the backup's keys,
// last, and completes. On the main thread.
void ImportExportUtil::finishRestoreOfDatabase(const ContextPtr& store, const ContextPtr& mergeKeyInContext,
                                               const std::shared_ptr<DataKeyTable>& keys, const QString& path,
                                               const std::function<bool(QString*)>& convert, bool unprotected,
                                               const ProgressBlock& progress, const Completion& completion) {
    ContextManagement& registry = ContextManagement::sharedInstance();
    QString error;
    const auto moc = registry.managedObjectContextForType(store, true);
    // A fetch of the categories is the test, as a database may open and still not be readable. The
    // conversion runs only when this has passed.
    bool ready = moc && moc->executeFetchRequest(FetchRequest{QStringLiteral("CATEGORY"), Predicate(), {}, 0, 0});
    if (!ready)
        error = QStringLiteral("This version cannot open the backup's database; nothing was restored.");
    else if (convert && !convert(&error))
        ready = false;
    // Closed on success and on failure alike, before the caller hears of either.
    store->releaseMoc();
    if (!ready)
        return failRestore(completion, error, true);
    ImportExportResult result;
    // Without a safe to merge into, the keys travel to the caller in the result, and the shared
    // table is emptied by the move. Otherwise they are merged now, and a refused merge fails the
    // restore even though the database was readable.
    if (!mergeKeyInContext)
        result.keys = std::make_shared<const DataKeyTable>(std::move(*keys));
    else if (!restoreCrossPlateformKeys(*keys, mergeKeyInContext, &error))
        return failRestore(completion, error, true);
    // Comes after the merge, so that full progress is not shown for a restore that the keys still
    // refuse.
    if (progress)
        progress(1.0);
    result.success = true;
    result.path = path;
    if (unprotected) {
        // Such backups are still read, but the user must not believe the password kept them safe.
        result.notice = QStringLiteral("This older backup was not protected by its password: anyone holding the "
                                       "file can read its keys. Make a new backup to protect your items with your "
                                       "password.");
        showFailure(result.notice);
    }
    if (completion)
        completion(result);
}

// Works in three stages: the calling thread checks the destination, a pool thread extracts to a
// scratch folder, checks it and moves it over the store, and the main thread opens the database in
// finishRestoreOfDatabase. The store's folder stays untouched until the last checks have passed.
void ImportExportUtil::restoreUniversalBackupFromPath(const QString& path, const ContextPtr& intoContext,
                                                      const QString& password, const ContextPtr& mergeKeyInContext,
                                                      const CancelBlock& cancel, const ProgressBlock& progress,
                                                      const Completion& completion) {
    if (!readyToRestoreInto(intoContext, completion))
        return;
    const StickyCancel asked{cancel};

    // Everything is captured by value, since the caller's references may be gone by the time the
    // pool runs this.
    QThreadPool::globalInstance()->start([path, password, intoContext, mergeKeyInContext, asked, progress, completion] {
        const QString restore = crossPlateformDirRestore();
        const QString directory = intoContext->directoryPath();
        // The second argument says whether the failure is also shown: a wrong password and a
        // cancel are passed as false. The cancel state is read at the moment of failing and goes
        // along with the text.
        auto fail = [&](const QString& error, bool show) { failRestore(completion, error, show, asked()); };
        (void)FileStructure::clearDirIfNecessary(restore);
        // The bar starts at 0.1, the extraction moves it up to 0.8, and finishRestoreOfDatabase
        // sets 1.0.
        postProgress(progress, 0.1);
        QString error;
        ExtractionFailure failure;
        // The archive is sealed with the user's password: a failure here is most often a wrong one.
        if (!extractOutsideArchive(path, password, restore, archiveCaps().backup,
                                   BackupEntryNames::isUniversalBackupEntry, asked, progress, 0.1, 0.8, &failure))
            return fail(extractionFailureText(path, password, failure), !failure.wrongPassword);
        postProgress(progress, 0.8);

        // Becomes true when just the built-in key opened the keys file; it is carried to the end,
        // where it turns into the notice for the user.
        bool unprotected = false;
        std::optional<DataKeyTable> keys =
            olderBackupKeys(QDir(restore).filePath(QStringLiteral("keys")), password, &unprotected);
        if (!keys)
            return fail(QStringLiteral("The password does not open this backup."), false);
        // The merge at the end would refuse the same conflict, but by then the store's folder
        // would already have been replaced.
        if (mergeKeyInContext)
            if (const std::optional<QString> conflict = keyConflictWithLoadedKeys(*keys))
                return fail(*conflict, true);
        const QString structure = fileStructureURLWithRoot(restore);
        QString database = QDir(structure).filePath(QStringLiteral("UserQuiVern.sqlite"));
        const QString cloudDatabase = QDir(structure).filePath(QStringLiteral("icloudDB.nosync/UserQuiVern.sqlite"));
        // Some backups hold the database in the icloudDB.nosync folder. It is moved to the plain
        // location only when nothing lies there, so a backup holding both keeps using the plain
        // one. The emptied folder is then removed with whatever else it held.
        if (!QFileInfo::exists(database) && QFileInfo::exists(cloudDatabase)) {
            if (!FileStructure::moveToURL(cloudDatabase, database))
                return fail(QStringLiteral("The backup's database could not be moved into place."), true);
            FileStructure::removeFile(QFileInfo(cloudDatabase).path());
        }
        // The database is checked in the scratch folder, so a damaged one is refused before the
        // store's folder is removed.
        if (!BackupDatabaseCheck::isSound(database, &error))
            return fail(error, true);
        // The last point where a cancel is heeded; the next step removes the store's folder.
        if (asked())
            return fail(QString(), false);
        // The extracted structure becomes the store's folder itself, so the old folder has to be
        // out of the way before the move.
        FileStructure::removeFile(directory);
        if (!FileStructure::moveToURL(structure, directory))
            return fail(QStringLiteral("The restored store could not be moved into place."), true);

        // Held by a shared pointer so that the queued task can be copied without copying the keys.
        auto held = std::make_shared<DataKeyTable>(std::move(*keys));
        // The registry is used from the main thread, so opening the database is handed over. No
        // conversion is passed: the structure was moved in as it is.
        MainQueue::async([intoContext, mergeKeyInContext, held, structure, unprotected, progress, completion] {
            finishRestoreOfDatabase(intoContext, mergeKeyInContext, held, structure, nullptr, unprotected, progress,
                                    completion);
        });
    });
}

// Reads the backup that holds a database, a keys file and loose item files. It extracts into the
// store's own folder, checks everything there, moves each part to its place, and lets
// finishRestoreOfDatabase open the database and convert the layout.
void ImportExportUtil::restoreDBBackupFromPath(const QString& path, const ContextPtr& intoContext,
                                               const QString& password, const ContextPtr& mergeKeyInContext,
                                               const CancelBlock& cancel, const ProgressBlock& progress,
                                               const Completion& completion) {
    if (!readyToRestoreInto(intoContext, completion))
        return;
    // A file that is no zip archive at all fails at once, before any progress (its first bytes tell).
    QFile file(path);
    // A file that cannot be opened gives an empty signature, and a file shorter than four bytes a
    // short one; both fail the comparison below.
    const QByteArray signature = file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
    // The first signature starts an ordinary zip archive, the second one that has no entries. An
    // empty archive thus passes here and is left to the later checks.
    if (signature != QByteArray("PK\x03\x04", 4) && signature != QByteArray("PK\x05\x06", 4)) {
        if (completion)
            completion(ImportExportResult::failed(
                QStringLiteral("The backup %1 is not a readable zip archive.").arg(QFileInfo(path).fileName())));
        return;
    }
    const StickyCancel asked{cancel};
    // Both destinations are worked out before the pool thread starts and are handed to it as plain
    // strings.
    const QString keysFile = intoContext->dataKeyUniqueFile();
    const QString databasePath = intoContext->dataBasePath();

    // Extraction and checks run off the calling thread: the archive may be large.
    QThreadPool::globalInstance()->start([path, password, intoContext, mergeKeyInContext, keysFile, databasePath, asked,
                                          progress, completion] {
        const QString restore = crossPlateformDirRestore();
        const QString directory = intoContext->directoryPath();
        // A subfolder of the store, so the parts move a short way within it, and one removal at
        // the end clears what is left over.
        const QString extracted = QDir(directory).filePath(QStringLiteral("UNZIPPED_FILE"));
        auto fail = [&](const QString& error, bool show) { failRestore(completion, error, show, asked()); };
        (void)FileStructure::clearDirIfNecessary(restore);
        postProgress(progress, 0.0);
        QString error;
        ExtractionFailure failure;
        // Sealed with the user's password: a failure here is most often a wrong one.
        if (!extractOutsideArchive(path, password, extracted, archiveCaps().backup,
                                   BackupEntryNames::isDatabaseBackupEntry, asked, progress, 0.0, 0.2, &failure))
            return fail(extractionFailureText(path, password, failure), !failure.wrongPassword);
        postProgress(progress, 0.2);
        const QString database = QDir(extracted).filePath(QStringLiteral("UserQuiVern.sqlite"));
        const QString extractedKeys = QDir(extracted).filePath(QStringLiteral("keys"));
        bool unprotected = false;
        // The table is decrypted while the keys file still lies in the extraction folder; the
        // later move of that file does not affect it.
        std::optional<DataKeyTable> keys = olderBackupKeys(extractedKeys, password, &unprotected);
        if (!keys)
            return fail(QStringLiteral("The password does not open this backup."), false);
        // Refused here, while the backup's parts still lie together in the extraction folder,
        // rather than at the merge that ends the restore.
        if (mergeKeyInContext)
            if (const std::optional<QString> conflict = keyConflictWithLoadedKeys(*keys))
                return fail(*conflict, true);
        if (!BackupDatabaseCheck::isSound(database, &error))
            return fail(error, true);
        // Every item information file must become an item.
        for (const QString& entry : FileInformation::listDirectory(extracted).value_or(QStringList())) {
            const QString name = QFileInfo(entry).fileName();
            // Exactly one tilde is asked for: FILE_INFO~A is read, while FILE_INFO~A~B is passed
            // over. A matching file that does not read as a dictionary refuses the whole backup,
            // as its item would otherwise be missing without a word.
            if (name.startsWith(QLatin1String("FILE_INFO~")) && name.count(QLatin1Char('~')) == 1 &&
                !FileStructure::readDict(entry))
                return fail(QStringLiteral("An item has a damaged description file, so nothing was restored."), true);
        }
        // The last point where a cancel is heeded; from here on the parts are moved out of the
        // extraction folder.
        if (asked())
            return fail(QString(), false);
        postProgress(progress, 0.4);
        // Moved, never over an existing file.
        auto moveInto = [](const QString& from, const QString& to) {
            return !QFileInfo::exists(to) && QFile::rename(from, to);
        };
        // Comes after all checks, and fails rather than replacing a keys file that is already in
        // the store.
        if (!moveInto(extractedKeys, keysFile))
            return fail(QStringLiteral("The backup's keys could not be moved into place."), true);
        (void)restoreFiles({{QStringLiteral("FromDir"), extracted}, {QStringLiteral("ToDir"), directory}});
        postProgress(progress, 0.6);
        // A rename does not create missing folders, so the database's parent has to exist first.
        QDir().mkpath(QFileInfo(databasePath).path());
        if (!moveInto(database, databasePath))
            return fail(QStringLiteral("The backup's database could not be moved into place."), true);
        // Takes away whatever the moves above left behind, before the store is opened.
        FileStructure::removeFile(extracted);
        postProgress(progress, 0.8);

        auto held = std::make_shared<DataKeyTable>(std::move(*keys));
        MainQueue::async([intoContext, mergeKeyInContext, held, unprotected, progress, completion] {
            // The files lie in the older per-type folders: bring them into the tree.
            const auto convert = [intoContext](QString* error) {
                // Runs from finishRestoreOfDatabase once the database has proved readable. It
                // writes to error without a test, which holds because that method passes the
                // address of its own string.
                if (UpgradeManager::upgradeContextToNewDataStructureWithDeleteOption(intoContext, true))
                    return true;
                *error = QStringLiteral("The backup's items could not be brought into the current layout; nothing "
                                        "was restored.");
                return false;
            };
            // The empty path goes into the result as it is, so a caller gets no location for this
            // kind of backup.
            finishRestoreOfDatabase(intoContext, mergeKeyInContext, held, QString(), convert, unprotected, progress,
                                    completion);
        });
    });
}
