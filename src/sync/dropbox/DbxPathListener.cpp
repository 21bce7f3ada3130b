/*
 * Connects listener objects to the cloud client and gives them a way to send events to the remote
 * side. registerForPath ties together the client, which calls back, and DbxPathService, which owns
 * the listener; subclasses supply the actual reaction to a change.
 */
#include "sync/dropbox/DbxPathListener.h"

#include "sync/SyncContext.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxPathService.h"

#include "platform/Log.h"

DbxPathListener::DbxPathListener(SyncContext& sync) : sync_(sync), dbxPathService_(sync.pathService()) {}

void DbxPathListener::processOnPathChange(CloudFileSystem&, const QString& path) {
    QV_WARN(QStringLiteral("A path observer without a kind was called for %1").arg(path));
}

void DbxPathListener::notifyWithEvent(int kind, const QvFileInfoPtr& fileInfo) {
    CoordinationManager::notifyLinkedStore(sync_, CoordinationManager::RemoteSide, kind, fileInfo);
}

void DbxPathListener::registerForPath(SyncContext& sync, CloudFileSystem& fileSystem,
                                      const std::shared_ptr<DbxPathListener>& listener, const QString& path,
                                      bool descendants) {
    DbxPathService& paths = sync.pathService();
    if (const DbxPathService::ObserverHandle previous = paths.getObserverForPath(path))
        fileSystem.removeObserver(previous.get());
    // The callback holds only weak references, so it keeps neither object alive: once the registry
    // drops the listener, a late call does nothing. It passes on the path given at registration
    // and ignores the one the client reports.
    std::weak_ptr<DbxPathListener> weakListener = listener;
    std::weak_ptr<CloudFileSystem> weakFileSystem = fileSystem.weak_from_this();
    auto callback = [weakListener, weakFileSystem, path](const QString&) {
        const std::shared_ptr<DbxPathListener> self = weakListener.lock();
        const std::shared_ptr<CloudFileSystem> client = weakFileSystem.lock();
        if (self && client)
            self->onPathChanged(*client, path);
    };
    if (descendants)
        fileSystem.addObserverForPathAndDescendants(listener.get(), path, std::move(callback));
    else
        fileSystem.addObserver(listener.get(), path, std::move(callback));
    // The registry's reference is what keeps the listener alive after this function returns.
    paths.setObserver(listener, path);
}
