/*
 * Holds the steps that backup, restore and package operations share: running named tasks in a row,
 * extracting an archive, checking and reading a restored tree into the database, and publishing a
 * finished file. Batch tasks run on a pool thread and pass the open archive along in their
 * argument maps; progress and completions return through MainQueue. A restore extracts first, then
 * has the tree checked by refusedPartOfTree(), and rebuildRestoredTree() confirms that the items
 * reached the database. A new archive is written under partialPath() and gets its real name only
 * in finishArchive().
 */
#include "backup/ImportExportUtil.h"

#include "backup/BackupContentCheck.h"
#include "backup/FilePublish.h"
#include "platform/Log.h"
#include "platform/OperationQueue.h"
#include "platform/PropertyList.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/resources/BuiltInSettings.h"
#include "store/stores/ContextFileObject.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/stores/ItemFileObject.h"
#include "store/stores/TreeRecordWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>

namespace {

// Null when the map has no "zip" entry or one of another type; addFileToZip() and closeZip()
// report that as a failure.
std::shared_ptr<ZipArchive> zipOf(const QVariantMap& userInfo) {
    return userInfo.value(QStringLiteral("zip")).value<std::shared_ptr<ZipArchive>>();
}

} // namespace

// ---- Batch tasks ------------------------------------------------------------------------------------------------

void ImportExportUtil::executeBatchTask(const QList<BatchTask>& tasks, const CancelBlock& cancel,
                                        const ProgressBlock& progress, const QVariant& objectInCaseOfSuccess,
                                        const BatchCompletion& completion) {
    // Everything is captured by copy, because the caller's arguments may be gone by the time the
    // pool thread runs.
    QThreadPool::globalInstance()->start([tasks, cancel, progress, objectInCaseOfSuccess, completion] {
        postProgress(progress, 0.0);
        bool success = true;
        // Tasks hand the archive they create on to the later ones through their arguments.
        std::shared_ptr<ZipArchive> zip;
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            // Asked between tasks only, so a running task is finished first. The completion gets
            // success false, just as after a failure.
            if (cancel && cancel()) {
                success = false;
                break;
            }
            QVariantMap userInfo = tasks[i].userInfo;
            // A task that brings its own archive keeps it.
            if (zip && !userInfo.contains(QStringLiteral("zip")))
                userInfo.insert(QStringLiteral("zip"), QVariant::fromValue(zip));
            const QString selector = tasks[i].selector;
            std::optional<QString> failure;
            // Run here and not through performTask(), which works on a copy of the map: the new
            // archive would be lost with that copy and the later tasks would find none open.
            if (selector == QLatin1String("createZIPFile:") || selector == QLatin1String("createZIPFile")) {
                failure = createZIPFile(userInfo);
                zip = zipOf(userInfo);
            } else {
                failure = performTask(selector, userInfo);
            }
            // The first failure ends the batch, and the tasks after it are not run.
            if (failure) {
                QV_WARN(QStringLiteral("Batch task %1 failed: %2").arg(selector, *failure));
                success = false;
                break;
            }
            // With four tasks the values are 0.25, 0.5, 0.75 and 1; without the casts the
            // whole-number division would give 0 until the last.
            postProgress(progress, float(i + 1) / float(tasks.size()));
        }
        // The caller's object is handed back only on success, otherwise an invalid QVariant.
        const QVariant object = success ? objectInCaseOfSuccess : QVariant();
        MainQueue::async([completion, success, object] {
            if (completion)
                completion(success, object);
        });
    });
}

// Answers nothing on success and a text on failure. A selector works with or without its final
// colon: "closeZip:" and "closeZip" run the same task.
std::optional<QString> ImportExportUtil::performTask(const QString& selector, const QVariantMap& userInfo) {
    QString name = selector;
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    if (name == QLatin1String("createZIPFile")) {
        QVariantMap copy = userInfo;
        return createZIPFile(copy);
    }
    if (name == QLatin1String("addFileToZip"))
        return addFileToZip(userInfo);
    if (name == QLatin1String("closeZip"))
        return closeZip(userInfo);
    if (name == QLatin1String("removeFile"))
        return removeFile(userInfo);
    if (name == QLatin1String("moveFileFromPath"))
        return moveFileFromPath(userInfo);
    if (name == QLatin1String("restoreKeys"))
        return restoreKeys(userInfo);
    if (name == QLatin1String("restoreFiles"))
        return restoreFiles(userInfo);
    return QStringLiteral("Unknown task \"%1\"").arg(selector);
}

std::optional<QString> ImportExportUtil::createZIPFile(QVariantMap& userInfo) {
    auto zip = std::make_shared<ZipArchive>();
    if (!zip->createZipFile(userInfo.value(QStringLiteral("zipFile")).toString(),
                            userInfo.value(QStringLiteral("zipKey")).toString()))
        return zip->lastError();
    // Stored only once the file has been created. The shared pointer keeps the archive object
    // alive for the tasks that follow.
    userInfo.insert(QStringLiteral("zip"), QVariant::fromValue(zip));
    return std::nullopt;
}

std::optional<QString> ImportExportUtil::addFileToZip(const QVariantMap& userInfo) {
    const auto zip = zipOf(userInfo);
    if (!zip)
        return QStringLiteral("No archive is open for writing.");
    if (!zip->addFileToZip(userInfo.value(QStringLiteral("filePath")).toString(),
                           userInfo.value(QStringLiteral("nameInZip")).toString()))
        return zip->lastError();
    return std::nullopt;
}

std::optional<QString> ImportExportUtil::closeZip(const QVariantMap& userInfo) {
    const auto zip = zipOf(userInfo);
    if (!zip || !zip->closeZipFile()) {
        QV_WARN(QStringLiteral("Errors during compressing file"));
        return QStringLiteral("Errors during compressing file");
    }
    QV_LOG(QStringLiteral("Zip file created"));
    return std::nullopt;
}

std::optional<QString> ImportExportUtil::removeFile(const QVariantMap& userInfo) {
    // The outcome is not looked at, so this task does not stop a batch.
    FileStructure::removeFile(userInfo.value(QStringLiteral("filePath")).toString());
    return std::nullopt;
}

std::optional<QString> ImportExportUtil::moveFileFromPath(const QVariantMap& userInfo) {
    const QString from = userInfo.value(QStringLiteral("filePath")).toString();
    const QString to = userInfo.value(QStringLiteral("toPath")).toString();
    // An existing target is a failure and is not overwritten. The returned text merely marks the
    // failure for the batch, as the user has been shown the full sentence.
    if (from.isEmpty() || to.isEmpty() || QFileInfo::exists(to) || !QFile::rename(from, to)) {
        showFailure(QStringLiteral("%1 could not be moved to %2.").arg(from, to));
        return QStringLiteral("moveFileFromPath");
    }
    return std::nullopt;
}

std::optional<QString> ImportExportUtil::restoreKeys(const QVariantMap& userInfo) {
    const ContextPtr target =
        ContextManagement::sharedInstance().fileContextWithName(userInfo.value(QStringLiteral("toContext")).toString());
    // The keys come from the import context's key file, so that file has to be in place before
    // this task runs.
    const QString keysFile = ContextObjectFactory::fileContextImportBackup()->dataKeyUniqueFile();
    if (!target ||
        !restoreKeysWithUserPassword(userInfo.value(QStringLiteral("userPassword")).toString(), keysFile, target))
        return QStringLiteral("Error restoring Keys");
    return std::nullopt;
}

std::optional<QString> ImportExportUtil::restoreFiles(const QVariantMap& userInfo) {
    const QString from = userInfo.value(QStringLiteral("FromDir")).toString();
    const QString to = userInfo.value(QStringLiteral("ToDir")).toString();
    for (const QString& entry : FileInformation::listDirectory(from).value_or(QStringList())) {
        // The name holds both the folder and the file: "a~b" goes to "a/b" below ToDir. A name
        // without a tilde, or with more than one, is skipped.
        const QStringList parts = QFileInfo(entry).fileName().split(QLatin1Char('~'));
        // Both parts become path steps: each must be one plain name.
        if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty() || parts[0] == QLatin1String("..") ||
            parts[1] == QLatin1String(".."))
            continue;
        const QString directory = QDir(to).filePath(parts[0]);
        if (!QDir().mkpath(directory))
            continue;
        const QString target = QDir(directory).filePath(parts[1]);
        // A file already at the target wins; the one being restored then stays in FromDir.
        if (!QFileInfo::exists(target))
            (void)QFile::rename(entry, target);
    }
    return std::nullopt;
}

// ---- Extraction -------------------------------------------------------------------------------------------------

bool ImportExportUtil::unzipBackupAtPath(const QString& path, const QString& password, const QString& toPath,
                                         const EntryFilter& acceptName, QString* error) {
    ExtractionFailure failure;
    // Uses the backup limits with an empty cancel and no progress block, which makes the 0 to 0
    // range meaningless here.
    if (extractOutsideArchive(path, password, toPath, archiveCaps().backup, acceptName, StickyCancel{}, nullptr, 0.0,
                              0.0, &failure))
        return true;
    // Built only when asked for, since finding the words may open the archive a second time.
    if (error)
        *error = extractionFailureText(path, password, failure);
    return false;
}

// ---- Locations --------------------------------------------------------------------------------------------------

QString ImportExportUtil::crossPlateformDirRestore() {
    return EncFileManagement::dirRestoreBackup();
}

QString ImportExportUtil::crossPlateformDirStructure() {
    return fileStructureURLWithRoot(crossPlateformDirRestore());
}

QString ImportExportUtil::crossPlateformKeyURL() {
    // This is "keys", not the "keys.plist" of dataKeyURLWithRoot(); the two paths are not
    // interchangeable.
    return QDir(crossPlateformDirRestore()).filePath(QStringLiteral("keys"));
}

QString ImportExportUtil::dataKeyURLWithRoot(const QString& root) {
    return QDir(root).filePath(QStringLiteral("keys.plist"));
}

QString ImportExportUtil::userDataURLWithRoot(const QString& root) {
    return QDir(root).filePath(QStringLiteral("RootUserDocument"));
}

QString ImportExportUtil::userContextKeysURLWithRoot(const QString& root) {
    return QDir(root).filePath(QStringLiteral("contextKeys"));
}

QString ImportExportUtil::fileStructureURLWithRoot(const QString& root) {
    return QDir(root).filePath(QStringLiteral("FileStructure"));
}

// ---- Helpers ----------------------------------------------------------------------------------------------------

void ImportExportUtil::showFailure(const QString& text) {
    // The log gets the original text, before any replacement made for the user.
    QV_WARN(text);
    // Messages name things by what they hold, never by their folders; one that slipped through would not be shown
    // at all (the shell drops alerts about the tree folder), so it is told without its details instead.
    const QString message = text.contains(QLatin1String("RootUserDocument"), Qt::CaseInsensitive)
                                ? QStringLiteral("The backup could not be read or written because of a damaged or "
                                                 "unreadable file (the details are in the log).")
                                : text;
    // The shell's alerts belong to the main thread.
    if (MainQueue::isMainThread())
        ErrorManagement::displayCriticalErrorMessage(message);
    else
        MainQueue::async([message] { ErrorManagement::displayCriticalErrorMessage(message); });
}

// Calls the completion directly, so it can run before the method that was asked for the work has
// returned; postCompletion() goes through the queue instead. The alert comes first, and `alerted`
// keeps the caller from showing a second one.
void ImportExportUtil::failAtOnce(const Completion& completion, const QString& message) {
    showFailure(message);
    ImportExportResult result = ImportExportResult::failed(message);
    result.alerted = true;
    if (completion)
        completion(result);
}

// When this answers false the completion has already been called, so the caller must simply return
// and not report again.
bool ImportExportUtil::readyToRestoreInto(const ContextPtr& intoContext, const Completion& completion) {
    if (!intoContext) {
        failAtOnce(completion, QStringLiteral("There is no store to restore into."));
        return false;
    }
    ContextManagement& registry = ContextManagement::sharedInstance();
    // The release is limited to the main thread and to stores the registry knows; in other cases
    // the store is left as it is and the restore may still go on.
    if (MainQueue::isMainThread() && registry.isRegistered(intoContext->name()))
        registry.releaseMOCForType(intoContext);
    return true;
}

// Clears the restore folder before reporting, so the completion does not start from half-extracted
// data. A cancel outranks the error: the text becomes "Cancelled." and no alert appears, even with
// `show` set.
void ImportExportUtil::failRestore(const Completion& completion, const QString& error, bool show, bool cancelled) {
    (void)FileStructure::clearDirIfNecessary(crossPlateformDirRestore());
    ImportExportResult result = ImportExportResult::failed(cancelled ? QStringLiteral("Cancelled.") : error);
    result.cancelled = cancelled;
    result.alerted = show && !cancelled;
    if (result.alerted)
        showFailure(error);
    postCompletion(completion, std::move(result));
}

ImportExportUtil::ArchiveCaps& ImportExportUtil::archiveCaps() {
    // One object for the whole process, returned by reference: a limit changed through it also
    // holds for later extractions.
    static ArchiveCaps caps;
    return caps;
}

// `from` and `to` mark this extraction's share of the caller's progress bar. `failure` is filled
// only when the answer is false and may be null.
bool ImportExportUtil::extractOutsideArchive(const QString& path, const QString& password, const QString& toPath,
                                             const ZipArchive::Limits& limits, const EntryFilter& acceptName,
                                             const StickyCancel& cancel, const ProgressBlock& progress, double from,
                                             double to, ExtractionFailure* failure) {
    ZipArchive zip;
    zip.setLimits(limits);
    if (acceptName)
        zip.setEntryNameFilter(acceptName);
    zip.setCancel(cancel);
    // A step every few megabytes: enough for a bar to move, few enough not to flood the main thread.
    constexpr qint64 step = qint64(4) << 20;
    // Shared, so that copies of the callback go on counting from the same mark.
    auto next = std::make_shared<qint64>(step);
    zip.setProgress([progress, from, to, next](qint64 done, qint64 total) {
        // An unknown total would mean a division by zero. The next mark is counted from the bytes
        // done: after a report at 5 MiB the following one comes at 9 MiB or later.
        if (total <= 0 || done < *next)
            return;
        *next = done + step;
        // With a share from 0.2 to 0.6, half of the bytes done gives 0.4.
        postProgress(progress, from + (to - from) * double(done) / double(total));
    });
    // Extraction is tried only when the archive opened with this password.
    const bool extracted = zip.unzipOpenFile(path, password) && zip.unzipFileTo(toPath, true);
    // Closed on success and failure alike. The failure details are read from the object
    // afterwards, so closing must leave them in place.
    zip.unzipCloseFile();
    ExtractionFailure found;
    found.wrongPassword = zip.passwordRejected();
    // An archive can open and extract without an error and still hold nothing: 10 bytes or less on
    // the disk count as a failure. The archive object has no reason to offer for that, so the kind
    // and the text are set by hand below.
    if (extracted && FileInformation::sizeInBytes(toPath) > 10)
        return true;
    if (extracted) {
        found.kind = ZipArchive::Failure::Other;
        found.technical = QStringLiteral("The archive holds nothing to restore.");
    } else {
        found.kind = zip.failure();
        found.entry = zip.failedEntry();
        found.technical = zip.lastError();
    }
    if (failure)
        *failure = found;
    return false;
}

// Opens the archive again to describe the failed entry by what it holds instead of by its path.
// With `backupKey`, the data keys stored in the archive are decrypted for that description. A
// non-empty `what` replaces the words "The backup" and the file name.
QString ImportExportUtil::extractionFailureText(const QString& path, const QString& password,
                                                const ExtractionFailure& failure, const SecureBytes* backupKey,
                                                const QString& what) {
    using Failure = ZipArchive::Failure;
    const QString archiveName = what.isEmpty() ? QStringLiteral("The backup %1").arg(QFileInfo(path).fileName()) : what;
    // The archive's own password is built in: an entry it does not open is damaged, not a wrong password.
    const bool builtIn = password == BuiltInSettings::archivePassword();
    switch (failure.kind) {
    case Failure::UnsafeName:
    case Failure::Link:
        // A hostile name is not repeated.
        return QStringLiteral("%1 cannot be opened: one of its files %2; nothing was extracted.")
            .arg(archiveName, BackupContentCheck::problem(failure.kind, false, builtIn));
    default:
        break;
    }
    // Some failures belong to no single entry, such as the empty archive found by
    // extractOutsideArchive(); the technical text is all there is to tell.
    if (failure.entry.isEmpty())
        return QStringLiteral("%1 cannot be opened: %2").arg(archiveName, failure.technical);
    QString subject;
    ZipArchive archive;
    if (archive.unzipOpenFile(path, password)) {
        DataKeyTable keys;
        if (backupKey) {
            // The limit passed for the key list is 16 MiB. When the list is missing, unreadable or
            // not a map, `keys` stays empty and the entry is described without them.
            const std::optional<QByteArray> stored =
                archive.dataOfEntry(QStringLiteral("keys.plist"), qint64(16) << 20);
            const std::optional<QVariant> dictionary = stored ? PropertyList::fromData(*stored) : std::nullopt;
            if (dictionary && dictionary->typeId() == QMetaType::QVariantMap)
                keys = DataKeyFactory::decryptKeys(dictionary->toMap(), backupKey->view());
        }
        subject = BackupContentCheck::describeEntry(failure.entry, archive, &keys);
    } else {
        // The archive did not open this time, so no keys can be read and the description has to do
        // without them.
        subject = BackupContentCheck::describeEntry(failure.entry, archive);
    }
    return QStringLiteral("%1 cannot be restored: %2 %3. Nothing was restored.")
        .arg(archiveName, subject, BackupContentCheck::problem(failure.kind, false, builtIn));
}

// No value means that the scan found nothing to object to. Otherwise only the first finding is
// told, since a single one is enough to refuse the whole tree.
std::optional<QString> ImportExportUtil::refusedPartOfTree(const QString& tree, bool flat, const DataKeyTable* keys) {
    const BackupContentCheck::TreeScan scan = BackupContentCheck::scanTree(tree, archiveCaps().backup, flat);
    if (scan.findings.isEmpty())
        return std::nullopt;
    return QStringLiteral("%1, so nothing was restored.")
        .arg(BackupContentCheck::capitalized(
            BackupContentCheck::sentence(scan.findings.first(), BackupContentCheck::readerOfFolders({tree}), keys)));
}

// Works in two passes: the tree is read into the database, then each item directory is looked up
// among the ITEM records. The second pass is what turns an item the reader left out into an error.
// `error` must not be null, as it is written without a test.
bool ImportExportUtil::rebuildRestoredTree(const ContextPtr& store, const QString& tree, QString* error,
                                           const DataKeyTable* keys) {
    const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(store, true);
    if (!moc) {
        *error = QStringLiteral("The restored store cannot be opened.");
        return false;
    }
    {
        // The inner block destroys the batch object before the records are fetched, so the
        // comparison does not run while saves are still being batched.
        const ItemFileObject::BatchedSaves batch(moc);
        if (const auto reader = ContextFileObject::fileObjectAtURL(tree, moc, store))
            reader->updateOrCreateInDBWithNotification(false);
    }
    // A failed fetch gives an empty set. The first item directory then counts as missing, so the
    // restore is refused and not accepted unchecked.
    auto idsOf = [&moc](const QString& entity, const QString& key) {
        QSet<QString> ids;
        for (const ManagedObjectPtr& record :
             moc->executeFetchRequest(FetchRequest{entity, Predicate(), {}, 0, 0}).value_or(QList<ManagedObjectPtr>()))
            ids.insert(record->stringValue(key));
        return ids;
    };
    const QSet<QString> items = idsOf(QStringLiteral("ITEM"), QStringLiteral("ITEM_ID"));
    for (const QString& category : FileInformation::listDirectory(tree).value_or(QStringList())) {
        const QString categoryName = QFileInfo(category).fileName();
        // Plain files and names without a valid "c_" identifier are no categories and do not count
        // against the restore.
        if (!TreeRecordWriter::idFromDirectoryName(categoryName, QStringLiteral("c_")) || !QFileInfo(category).isDir())
            continue;
        for (const QString& item : FileInformation::listDirectory(category).value_or(QStringList())) {
            const QString itemName = QFileInfo(item).fileName();
            const auto itemId = TreeRecordWriter::idFromDirectoryName(itemName, QStringLiteral("i_"));
            // Only a real directory with a valid "i_" identifier must have its record; other
            // entries are ignored. The first one without a record ends the check.
            if (itemId && QFileInfo(item).isDir() && !items.contains(*itemId)) {
                *error = QStringLiteral("%1 could not be read into the safe, so nothing was restored.")
                             .arg(BackupContentCheck::capitalized(
                                 BackupContentCheck::describe(categoryName + QLatin1Char('/') + itemName,
                                                              BackupContentCheck::readerOfFolders({tree}), keys)));
                return false;
            }
        }
    }
    return true;
}

// An empty `failure` means the writing went well. After this call the partial file is no longer
// needed: it is renamed to the target or removed. Both must lie on the same file system, because a
// rename cannot cross to another.
ImportExportResult ImportExportUtil::finishArchive(const QString& partial, const QString& target,
                                                   const QString& failure, bool cancelled,
                                                   const QString& failurePrefix) {
    ImportExportResult result;
    result.cancelled = cancelled;
    QString reason = failure;
    // Synced, then one rename: the name holds the complete archive or what it held before, never a copy.
    if (reason.isEmpty() && !cancelled && FilePublish::syncFile(partial, &reason) &&
        FilePublish::renameFile(partial, target, true, &reason)) {
        result.success = true;
        result.path = target;
        return result;
    }
    // Reached when the writing failed, was cancelled or could not be published; in each case the
    // unfinished file must not stay behind.
    QFile::remove(partial);
    // Tested before the failure, so a cancel that also caused a write error is reported as a
    // cancel and shows no alert.
    if (cancelled) {
        result.error = QStringLiteral("Cancelled.");
        return result;
    }
    // The reason is the writer's own text or, when writing succeeded, that of the sync or rename
    // that failed.
    result.error = failurePrefix + reason;
    showFailure(result.error);
    return result;
}

void ImportExportUtil::postProgress(const ProgressBlock& progress, double value) {
    // The block is copied into the queued call, so it stays valid after the working thread has
    // moved on.
    if (progress)
        MainQueue::async([progress, value] { progress(value); });
}

void ImportExportUtil::postCompletion(const Completion& completion, ImportExportResult result) {
    // A cancel is the user's choice and is not logged as a warning.
    if (!result.success && !result.cancelled && !result.error.isEmpty())
        QV_WARN(result.error);
    MainQueue::async([completion, result = std::move(result)] {
        if (completion)
            completion(result);
    });
}

// For "trip.qvbx" this gives ".trip.qvbx.partial-" and a UUID. The dot hides the file from
// ordinary listings and the UUID keeps two runs apart. Passing the target's own directory keeps
// the final rename on one file system.
QString ImportExportUtil::partialPath(const QString& directory, const QString& name) {
    return QDir(directory).filePath(QStringLiteral(".%1.partial-%2").arg(name, CryptoHelper::getUUID()));
}
