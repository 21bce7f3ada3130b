#include "shell/services/BackupServices.h"

#include "store/files/EncFileManagement.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString BackupServices::pendingRestoreFile() const {
    // Hidden names are copies still under way.
    const QDir folder(EncFileManagement::dirTempImported());
    const QStringList files = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    return files.isEmpty() ? QString() : folder.filePath(files.first());
}

bool BackupServices::isUsableFolder(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo folder(path);
    return folder.isDir() && folder.isWritable();
}

bool BackupServices::resetBackupFolderIfUnusable() {
    // A folder the user chose stays chosen as long as backups can be written there.
    if (isUsableFolder(backupFolder()))
        return false;
    setBackupFolder(defaultBackupFolder());
    return isAutomaticBackupOn();
}

QString BackupServices::defaultBackupFolder() const {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
