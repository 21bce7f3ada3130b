/*
 * Applies changes reported from the cloud folder to the local store. Create, modify and remove
 * first turn the reported path into a checked pair of local and cloud paths, and then act on the
 * disk. Modify lets the journal decide which side changed since the last agreement, and
 * accordingly downloads, sends the local version up, or sets a copy of it aside before
 * downloading. File content arrives through download, which records the new agreement only after
 * the write succeeded. Local files that must survive a cloud removal are handed back to the
 * coordination as local events.
 */
#include "sync/dropbox/RemoteCoordinationConsumer.h"

#include "sync/StoreFileWriter.h"
#include "sync/StoreLayout.h"
#include "sync/SyncContext.h"
#include "sync/SyncJournal.h"
#include "sync/cloud/CloudAccountManager.h"
#include "sync/cloud/CloudFile.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/cloud/CloudPath.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxFileInfo.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/dropbox/DropboxItemStatusManager.h"
#include "sync/dropbox/LiveLocalFileInfo.h"
#include "sync/icloud/iCloudSynchronisationManager.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "store/stores/ContextObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const QString RemoteCoordinationConsumer::DropboxItemDownloaded = QStringLiteral("DropboxItemDownloaded");

namespace {

// Raises the activity indicator for as long as it lives.
class Activity {
public:
    explicit Activity(SyncContext& sync) : sync_(sync) { sync_.syncManager().setNetworkActivityIndicatorVisible(true); }
    ~Activity() { sync_.syncManager().setNetworkActivityIndicatorVisible(false); }
    // Copying is ruled out because the destructor of a copy would lower the indicator a second
    // time while the work is still going on.
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

private:
    SyncContext& sync_;
};

void announceItem(const QString& localPath) {
    // The id is worked out before queueing, so the block owns its own string and does not refer to
    // a path that may be gone when it runs.
    const QString itemId = DbxPathService::itemIdForPath(localPath);
    MainQueue::async([itemId] {
        NotificationCenter::defaultCenter().post(Notifications::StatusItemChanged, {},
                                                 {{Notifications::Key::itemID, itemId}});
    });
}

} // namespace

RemoteCoordinationConsumer::RemoteCoordinationConsumer(SyncContext& sync, std::shared_ptr<ContextObject> store)
    : sync_(sync), context_(std::move(store)) {}

std::shared_ptr<CoordinationConsumer> RemoteCoordinationConsumer::make(SyncContext& sync,
                                                                       const std::shared_ptr<ContextObject>& store) {
    return std::make_shared<RemoteCoordinationConsumer>(sync, store);
}

std::optional<RemoteCoordinationConsumer::Target> RemoteCoordinationConsumer::targetFor(const QvFileInfo& info) const {
    if (!context_ || info.path().isEmpty())
        return std::nullopt;
    // The reported path is brought to its cloud form and back to a local one, so both halves of
    // the target come from the same checked path. The store's root, "/", is refused as well:
    // otherwise a removal reported for it would empty the whole store.
    const QString cloud = DbxPathService::cloudPathForLocalPath(context_->directoryPath(), info.path());
    const std::optional<QString> local = DbxPathService::localPathForCloudPath(context_->directoryPath(), cloud);
    if (!local || cloud == QLatin1String("/")) {
        QV_WARN(QStringLiteral("A cloud path that would leave the store was refused: %1").arg(info.path()));
        return std::nullopt;
    }
    // The path passed the checks as the local path was made from it.
    return Target{*local, DbxFileInfo::formatPath(cloud)};
}

bool RemoteCoordinationConsumer::download(const Target& target, bool localKept) {
    const std::shared_ptr<CloudFileSystem> fileSystem = sync_.accounts().fileSystem();
    CloudError error;
    // Without a file system the result is null too, so having no linked account ends here like a
    // file that cannot be opened, with an empty error message.
    std::unique_ptr<CloudFile> file = fileSystem ? fileSystem->openFile(target.cloud, &error) : nullptr;
    if (!file) {
        QV_LOG(QStringLiteral("Error: couldn't open the file %1 : %2").arg(target.cloud, error.message));
        return false;
    }
    // The state recorded as agreed is the one of the file read, taken from the same opening.
    CloudEntryInfo info;
    // The limit depends on the kind of file and on the context's largest cloud file; the same
    // value bounds the opening and the reading or copying that follows.
    const qint64 limit = StoreLayout::limitFor(target.cloud, sync_.largestCloudFile());
    const std::unique_ptr<QFile> content = file->openForReading(limit, &error, &info);
    if (!content) {
        QV_LOG(
            QStringLiteral("Error retrieving the data of the dropbox file %1 : %2").arg(target.cloud, error.message));
        return false;
    }
    QString why;
    bool written = false;
    if (StoreLayout::isPropertyList(target.cloud)) {
        // An information or key file must read, and describe what its folder names, before it replaces anything: a
        // damaged or empty one would leave the tree and the database disagreeing, or hide the readable version.
        const std::optional<QByteArray> bytes = StoreLayout::readInformationFile(*content, target.cloud, limit, &why);
        if (!bytes) {
            QV_WARN(QStringLiteral("%1 from the cloud folder was refused: %2").arg(target.cloud, why));
            return false;
        }
        written = StoreFileWriter::writeFile(*context_, target.local, *bytes, info.modified, &why, &sync_.writeBatch());
    } else {
        // A local document about to be replaced by content that cannot be read is kept first, and
        // if that fails the download stops with the local file untouched. The step is skipped when
        // the caller has already set the local version aside, which avoids a second copy.
        if (!localKept &&
            !StoreFileWriter::keepDocumentBeforeUnreadableReplacement(*context_, target.local, target.cloud, *content))
            return false;
        written = StoreFileWriter::copyFile(*context_, target.local, *content, limit, info.modified, &why,
                                            &sync_.writeBatch());
    }
    if (!written) {
        QV_LOG(QStringLiteral("Error: writing the file failed %1: %2").arg(target.local, why));
        return false;
    }
    // Reached only after the write, so the journal never claims agreement on bytes that did not
    // arrive. The write was given the same modification time that is recorded here, which lets the
    // local file match the agreed state in later comparisons.
    if (const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(context_)) {
        journal->recordSynchronised(target.cloud, SyncJournal::State::of(info.size, info.modified));
        journal->removePending(target.cloud);
        sync_.saveLater(journal);
    }
    return true;
}

// Nothing is transferred here: the file is reported as if it had just changed locally, and the
// upload takes the usual path for local events.
void RemoteCoordinationConsumer::sendUp(const QString& localPath, int kind) {
    CoordinationManager::notifyLinkedStore(sync_, CoordinationManager::LocalSide, kind,
                                           LiveLocalFileInfo::initWithFilePath(localPath));
}

void RemoteCoordinationConsumer::create(const QvFileInfoPtr& fileInfo) {
    const std::optional<Target> target = targetFor(*fileInfo);
    if (!target || !StoreLayout::admits(target->cloud, fileInfo->isDirectory()))
        return;
    const Activity activity(sync_);
    if (fileInfo->isDirectory()) {
        // A folder that exists already is no error, so the same event may arrive twice.
        if (!QFileInfo::exists(target->local) && !StoreFileWriter::makeFolder(*context_, target->local))
            QV_LOG(QStringLiteral("Error: Create folder failed %1").arg(target->local));
        return;
    }
    // Create compares nothing, so it must not overwrite: the file here may hold edits the cloud
    // has not seen. Weighing the two versions is left to modify.
    if (QFileInfo::exists(target->local)) {
        QV_LOG(QStringLiteral("the file already exist %1").arg(target->local));
        return;
    }
    // The notification is sent only for item documents whose content really arrived, not for other
    // files or failed downloads.
    if (download(*target) && DbxPathService::isItemDocument(target->local))
        NotificationCenter::defaultCenter().post(DropboxItemDownloaded);
}

void RemoteCoordinationConsumer::modify(const QvFileInfoPtr& fileInfo) {
    const std::optional<Target> target = targetFor(*fileInfo);
    if (!target)
        return;
    if (fileInfo->isDirectory()) {
        QV_LOG(QStringLiteral("A directory cannot be modified"));
        return;
    }
    if (!StoreLayout::admits(target->cloud, false))
        return;
    const LiveLocalFileInfo local(target->local);
    if (local.isDirectory()) {
        QV_LOG(QStringLiteral("the file is a directory %1").arg(target->local));
        return;
    }
    // With nothing here to compare or to keep, the change amounts to a new file. Create works out
    // the target again and downloads it.
    if (!QFileInfo::exists(target->local)) {
        QV_LOG(QStringLiteral("the file should exist so it will be recreated %1").arg(target->local));
        create(fileInfo);
        return;
    }
    const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(context_);
    // The journal weighs the file as it is here and the reported cloud version against the last
    // agreed state. Without a journal there is no such state, and the cloud version is taken.
    SyncJournal::Verdict verdict =
        journal ? journal->compare(target->cloud, SyncJournal::State::of(local.size(), local.lastModified()),
                                   SyncJournal::State::of(fileInfo->size(), fileInfo->lastModified()))
                : SyncJournal::Verdict::CloudChanged;
    const std::shared_ptr<CloudFileSystem> fileSystem = sync_.accounts().fileSystem();
    // Alike by size and second but not by content: the cloud's bytes are the newer ones.
    if (verdict == SyncJournal::Verdict::Same && fileSystem &&
        !fileSystem->hasSameContent(target->cloud, target->local))
        verdict = SyncJournal::Verdict::CloudChanged;
    // Same can only come from the journal's comparison, so the journal is not null here. Nothing
    // is transferred; the agreement is merely renewed with the current local size and date.
    if (verdict == SyncJournal::Verdict::Same) {
        journal->recordSynchronised(target->cloud, SyncJournal::State::of(local.size(), local.lastModified()));
        sync_.saveLater(journal);
        return;
    }
    if (verdict == SyncJournal::Verdict::LocalChanged) {
        // Only this side changed since the last agreement: its version goes up instead.
        QV_LOG(QStringLiteral("Local changes of %1 are sent instead of being overwritten").arg(target->cloud));
        sendUp(target->local, CoordinationManager::Modify);
        return;
    }
    // The local version is copied aside before the cloud's replaces it. If it cannot be read, or
    // no copy results (an empty name), the download is given up, since it would destroy the only
    // copy of the local edits.
    if (verdict == SyncJournal::Verdict::BothChanged) {
        QFile mine(target->local);
        if (!mine.open(QIODevice::ReadOnly) ||
            StoreFileWriter::keepConflictCopy(*context_, mine, mine.size(), target->cloud,
                                              StoreFileWriter::Origin::Here)
                .isEmpty()) {
            QV_WARN(QStringLiteral("%1 changed on both sides and is left as it is here").arg(target->cloud));
            return;
        }
    }
    const Activity activity(sync_);
    const bool itemDocument = DbxPathService::isItemDocument(target->local);
    // Only item documents count towards an item's badge, so only they get a status. It is set
    // before the transfer, so that the badge shows 32 while the transfer runs.
    if (itemDocument) {
        sync_.pathService().setStatusValue(DropboxItemStatusManager::Downloading, target->local);
        announceItem(target->local);
    }
    // The flag is true only after a conflict, where the copy made above already preserves the
    // local version.
    download(*target, verdict == SyncJournal::Verdict::BothChanged);
    // This runs whether or not the download succeeded; otherwise a failed one would leave the
    // badge at 32.
    if (itemDocument) {
        sync_.pathService().removeStatusValueForKey(target->local);
        announceItem(target->local);
    }
}

void RemoteCoordinationConsumer::removeLocalTree(const Target& target) {
    const LiveLocalFileInfo local(target.local);
    const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(context_);
    if (local.isDirectory()) {
        const QStringList names =
            QDir(target.local).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Each child is judged on its own, with both paths extended in step so that the journal is
        // asked about the matching cloud entry.
        for (const QString& name : names)
            removeLocalTree(Target{target.local + QLatin1Char('/') + name, target.cloud + QLatin1Char('/') + name});
        // The folder goes only when its content is gone. If it held a and b, and b was edited
        // here, a is removed, b stays to be sent up, and the folder remains around it.
        if (QDir(target.local).isEmpty() && StoreFileWriter::remove(*context_, target.local) && journal)
            journal->forget(target.cloud);
        return;
    }
    // Only a file that still has exactly the agreed size and date may be deleted. If 120 bytes
    // were agreed on and the file now has 130, it is kept; without a journal nothing counts as
    // agreed, so every file is kept.
    const std::optional<SyncJournal::State> agreed = journal ? journal->synchronisedState(target.cloud) : std::nullopt;
    if (!agreed || *agreed != SyncJournal::State::of(local.size(), local.lastModified())) {
        // Never agreed on, or changed here since: nothing is lost, the file goes up again.
        QV_LOG(QStringLiteral("%1 was removed from the cloud folder but changed here: it is sent again")
                   .arg(target.cloud));
        // The old agreement described a cloud file that no longer exists. It is dropped before the
        // file is reported, and the report says Create, not Modify, for the same reason.
        if (journal)
            journal->forget(target.cloud);
        sendUp(target.local, CoordinationManager::Create);
        return;
    }
    // When the removal fails the agreement stays on record, so a later removal event can still
    // recognise the file as unchanged.
    if (!StoreFileWriter::remove(*context_, target.local)) {
        QV_LOG(QStringLiteral("Error: removing %1 failed").arg(target.local));
        return;
    }
    // The journal is not null here, because an agreed state was found in it above.
    journal->forget(target.cloud);
}

void RemoteCoordinationConsumer::remove(const QvFileInfoPtr& fileInfo) {
    const std::optional<Target> target = targetFor(*fileInfo);
    if (!target)
        return;
    if (!QFileInfo::exists(target->local)) {
        QV_LOG(QStringLiteral("File doesn't exist or already removed %1").arg(target->local));
        return;
    }
    removeLocalTree(*target);
    // The recursion only changes the journal in memory; one save is requested for the whole tree
    // instead of one for each file.
    if (const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(context_))
        sync_.saveLater(journal);
}
