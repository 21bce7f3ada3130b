#include "backup/BackupDatabaseCheck.h"

#include <QFile>

#include <sqlite3.h>

namespace BackupDatabaseCheck {

bool isSound(const QString& path, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return fail(QStringLiteral("The backup's database cannot be opened."));
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_stmt* statement = nullptr;
    bool sound = false;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sound = first && QByteArray(first) == "ok";
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return sound ? true : fail(QStringLiteral("The backup's database is damaged."));
}

} // namespace BackupDatabaseCheck
