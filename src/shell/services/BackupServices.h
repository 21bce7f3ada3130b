#pragma once

#include "store/services/ReplaceableService.h"

#include <QString>

#include <functional>
#include <memory>

// What the shell asks of backups at unlock; the backup subsystem installs its answers at start-up. Until then
// nothing is due and nothing waits.
class BackupServices : public ReplaceableService<BackupServices> {
public:
    virtual ~BackupServices() = default;

    // instance() and setInstance() come from ReplaceableService.

    // Whether an automatic backup should run now.
    [[nodiscard]] virtual bool needBackupToBePerformed() const { return false; }
    // Runs it; the completion (main thread) gets whether it worked and, when not, a message for the user.
    virtual void performAutomatedBackup(std::function<void(bool ok, const QString& error)> completion) {
        if (completion)
            completion(true, QString());
    }
    // A backup file opened while the safe was locked, waiting in the import folder to be restored; empty when
    // none.
    [[nodiscard]] virtual QString pendingRestoreFile() const;
    // The restore sheet, preset with a file when one is given.
    virtual void showRestoreSheet(const QString& file) { (void)file; }
    // The menu's sheets: create a backup, import passwords from the desktop keyring.
    virtual void showExportSheet() {}
    virtual void showKeyringImportSheet() {}
};
