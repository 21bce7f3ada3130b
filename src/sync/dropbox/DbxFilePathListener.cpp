/*
 * Reacts to a change of one observed cloud file by comparing the cloud entry with the store's file
 * and passing a Modify or Delete event to the remote side. Before comparing, it settles the upload
 * status of an item document, which takes two calls. The statuses, the guard and the observer
 * registration live in DbxPathService, shared with the code that uploads.
 */
#include "sync/dropbox/DbxFilePathListener.h"

#include "sync/SyncContext.h"
#include "sync/SyncJournal.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxFileInfo.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/icloud/iCloudSynchronisationManager.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"

namespace {

void announceItem(const QString& localPath) {
    const QString itemId = DbxPathService::itemIdForPath(localPath);
    MainQueue::async([itemId] {
        NotificationCenter::defaultCenter().post(Notifications::StatusItemChanged, {},
                                                 {{Notifications::Key::itemID, itemId}});
    });
}

} // namespace

void DbxFilePathListener::processOnPathChange(CloudFileSystem& fileSystem, const QString& path) {
    // An observer the registry no longer names for this path takes itself off the client and does
    // nothing more.
    if (dbxPathService_.getObserverForPath(path).get() != this) {
        fileSystem.removeObserver(this);
        return;
    }
    struct stat localStat {};
    const std::shared_ptr<LiveLocalFileInfo> local = dbxPathService_.findByPath(path, &localStat);
    CloudError error;
    const std::optional<CloudEntryInfo> info = fileSystem.fileInfo(path, &error);
    if (info) {
        // isFileRemodified uses up one guarded call whenever it is asked, so it is asked once per
        // call and only for item documents. With an unguarded status of 34, the first call stores
        // the marker; the second finds it, clears both keys and turns the indicator off.
        if (local && DbxPathService::isItemDocument(local->path()) &&
            !dbxPathService_.isFileRemodified(local->path()) && dbxPathService_.getStatusValueForKey(local->path())) {
            const QString marker = local->path() + QStringLiteral("first");
            if (dbxPathService_.getStatusValueForKey(marker)) {
                dbxPathService_.removeStatusValueForKey(local->path());
                dbxPathService_.removeStatusValueForKey(marker);
                announceItem(local->path());
                sync_.syncManager().setNetworkActivityIndicatorVisible(false);
            } else {
                dbxPathService_.setStatusValue(0, marker);
            }
        }
        if (local) {
            // The local state the lookup found, moments ago.
            const auto [size, modified] = LiveLocalFileInfo::sizeAndModifiedOf(localStat);
            // Contents are compared only once size and time agree; a difference in either is
            // enough to send Modify.
            if (SyncJournal::State::of(size, modified) == SyncJournal::State::of(info->size, info->modified) &&
                fileSystem.hasSameContent(path, local->path()))
                return;
        }
        notifyWithEvent(CoordinationManager::Modify, std::make_shared<DbxFileInfo>(*info));
        return;
    }
    if (error.code == CloudError::NotExist) {
        if (local) {
            QV_LOG(QStringLiteral("The file %1 was removed from the cloud folder").arg(path));
            notifyWithEvent(CoordinationManager::Delete, local);
            fileSystem.removeObserver(this);
        }
        return;
    }
    QV_LOG(QStringLiteral("Error while path changing file %1 in dbx : %2").arg(path, error.message));
}
