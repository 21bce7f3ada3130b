#pragma once

#include "sync/dropbox/DbxPathListener.h"

// Observes one cloud file: keeps the upload bookkeeping of item documents and brings a changed or removed cloud
// file into the store.
class DbxFilePathListener : public DbxPathListener {
public:
    using DbxPathListener::DbxPathListener;
    void processOnPathChange(CloudFileSystem& fileSystem, const QString& path) override;
};
