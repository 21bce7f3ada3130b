/*
 * Compares the linked store with the cloud folder and sends the differences out as events.
 * forceSync() is the way in: it checks that the folder is available, asks the deletion brake,
 * creates the base folders, walks the trees and saves the journal. reconcileDbPath() goes through
 * the cloud listing first, with reconcileFile() for files present on both sides, and then hands
 * what the listing lacks to handleLocalOnly(). processNewDirectory() and
 * processNewLocalDirectory() announce whole trees that one side lacks. A failed lookup or listing
 * ends its branch without a deletion.
 */
#include "sync/dropbox/DbxFileManager.h"

#include "sync/StoreFileWriter.h"
#include "sync/SyncContext.h"
#include "sync/SyncJournal.h"
#include "sync/cloud/CloudFile.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxDirectoryPathListener.h"
#include "sync/dropbox/DbxFileInfo.h"
#include "sync/dropbox/DbxFilePathListener.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/dropbox/DropboxLinkingUtil.h"
#include "sync/dropbox/LiveLocalFileInfo.h"

#include "platform/Log.h"
#include "store/stores/ContextObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Tests the end of the path itself, so entries inside such a folder do not match; callers must
// skip the folder before going into it.
bool isPrivateFolder(const QString& path) {
    return path.endsWith(QLatin1String(".nosync"));
}

} // namespace

// journal_ is looked up from store_, so store_ must stay declared before it in the class: members
// are initialised in the order of declaration.
DbxFileManager::DbxFileManager(SyncContext& sync, std::shared_ptr<CloudFileSystem> fileSystem)
    : sync_(sync), dbxPathService_(sync.pathService()), fileSystem_(std::move(fileSystem)),
      store_(sync.linkedDropboxStore()), journal_(sync.journalForStore(store_)) {}

// The suffix is what follows the last dot: "a.sqlite-wal" counts as a database, "a.sqlite.bak"
// does not.
bool DbxFileManager::isDatabaseFile(const QString& path) {
    return QFileInfo(path).suffix().contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
}

bool DbxFileManager::admitRemovals(SyncContext& sync, const QStringList& removedPaths) {
    // The brake is told of a look that found nothing gone, too.
    if (removedPaths.isEmpty())
        return sync.deletionBrake().admit(0, 0);
    // Without a journal no file is known as agreed on, so there is nothing to count and the look
    // goes on.
    const std::shared_ptr<SyncJournal> journal = sync.journalForStore(sync.linkedDropboxStore());
    if (!journal)
        return true;
    int deletions = 0;
    for (const QString& path : removedPaths) {
        const QString cloudPath = DbxFileInfo::formatPath(path);
        // A path counts when it was agreed on and is still here. With three paths gone, two of
        // them counting, and 40 agreed files, the brake is asked about 2 of 40.
        if (journal->synchronisedState(cloudPath) && sync.pathService().findByPath(cloudPath))
            ++deletions;
    }
    return sync.deletionBrake().admit(deletions, int(journal->synchronisedPaths().size()));
}

// Needs the file system and the journal, which forceSync() checks before the call. It asks the
// client about each agreed path, and an error other than NotExist is not counted as a deletion.
int DbxFileManager::countLocalDeletions() const {
    int count = 0;
    for (const QString& cloudPath : journal_->synchronisedPaths()) {
        CloudError error;
        if (!fileSystem_->fileInfo(cloudPath, &error) && error.code == CloudError::NotExist &&
            dbxPathService_.findByPath(cloudPath))
            ++count;
    }
    return count;
}

bool DbxFileManager::forceSync(const QString& path, bool keepAll, bool allowMassDeletion) {
    CloudError error;
    // The pointers are tested first, as isAvailable() is called through one of them; if one is
    // null, the logged message has no client error in it.
    if (!fileSystem_ || !store_ || !journal_ || !fileSystem_->isAvailable(&error)) {
        QV_LOG(QStringLiteral("Synchronisation waits: %1").arg(error.message));
        return false;
    }
    // The client's first look at the folder comes before anything is compared with it.
    if (!fileSystem_->isFirstSyncCompleted() && !fileSystem_->scanNow())
        return false;
    // With keepAll the count is not needed, because handleLocalOnly() then sends no Delete. The
    // brake comes before initFirstTime(), so a held reconcile has created no folder and sent no
    // event.
    if (!keepAll && !allowMassDeletion &&
        !sync_.deletionBrake().admit(countLocalDeletions(), int(journal_->synchronisedPaths().size())))
        return false;
    initFirstTime();
    reconcileDbPath(path, true, keepAll);
    (void)journal_->save();
    // Asked again, since the folder may have become unavailable during the walk; the caller then
    // gets false although events may have been sent.
    return fileSystem_->isAvailable();
}

void DbxFileManager::initFirstTime() {
    // Results are dropped: a folder that could not be created does not stop the reconcile.
    for (const char* folder : {"/RootUserDocument", "/contextKeys", "/synchInfo"})
        (void)fileSystem_->createFolder(QString::fromLatin1(folder));
}

// The linked store is looked up anew for each event, so after an unlinking the events no longer
// depend on the store_ held here.
void DbxFileManager::notifyWithEvent(int side, int kind, const QvFileInfoPtr& fileInfo) {
    CoordinationManager::notifyLinkedStore(sync_, side, kind, fileInfo);
}

void DbxFileManager::addObserverForPathAndChildren(const QString& path) {
    DbxPathListener::registerForPath(sync_, *fileSystem_, std::make_shared<DbxDirectoryPathListener>(sync_), path,
                                     true);
}

void DbxFileManager::addObserverForPath(const QString& path) {
    DbxPathListener::registerForPath(sync_, *fileSystem_, std::make_shared<DbxFilePathListener>(sync_), path, false);
}

void DbxFileManager::reconcileDbPath(const QString& path, bool withParent, bool keepAll) {
    // Checked at each level of the recursion, so unlinking the account during a walk stops it at
    // the next folder.
    if (DropboxLinkingUtil::linkedUserID(sync_).isEmpty())
        return;
    const std::shared_ptr<LiveLocalFileInfo> local = dbxPathService_.findByPath(path);
    if (isPrivateFolder(path))
        return;
    // The store has no such folder, so there is nothing to compare and the whole cloud tree is
    // announced as new.
    if (!local) {
        processNewDirectory(path);
        return;
    }
    // The recursion below passes false, because the loop has already registered the subfolder.
    if (withParent)
        addObserverForPathAndChildren(path);
    CloudError error;
    const std::optional<QList<CloudEntryInfo>> entries = fileSystem_->listFolder(path, &error);
    if (!entries) {
        // Nothing of a folder that cannot be listed is touched, least of all deleted.
        QV_LOG(QStringLiteral("Error while getting list of file in %1 : %2").arg(path, error.message));
        return;
    }
    QSet<QString> listed;
    for (const CloudEntryInfo& entry : *entries) {
        if (isDatabaseFile(entry.path))
            continue;
        const QString cloudPath = DbxFileInfo::formatPath(entry.path);
        // Stored folded, so that a local name differing in letter case alone is not taken for one
        // the cloud lacks.
        listed.insert(CloudPath::folded(cloudPath));
        if (entry.isFolder) {
            addObserverForPathAndChildren(entry.path);
            reconcileDbPath(entry.path, false, keepAll);
            continue;
        }
        const std::shared_ptr<LiveLocalFileInfo> file = dbxPathService_.findByPath(entry.path);
        if (!file) {
            // A file in the cloud and not here is either new there or deleted here. The journal's
            // pending Delete tells the two apart; without it, a deleted file would come back.
            if (journal_->pendingChange(cloudPath) == SyncJournal::Delete) {
                // Deleted here while the deletion could not reach the cloud: it is carried out now.
                notifyWithEvent(CoordinationManager::LocalSide, CoordinationManager::Delete,
                                std::make_shared<DbxFileInfo>(entry));
                continue;
            }
            notifyWithEvent(CoordinationManager::RemoteSide, CoordinationManager::Create,
                            std::make_shared<DbxFileInfo>(entry));
        } else {
            reconcileFile(cloudPath, *file, keepAll);
        }
        addObserverForPath(entry.path);
    }
    // Every local entry the listing lacks is looked at, whatever the counts on both sides.
    if (!fileSystem_->isAvailable())
        return;
    // Reached only if the folder is still available after the listing, since names missing from a
    // lost folder would look like deletions.
    for (const std::shared_ptr<LiveLocalFileInfo>& entry : dbxPathService_.findExistingforParentPath(path)) {
        if (isDatabaseFile(entry->path()) || isPrivateFolder(entry->path()))
            continue;
        const QString cloudPath =
            DbxFileInfo::formatPath(DbxPathService::cloudPathForLocalPath(store_->directoryPath(), entry->path()));
        // Example: with "/c_AB.txt" and "/c_CD.txt" here and "/c_ab.txt" listed, only the second
        // goes to handleLocalOnly().
        if (!listed.contains(CloudPath::folded(cloudPath)))
            handleLocalOnly(*entry, cloudPath, keepAll);
    }
}

void DbxFileManager::reconcileFile(const QString& cloudPath, const LiveLocalFileInfo& local, bool keepAll) {
    // The entry is read again instead of using the listing's. If it is gone or cannot be read by
    // now, the file is left alone.
    const std::optional<CloudEntryInfo> cloud = fileSystem_->fileInfo(cloudPath);
    if (!cloud)
        return;
    const SyncJournal::State localState = SyncJournal::State::of(local.size(), local.lastModified());
    const SyncJournal::State cloudState = SyncJournal::State::of(cloud->size, cloud->modified);
    const auto localInfo = LiveLocalFileInfo::initWithFilePath(local.path());
    switch (journal_->compare(cloudPath, localState, cloudState)) {
    case SyncJournal::Verdict::Same:
        // Both sides are equal, so this state becomes the agreed one and a change still waiting
        // for this path has nothing left to do.
        journal_->recordSynchronised(cloudPath, localState);
        journal_->removePending(cloudPath);
        return;
    case SyncJournal::Verdict::LocalChanged:
        notifyWithEvent(CoordinationManager::LocalSide, CoordinationManager::Modify, localInfo);
        return;
    case SyncJournal::Verdict::CloudChanged:
        notifyWithEvent(CoordinationManager::RemoteSide, CoordinationManager::Modify,
                        std::make_shared<DbxFileInfo>(*cloud));
        return;
    case SyncJournal::Verdict::BothChanged:
        break;
    }
    // Only a strictly older cloud version gives way. With equal times, or without keepAll, the
    // cloud's version comes down.
    if (keepAll && cloudState.modified < localState.modified) {
        // First use: the newer local file goes up; the cloud's version is kept aside here first.
        std::unique_ptr<CloudFile> file = fileSystem_->openFile(cloudPath);
        const qint64 limit = sync_.largestCloudFile();
        const std::unique_ptr<QFile> theirs = file ? file->openForReading(limit) : nullptr;
        // An empty result means that the copy was not kept. Sending ours up would then overwrite
        // the cloud's version with no copy left of it.
        const bool kept = theirs && !StoreFileWriter::keepConflictCopy(*store_, *theirs, limit, cloudPath,
                                                                       StoreFileWriter::Origin::Cloud)
                                         .isEmpty();
        // The client's file is let go before an event is sent that replaces it.
        file.reset();
        if (!kept) {
            QV_WARN(QStringLiteral("%1 differs on both sides and is left as it is").arg(cloudPath));
            return;
        }
        // The cloud's version is safe here now: ours may replace it.
        journal_->recordSynchronised(cloudPath, cloudState);
        notifyWithEvent(CoordinationManager::LocalSide, CoordinationManager::Modify, localInfo);
        dbxPathService_.setStatusValue(0, local.path() + QStringLiteral("first"));
        return;
    }
    // The cloud's version comes down; the remote consumer sets the local one aside.
    notifyWithEvent(CoordinationManager::RemoteSide, CoordinationManager::Modify,
                    std::make_shared<DbxFileInfo>(*cloud));
}

void DbxFileManager::handleLocalOnly(const LiveLocalFileInfo& local, const QString& cloudPath, bool keepAll) {
    const auto info = LiveLocalFileInfo::initWithFilePath(local.path());
    if (local.isDirectory()) {
        // If the journal knows nothing at or below the path, the folder never was in agreement, so
        // its absence from the cloud means new here and not deleted there.
        if (keepAll || !journal_->knowsAtOrBelow(cloudPath)) {
            processNewLocalDirectory(local.path());
            return;
        }
        // A folder agreed on before and gone from the cloud: the remote consumer removes what is unchanged and
        // sends the rest up again.
        notifyWithEvent(CoordinationManager::RemoteSide, CoordinationManager::Delete, info);
        return;
    }
    // Only the presence of an agreed state is tested; its value is not compared with the file
    // here.
    const std::optional<SyncJournal::State> agreed = journal_->synchronisedState(cloudPath);
    if (!keepAll && agreed) {
        notifyWithEvent(CoordinationManager::RemoteSide, CoordinationManager::Delete, info);
        return;
    }
    // Never agreed on, or first use: the file is taken as new and goes up.
    notifyWithEvent(CoordinationManager::LocalSide, CoordinationManager::Create, info);
}

// The folder's Create is sent before those of its content, so consumers meet a parent before its
// children.
void DbxFileManager::processNewDirectory(const QString& path) {
    CloudError error;
    const std::optional<CloudEntryInfo> folder = fileSystem_->fileInfo(path, &error);
    if (!folder)
        return;
    notifyWithEvent(CoordinationManager::RemoteSide, CoordinationManager::Create,
                    std::make_shared<DbxFileInfo>(*folder));
    // The observer is registered before the listing, so an entry added in between is either listed
    // or announced.
    addObserverForPathAndChildren(path);
    const std::optional<QList<CloudEntryInfo>> entries = fileSystem_->listFolder(path, &error);
    if (!entries) {
        QV_LOG(QStringLiteral("Error while getting list of file in %1 : %2").arg(path, error.message));
        return;
    }
    for (const CloudEntryInfo& entry : *entries) {
        // Databases never travel, in a new folder neither.
        if (isDatabaseFile(entry.path))
            continue;
        if (entry.isFolder) {
            // The call looks the subfolder up again and sends its Create and registers its
            // observer itself, so neither is done here.
            processNewDirectory(entry.path);
            continue;
        }
        notifyWithEvent(CoordinationManager::RemoteSide, CoordinationManager::Create,
                        std::make_shared<DbxFileInfo>(entry));
        addObserverForPath(entry.path);
    }
}

// Sends a Create for the folder and then for its content, in order of name, without asking the
// journal about single files.
void DbxFileManager::processNewLocalDirectory(const QString& localPath) {
    notifyWithEvent(CoordinationManager::LocalSide, CoordinationManager::Create,
                    LiveLocalFileInfo::initWithFilePath(localPath));
    // Hidden entries are left out, because QDir lists them only when QDir::Hidden is given.
    const QStringList names = QDir(localPath).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString child = localPath + QLatin1Char('/') + name;
        const QFileInfo info(child);
        // Links are skipped because isDir() follows them: one pointing to a parent folder would
        // make the recursion circle, and others could lead out of the store.
        if (info.isSymLink() || isDatabaseFile(child) || isPrivateFolder(child))
            continue;
        if (info.isDir())
            processNewLocalDirectory(child);
        else
            notifyWithEvent(CoordinationManager::LocalSide, CoordinationManager::Create,
                            LiveLocalFileInfo::initWithFilePath(child));
    }
}
