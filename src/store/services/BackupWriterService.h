#pragma once

#include "store/services/ReplaceableService.h"

#include <QString>

#include <functional>

// The backup writer belongs to the backup layer, above the store; the application installs it here so that the
// store can ask for a backup of its own (the emergency backup of a damaged cloud store).
class BackupWriterService : public ReplaceableService<BackupWriterService> {
public:
    using Completion = std::function<void(bool written, const QString& archivePath)>;

    virtual ~BackupWriterService() = default;
    // instance() and setInstance() come from ReplaceableService.

    // Writes a backup of every user store, protected by the password, and answers on the main thread. Without an
    // installed writer nothing is written and the answer is a failure.
    virtual void createCrossPlatformBackup(const QString& password, const Completion& completion) {
        (void)password;
        if (completion)
            completion(false, QString());
    }
};
