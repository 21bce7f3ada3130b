#pragma once

#include "sync/dropbox/DbxPathListener.h"

// Observes a cloud folder and everything below it: new entries are brought into the store (new folders with
// their content), a vanished folder is removed from the store, and peers' conflict copies are set aside locally
// and removed from the cloud.
class DbxDirectoryPathListener : public DbxPathListener {
public:
    using DbxPathListener::DbxPathListener;
    void processOnPathChange(CloudFileSystem& fileSystem, const QString& path) override;
    void processDirectory(CloudFileSystem& fileSystem, const QString& path);

    // Whether a file name marks a copy that the cloud client made of a conflict (any letter case).
    [[nodiscard]] static bool isConflictedCopy(const QString& path);
};
