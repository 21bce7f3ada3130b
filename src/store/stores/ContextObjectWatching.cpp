// Watching of a store's directory, its file-access queue, its full synchronisation and the hand-over of each
// local change to synchronisation.
#include "store/stores/ContextObject.h"

#include "platform/FileCoordinator.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "store/files/FileInformation.h"
#include "store/services/ShellServices.h"
#include "store/stores/ContextFilePresenter.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {

// Runs a completion on the main queue, when there is one.
void completeOnMain(const ContextObject::FlagCompletion& completion, bool ok) {
    if (completion)
        MainQueue::async([completion, ok] { completion(ok); });
}

} // namespace

// The pointer carries no ownership: startFilePresenter and stopSynchronization replace or drop the
// queue behind it. addFileOperation takes a shared copy for that reason.
OperationQueue* ContextObject::presentedItemOperationQueue() const {
    std::lock_guard lock(queueMutex_);
    return fileQueue_.get();
}

QString ContextObject::presentedItemURL() const {
    std::lock_guard lock(queueMutex_);
    return presenter_ ? presenter_->presentedItemPath() : QString();
}

// The kind of a store follows from its name alone, and the synchronisation code below branches on
// this test and the iCloud one.
bool ContextObject::isDropboxStore() const {
    return ContextObjectFactory::isDropboxName(name_);
}

bool ContextObject::isICloudStore() const {
    return ContextObjectFactory::isICloudName(name_);
}

// Does nothing for a store that is not marked as synchronised. The presenter comes first because
// startFilePresenter creates the queue that addFileOperation needs; in the other order a first
// start would lose its synchronisation. A repeated call keeps the registered presenter but queues
// another full synchronisation.
void ContextObject::startSynchronization() {
    if (!synchronized_)
        return;
    if (isFilePresenterRegistered())
        QV_LOG(QStringLiteral("Synchronization is already started."));
    else
        startFilePresenter();
    std::weak_ptr<ContextObject> weak = weak_from_this();
    (void)addFileOperation([weak] {
        if (const auto store = weak.lock())
            store->startFullSynchronization();
    });
}

// Gives the store a fresh queue and presenter. shared_from_this needs a shared_ptr owner, so this
// cannot be called from the constructor.
void ContextObject::startFilePresenter() {
    // The old presenter leaves before its queue goes: the coordinator may still be telling it something.
    unregisterFilePresenter();
    std::shared_ptr<OperationQueue> previous;
    {
        // Queue and presenter change under one lock because the presenter is built with a raw
        // pointer to the queue; a reader must not see one new and the other old.
        std::lock_guard lock(queueMutex_);
        previous = std::move(fileQueue_);
        fileQueue_ = std::make_shared<OperationQueue>(QStringLiteral("%1FileAccess").arg(name_), 100);
        presenter_ = std::make_shared<ContextFilePresenter>(shared_from_this(), directoryPath_, fileQueue_.get());
    }
    // The old queue is cancelled outside the lock, and the new presenter is registered last, once
    // its queue is in place.
    if (previous)
        previous->cancelAllOperations();
    registerFilePresenter();
}

// The coordinator is given a raw pointer, so ownership stays with presenter_, and the presenter
// has to be unregistered before it is released. The local copy keeps it alive during the call made
// without the lock.
void ContextObject::registerFilePresenter() {
    std::shared_ptr<ContextFilePresenter> presenter;
    {
        std::lock_guard lock(queueMutex_);
        presenter = presenter_;
    }
    if (presenter)
        FileCoordinator::sharedInstance().addFilePresenter(presenter.get());
}

// Takes the presenter out of the coordinator but leaves presenter_ set, so registerFilePresenter
// can put the same one back.
void ContextObject::unregisterFilePresenter() {
    std::shared_ptr<ContextFilePresenter> presenter;
    {
        std::lock_guard lock(queueMutex_);
        presenter = presenter_;
    }
    // Not under the store's lock: a callback that is running may need it, and removal waits for it.
    if (presenter)
        FileCoordinator::sharedInstance().removeFilePresenter(presenter.get());
}

// The coordinator is asked, not a flag in the store: a presenter that exists but was taken out
// counts as not registered, and startSynchronization then builds a new one.
bool ContextObject::isFilePresenterRegistered() const {
    std::shared_ptr<ContextFilePresenter> presenter;
    {
        std::lock_guard lock(queueMutex_);
        presenter = presenter_;
    }
    return presenter && FileCoordinator::sharedInstance().isFilePresenterRegistered(presenter.get());
}

// Unregistering comes first because it finds the presenter through presenter_, which is reset
// below. Afterwards addFileOperation returns false until startFilePresenter makes a new queue.
void ContextObject::stopSynchronization() {
    unregisterFilePresenter();
    std::shared_ptr<OperationQueue> queue;
    {
        std::lock_guard lock(queueMutex_);
        presenter_.reset();
        queue = std::move(fileQueue_);
    }
    // What has not started is dropped; what runs finishes on its own thread.
    if (queue)
        queue->cancelAllOperations();
}

// The way into the file queue for this store's work. False means that there is no queue and the
// work was discarded, so a caller with a completion must answer it itself; true means queued, not
// done. The shared copy keeps the queue alive if another thread replaces it meanwhile.
bool ContextObject::addFileOperation(std::function<void()> work) {
    std::shared_ptr<OperationQueue> queue;
    {
        std::lock_guard lock(queueMutex_);
        queue = fileQueue_;
    }
    if (!queue)
        return false;
    queue->addOperation(std::move(work));
    return true;
}

// Without a queue this has no effect. Work can still be added during a pause, as addFileOperation
// checks just that a queue exists. The pause belongs to the queue object, so a queue made later by
// startFilePresenter does not inherit it.
void ContextObject::pauseOperationInFileAccessQueue() {
    if (OperationQueue* queue = presentedItemOperationQueue())
        queue->setSuspended(true);
}

void ContextObject::restartOperationInFileAccessQueue() {
    if (OperationQueue* queue = presentedItemOperationQueue())
        queue->setSuspended(false);
}

// Hands the work to the global thread pool and returns at once, so a true result built on this
// call means started, not finished. The closure holds the store strongly, which keeps it alive
// until the work ends. A store that is neither Dropbox nor iCloud, or is not in synch, starts
// nothing.
void ContextObject::startFullSynchronization() {
    QV_LOG(QStringLiteral("Synchronization started for %1.").arg(displayName_));
    const std::shared_ptr<ContextObject> self = shared_from_this();
    QThreadPool::globalInstance()->start([self] {
        const std::shared_ptr<SyncBridge> bridge = SyncBridge::instance();
        if (self->isDropboxStore() && self->isInSynch()) {
            // The flag stays set until synchronisation reports a completed reconcile (clearFirstUse): a first
            // reconcile cut short must keep both sides' files again next time.
            bridge->forceSync(self, self->isInFirstUse());
            // The refresh flag also marks this step as done: when it is already set, the later
            // synchronisations neither post the refresh nor close the sheet.
            MainQueue::async([self] {
                if (self->isCategoryListRefreshAllowed())
                    return;
                if (const ContextObjectPtr local = ContextObjectFactory::fileContextDefault())
                    local->setIsCategoryListRefreshAllowed(true);
                // Set before the post, so that whoever handles REFRESH_DB finds the refresh
                // allowed.
                self->setIsCategoryListRefreshAllowed(true);
                NotificationCenter::defaultCenter().post(Notifications::REFRESH_DB);
                ShellServices::instance()->closeSheet();
            });
        } else if (self->isICloudStore() && self->isInSynch()) {
            bridge->startiCloud(
                [bridge] {
                    // The token is read before the iCloud store is started and carried in the
                    // closure, so the bridge receives the one stored before that start.
                    const QByteArray previous =
                        UserDefaults::sharedInstance().dataForKey(QStringLiteral("ubiquityToken"));
                    // An empty path means that no iCloud directory was obtained; synchronisation
                    // is then not started.
                    ContextManagement::startAsynchiCloudContextWithCompletion([bridge, previous](const QString& path) {
                        if (!path.isEmpty())
                            bridge->startiCloudSynchronizationWithPreviousiCloudUbiquityToken(previous);
                    });
                },
                [] {
                    MainQueue::async([] {
                        ShellServices::instance()->displayWarningWithTitle(
                            QCoreApplication::translate("ContextObject", "iCloud service isn't responding"),
                            QStringLiteral("%1\n%2").arg(
                                QCoreApplication::translate(
                                    "ContextObject", "Please verify that iCloud is enabled in your settings with the "
                                                     "Documents & Data option turned on, and try again."),
                                QCoreApplication::translate("ContextObject",
                                                            "If you had data on iCloud, it will remain there.")));
                    });
                });
        }
    });
}

// Requests the key files that are not yet available locally, so that later reads can find them. A
// failed listing counts as an empty one, and a failed request does not stop the others.
void ContextObject::startSynchKeys() {
    if (dataKeyDirectory_.isEmpty())
        return;
    for (const QString& entry : FileInformation::listDirectory(dataKeyDirectory_).value_or(QStringList()))
        (void)FileInformation::downloadFileIfNotAvailable(entry);
}

LocalFileInfo ContextObject::fileInfoFromPath(const QString& path) {
    return LocalFileInfo::initWithFilePath(path);
}

// Called after local writes, such as that of a key file. Dropbox needs a remote lookup, which goes
// to the file queue, while iCloud gets a notification on the main queue; other stores and those
// not in synch do nothing.
void ContextObject::notifyRemoteSharingModificationIfNeededAtUrl(const QString& path) {
    if (!isInSynch())
        return;
    if (isDropboxStore()) {
        dropboxFileModificationWithUrl(path);
    } else if (isICloudStore()) {
        MainQueue::async(
            [path] { NotificationCenter::defaultCenter().post(Notifications::iCloudFileUpdatedLocally, path); });
    }
}

// For iCloud the bridge is called directly on the calling thread, unlike a modification, which
// travels as a notification.
void ContextObject::notifyRemoteSharingDeletionIfNeededAtUrl(const QString& path) {
    if (!isInSynch())
        return;
    if (isDropboxStore())
        dropboxFileDeletionWithUrl(path);
    else if (isICloudStore())
        SyncBridge::instance()->fileHasBeenDeletedAtURL(path);
}

// The event depends on what Dropbox already has: a path found there is reported as a modification,
// a path not found as a creation. Since the answer requires a lookup, the whole step runs on the
// file queue.
void ContextObject::dropboxFileModificationWithUrl(const QString& path) {
    std::weak_ptr<ContextObject> weak = weak_from_this();
    (void)addFileOperation([weak, path] {
        const std::shared_ptr<ContextObject> store = weak.lock();
        if (!store)
            return;
        // The file's details are read when the operation runs, so changes made while it waited are
        // included.
        const LocalFileInfo info = fileInfoFromPath(path);
        const QString remotePath = store->contextRelativePathForFile(info.path);
        const std::shared_ptr<SyncBridge> bridge = SyncBridge::instance();
        QString error;
        switch (bridge->dropboxFileInfoForPath(remotePath, &error)) {
        case SyncBridge::RemoteLookup::Found:
            bridge->notifySystem(store, SyncBridge::SideLocal, SyncBridge::EventModify, info);
            break;
        case SyncBridge::RemoteLookup::NotFound:
            bridge->notifySystem(store, SyncBridge::SideLocal, SyncBridge::EventCreate, info);
            break;
        // A failed lookup cannot tell a modification from a creation, so no event is sent and the
        // error is logged.
        case SyncBridge::RemoteLookup::Failed:
            QV_LOG(QStringLiteral("Error while retrieving the file in dropbox %1 : %2").arg(remotePath, error));
            break;
        }
    });
}

// A deletion is one event whatever Dropbox holds, so no lookup comes first. Without a file queue
// the event is dropped.
void ContextObject::dropboxFileDeletionWithUrl(const QString& path) {
    std::weak_ptr<ContextObject> weak = weak_from_this();
    (void)addFileOperation([weak, path] {
        if (const std::shared_ptr<ContextObject> store = weak.lock())
            SyncBridge::instance()->notifySystem(store, SyncBridge::SideLocal, SyncBridge::EventDelete,
                                                 fileInfoFromPath(path));
    });
}

// For iCloud the completion reports that a synchronisation was started from the file queue. It
// gets false when the bridge's counter is above zero, when there is no queue or when the store has
// gone.
void ContextObject::forceContextSyncWithCompletion(const FlagCompletion& completion) {
    const std::shared_ptr<SyncBridge> bridge = SyncBridge::instance();
    if (isICloudStore()) {
        if (bridge->numberCallToSetVisible() > 0) {
            completeOnMain(completion, false);
            return;
        }
        std::weak_ptr<ContextObject> weak = weak_from_this();
        const bool queued = addFileOperation([weak, completion] {
            const std::shared_ptr<ContextObject> store = weak.lock();
            if (store)
                store->startFullSynchronization();
            completeOnMain(completion, store != nullptr);
        });
        if (!queued)
            completeOnMain(completion, false);
        return;
    }
    // The request goes straight to the bridge and is answered with true without waiting for its
    // outcome; what remains below is a store with nothing to synchronise, which gets false.
    if (isDropboxStore() && isInSynch()) {
        bridge->forceDropboxSync();
        completeOnMain(completion, true);
        return;
    }
    completeOnMain(completion, false);
}

// The completion is posted to the main queue for every kind of store, including one with nothing
// to rebuild, so a caller can wait for it without knowing the kind.
void ContextObject::rebuildContextWithCompletion(const std::function<void()>& completion) {
    if (isICloudStore())
        SyncBridge::instance()->rebuildCacheDB();
    else if (isDropboxStore() && isInSynch())
        SyncBridge::instance()->rebuildDropboxContext();
    if (completion)
        MainQueue::async(completion);
}

// For iCloud the completion is handed to the bridge, and the early return keeps it from being
// posted here a second time. For other stores it is posted to the main queue after the Dropbox
// reset call, if that applies, has returned.
void ContextObject::resetContextWithCompletion(const std::function<void()>& completion) {
    if (isICloudStore()) {
        SyncBridge::instance()->resetiCloudContent(completion);
        return;
    }
    if (isDropboxStore() && isInSynch())
        SyncBridge::instance()->resetDropboxContext();
    if (completion)
        MainQueue::async(completion);
}
