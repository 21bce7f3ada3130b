/*
 * Keeps one manager per store name in a table held by the SyncContext and passes events on to that
 * manager's consumers. sharedInstance() finds the manager or builds it from the context's
 * factories, notifyLinkedStore() does so for the linked store, and notifySystem() calls the
 * consumers of the given side. The table and the consumer lists have separate mutexes, and neither
 * is held while a factory or a consumer is called. logOut() takes the manager out of the table
 * before it clears the consumers.
 */
#include "sync/dropbox/CoordinationManager.h"

#include "sync/SyncContext.h"
#include "sync/cloud/CloudAccountManager.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/CoordinationConsumer.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/dropbox/DropboxLinkingUtil.h"

#include "store/stores/ContextObject.h"

CoordinationManager::CoordinationManager(std::shared_ptr<ContextObject> store) : store_(std::move(store)) {}

std::shared_ptr<CoordinationManager> CoordinationManager::sharedInstance(SyncContext& sync,
                                                                         const std::shared_ptr<ContextObject>& store) {
    if (!store)
        return nullptr;
    SyncContext::CoordinationTable& table = sync.coordinationTable();
    {
        QMutexLocker lock(&table.mutex);
        if (std::shared_ptr<CoordinationManager> manager = table.managers.value(store->name()))
            return manager;
    }
    // Asked after the table, so a manager made earlier is still given out once no account is
    // linked.
    if (DropboxLinkingUtil::linkedUserID(sync).isEmpty())
        return nullptr;
    // Filled without the table's lock and entered when complete: the factories cannot hold up
    // other threads, and nobody gets a manager with half its consumers.
    auto manager = std::make_shared<CoordinationManager>(store);
    const SyncContext::Options& options = sync.options();
    if (options.remoteConsumerFactory) {
        if (std::shared_ptr<CoordinationConsumer> remote = options.remoteConsumerFactory(sync, store))
            manager->addRemoteconsumer(std::move(remote));
    }
    if (options.localConsumerFactory) {
        if (std::shared_ptr<CoordinationConsumer> local =
                options.localConsumerFactory(sync, sync.accounts().fileSystem()))
            manager->addLocalconsumer(std::move(local));
    }
    QMutexLocker lock(&table.mutex);
    // Another thread may have made one meanwhile: the first one made stays.
    std::shared_ptr<CoordinationManager>& entry = table.managers[store->name()];
    // When two threads race, the second finds the entry set and its own manager is dropped with
    // the consumers made for it.
    if (!entry)
        entry = std::move(manager);
    return entry;
}

void CoordinationManager::logOut(SyncContext& sync, const std::shared_ptr<ContextObject>& store) {
    if (!store)
        return;
    std::shared_ptr<CoordinationManager> manager;
    {
        SyncContext::CoordinationTable& table = sync.coordinationTable();
        QMutexLocker lock(&table.mutex);
        manager = table.managers.take(store->name());
    }
    // Callers may still hold this manager; without consumers, events they send to it reach nobody.
    if (manager)
        manager->clearConsumers();
    sync.pathService().removeAllObserver();
    sync.pathService().removeAllStatus();
}

void CoordinationManager::notifyLinkedStore(SyncContext& sync, int side, int kind, const QvFileInfoPtr& fileInfo) {
    if (!fileInfo)
        return;
    if (const std::shared_ptr<CoordinationManager> manager = sharedInstance(sync, sync.linkedDropboxStore()))
        manager->notifySystem(side, kind, fileInfo);
}

void CoordinationManager::notifySystem(int side, int kind, const QvFileInfoPtr& fileInfo) {
    if (!fileInfo)
        return;
    // The list is a copy taken under the lock, so a consumer may add or remove consumers from
    // here. One removed during the loop still gets this event.
    for (const std::shared_ptr<CoordinationConsumer>& consumer : getConsumersForSystem(side))
        consumer->onNotifyEvent(kind, fileInfo);
}

QList<std::shared_ptr<CoordinationConsumer>> CoordinationManager::getConsumersForSystem(int side) const {
    QMutexLocker lock(&mutex_);
    // Any side other than 0 counts as remote: side 5 would give the same list as side 1.
    return side == LocalSide ? localSystemConsumers_ : remoteSystemConsumers_;
}

void CoordinationManager::addLocalconsumer(std::shared_ptr<CoordinationConsumer> consumer) {
    QMutexLocker lock(&mutex_);
    localSystemConsumers_.append(std::move(consumer));
}

void CoordinationManager::addRemoteconsumer(std::shared_ptr<CoordinationConsumer> consumer) {
    QMutexLocker lock(&mutex_);
    remoteSystemConsumers_.append(std::move(consumer));
}

void CoordinationManager::removeLocalconsumer(const std::shared_ptr<CoordinationConsumer>& consumer) {
    QMutexLocker lock(&mutex_);
    localSystemConsumers_.removeAll(consumer);
}

void CoordinationManager::removeRemoteconsumer(const std::shared_ptr<CoordinationConsumer>& consumer) {
    QMutexLocker lock(&mutex_);
    remoteSystemConsumers_.removeAll(consumer);
}

void CoordinationManager::clearConsumers() {
    QMutexLocker lock(&mutex_);
    localSystemConsumers_.clear();
    remoteSystemConsumers_.clear();
}
