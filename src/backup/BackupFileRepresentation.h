#pragma once

#include <QString>

// The kind of a backup file, told by its file name's last extension alone (letter case counts); the content is
// never looked at.
namespace BackupFileRepresentation {

[[nodiscard]] bool isCrossPlateformBackup(const QString& path); // "qvbx"
[[nodiscard]] bool isWindowsBackup(const QString& path);        // "qvbz"
[[nodiscard]] bool isUniversalBackup(const QString& path);      // "qvbu"
[[nodiscard]] bool isDBbackup(const QString& path);             // "qvbk"
// Any of the four kinds.
[[nodiscard]] bool isBackupFile(const QString& path);

} // namespace BackupFileRepresentation
