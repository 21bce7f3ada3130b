/*
 * Folds the statuses that the path service holds for an item's files into one badge value, and
 * marks freshly written files as waiting for upload. The queries keep nothing between calls, so a
 * badge is as current as the recorded statuses at that moment. While no account is linked, the
 * statuses still on record are ignored. Marking a file ends with a StatusItemChanged notification,
 * after which a listener can ask for the badge again.
 */
#include "sync/dropbox/DropboxItemStatusManager.h"

#include "sync/SyncContext.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/dropbox/DropboxLinkingUtil.h"

#include "model/items/ItemInterationController.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "store/stores/ContextObject.h"

namespace {

// The order is the priority of the fold: with one file at 33 and another at 31, the item shows 31.
constexpr int kFoldOrder[] = {DropboxItemStatusManager::NeedsDownload, DropboxItemStatusManager::Downloading,
                              DropboxItemStatusManager::NeedsUpload, DropboxItemStatusManager::Uploading};

} // namespace

QStringList DropboxItemStatusManager::countedFiles(ItemInterationController& item) {
    QStringList files{item.urlForFileType(1)};
    if (item.hasCustomCardBackground())
        files << item.urlForFileType(2);
    if (item.hasFileDocument())
        files << item.urlForFileType(3);
    if (item.hasFileDocument2())
        files << item.urlForFileType(4);
    // A null QString compares equal to an empty one, so this drops each file type for which the
    // item gave no path.
    files.removeAll(QString());
    return files;
}

int DropboxItemStatusManager::statusForFiles(SyncContext& sync, const QStringList& localFiles) {
    if (DropboxLinkingUtil::linkedUserID(sync).isEmpty())
        return UpToDate;
    const DbxPathService& paths = sync.pathService();
    // Statuses are the outer loop so that priority wins over the order of the files: a list
    // holding 34 and then 32 gives 32, not 34.
    for (const int status : kFoldOrder) {
        for (const QString& file : localFiles) {
            if (paths.getStatusValueForKey(file).value_or(0) == status)
                return status;
        }
    }
    return UpToDate;
}

int DropboxItemStatusManager::dropboxStatusForItem(SyncContext& sync, ItemInterationController& item) {
    if (DropboxLinkingUtil::linkedUserID(sync).isEmpty())
        return UpToDate;
    return statusForFiles(sync, countedFiles(item));
}

bool DropboxItemStatusManager::isItemInStatus(SyncContext& sync, int status, ItemInterationController& item) {
    if (DropboxLinkingUtil::linkedUserID(sync).isEmpty())
        return false;
    const DbxPathService& paths = sync.pathService();
    // This is no fold: an item with files at 31 and 33 is in both statuses, although its badge
    // shows only 31.
    for (const QString& file : countedFiles(item)) {
        if (paths.getStatusValueForKey(file).value_or(0) == status)
            return true;
    }
    return false;
}

void DropboxItemStatusManager::markNeedsUpload(SyncContext& sync, const std::shared_ptr<ContextObject>& store,
                                               const QString& path) {
    if (!store || !store->shareAcrossMultipleDevice() || store->isICloudStore() ||
        !DbxPathService::isItemDocument(path))
        return;
    DbxPathService& paths = sync.pathService();
    // A status already present is kept, so a write during a transfer does not turn 32 or 34 back
    // into 33, and repeated writes post no further notifications.
    if (paths.getStatusValueForKey(path))
        return;
    paths.setStatusValue(NeedsUpload, path);
    const QString itemId = DbxPathService::itemIdForPath(path);
    MainQueue::async([itemId] {
        NotificationCenter::defaultCenter().post(Notifications::StatusItemChanged, {},
                                                 {{Notifications::Key::itemID, itemId}});
    });
}
