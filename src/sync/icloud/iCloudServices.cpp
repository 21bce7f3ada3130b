/*
 * Builds the iCloud objects in the order in which they need each other and ties their lifetimes
 * together. The queue comes first because the keys and the mirror are built on it; the status and
 * the setting then refer to the mirror. A change in the mirror comes back through the activity
 * handler and is passed to the main thread, where the statuses are read again.
 */
#include "sync/icloud/iCloudServices.h"

#include "sync/QueueExecutor.h"
#include "sync/SyncContext.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/cloud/CloudFolderWatcher.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudFileQueue.h"
#include "sync/icloud/iCloudItemStatusManager.h"
#include "sync/icloud/iCloudKeyManagement.h"
#include "sync/icloud/iCloudLocalSynchronizationManager.h"

#include "platform/OperationQueue.h"
#include "store/stores/ContextObjectFactory.h"

iCloudServices::iCloudServices(SyncContext& sync, Options options) : options_(std::move(options)) {
    if (!options_.runner)
        options_.runner = std::make_shared<QueueExecutor>(QStringLiteral("FileAccessiCloud"));
    if (!options_.linkedStore)
        options_.linkedStore = &ContextObjectFactory::currentlyLinkediCloudContext;
    queue_ = std::make_shared<iCloudFileQueue>(options_.runner);
    keys_ = std::make_unique<iCloudKeyManagement>(sync.options().settings, sync.options().protectedRoot, queue_);
    mirror_ = std::make_shared<iCloudLocalSynchronizationManager>(sync, *keys_, queue_, options_.linkedStore);
    status_ = std::make_unique<iCloudItemStatusManager>(*mirror_);
    setting_ = std::make_unique<IcloudSettingManager>(sync, *keys_, *mirror_,
                                                      IcloudSettingManager::Hooks{options_.reopenStore});
    // Statuses are read again on the main thread after the mirror changed a file.
    iCloudItemStatusManager* status = status_.get();
    std::weak_ptr<iCloudLocalSynchronizationManager> alive = mirror_;
    // The handler is given to the mirror, so it holds the mirror weakly: a shared pointer here
    // would let the mirror keep itself alive.
    mirror_->setActivityHandler([status, alive] {
        MainQueue::async([status, alive] {
            if (alive.lock())
                status->refreshItemStatus();
        });
    });
}

iCloudServices::~iCloudServices() {
    // The handler goes first, so stopping the mirror posts no further status refresh; the queue
    // stops last because the mirror works through it.
    mirror_->setActivityHandler({});
    mirror_->stopiCloudSynchronization();
    queue_->stop();
}

void iCloudServices::startMirror(const QByteArray& previousToken) {
    mirror_->startiCloudSynchronizationWithPreviousiCloudUbiquityToken(previousToken);
    if (options_.watchContainer && mirror_->isRunning())
        MainQueue::async([this, alive = std::weak_ptr<int>(lifetime_)] {
            // The token dies with this object, so a call that arrives late does nothing instead of
            // using a destroyed object.
            if (alive.lock())
                watchContainer();
        });
}

void iCloudServices::watchContainer() {
    const std::shared_ptr<CloudFileSystem> container = keys_->containerFileSystem();
    if (!container) {
        // Without a container, a watcher left from an earlier start is dropped too.
        watcher_.reset();
        return;
    }
    watcher_ = std::make_shared<CloudFolderWatcher>(container, *queue_);
}
