/*
 * Sorts backup files into four kinds by extension; the kinds exclude each other because a path has
 * just one last suffix.
 */
#include "backup/BackupFileRepresentation.h"

#include <QFileInfo>

namespace {
bool hasExtension(const QString& path, QLatin1StringView extension) {
    // suffix() keeps letter case and takes what follows the last dot: "a.qvbx.zip" gives "zip",
    // and "a.QVBX" matches no kind.
    return QFileInfo(path).suffix() == extension;
}
} // namespace

namespace BackupFileRepresentation {

bool isCrossPlateformBackup(const QString& path) {
    return hasExtension(path, QLatin1StringView("qvbx"));
}

bool isWindowsBackup(const QString& path) {
    return hasExtension(path, QLatin1StringView("qvbz"));
}

bool isUniversalBackup(const QString& path) {
    return hasExtension(path, QLatin1StringView("qvbu"));
}

bool isDBbackup(const QString& path) {
    return hasExtension(path, QLatin1StringView("qvbk"));
}

bool isBackupFile(const QString& path) {
    return isCrossPlateformBackup(path) || isWindowsBackup(path) || isUniversalBackup(path) || isDBbackup(path);
}

} // namespace BackupFileRepresentation
