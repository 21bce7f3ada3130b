/*
 * Builds the parts one device synchronises with and looks after its store journals.
 * journalForStore() loads a journal once and caches it by store name; saveLater() collects changed
 * journals and posts one executor task that saves them together. Each of those journals flushes
 * the shared write batch before it is saved. The cache and the waiting list have separate mutexes,
 * since saves run from the executor while other code may be asking for journals.
 */
#include "sync/SyncContext.h"

#include "sync/DropboxStoreLookup.h"
#include "sync/SyncExecutor.h"
#include "sync/SyncJournal.h"
#include "sync/cloud/CloudAccountManager.h"
#include "sync/dropbox/DbxFileManager.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/dropbox/DropboxLinkingUtil.h"
#include "sync/icloud/iCloudSynchronisationManager.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"

#include <QThread>

SyncContext::SyncContext(Options options) : options_(std::move(options)) {
    // The gaps in the options are filled before anything is built, because the account manager and
    // the iCloud manager below are handed these values.
    if (!options_.dropboxStoreForAccount)
        options_.dropboxStoreForAccount = &DropboxStoreLookup::storeForAccount;
    if (!options_.sharedStoreOpen)
        options_.sharedStoreOpen = &ContextManagement::isAtLeastOneSharedAndSynchronizedContext;
    if (options_.protectedRoot.isEmpty())
        options_.protectedRoot = Paths::dataRoot();
    accounts_ = std::make_unique<CloudAccountManager>(options_.settings, QStringLiteral("DropboxLinkedFolder"),
                                                      options_.protectedRoot, options_.executor);
    pathService_ = std::make_unique<DbxPathService>(*this);
    syncManager_ = std::make_shared<iCloudSynchronisationManager>(options_.sharedStoreOpen);
    // Capturing `this` is fine here because the context owns the account manager that keeps the
    // gate.
    accounts_->setDeletionGate(
        [this](const QStringList& removedPaths) { return DbxFileManager::admitRemovals(*this, removedPaths); });
    accounts_->setWriteBatch(writeBatch_);
}

// The members still exist while this body runs, so the journals can flush their batch. A save task
// still queued holds only a weak pointer and does nothing once the waiting list is gone.
SyncContext::~SyncContext() {
    // What the work that ran agreed on is kept, as at a quit.
    waitingSaves_->saveAll();
}

// If one store's journal is passed three times before the executor runs, the first call appends it
// and posts the task; the other two find it listed and `queued` set, so one save covers all three.
void SyncContext::saveLater(const std::shared_ptr<SyncJournal>& journal) {
    if (!journal)
        return;
    {
        QMutexLocker lock(&waitingSaves_->mutex);
        if (!waitingSaves_->journals.contains(journal))
            waitingSaves_->journals.append(journal);
        if (waitingSaves_->queued)
            return;
        waitingSaves_->queued = true;
    }
    // Posted after the lock is released: an executor that ran the task at once would otherwise
    // block in saveAll() on the same mutex.
    options_.executor->post([waiting = std::weak_ptr<WaitingSaves>(waitingSaves_)] {
        if (const std::shared_ptr<WaitingSaves> saves = waiting.lock())
            saves->saveAll();
    });
}

void SyncContext::WaitingSaves::saveAll() {
    QList<std::shared_ptr<SyncJournal>> waiting;
    {
        // The list is taken and `queued` cleared before any saving starts, so a journal changed
        // during the slow disk work can be listed again and gets a new task.
        QMutexLocker lock(&mutex);
        waiting.swap(journals);
        queued = false;
    }
    for (const std::shared_ptr<SyncJournal>& journal : std::as_const(waiting)) {
        QString why;
        // A failure is logged and the loop goes on, so one unwritable journal does not keep the
        // others from being saved.
        if (!journal->save(&why))
            QV_WARN(
                QStringLiteral("The synchronisation journal %1 could not be saved: %2").arg(journal->filePath(), why));
    }
}

void SyncContext::waitBeforeRetry() const {
    if (retryWait_)
        retryWait_();
    else
        QThread::sleep(2);
}

UserDefaults& SyncContext::settings() const {
    return options_.settings ? *options_.settings : UserDefaults::sharedInstance();
}

std::shared_ptr<ContextObject> SyncContext::linkedDropboxStore() const {
    const QString accountId = DropboxLinkingUtil::linkedUserID(const_cast<SyncContext&>(*this));
    if (accountId.isEmpty())
        return nullptr;
    return options_.dropboxStoreForAccount(accountId);
}

// Returns null for a missing store or one without an information directory, so callers have to
// check the result.
std::shared_ptr<SyncJournal> SyncContext::journalForStore(const std::shared_ptr<ContextObject>& store) {
    if (!store || store->contextInfoDirectoryPath().isEmpty())
        return nullptr;
    // Held through the load, so two threads asking at once cannot create two journals for one
    // store. The mutex is not recursive: nothing called below may come back to journalForStore()
    // or forgetJournal().
    QMutexLocker lock(&journalsMutex_);
    std::shared_ptr<SyncJournal>& journal = journals_[store->name()];
    if (!journal) {
        journal =
            std::make_shared<SyncJournal>(SyncJournal::pathForStoreInformation(store->contextInfoDirectoryPath()));
        // Files must reach the disk before the journal that records them, or a crash could leave
        // it listing content that was never written.
        journal->setBeforeSave([batch = writeBatch_](QString* error) { return batch->flush(error); });
        // Without its journal nothing counts as agreed on: the next reconcile must not delete or overwrite on the
        // strength of an empty one, so it runs as a first use, which merges both sides and keeps every file.
        if (!journal->load()) {
            QV_WARN(QStringLiteral("The synchronisation journal of %1 was lost; the next synchronisation keeps the "
                                   "files of both sides")
                        .arg(store->name()));
            DropboxStoreLookup::markFirstUse(store);
        }
    }
    return journal;
}

void SyncContext::forgetJournal(const std::shared_ptr<ContextObject>& store) {
    if (!store)
        return;
    QMutexLocker lock(&journalsMutex_);
    // Only the cache entry goes; whoever already holds the journal keeps the old object.
    journals_.remove(store->name());
}
