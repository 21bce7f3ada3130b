/*
 * Turns requests about the cloud account into calls on the given SyncContext, and takes the linked
 * store through its start, stop, resync, rebuild and erase sequences. The queries about who is
 * linked rest on the account manager, and the names are read from the map built for the account.
 * The store is looked up afresh in each operation, so nothing here goes stale when the account
 * changes. Stop, forced sync and rebuild log the coordination out before they switch the store
 * off, restart it or delete its files.
 */
#include "sync/dropbox/DropboxLinkingUtil.h"

#include "sync/SyncContext.h"
#include "sync/SyncExecutor.h"
#include "sync/SyncJournal.h"
#include "sync/cloud/CloudAccountManager.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/DbxFileInfo.h"
#include "sync/dropbox/DbxPathService.h"

#include "sync/DropboxStoreLookup.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/icloud/iCloudSynchronisationManager.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

#include <QDir>

namespace {

// Settings key for the id of the account whose store was last started; written at the start and
// removed once a store has been stopped.
const QString kLastLinked = QStringLiteral("lastDropboxIDLinked");

// Removes each entry of the folder here and in the cloud folder. The user chose to erase everything, so the cloud's
// entries go whatever a peer did to them since (a hand-over of the deletions would keep a peer's unseen edits).
void removeEntriesEverywhere(SyncContext& sync, const std::shared_ptr<ContextObject>& store, const QString& folder) {
    // The names are collected before anything is deleted, so the removals cannot disturb the
    // listing. Only direct children are listed, dot files included, and the folder itself stays.
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString entry = folder + QLatin1Char('/') + name;
        // The cloud half of the deletion travels as the callback. It holds the store and the path
        // by value but the context by reference, so the context must outlive it.
        FileStructure::removeFileCoordinated(entry, store->synchronized(), [&sync, store, entry] {
            const QString cloud =
                DbxFileInfo::formatPath(DbxPathService::cloudPathForLocalPath(store->directoryPath(), entry));
            const std::shared_ptr<CloudFileSystem> fileSystem = sync.accounts().fileSystem();
            CloudError error;
            // An entry the cloud no longer has counts as deleted. Any other failure, or having no
            // file system at all, leaves the deletion owed.
            const bool gone =
                fileSystem && (fileSystem->deleteEntry(cloud, &error) || error.code == CloudError::NotExist);
            if (const std::shared_ptr<SyncJournal> journal = sync.journalForStore(store)) {
                // The agreed state goes in either case. A deletion still owed is then noted as
                // pending and saved with the journal, so it is not lost when the cloud cannot be
                // reached now.
                journal->forget(cloud);
                if (!gone)
                    journal->addPending(cloud, SyncJournal::Delete);
                (void)journal->save();
            }
        });
    }
}

int countItemFiles(CloudFileSystem& fileSystem, const QString& path) {
    int count = 0;
    // A folder that cannot be listed is treated as an empty one. Folders add only their content:
    // one item file beside a subfolder with two gives 1 + 2 = 3.
    for (const CloudEntryInfo& entry : fileSystem.listFolder(path).value_or(QList<CloudEntryInfo>())) {
        if (entry.isFolder)
            count += countItemFiles(fileSystem, entry.path);
        else if (DbxPathService::isItemDocument(entry.path))
            ++count;
    }
    return count;
}

} // namespace

void DropboxLinkingUtil::startDropbox(SyncContext& sync) {
    sync.accounts().restore();
}

bool DropboxLinkingUtil::linkADropboxAccountFromFolder(SyncContext& sync, const QString& folder, QString* error) {
    // The reason is collected locally because the log needs it even when the caller passes no
    // error pointer. The caller's string is overwritten on success too.
    QString why;
    const bool linked = sync.accounts().link(folder, &why);
    if (linked)
        QV_LOG(QStringLiteral("Cloud folder account linked successfully!"));
    else
        QV_LOG(QStringLiteral("Error during cloud folder linking: %1").arg(why));
    if (error)
        *error = why;
    return linked;
}

void DropboxLinkingUtil::unlinkCurrentLinkedAccount(SyncContext& sync) {
    sync.accounts().unlink();
}

void DropboxLinkingUtil::addAccountStatusObserver(SyncContext& sync, const void* observer,
                                                  std::function<void(bool linked)> block) {
    sync.accounts().addObserver(observer, std::move(block));
}

void DropboxLinkingUtil::removeAccountStatusObserver(SyncContext& sync, const void* observer) {
    sync.accounts().removeObserver(observer);
}

bool DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(SyncContext& sync) {
    return sync.accounts().isLinked();
}

std::optional<QVariantMap> DropboxLinkingUtil::currentLinkedAccountInfo(SyncContext& sync) {
    const std::optional<CloudMarker::Content> account = sync.accounts().linkedAccount();
    if (!account)
        return std::nullopt;
    QVariantMap info{{QStringLiteral("userID"), account->accountId}};
    // One name fills both keys. When it is empty both keys are left out, and the name getters then
    // read an empty string from the map.
    if (!account->name.isEmpty()) {
        info.insert(QStringLiteral("displayName"), account->name);
        info.insert(QStringLiteral("userName"), account->name);
    }
    return info;
}

QString DropboxLinkingUtil::linkedUserID(SyncContext& sync) {
    const std::optional<CloudMarker::Content> account = sync.accounts().linkedAccount();
    return account ? account->accountId : QString();
}

QString DropboxLinkingUtil::linkedUserName(SyncContext& sync) {
    return currentLinkedAccountInfo(sync).value_or(QVariantMap()).value(QStringLiteral("userName")).toString();
}

QString DropboxLinkingUtil::linkedDisplayName(SyncContext& sync) {
    return currentLinkedAccountInfo(sync).value_or(QVariantMap()).value(QStringLiteral("displayName")).toString();
}

QString DropboxLinkingUtil::linkedOrgName(SyncContext& sync) {
    return currentLinkedAccountInfo(sync).value_or(QVariantMap()).value(QStringLiteral("orgName")).toString();
}

int DropboxLinkingUtil::numberOfDropboxItemsInFolder(SyncContext& sync, const QString& path) {
    const std::shared_ptr<CloudFileSystem> fileSystem = sync.accounts().fileSystem();
    return fileSystem ? countItemFiles(*fileSystem, path) : 0;
}

void DropboxLinkingUtil::startDropboxContext(SyncContext& sync) {
    const QString accountId = linkedUserID(sync);
    if (accountId.isEmpty())
        return;
    (void)sync.settings().setValue(kLastLinked, accountId);
    const std::shared_ptr<ContextObject> store = DropboxStoreLookup::storeForAccount(accountId);
    if (!store)
        return;
    ContextManagement& registry = ContextManagement::sharedInstance();
    // This must be read before the store is opened below: afterwards a store that was just opened
    // could not be told from one that was open all along, and its synchronisation could be started
    // twice.
    const bool alreadyOpen = registry.isStartedForType(store);
    // The mark has to be set before the opening, because a newly opened store begins its first
    // reconcile without a further call from here.
    DropboxStoreLookup::markFirstUse(store);
    (void)registry.userDropboxManagedObjectContextWithAccountID(accountId, false);
    // A store opened now starts its synchronisation when it is ready; one already open starts it here.
    if (alreadyOpen && store->isInSynch())
        store->startSynchronization();
    (void)sync.settings().synchronize();
    EncFileManagement::persistAppPreferences();
}

void DropboxLinkingUtil::stopDropboxContext(SyncContext& sync) {
    bool stopped = false;
    // All Dropbox stores are visited instead of the linked one, so a store is also stopped when
    // its account is no longer the linked one.
    for (const std::shared_ptr<ContextObject>& store : ContextObjectFactory::allDropboxFileContexts()) {
        if (!store->isInSynch())
            continue;
        // Marked again on the way out, so that a later synchronisation begins as a first use and
        // does not take differences that arose meanwhile for deletions.
        DropboxStoreLookup::markFirstUse(store);
        CoordinationManager::logOut(sync, store);
        store->setIsInSynch(false);
        stopped = true;
    }
    // When no store was in synchronisation, the remembered account and the activity indicator are
    // left as they are.
    if (!stopped)
        return;
    (void)sync.settings().removeObjectForKey(kLastLinked);
    (void)sync.settings().synchronize();
    EncFileManagement::persistAppPreferences();
    sync.syncManager().removeNetworkActivityIndicatorTotally();
}

void DropboxLinkingUtil::forceDropboxSync(SyncContext& sync) {
    const std::shared_ptr<ContextObject> store = sync.linkedDropboxStore();
    if (!store)
        return;
    // The running coordination is ended before the stop and the start, so the new full
    // synchronisation does not overlap with the old one.
    CoordinationManager::logOut(sync, store);
    store->stopSynchronization();
    store->startSynchronization();
}

void DropboxLinkingUtil::rebuildDropboxContext(SyncContext& sync) {
    // The id is fetched up front because the reopening at the end goes by account, after the
    // store's files have been removed.
    const QString accountId = linkedUserID(sync);
    const std::shared_ptr<ContextObject> store = sync.linkedDropboxStore();
    if (!store)
        return;
    if (const std::shared_ptr<ContextObject> local = ContextObjectFactory::fileContextDefault())
        local->setIsCategoryListRefreshAllowed(false);
    CoordinationManager::logOut(sync, store);
    store->removeAllContextFilesData();
    // The journal must go along with the files. If it stayed, it would still list them as agreed
    // on, and their absence here could be read as deletions to carry to the cloud.
    sync.forgetJournal(store);
    (void)ContextManagement::sharedInstance().userDropboxManagedObjectContextWithAccountID(accountId, true);
}

void DropboxLinkingUtil::confirmPausedDeletions(SyncContext& sync) {
    // The confirmation comes before the scan is queued, so the scan already finds the deletion
    // agreed to.
    sync.deletionBrake().confirm();
    // The queued job holds only a weak pointer: it does not keep the file system alive, and does
    // nothing if that is gone by the time the job runs.
    std::weak_ptr<CloudFileSystem> weak = sync.accounts().currentFileSystem();
    sync.executor().post([weak] {
        if (const std::shared_ptr<CloudFileSystem> fileSystem = weak.lock())
            (void)fileSystem->scanNow();
    });
}

bool DropboxLinkingUtil::resetDropboxContextWithCompletion(SyncContext& sync, bool confirmedByUser,
                                                           const std::function<void()>& completion) {
    if (!confirmedByUser) {
        QV_LOG(QStringLiteral("The reset of the cloud store was not confirmed: nothing was erased"));
        return false;
    }
    // Without a linked store there is nothing to erase, yet the completion still runs and the
    // result is true. False therefore means only that the user did not confirm, and in that case
    // the completion is not called.
    const std::shared_ptr<ContextObject> store = sync.linkedDropboxStore();
    if (store) {
        removeEntriesEverywhere(sync, store, store->dataKeyDirectory());
        removeEntriesEverywhere(sync, store, store->contextRootDirectoryPath());
        // The cache has no counterpart in the cloud, so its removal gets an empty callback.
        if (!store->cacheDirectoryPath().isEmpty())
            FileStructure::removeFileCoordinated(store->cacheDirectoryPath(), false, {});
        store->regenerateAllContextPath();
    }
    if (completion)
        completion();
    return true;
}
