#pragma once

#include <QString>

// A database that arrives inside a backup is outside input: before the record store opens it, it is opened
// read-only with SQLite's defensive settings (no writable schema tricks, no trusted schema functions) and its
// integrity is checked. Its schema must be one this version reads: no triggers or views (ours have none), and a
// version no newer than this program's.
namespace BackupDatabaseCheck {

// True when the file is an SQLite database that passes the checks above; otherwise false with the reason.
[[nodiscard]] bool isSound(const QString& path, QString* error = nullptr);

} // namespace BackupDatabaseCheck
