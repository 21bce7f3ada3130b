#pragma once

#include "shell/services/BackupServices.h"

#include <QString>

#include <functional>

// The backup subsystem's answers to the shell at unlock: the backup folder's check (with an alert when it had to
// go back to the default folder while automatic backups are on), the due automatic backup, and a backup file
// opened while the safe was locked.
class AutomatedBackupServices : public BackupServices {
public:
    using RestoreSheetOpener = std::function<void(const QString& file)>;

    // Installs an instance as the shell's backup port.
    static void install();

    // The shell asks this once per successful unlock, before anything else of the backups: the folder is checked
    // here, then the due test answers.
    [[nodiscard]] bool needBackupToBePerformed() const override;
    void performAutomatedBackup(std::function<void(bool ok, const QString& error)> completion) override;
    // The first backup file waiting in the import folder; empty while no restore sheet can show it, so that the
    // file waits for a later unlock instead of being dropped.
    [[nodiscard]] QString pendingRestoreFile() const override;
    void showRestoreSheet(const QString& file) override;

    // The restore sheet registers how it opens a file.
    void setRestoreSheetOpener(RestoreSheetOpener opener) { openRestoreSheet_ = std::move(opener); }

    // The alert's texts.
    [[nodiscard]] static QString locationChangedTitle();
    [[nodiscard]] static QString locationChangedMessage();

private:
    RestoreSheetOpener openRestoreSheet_;
};
