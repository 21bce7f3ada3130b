/*
 * Passes the shell's questions about the backup folder and the automatic switch on to the shared
 * AutomatedBackupUtil and holds no state itself; install() makes one such object the instance
 * behind BackupServices.
 */
#include "app/AppBackupServices.h"

#include "backup/AutomatedBackupUtil.h"

void AppBackupServices::install() {
    BackupServices::setInstance(std::make_shared<AppBackupServices>());
}

QString AppBackupServices::backupFolder() const {
    return AutomatedBackupUtil::sharedInstance().URLBackupDirectory();
}

void AppBackupServices::setBackupFolder(const QString& path) {
    AutomatedBackupUtil::sharedInstance().setURLBackupDirectory(path);
}

bool AppBackupServices::isAutomaticBackupOn() const {
    return AutomatedBackupUtil::sharedInstance().isAutoBackuActivated();
}

QString AppBackupServices::defaultBackupFolder() const {
    return AutomatedBackupUtil::defaultBackupDirectory();
}
