#pragma once

#include "sync/dropbox/QvFileInfo.h"

#include <QString>

#include <memory>

class CloudFileSystem;
class DbxPathService;
class SyncContext;

// An observer of one cloud path, registered with the cloud client. When the client calls it, it compares the
// cloud entry with the store's file and sends the events that bring the store in line. Calls arrive one at a
// time on the context's executor.
class DbxPathListener : public std::enable_shared_from_this<DbxPathListener> {
public:
    explicit DbxPathListener(SyncContext& sync);
    virtual ~DbxPathListener() = default;

    void onPathChanged(CloudFileSystem& fileSystem, const QString& path) { processOnPathChange(fileSystem, path); }
    virtual void processOnPathChange(CloudFileSystem& fileSystem, const QString& path);

    // Registers the listener for the path (and everything below it), replacing the one registered there before.
    static void registerForPath(SyncContext& sync, CloudFileSystem& fileSystem,
                                const std::shared_ptr<DbxPathListener>& listener, const QString& path,
                                bool descendants);

protected:
    void notifyWithEvent(int kind, const QvFileInfoPtr& fileInfo);
    SyncContext& sync_;
    DbxPathService& dbxPathService_;
};
