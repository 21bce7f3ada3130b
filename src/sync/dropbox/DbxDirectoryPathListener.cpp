/*
 * Turns a change notice for a cloud folder into events. processOnPathChange() asks the client what
 * is at the path now: a folder goes to processDirectory(), which compares the listing with the
 * store and descends into folders that are new to it, and a missing path becomes a Delete. New
 * files and folders get an observer and a Create. A conflict copy is kept in the local store
 * first, and then a Delete is sent to take it out of the cloud folder.
 */
#include "sync/dropbox/DbxDirectoryPathListener.h"

#include "sync/StoreFileWriter.h"
#include "sync/SyncContext.h"
#include "sync/SyncJournal.h"
#include "sync/cloud/CloudFile.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxFileInfo.h"
#include "sync/dropbox/DbxFilePathListener.h"
#include "sync/dropbox/DbxPathService.h"

#include "platform/Log.h"

#include "store/stores/ContextObject.h"
#include <QFile>

// Looks at the last part of the path alone: "/a/b (Conflicted Copy).txt" is a conflict copy, "/a
// (Conflicted Copy)/b.txt" is not.
bool DbxDirectoryPathListener::isConflictedCopy(const QString& path) {
    return path.section(QLatin1Char('/'), -1).contains(QLatin1String("conflicted copy"), Qt::CaseInsensitive);
}

void DbxDirectoryPathListener::processOnPathChange(CloudFileSystem& fileSystem, const QString& path) {
    const std::shared_ptr<LiveLocalFileInfo> local = dbxPathService_.findByPath(path);
    CloudError error;
    const std::optional<CloudEntryInfo> info = fileSystem.fileInfo(path, &error);
    if (info) {
        if (info->isFolder)
            processDirectory(fileSystem, path);
        return;
    }
    // NotExist is the one answer that counts as a removal. After any other error the folder's
    // state is unknown, so nothing is deleted and the observer stays.
    if (error.code == CloudError::NotExist) {
        if (local) {
            QV_LOG(QStringLiteral("The folder %1 was removed from the cloud folder").arg(path));
            notifyWithEvent(CoordinationManager::Delete, local);
            fileSystem.removeObserver(this);
        }
        return;
    }
    QV_LOG(QStringLiteral("Error while path changing directory %1 in dbx : %2").arg(path, error.message));
}

void DbxDirectoryPathListener::processDirectory(CloudFileSystem& fileSystem, const QString& path) {
    const std::optional<QList<CloudEntryInfo>> entries = fileSystem.listFolder(path);
    if (!entries)
        return;
    for (const CloudEntryInfo& entry : *entries) {
        // Entries the store already has are passed over, existing subfolders included, so a
        // repeated notice does not announce them again.
        if (dbxPathService_.findByPath(entry.path))
            continue;
        // The listing looked the entry up just now: it is not looked up again.
        const CloudEntryInfo* const info = &entry;
        if (info->isFolder) {
            // The observer is registered before the folder's content is listed, so an entry that
            // arrives between the two steps is not missed.
            registerForPath(sync_, fileSystem, std::make_shared<DbxDirectoryPathListener>(sync_), entry.path, true);
            notifyWithEvent(CoordinationManager::Create, std::make_shared<DbxFileInfo>(*info));
            // What the new folder already holds was announced before its observer existed: take it now.
            processDirectory(fileSystem, entry.path);
        } else if (isConflictedCopy(entry.path)) {
            // The peer's version is kept here before the copy leaves the cloud folder.
            const std::shared_ptr<ContextObject> store = sync_.linkedDropboxStore();
            std::unique_ptr<CloudFile> file = fileSystem.openFile(entry.path);
            const qint64 limit = sync_.largestCloudFile();
            const std::unique_ptr<QFile> content = file ? file->openForReading(limit) : nullptr;
            // No store, no readable content or an empty result from keepConflictCopy() all mean
            // that nothing was kept. The cloud may then hold the last copy, so no Delete is sent.
            if (!store || !content ||
                StoreFileWriter::keepConflictCopy(*store, *content, limit, DbxFileInfo::formatPath(entry.path),
                                                  StoreFileWriter::Origin::Cloud)
                    .isEmpty()) {
                QV_WARN(QStringLiteral("The conflict copy %1 stays in the cloud folder: it could not be kept")
                            .arg(entry.path));
                continue;
            }
            // The client's file is let go before a Delete is sent for the same path.
            file.reset();
            // Kept here, so the copy may go: the deletion must not take it for a peer's unseen edit.
            if (const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(store))
                journal->recordSynchronised(DbxFileInfo::formatPath(entry.path),
                                            SyncJournal::State::of(info->size, info->modified));
            // Sent as a local change, since side 0 is the one written to the cloud folder.
            CoordinationManager::notifyLinkedStore(sync_, CoordinationManager::LocalSide, CoordinationManager::Delete,
                                                   std::make_shared<DbxFileInfo>(*info));
        } else {
            registerForPath(sync_, fileSystem, std::make_shared<DbxFilePathListener>(sync_), entry.path, false);
            notifyWithEvent(CoordinationManager::Create, std::make_shared<DbxFileInfo>(*info));
        }
    }
}
