#pragma once

#include "store/services/ReplaceableService.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ItemInterationController;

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
    // The restore sheet, preset with a file when one is given. Until the backup windows are installed, each of
    // these sheets says that it is not available, so that no command does nothing.
    virtual void showRestoreSheet(const QString& file);
    // The menu's sheets: create a backup, import passwords from the desktop keyring.
    virtual void showExportSheet();
    virtual void showKeyringImportSheet();

    // CSV export of items chosen in the item list. The name proposed for `count` items.
    [[nodiscard]] virtual QString csvFileNameForItemsCount(int count) const;
    // Writes the items to the file; the completion (main thread) gets whether the file was really written, the
    // number of items in it, its path and, when it failed, why in words for the user. Without a CSV writer
    // installed nothing is written and it says so.
    using CSVExportCompletion = std::function<void(bool ok, int count, const QString& path, const QString& error)>;
    virtual void exportItemsToCSV(const QList<std::shared_ptr<ItemInterationController>>& items, const QString& path,
                                  CSVExportCompletion completion);
    // Tells the user where the export went.
    virtual void showCSVExportDone(const QString& path, int count);
    // The CSV import sheet; false when CSV import is not available here (nothing shown then).
    [[nodiscard]] virtual bool showCSVImportSheet() { return false; }
};
