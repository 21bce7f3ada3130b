#include "shell/services/BackupServices.h"

#include "store/files/EncFileManagement.h"

#include <QDir>

QString BackupServices::pendingRestoreFile() const {
    // Hidden names are copies still under way.
    const QDir folder(EncFileManagement::dirTempImported());
    const QStringList files = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    return files.isEmpty() ? QString() : folder.filePath(files.first());
}
