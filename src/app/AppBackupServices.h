#pragma once

#include "shell/services/BackupServices.h"

// The shell's view of the automatic backups' folder and switch, kept by the backup engine.
class AppBackupServices : public BackupServices {
public:
    static void install();

    [[nodiscard]] QString backupFolder() const override;
    void setBackupFolder(const QString& path) override;
    [[nodiscard]] bool isAutomaticBackupOn() const override;
    [[nodiscard]] QString defaultBackupFolder() const override;
};
