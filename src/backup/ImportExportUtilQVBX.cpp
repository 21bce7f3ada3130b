// The cross-platform backup: writer, reader, key merge and the upper-casing of Windows-edition trees.
#include "backup/BackupContentCheck.h"
#include "backup/BackupEntryNames.h"
#include "backup/BackupFileRepresentation.h"
#include "backup/ImportExportUtil.h"

#include "model/categories/CategoryInteractionController.h"
#include "platform/Log.h"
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

// Part of the backup format: writing and restoring derive the key through the same method, so
// another count would make existing backups fail as if the password were wrong.
constexpr int backupIterations = 10000;

// Renames in two steps through a "$$" name, so that a change of letter case also takes on a file system that
// ignores case. The new location, or the old one when the rename failed.
QString renameTo(const QString& path, const QString& newName) {
    const QFileInfo info(path);
    // The comparison minds letter case, so a name that differs in case alone still goes through
    // both renames.
    if (info.fileName() == newName)
        return path;
    QDir parent = info.dir();
    // For c_ab and the new name c_AB the steps are c_ab, $$c_AB, c_AB. The middle name differs by
    // more than case, so neither step looks like a rename onto itself.
    const QString detour = QStringLiteral("$$") + newName;
    if (!parent.rename(info.fileName(), detour))
        return path;
    // If the second step fails, the old name is put back, so that the path returned to the caller
    // is meant to exist again.
    if (!parent.rename(detour, newName)) {
        (void)parent.rename(detour, info.fileName());
        return path;
    }
    return parent.filePath(newName);
}

// A UUID in text form without braces has 36 characters: 32 hexadecimal digits and 4 hyphens. Only
// the length is tested, not the characters.
bool hasIdLength(const QString& id) {
    return id.size() == 36;
}

} // namespace

// Stretches the password with the fixed salt and iteration count. The writer encrypts the exported
// keys with the result and the reader derives it again, so nothing about the key has to be stored
// in the backup.
SecureBytes ImportExportUtil::backupEncryptionKeyWithPassword(const QString& password) {
    return CryptoHelper::hmaSH1Salt(BuiltInSettings::backupSalt(), backupIterations, password);
}

// Uses local time, with hyphens in the time because Windows does not allow colons in file names. A
// backup of 12 items gets a name that ends in _(12_items).qvbx.
QString ImportExportUtil::backupFileName(const QDateTime& when, qint64 itemCount) {
    return QStringLiteral("%1_(%2_items).qvbx")
        .arg(when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")))
        .arg(itemCount);
}

// Adds up the items of every category in the stores the user can reach. A store whose categories
// cannot be read and a category without a controller add nothing. The name is also remembered in
// the user defaults, so a call changes state even when no backup follows.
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

// Collects what the backup needs from the registry into plain folders and names before the work
// moves to a pool thread, which then has no need of the registry or its records.
void ImportExportUtil::createCrossPlateformBackupWithUserPassword(const QString& password, const CancelBlock& cancel,
                                                                  const ProgressBlock& progress,
                                                                  const Completion& completion) {
    ContextManagement& registry = ContextManagement::sharedInstance();
    QList<StoreFolders> stores;
    for (const ContextPtr& store : registry.userAvailableFileContext()) {
        StoreFolders folders{store->contextRootDirectoryPath(), store->dataKeyDirectory()};
        // Names are filed under the id in upper case, so the key does not depend on how a record
        // spells it. They serve the messages about things left out.
        for (const ManagedObjectPtr& category :
             registry.categoryInContextFile(store).value_or(QList<ManagedObjectPtr>()))
            folders.categoryNames.insert(category->stringValue(QStringLiteral("categoryId")).toUpper(),
                                         category->stringValue(QStringLiteral("NAME")));
        stores.append(folders);
    }
    createCrossPlateformBackupOfStores(stores, backupName(), password, cancel, progress, completion);
}

namespace {

// One file as the backup holds it.
struct PlannedEntry {
    // Where the file lies on disk; the name below is where it goes in the archive.
    QString path;
    QString name;
    // Taken when the plan is made, and used for the size limit and the progress rather than for
    // the writing itself.
    qint64 size = 0;
};

// What a backup of the stores will hold: every file a restore takes back, and, in words, what it would refuse
// and is left out.
struct BackupPlan {
    QList<PlannedEntry> entries;
    qint64 bytes = 0;
    // Counts the category description files found. Zero stops the backup, even if there are key
    // files to write.
    int categories = 0;
    QStringList leftOut;
};

// Lists the files without writing anything, so that size and content can be judged before an
// archive is begun. The scan sorts each tree into files to take and findings, and the findings
// become sentences for the user.
BackupPlan planBackup(const QList<ImportExportUtil::StoreFolders>& stores, const ZipArchive::Limits& limits,
                      const DataKeyTable& keys) {
    BackupPlan plan;
    QHash<QString, QString> names;
    // The names of all stores are gathered first, so that a finding in one store can be worded
    // with a category name from another.
    for (const ImportExportUtil::StoreFolders& store : stores)
        names.insert(store.categoryNames);
    for (const ImportExportUtil::StoreFolders& store : stores) {
        const QString folder = QFileInfo(store.tree).fileName();
        const BackupContentCheck::TreeScan scan = BackupContentCheck::scanTree(store.tree, limits);
        for (const QString& file : scan.files) {
            const QString path = QDir(store.tree).filePath(file);
            // The archive name is the tree's folder name followed by the path inside the tree: for
            // a tree folder RootUserDocument, the file c_X/category-info.plist becomes
            // RootUserDocument/c_X/category-info.plist.
            plan.entries.append({path, folder + QLatin1Char('/') + file, QFileInfo(path).size()});
            // The leading slash means the file must lie in a folder; one directly at the root of
            // the tree is not counted as a category.
            if (file.endsWith(QLatin1String("/category-info.plist")))
                ++plan.categories;
        }
        plan.bytes += scan.bytes;
        const BackupContentCheck::FileReader read = BackupContentCheck::readerOfFolders({store.tree});
        for (const BackupContentCheck::Finding& finding : scan.findings)
            plan.leftOut.append(BackupContentCheck::sentence(finding, read, &keys, names));
        // The key files a restore reads: one per device, named by its identifier.
        for (const QString& path : FileInformation::listDirectory(store.keys).value_or(QStringList())) {
            const QFileInfo file(path);
            const QString name = QStringLiteral("contextKeys/") + file.fileName();
            // The same test decides which entries a restore accepts, so a file it turns down would
            // be of no use in the archive. Such files go to the log and not to the list shown to
            // the user.
            if (!file.isFile() || !BackupEntryNames::isCrossPlatformBackupEntry(name)) {
                QV_LOG(QStringLiteral("Not a key file, left out of the backup: %1").arg(file.fileName()));
                continue;
            }
            plan.entries.append({path, name, file.size()});
            plan.bytes += file.size();
        }
    }
    return plan;
}

// The things left out, one bulleted line each; a long list ends with how many more there are, so that an alert
// stays on the screen.
QString listed(const QStringList& things) {
    // Ten things give ten lines and no ending; twelve give ten lines and "and 2 more".
    constexpr qsizetype shown = 10;
    QString text;
    for (qsizetype i = 0; i < things.size() && i < shown; ++i)
        text += QStringLiteral("\n• ") + things[i];
    if (things.size() > shown)
        text += QStringLiteral("\n• and %1 more").arg(things.size() - shown);
    return text;
}

} // namespace

// Exports the keys on the calling thread, then plans, writes and checks the archive on a pool
// thread. The text in failure links the stages: each runs only while it is empty and nobody has
// cancelled, and finishArchive turns the outcome into the result.
void ImportExportUtil::createCrossPlateformBackupOfStores(const QList<StoreFolders>& stores, const QString& fileName,
                                                          const QString& password, const CancelBlock& cancel,
                                                          const ProgressBlock& progress, const Completion& completion) {
    // Shared with the pool task, so the key is not copied and lives as long as the task needs it.
    auto backupKey = std::make_shared<SecureBytes>(backupEncryptionKeyWithPassword(password));
    const QVariantMap encryptedKeys =
        DataKeyFactory::sharedInstance().exportCurrentInMemoryKeysWithEncryptionKey(backupKey->view());
    // A backup without keys could not be read again, so this ends before the backup folder is
    // cleared.
    if (encryptedKeys.isEmpty())
        return failAtOnce(completion, QStringLiteral("Keys cannot be exported for backup"));
    const QString folder = EncFileManagement::dirBackup();
    (void)FileStructure::clearDirIfNecessary(folder);
    const QString target = QDir(folder).filePath(fileName);
    const ZipArchive::Limits limits = archiveCaps().backup;

    const StickyCancel asked{cancel};
    QThreadPool::globalInstance()->start([stores, encryptedKeys, backupKey, folder, target, limits, asked, progress,
                                          completion] {
        // The keys as a restore reads them back: they decrypt the titles that name items in messages.
        const DataKeyTable keys = DataKeyFactory::decryptKeys(encryptedKeys, backupKey->view());
        QStringList trees;
        for (const StoreFolders& store : stores)
            trees.append(store.tree);
        const BackupContentCheck::FileReader read = BackupContentCheck::readerOfFolders(trees);
        // An archive entry named by what it holds ("RootUserDocument/…" names are the trees' files).
        auto described = [&read, &keys](const QString& entry) {
            const QString tree = QStringLiteral("RootUserDocument/");
            // The prefix is cut off because the descriptions work with paths inside a tree:
            // RootUserDocument/c_X/a is looked up as c_X/a.
            if (entry.startsWith(tree))
                return BackupContentCheck::describe(entry.mid(tree.size()), read, &keys);
            return entry == QLatin1String("keys.plist") ? QStringLiteral("the backup's keys")
                                                        : QStringLiteral("the key file of a device");
        };

        const BackupPlan plan = planBackup(stores, limits, keys);
        QString plistError;
        const std::optional<QByteArray> keysPlist = PropertyList::toXml(encryptedKeys, &plistError);
        // Empty means that all is well so far. A cancel leaves it empty as well and is passed on
        // separately.
        QString failure;
        // The first reason that applies is the one told. An empty safe and a safe with nothing
        // restorable get different texts, the latter with the list of what was refused. The size
        // test adds 1 to the number of entries and the length of the keys to the bytes, because
        // keys.plist is not part of the plan.
        if (!keysPlist)
            failure = plistError;
        else if (plan.categories == 0 && plan.leftOut.isEmpty())
            failure = QStringLiteral("there is nothing to back up: the safe holds no category.");
        else if (plan.categories == 0)
            failure =
                QStringLiteral("none of the safe's categories could be restored from it:%1").arg(listed(plan.leftOut));
        else if (!limits.acceptsArchive(plan.entries.size() + 1, plan.bytes + keysPlist->size()))
            failure = QStringLiteral("the safe holds more than one backup can (%1 files, %2; at most %3 files, %4).")
                          .arg(plan.entries.size() + 1)
                          .arg(FileInformation::formatSize(plan.bytes), QString::number(limits.maxEntries),
                               FileInformation::formatSize(limits.maxTotalSize));

        // The archive grows under a partial name, and the final name is not written to in this
        // method. finishArchive receives both names and the outcome.
        const QString partial = partialPath(folder, QFileInfo(target).fileName());
        if (failure.isEmpty() && !asked()) {
            ZipArchive zip;
            bool ok = zip.createZipFile(partial, BuiltInSettings::archivePassword());
            qint64 done = 0;
            // Stops at the first entry that fails or when a cancel is seen, which is asked before
            // each file.
            for (const PlannedEntry& entry : plan.entries) {
                if (!ok || asked())
                    break;
                ok = zip.addFileToZip(entry.path, entry.name);
                done += entry.size;
                // Progress goes by bytes, not by files: 30 of 120 bytes give 0.25. The test for
                // zero avoids a division by zero when every planned file is empty.
                if (progress && plan.bytes > 0)
                    postProgress(progress, double(done) / double(plan.bytes));
            }
            // The keys go in last. After a failed entry or a cancel the chain stops here, so
            // neither the keys are added nor the archive closed.
            ok = ok && !asked() && zip.addDataToZip(*keysPlist, QStringLiteral("keys.plist"));
            ok = ok && zip.closeZipFile();
            // A cancel is not worded as a failure; it reaches finishArchive through its own
            // argument.
            if (!ok && !asked()) {
                QV_WARN(zip.lastError());
                // A fault of the archive as a whole has no entry and keeps the archive's own text.
                // A fault of one file is told by what the file holds, so that the user can find
                // the item concerned.
                failure = zip.failedEntry().isEmpty()
                              ? zip.lastError()
                              : described(zip.failedEntry()) + QLatin1Char(' ') +
                                    BackupContentCheck::problem(zip.failure(), true, true) + QLatin1Char('.');
            }
        }
        // What was written is checked as a restore checks an archive before it extracts anything.
        if (failure.isEmpty() && !asked()) {
            ZipArchive written;
            // The limits are those the restore uses, so an archive that is too large for it is
            // found now and not on the day it is needed.
            written.setLimits(limits);
            if (!written.unzipOpenFile(partial, BuiltInSettings::archivePassword()) || !written.checkEntries()) {
                QV_WARN(written.lastError());
                failure = written.failedEntry().isEmpty()
                              ? written.lastError()
                              : described(written.failedEntry()) + QLatin1Char(' ') +
                                    BackupContentCheck::problem(written.failure(), true, true) + QLatin1Char('.');
            }
        }
        ImportExportResult result =
            finishArchive(partial, target, failure, asked(), QStringLiteral("The backup could not be written: "));
        // Told only with a finished backup. When no category could be taken, the same list is
        // already part of the failure text.
        if (result.success && !plan.leftOut.isEmpty())
            result.notice = QStringLiteral("Left out of the backup, because a restore could not take them back:%1")
                                .arg(listed(plan.leftOut));
        postCompletion(completion, std::move(result));
    });
}

// Works in three stages: the calling thread checks the destination and derives the key, a pool
// thread extracts, checks and moves the files, and the main thread rebuilds the store and adds the
// keys. The checks come before the first move into the store.
void ImportExportUtil::restoreCrossPlateformBackupFromPath(const QString& path, bool fromWindows,
                                                           const ContextPtr& intoContext, const QString& password,
                                                           const ContextPtr& mergeKeyInContext,
                                                           const CancelBlock& cancel, const ProgressBlock& progress,
                                                           const Completion& completion) {
    if (!readyToRestoreInto(intoContext, completion))
        return;
    const QString tree = intoContext->contextRootDirectoryPath();
    const QString keysDirectory = intoContext->dataKeyDirectory();
    // The user's password does not open the archive in this format; it enters through this key,
    // which decrypts the table of keys inside.
    auto backupKey = std::make_shared<SecureBytes>(backupEncryptionKeyWithPassword(password));
    const StickyCancel asked{cancel};

    QThreadPool::globalInstance()->start([path, fromWindows, intoContext, mergeKeyInContext, tree, keysDirectory,
                                          backupKey, asked, progress, completion] {
        const QString restore = crossPlateformDirRestore();
        auto fail = [&](const QString& error, bool show) { failRestore(completion, error, show, asked()); };
        (void)FileStructure::clearDirIfNecessary(restore);
        postProgress(progress, 0.1);
        const QString archivePassword = fromWindows ? QString() : BuiltInSettings::archivePassword();
        ExtractionFailure failure;
        if (!extractOutsideArchive(path, archivePassword, restore, archiveCaps().backup,
                                   BackupEntryNames::isCrossPlatformBackupEntry, asked, progress, 0.1, 0.5, &failure)) {
            // A cancel shows up as a failed extraction, so it is sorted out before a text about
            // the archive is made.
            if (asked())
                return fail(QString(), false);
            return fail(extractionFailureText(path, archivePassword, failure, backupKey.get()), true);
        }
        postProgress(progress, 0.5);

        // A keys file that is missing or unreadable becomes an empty map and ends in the same
        // message as a wrong password, because neither yields any keys.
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
        // Every category and item of the backup must come back: one that cannot refuses the whole backup.
        if (const std::optional<QString> refused = refusedPartOfTree(restoredTree, false, &keys))
            return fail(*refused, true);
        // The last point where a cancel is heeded; after it the restored files start to move into
        // the store.
        if (asked())
            return fail(QStringLiteral("Cancelled."), false);

        if (!FileStructure::moveToURL(restoredTree, tree))
            return fail(QStringLiteral("The restored items could not be moved into place."), true);
        const QString restoredKeys = userContextKeysURLWithRoot(restore);
        // A backup without key files leaves the store's key folder alone. With them, the old
        // folder is removed first, so that the store ends up with the backup's files and not a
        // mixture.
        if (QFileInfo::exists(restoredKeys)) {
            FileStructure::removeFile(keysDirectory);
            if (!FileStructure::moveToURL(restoredKeys, keysDirectory))
                return fail(QStringLiteral("The restored key files could not be moved into place."), true);
        }
        // Done at the final location and before the tree is rebuilt, so that the rebuild reads
        // folder names and ids in upper case.
        if (fromWindows)
            updateFileStructureToUppercaseFromPath(tree);

        // Shared so that the queued task can be copied without copying the keys. The pool thread
        // must not use its own table after this move.
        auto held = std::make_shared<DataKeyTable>(std::move(keys));
        MainQueue::async([intoContext, mergeKeyInContext, tree, held, progress, completion] {
            QString error;
            // Rebuilds the store from the moved tree on the main thread. The context is released
            // whether this works or not.
            if (!rebuildRestoredTree(intoContext, tree, &error, held.get())) {
                intoContext->releaseMoc();
                return failRestore(completion, error, true);
            }
            intoContext->releaseMoc();
            // The safe's keys change last, once everything else of the backup was read: a refused backup leaves
            // them as they were.
            ImportExportResult result;
            // Without a safe to merge into, the keys are handed to the caller in the result;
            // otherwise a refused merge fails the restore even at this point.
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

// Picks the reader by the kind of file, and the first match wins. The cross-platform and the
// Windows kind share one reader and differ by its fromWindows flag. A file of no known kind fails
// through the completion at once, on the calling thread.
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

// Merges into the key file on disk and then loads that file, so that the keys in memory match what
// was stored. Existing keys are kept: a different key for a known device refuses the merge.
bool ImportExportUtil::restoreCrossPlateformKeys(const DataKeyTable& keys, const ContextPtr& toContext,
                                                 QString* error) {
    DataKeyFactory& factory = DataKeyFactory::sharedInstance();
    // The test store has a key file of its own; other stores, and a null context, use the app's
    // current one.
    const QString file = toContext && toContext->name() == ContextObjectFactory::testName()
                             ? toContext->dataKeyUniqueFile()
                             : factory.fileCurrentAppKeys();
    auto setError = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // The key file is read and written under the master key, so a locked safe ends this before the
    // file is touched.
    const std::optional<SecureBytes> master = MasterKeyManagement::sharedInstance().masterKey();
    if (!master)
        return setError(QStringLiteral("The safe is locked: the backup's keys cannot be added to it."));
    QStringList conflicts;
    Error failure;
    if (!factory.mergeDataKeyAtPathKeepingExistingKeys(file, master->view(), keys, &conflicts, &failure)) {
        // Conflicting devices are named to the user; any other failure gets the general text.
        if (!conflicts.isEmpty())
            return setError(keyConflictMessage(conflicts));
        return setError(QStringLiteral("The backup's keys could not be added to the safe's keys."));
    }
    // The merged keys are already in the file at this point, so a failure here concerns reading
    // them back and not the merge.
    if (!factory.loadDataKeyAtPath(file, master->view()))
        return setError(QStringLiteral("The safe's keys could not be read again after the restore."));
    return true;
}

QString ImportExportUtil::keyConflictMessage(const QStringList& devices) {
    return QStringLiteral("The backup holds a different key for a device this safe already knows (%1). Restoring it "
                          "would make that device's items unreadable, so nothing was restored.")
        .arg(devices.join(QStringLiteral(", ")));
}

// A check that changes nothing, made early so that a restore can be refused before its long or
// lasting steps. It looks at the keys loaded in memory: an unknown device and a known device with
// the same key both pass, and every device with a different key is listed.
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

// Goes through the category folders of the tree, renames each to its id in upper case and then
// treats its contents the same way. Folders whose names do not have the form of a category are
// left as they are.
void ImportExportUtil::updateFileStructureToUppercaseFromPath(const QString& tree) {
    for (const QString& entry : FileInformation::listDirectory(tree).value_or(QStringList())) {
        const QFileInfo info(entry);
        const QString name = info.fileName();
        // 38 is the prefix c_ with the 36 characters of an id.
        if (!info.isDir() || name.size() < 38 || !name.startsWith(QLatin1String("c_")) ||
            !CryptoHelper::isUUIDString(name.mid(2)))
            continue;
        // The path that renameTo returns is walked, not the one asked for, so a folder that could
        // not be renamed still has its contents treated.
        updateCategoryFileStructureToUppercaseFromPath(renameTo(entry, QStringLiteral("c_") + name.mid(2).toUpper()));
    }
}

// Folders in a category are taken as items and files as possible category descriptions. An item's
// folder name and the id in its description are changed together, so that the two keep matching.
void ImportExportUtil::updateCategoryFileStructureToUppercaseFromPath(const QString& categoryDirectory) {
    for (const QString& entry : FileInformation::listDirectory(categoryDirectory).value_or(QStringList())) {
        const QFileInfo info(entry);
        if (info.isDir()) {
            const QString name = info.fileName();
            if (!name.startsWith(QLatin1String("i_")) || !CryptoHelper::isUUIDString(name.mid(2)))
                continue;
            const QString item = renameTo(entry, QStringLiteral("i_") + name.mid(2).toUpper());
            // Built from the path after the rename, as the old path may no longer exist.
            const QString infoFile = QDir(item).filePath(QStringLiteral("item-info.plist"));
            std::optional<QVariantMap> dictionary = FileStructure::readDict(infoFile);
            const QVariant id = dictionary ? dictionary->value(QStringLiteral("ITEM_ID")) : QVariant();
            // A description without a text id of the expected length is not rewritten.
            if (!dictionary || id.typeId() != QMetaType::QString || !hasIdLength(id.toString()))
                continue;
            dictionary->insert(QStringLiteral("ITEM_ID"), id.toString().toUpper());
            const QVariant creation = dictionary->value(QStringLiteral("itemIdAtCreation"));
            // This id is optional and is changed whenever it is a text; its length is not tested.
            if (creation.typeId() == QMetaType::QString)
                dictionary->insert(QStringLiteral("itemIdAtCreation"), creation.toString().toUpper());
            FileStructure::writeDictToFile(infoFile, *dictionary);
            continue;
        }
        // The file's name is not looked at: a file counts as the category's description when it
        // reads as a dictionary with a categoryId of the right length. Others are passed over
        // unchanged.
        std::optional<QVariantMap> dictionary = FileStructure::readDict(entry);
        const QVariant id = dictionary ? dictionary->value(QStringLiteral("categoryId")) : QVariant();
        if (!dictionary || id.typeId() != QMetaType::QString || !hasIdLength(id.toString()))
            continue;
        dictionary->insert(QStringLiteral("categoryId"), id.toString().toUpper());
        FileStructure::writeDictToFile(entry, *dictionary);
    }
}
