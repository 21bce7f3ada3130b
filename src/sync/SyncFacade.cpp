/*
 * Connects the store and the item model to the Dropbox engine and to iCloud. install() builds a
 * context, registers one facade as bridge, services and item hand-over, then starts Dropbox and
 * watches the linked folder. A local change comes in through notifySystem() and is posted to the
 * context's executor, while forceSync() posts there too but waits for the result. Status and
 * account questions are answered directly from the context, and the iCloud calls are passed on to
 * the parts of one iCloudServices object. The facade and its iCloud part share the same
 * SyncContext.
 */
#include "sync/SyncFacade.h"

#include "sync/ConflictCopies.h"
#include "sync/DropboxStoreLookup.h"
#include "sync/QueueExecutor.h"
#include "sync/SyncContext.h"
#include "sync/cloud/CloudAccountManager.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/cloud/CloudFolderWatcher.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxFileManager.h"
#include "sync/dropbox/DbxLocalCoordinationConsumer.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/dropbox/DropboxItemStatusManager.h"
#include "sync/dropbox/DropboxLinkingUtil.h"
#include "sync/dropbox/LiveLocalFileInfo.h"
#include "sync/dropbox/RemoteCoordinationConsumer.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudItemStatusManager.h"
#include "sync/icloud/iCloudKeyManagement.h"
#include "sync/icloud/iCloudLocalSynchronizationManager.h"
#include "sync/icloud/iCloudServices.h"
#include "sync/icloud/iCloudSynchronisationManager.h"

#include "model/items/ItemICFactory.h"
#include "model/items/ItemInterationController.h"
#include "platform/OperationQueue.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextObject.h"
#include "store/stores/TreeRecordWriter.h"

#include <QSemaphore>

// The argument is moved from, so the iCloud services are built from the member. This relies on
// context_ being declared before icloud_, which also makes icloud_ go first on destruction.
SyncFacade::SyncFacade(std::shared_ptr<SyncContext> context)
    : context_(std::move(context)), icloud_(std::make_unique<iCloudServices>(*context_, iCloudServices::Options{})) {}

// The observer is removed under the same key, this, that install() registered it with. Members are
// destroyed only after this body, so the context is still there.
SyncFacade::~SyncFacade() {
    DropboxLinkingUtil::removeAccountStatusObserver(*context_, this);
}

std::shared_ptr<SyncContext> SyncFacade::makeApplicationContext() {
    SyncContext::Options options;
    options.executor = std::make_shared<QueueExecutor>(QStringLiteral("DropboxSynchronisation"));
    options.remoteConsumerFactory = &RemoteCoordinationConsumer::make;
    options.localConsumerFactory = &DbxLocalCoordinationConsumer::make;
    return std::make_shared<SyncContext>(std::move(options));
}

std::shared_ptr<SyncFacade> SyncFacade::install() {
    auto facade = std::make_shared<SyncFacade>(makeApplicationContext());
    // The registrations are in place before Dropbox starts, so whatever the start sets off already
    // finds this facade.
    install(facade);
    DropboxLinkingUtil::startDropbox(facade->context());
    // The folder being watched follows the link.
    std::weak_ptr<SyncFacade> weak = facade;
    // The observer holds the facade weakly: a strong pointer would keep it alive for as long as
    // the observer is registered, and the destructor that removes the observer would never run.
    // The flag is ignored because followLinkedFolder() reads the current link itself, so linking
    // and unlinking take the same path.
    DropboxLinkingUtil::addAccountStatusObserver(facade->context(), facade.get(), [weak](bool) {
        // The watcher is replaced on the main queue, whichever thread reports the status. The
        // pointer is locked there, so a facade gone in the meantime makes this a no-op.
        MainQueue::async([weak] {
            if (const std::shared_ptr<SyncFacade> self = weak.lock())
                self->followLinkedFolder();
        });
    });
    // A folder that is already linked gets its watcher here, without waiting for a status change.
    facade->followLinkedFolder();
    facade->conflictCopies_ = std::make_unique<ConflictCopies>();
    facade->conflictCopies_->start();
    return facade;
}

void SyncFacade::install(const std::shared_ptr<SyncFacade>& facade) {
    SyncBridge::setInstance(facade);
    SyncServices::setInstance(facade);
    std::weak_ptr<SyncFacade> weak = facade;
    // A modification is first marked as needing upload, then announced to the remote sharing; a
    // deletion is only announced. The announcement needs just the store, so it happens even when
    // the facade is gone.
    ItemInterationController::setSyncHandOver(
        [weak](const std::shared_ptr<ContextObject>& store, const QString& path, bool deletion) {
            if (!deletion) {
                if (const std::shared_ptr<SyncFacade> self = weak.lock())
                    DropboxItemStatusManager::markNeedsUpload(self->context(), store, path);
            }
            if (deletion)
                store->notifyRemoteSharingDeletionIfNeededAtUrl(path);
            else
                store->notifyRemoteSharingModificationIfNeededAtUrl(path);
        });
}

void SyncFacade::uninstall() {
    ItemInterationController::setSyncHandOver(nullptr);
    SyncBridge::setInstance(nullptr);
    SyncServices::setInstance(nullptr);
}

void SyncFacade::followLinkedFolder() {
    // The old watcher is destroyed before a new one is made, so two never watch at once. Without a
    // linked file system the member stays null.
    watcher_.reset();
    if (const std::shared_ptr<CloudFileSystem> fileSystem = context_->accounts().fileSystem())
        watcher_ = std::make_unique<CloudFolderWatcher>(fileSystem, context_->executor());
}

SyncBridge::RemoteLookup SyncFacade::dropboxFileInfoForPath(const QString& remotePath, QString* error) {
    const std::shared_ptr<CloudFileSystem> fileSystem = context_->accounts().fileSystem();
    // With no account linked, the base class gives the answer.
    if (!fileSystem)
        return SyncBridge::dropboxFileInfoForPath(remotePath, error);
    CloudError failure;
    if (fileSystem->fileInfo(remotePath, &failure))
        return RemoteLookup::Found;
    // Only NotExist means that the file is missing. Every other failure is reported as Failed, so
    // that a lookup that could not be made is not taken for an absent file; the error text is
    // written in that case alone.
    if (failure.code == CloudError::NotExist)
        return RemoteLookup::NotFound;
    if (error)
        *error = failure.message;
    return RemoteLookup::Failed;
}

void SyncFacade::notifySystem(const std::shared_ptr<ContextObject>& store, int side, int kind,
                              const LocalFileInfo& info) {
    // Every change of the engine runs on its one serial queue, in the order handed over.
    std::weak_ptr<SyncContext> weak = context_;
    // The job outlives this call, so it copies the path instead of keeping the reference to info,
    // and the file information is built from that path when the job runs. The store is kept alive
    // until then; the context is not, and the job does nothing once it is gone.
    context_->executor().post([weak, store, side, kind, path = info.path] {
        const std::shared_ptr<SyncContext> context = weak.lock();
        if (!context)
            return;
        if (const std::shared_ptr<CoordinationManager> manager = CoordinationManager::sharedInstance(*context, store))
            manager->notifySystem(side, kind, LiveLocalFileInfo::initWithFilePath(path));
    });
}

void SyncFacade::forceSync(const std::shared_ptr<ContextObject>& store, bool keepAll) {
    // The null test is needed on its own: with no linked store, a null argument would otherwise
    // compare equal and pass.
    if (!store || store != context_->linkedDropboxStore())
        return;
    const std::shared_ptr<CloudFileSystem> fileSystem = context_->accounts().fileSystem();
    if (!fileSystem)
        return;
    // The reconcile runs on the engine's queue, after the observer calls already waiting there; the caller waits.
    QSemaphore done;
    // The job writes this local by reference, which is valid because the caller does not leave
    // before release(). The semaphore also makes the value visible to the waiting thread.
    bool completed = false;
    context_->executor().post([this, store, fileSystem, keepAll, &done, &completed] {
        completed = DbxFileManager(*context_, fileSystem).forceSync(QStringLiteral("/"), keepAll);
        done.release();
    });
    // Must not be reached from the engine's own serial queue: the job could not start until this
    // call returned, and both would wait forever.
    done.acquire();
    if (completed)
        DropboxStoreLookup::reconcileCompleted(store);
    else
        DropboxStoreLookup::markFirstUse(store);
}

void SyncFacade::forceDropboxSync() {
    DropboxLinkingUtil::forceDropboxSync(*context_);
}

void SyncFacade::rebuildDropboxContext() {
    DropboxLinkingUtil::rebuildDropboxContext(*context_);
}

void SyncFacade::resetDropboxContext() {
    (void)DropboxLinkingUtil::resetDropboxContextWithCompletion(*context_, true, {});
}

int SyncFacade::numberCallToSetVisible() const {
    return int(context_->syncManager().numberCallToSetVisible());
}

bool SyncFacade::isAppCurrentlyLinkedToDropbox() const {
    return DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*context_);
}

QString SyncFacade::linkedUserID() const {
    return DropboxLinkingUtil::linkedUserID(*context_);
}

QString SyncFacade::linkedUserName() const {
    return DropboxLinkingUtil::linkedUserName(*context_);
}

void SyncFacade::unlinkCurrentLinkedAccount() {
    DropboxLinkingUtil::unlinkCurrentLinkedAccount(*context_);
}

// Works from cheap to costly: no linked user or an empty id, then no listed file, both give
// StatusUpToDate; only then is the item itself looked up.
int SyncFacade::dropboxStatusForItem(const QString& itemId) const {
    if (linkedUserID().isEmpty() || itemId.isEmpty())
        return StatusUpToDate;
    // Most items have no transfer going on: look the item up only when one of its files has a status.
    QStringList files;
    // The table is held by value, so the loop runs over a fixed state even if transfers change it
    // meanwhile.
    const QHash<QString, int> table = context_->pathService().statusTable();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // The id is taken only from paths that are item documents, and letter case is ignored: an
        // id "ab12" matches a path whose id is "AB12".
        if (DbxPathService::isItemDocument(it.key()) &&
            DbxPathService::itemIdForPath(it.key()).compare(itemId, Qt::CaseInsensitive) == 0)
            files << it.key();
    }
    if (files.isEmpty())
        return StatusUpToDate;
    if (const std::shared_ptr<ContextObject> store = context_->linkedDropboxStore()) {
        // Only an open store is asked; a badge never opens one.
        if (const std::shared_ptr<ManagedObjectContext> moc = store->moc()) {
            if (const ItemICPtr item =
                    ItemICFactory::ItemInterationControllerWithItem(TreeRecordWriter::itemWithID(*moc, itemId)))
                return DropboxItemStatusManager::dropboxStatusForItem(*context_, *item);
        }
    }
    // Reached when no store is linked, the store is not open or the item is not found in it; the
    // status then comes from the matching files alone.
    return DropboxItemStatusManager::statusForFiles(*context_, files);
}

// ---- iCloud ----------------------------------------------------------------------------------------------------

void SyncFacade::startiCloud(const std::function<void()>& success, const std::function<void()>& failure) {
    icloud_->mirror().startiCloudWithSuccessBlock(success, failure);
}

void SyncFacade::startiCloudSynchronizationWithPreviousiCloudUbiquityToken(const QByteArray& previousToken) {
    icloud_->startMirror(previousToken);
}

void SyncFacade::fileHasBeenDeletedAtURL(const QString& path) {
    icloud_->mirror().fileHasBeenDeletedAtURL(path);
}

void SyncFacade::rebuildCacheDB() {
    icloud_->setting().rebuildCacheDB();
}

void SyncFacade::resetiCloudContent(const std::function<void()>& completion) {
    icloud_->setting().resetiCloudContentWithCompletion(completion);
}

QString SyncFacade::generateiCloudMasterKeyWithPassword(const QString& password, const QString& passwordType) const {
    // Like pushKeyFileIntoICloud(), this is a static call that uses neither icloud_ nor the
    // context.
    return iCloudKeyManagement::generateiCloudMasterKeyWithPassword(password, passwordType);
}

bool SyncFacade::pushKeyFileIntoICloud(const QString& path, const QByteArray& encryptedKey, const QString& deviceId,
                                       const QString& deviceType, const QString& deviceDesc,
                                       const QString& deviceUserInterface) {
    return iCloudSynchronisationManager::pushInAtURL(path, encryptedKey, deviceId, deviceType, deviceDesc,
                                                     deviceUserInterface);
}

QString SyncFacade::iCloudPath() const {
    return icloud_->keys().iCloudPath();
}

QByteArray SyncFacade::currentUbiquityToken() const {
    return icloud_->keys().identityToken();
}

QString SyncFacade::lookUpICloudContainer() const {
    // The result is only returned; storing a container path together with its token is the
    // separate step recordICloudContainer().
    return icloud_->keys().lookUpContainer();
}

void SyncFacade::recordICloudContainer(const QString& path, const QByteArray& token) {
    icloud_->keys().setICloudPath(path, token);
}

void SyncFacade::restartICloudOperationQueue() {
    icloud_->mirror().restartOperationInFileAccessQueue();
}

void SyncFacade::pauseICloudOperationQueue() {
    icloud_->mirror().pauseOperationInFileAccessQueue();
}

void SyncFacade::deactivateICloud() {
    icloud_->setting().setICloudSettingActivated(false);
}

int SyncFacade::iCloudStatusForItem(const QString& itemId) const {
    return icloud_->status().iCloudStatusForItem(itemId);
}

void SyncFacade::refreshStatusForCategory(const QString& categoryId) {
    icloud_->status().refreshStatusForCategory(categoryId);
}
