/*
 * Carries local creations, edits and deletions to the cloud folder. Each operation maps the local
 * path to a cloud path and checks the cloud entry against the state the journal last recorded as
 * agreed; only then does it write or delete, or else hand the peer's version to the remote side.
 * Uploads run through openForUpload and then upload, which updates the journal on success and
 * calls markPending on failure. Statuses and observers are shared with DbxFilePathListener through
 * DbxPathService: the upload of an item document starts here and is ended by that observer.
 */
#include "sync/dropbox/DbxLocalCoordinationConsumer.h"

#include "sync/SyncContext.h"
#include "sync/SyncJournal.h"
#include "sync/cloud/CloudFile.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxDirectoryPathListener.h"
#include "sync/dropbox/DbxFileInfo.h"
#include "sync/dropbox/DbxFileManager.h"
#include "sync/dropbox/DbxFilePathListener.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/dropbox/DropboxItemStatusManager.h"
#include "sync/icloud/iCloudSynchronisationManager.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "store/services/ShellServices.h"
#include "store/stores/ContextObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The id is worked out first and captured by value, because the block can run after this function
// has returned.
void announceItem(const QString& localPath) {
    const QString itemId = DbxPathService::itemIdForPath(localPath);
    MainQueue::async([itemId] {
        NotificationCenter::defaultCenter().post(Notifications::StatusItemChanged, {},
                                                 {{Notifications::Key::itemID, itemId}});
    });
}

constexpr int kOpenAttempts = 5;

} // namespace

// The linked store is taken once, here. Path mapping and journal lookups keep using it for the
// life of the consumer, even if another store is linked later.
DbxLocalCoordinationConsumer::DbxLocalCoordinationConsumer(SyncContext& sync,
                                                           std::shared_ptr<CloudFileSystem> fileSystem)
    : sync_(sync), fileSystem_(std::move(fileSystem)), context_(sync.linkedDropboxStore()) {}

std::shared_ptr<CoordinationConsumer>
DbxLocalCoordinationConsumer::make(SyncContext& sync, const std::shared_ptr<CloudFileSystem>& fileSystem) {
    return std::make_shared<DbxLocalCoordinationConsumer>(sync, fileSystem);
}

void DbxLocalCoordinationConsumer::displayAlertDropboxFull() {
    MainQueue::async([] {
        ShellServices::instance()->displayWarningWithTitle(
            QCoreApplication::translate("DbxLocalCoordinationConsumer", "Warning"),
            QCoreApplication::translate("DbxLocalCoordinationConsumer",
                                        "Your Dropbox space is full.\nThe synchronization will start again if you "
                                        "free some space on your account."));
    });
}

// With the store at /s, the file /s/i_7/icon maps to /i_7/icon. Without a store the directory is
// empty and the path goes through unchanged, as if it were a cloud path already.
QString DbxLocalCoordinationConsumer::cloudPathOf(const QvFileInfo& fileInfo) const {
    const QString cloud =
        DbxPathService::cloudPathForLocalPath(context_ ? context_->directoryPath() : QString(), fileInfo.path());
    return DbxFileInfo::formatPath(cloud);
}

void DbxLocalCoordinationConsumer::create(const QvFileInfoPtr& fileInfo) {
    if (fileInfo->isDirectory())
        createDirectory(cloudPathOf(*fileInfo));
    else
        createFile(fileInfo);
}

void DbxLocalCoordinationConsumer::createDirectory(const QString& cloudPath) {
    if (!fileSystem_)
        return;
    sync_.syncManager().setNetworkActivityIndicatorVisible(true);
    CloudError error;
    if (fileSystem_->createFolder(cloudPath, &error)) {
        // One observer with descendants covers the whole new folder, so it is registered only
        // after the folder exists in the cloud.
        DbxPathListener::registerForPath(sync_, *fileSystem_, std::make_shared<DbxDirectoryPathListener>(sync_),
                                         cloudPath, true);
    } else if (error.code == CloudError::SpaceFull) {
        displayAlertDropboxFull();
    } else {
        QV_LOG(QStringLiteral("Error while creating directory %1 in dbx : %2").arg(cloudPath, error.message));
    }
    sync_.syncManager().setNetworkActivityIndicatorVisible(false);
}

// Puts a change back in the queue for a later reconcile. Dropping the "first" marker matters: if
// it stayed, the first call after the next upload would be taken for the second and end the status
// too early.
void DbxLocalCoordinationConsumer::markPending(const QString& localPath, const QString& cloudPath, int kind) {
    if (DbxPathService::isItemDocument(localPath)) {
        sync_.pathService().setStatusValue(DropboxItemStatusManager::NeedsUpload, localPath);
        sync_.pathService().removeStatusValueForKey(localPath + QStringLiteral("first"));
        announceItem(localPath);
    }
    if (const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(context_)) {
        journal->addPending(cloudPath, SyncJournal::Change(kind));
        sync_.saveLater(journal);
    }
}

// Only AlreadyOpen is retried; any other error ends the loop at once. If the file stays held,
// there are five attempts with a wait after each of the first four, and the result is null with
// the last error left in `error` for upload to report.
std::unique_ptr<CloudFile> DbxLocalCoordinationConsumer::openForUpload(const QString& cloudPath, bool createNew,
                                                                       CloudError* error) {
    std::unique_ptr<CloudFile> file;
    // A file the client still holds is tried again a few times; after that the change waits in the journal.
    for (int attempt = 1; !file; ++attempt) {
        file = createNew ? fileSystem_->createFile(cloudPath, error) : fileSystem_->openFile(cloudPath, error);
        if (file || error->code != CloudError::AlreadyOpen || attempt == kOpenAttempts)
            break;
        QV_LOG(QStringLiteral("Warning file already open will retry in 2 seconds %1").arg(cloudPath));
        sync_.waitBeforeRetry();
    }
    return file;
}

// Takes ownership of the open file. A null file is allowed and counts as a failed write, in which
// case `error` must carry the reason the open failed, since it decides between the full-space
// warning and the log line. The return value tells the caller whether the observer can be left to
// finish the status.
bool DbxLocalCoordinationConsumer::upload(const QString& localPath, const QString& cloudPath, int kind,
                                          std::unique_ptr<CloudFile> file, CloudError error) {
    // The state recorded as agreed is the one of the file this side wrote, found as the write ended.
    CloudEntryInfo entry;
    bool written = file && file->writeFromLocalFile(localPath, &error, &entry);
    const std::optional<CloudEntryInfo> info = written ? std::optional(entry) : std::nullopt;
    if (info) {
        // The local copy takes the time the cloud now holds, so that both compare equal; a local file gone since is
        // not made again.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(info->modified.toSecsSinceEpoch()), 0}};
        // UTIME_OMIT leaves the access time alone and only the modification time is set, in whole
        // seconds. If this fails, the upload counts as failed even though the bytes were written:
        // recording an agreed time that the local file does not carry would make the two sides
        // look different later.
        written = ::utimensat(AT_FDCWD, QFile::encodeName(localPath).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (!info || !written) {
        if (error.code == CloudError::SpaceFull)
            displayAlertDropboxFull();
        else
            QV_LOG(QStringLiteral("Error while writing file %1 in dbx : %2").arg(cloudPath, error.message));
        markPending(localPath, cloudPath, kind);
        return false;
    }
    if (const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(context_)) {
        journal->recordSynchronised(cloudPath, SyncJournal::State::of(info->size, info->modified));
        journal->removePending(cloudPath);
        sync_.saveLater(journal);
    }
    return true;
}

// Compares against the agreed state, not against the local file's own size and time. An entry with
// no recorded state counts as changed, so a file the journal has never seen is protected. A folder
// counts as changed as soon as one descendant does; database files directly listed in it are
// passed over, and an empty folder is unchanged. Without a journal there is nothing to compare
// with and the answer is false.
bool DbxLocalCoordinationConsumer::cloudChangedSinceAgreement(const CloudEntryInfo& entry,
                                                              const QString& localPath) const {
    const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(context_);
    if (!journal)
        return false;
    if (entry.isFolder) {
        CloudError error;
        const std::optional<QList<CloudEntryInfo>> children = fileSystem_->listFolder(entry.path, &error);
        // A folder that cannot be looked into may hold anything: it is not overwritten unseen.
        if (!children)
            return true;
        return std::any_of(children->cbegin(), children->cend(), [this](const CloudEntryInfo& child) {
            // Children get an empty local path, which skips the content comparison and leaves the
            // journal alone to decide.
            return !DbxFileManager::isDatabaseFile(child.path) && cloudChangedSinceAgreement(child, QString());
        });
    }
    const std::optional<SyncJournal::State> agreed = journal->synchronisedState(DbxFileInfo::formatPath(entry.path));
    if (agreed && *agreed == SyncJournal::State::of(entry.size, entry.modified))
        return false;
    // The same bytes as ours (our own upload whose record was lost) put nothing of a peer's at stake.
    return localPath.isEmpty() || !fileSystem_->hasSameContent(entry.path, localPath);
}

// On true the caller must stop without writing, since the cloud version has been handed over and
// the file behind `open` is closed. Folders and missing entries never yield.
bool DbxLocalCoordinationConsumer::yieldsToPeerEdit(const QString& localPath, const QString& cloudPath,
                                                    const std::optional<CloudEntryInfo>& current,
                                                    std::unique_ptr<CloudFile>* open) {
    if (!current || current->isFolder || !cloudChangedSinceAgreement(*current, localPath))
        return false;
    if (open)
        open->reset();
    // A peer's version reached the cloud after the last agreement and before this side looked again: it stays
    // there, and the remote side keeps ours aside before bringing it here.
    QV_LOG(QStringLiteral("%1 changed in the cloud folder since it was last synchronised: this version is kept aside")
               .arg(cloudPath));
    CoordinationManager::notifyLinkedStore(sync_, CoordinationManager::RemoteSide, CoordinationManager::Modify,
                                           std::make_shared<DbxFileInfo>(*current));
    return true;
}

void DbxLocalCoordinationConsumer::createFile(const QvFileInfoPtr& fileInfo) {
    if (!fileSystem_ || fileInfo->path().isEmpty())
        return;
    const QString local = fileInfo->path();
    const QString cloud = cloudPathOf(*fileInfo);
    // A file is skipped when its parent folder's name has fewer than two characters: /s/a/icon is
    // left out, /s/i_7/icon goes on.
    if (QFileInfo(local).dir().dirName().size() < 2)
        return;
    // The cloud file is opened first: the lookup that opens it tells whether a version is there that a peer may
    // have written, and the write then goes where that lookup led.
    CloudError error;
    std::unique_ptr<CloudFile> file = openForUpload(cloud, true, &error);
    // A file that createFile has just made has no earlier version to protect, so its entry is
    // passed only if it existed before. A failed open does not yield either; it goes on to upload,
    // which records it as pending.
    if (yieldsToPeerEdit(local, cloud, file && file->existed() ? file->info() : std::nullopt, &file))
        return;
    const bool itemDocument = DbxPathService::isItemDocument(local);
    sync_.syncManager().setNetworkActivityIndicatorVisible(true);
    if (itemDocument) {
        sync_.pathService().setStatusValue(DropboxItemStatusManager::Uploading, local);
        announceItem(local);
    }
    // Observed before the write, so that the calls announcing the upload reach the observer.
    DbxPathListener::registerForPath(sync_, *fileSystem_, std::make_shared<DbxFilePathListener>(sync_), cloud, false);
    const bool uploaded = upload(local, cloud, SyncJournal::Create, std::move(file), error);
    // An item document's upload is ended by its observer; anything else, or a failed upload, ends here.
    if (!itemDocument || !uploaded)
        sync_.syncManager().setNetworkActivityIndicatorVisible(false);
}

void DbxLocalCoordinationConsumer::modify(const QvFileInfoPtr& fileInfo) {
    if (!fileSystem_ || fileInfo->path().isEmpty() || fileInfo->isDirectory())
        return;
    const QString local = fileInfo->path();
    const QString cloud = cloudPathOf(*fileInfo);
    CloudError error;
    const std::optional<CloudEntryInfo> current = fileSystem_->fileInfo(cloud, &error);
    if (!current) {
        if (error.code == CloudError::NotExist)
            QV_LOG(QStringLiteral("dbx file %1 can't be updated since it doesn't exist").arg(cloud));
        else
            QV_LOG(QStringLiteral("Error while updating %1 in dbx : %2").arg(cloud, error.message));
        markPending(local, cloud, SyncJournal::Modify);
        return;
    }
    if (yieldsToPeerEdit(local, cloud, current))
        return;
    const bool itemDocument = DbxPathService::isItemDocument(local);
    // A change the item model announced ("needs upload") shows as an upload; any other is made quietly and the
    // two calls it causes leave the statuses alone.
    const bool announced =
        itemDocument && sync_.pathService().getStatusValueForKey(local) == DropboxItemStatusManager::NeedsUpload;
    // The guard is set before the write, so it is in place when the resulting calls reach the
    // observer. A quiet change never turns the indicator on, which the last condition of this
    // method relies on.
    if (itemDocument && !announced)
        sync_.pathService().fileHasBeenRemodified(local);
    else
        sync_.syncManager().setNetworkActivityIndicatorVisible(true);
    if (announced) {
        sync_.pathService().setStatusValue(DropboxItemStatusManager::Uploading, local);
        announceItem(local);
    }
    // An observer already registered is kept here, whereas createFile replaces it.
    if (!sync_.pathService().getObserverForPath(cloud))
        DbxPathListener::registerForPath(sync_, *fileSystem_, std::make_shared<DbxFilePathListener>(sync_), cloud,
                                         false);
    CloudError openError;
    std::unique_ptr<CloudFile> file = openForUpload(cloud, false, &openError);
    const bool uploaded = upload(local, cloud, SyncJournal::Modify, std::move(file), openError);
    // Turns off only what was turned on and has no observer left to end it. A plain file ends here
    // whatever the result. An announced item document ends here if the upload failed, but is left
    // to its observer if it succeeded. A quiet item document has nothing to turn off.
    if ((!itemDocument || !uploaded) && (!itemDocument || announced))
        sync_.syncManager().setNetworkActivityIndicatorVisible(false);
}

void DbxLocalCoordinationConsumer::keepPeerVersion(const CloudEntryInfo& entry) {
    // Deleted here, changed by a peer since both last agreed: the peer's version wins and comes back here.
    QV_LOG(QStringLiteral("%1 changed in the cloud folder since it was last synchronised: it is kept, not deleted")
               .arg(entry.path));
    if (const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(context_)) {
        // A pending deletion left in the journal would be sent again later, against the version
        // being kept.
        journal->removePending(DbxFileInfo::formatPath(entry.path));
        sync_.saveLater(journal);
    }
    if (entry.isFolder)
        DbxFileManager(sync_, fileSystem_).processNewDirectory(entry.path);
    else
        CoordinationManager::notifyLinkedStore(sync_, CoordinationManager::RemoteSide, CoordinationManager::Create,
                                               std::make_shared<DbxFileInfo>(entry));
}

// Handles files and folders alike, since the cloud entry found decides how the check runs. The
// local path is passed as empty because a deleted file has no bytes left to compare.
void DbxLocalCoordinationConsumer::remove(const QvFileInfoPtr& fileInfo) {
    if (!fileSystem_)
        return;
    const QString cloud = cloudPathOf(*fileInfo);
    sync_.syncManager().setNetworkActivityIndicatorVisible(true);
    CloudError error;
    if (const std::optional<CloudEntryInfo> current = fileSystem_->fileInfo(cloud, &error)) {
        if (cloudChangedSinceAgreement(*current, QString())) {
            keepPeerVersion(*current);
            sync_.syncManager().setNetworkActivityIndicatorVisible(false);
            return;
        }
        if (!fileSystem_->deleteEntry(cloud, &error))
            QV_LOG(QStringLiteral("Error while deleting %1 in dbx : %2").arg(cloud, error.message));
    } else if (error.code == CloudError::NotExist) {
        QV_LOG(QStringLiteral("dbx file %1 already deleted").arg(cloud));
    } else {
        QV_LOG(QStringLiteral("Error while deleting %1 in dbx : %2").arg(cloud, error.message));
    }
    if (const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(context_)) {
        // `error` holds the outcome of whichever call ran last. NotExist, from the lookup or the
        // deletion, means the goal is reached, so the path is forgotten just as after a success.
        // Any other code keeps the deletion pending.
        if (error.code == CloudError::None || error.code == CloudError::NotExist)
            journal->forget(cloud);
        else
            journal->addPending(cloud, SyncJournal::Delete);
        sync_.saveLater(journal);
    }
    sync_.syncManager().setNetworkActivityIndicatorVisible(false);
}
