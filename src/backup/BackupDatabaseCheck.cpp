#include "backup/BackupDatabaseCheck.h"

#include "store/records/ManagedObjectModel.h"

#include <QFile>

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace BackupDatabaseCheck {

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// The first column of the first row of a query, or nothing when it fails.
std::optional<QByteArray> firstValue(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::optional<QByteArray> value;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        value = text ? QByteArray(text) : QByteArray();
    }
    sqlite3_finalize(statement);
    return value;
}

} // namespace

bool isSound(const QString& path, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    sqlite3* raw = nullptr;
    const QByteArray file = QFile::encodeName(path);
    const int opened = sqlite3_open_v2(file.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::unique_ptr<sqlite3, Closer> db(raw);
    if (opened != SQLITE_OK)
        return fail(QStringLiteral("The backup's database cannot be opened."));
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (firstValue(db.get(), "PRAGMA integrity_check") != QByteArray("ok"))
        return fail(QStringLiteral("The backup's database is damaged."));
    // Our databases hold tables and indexes only. Triggers and views would run code of the backup's author each
    // time the store reads or writes, so a database that has any is refused.
    const std::optional<QByteArray> active =
        firstValue(db.get(), "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')");
    if (!active || *active != "0")
        return fail(QStringLiteral("The backup's database holds triggers or views, which this program's databases "
                                   "never have; it was not restored."));
    const std::optional<QByteArray> version = firstValue(db.get(), "PRAGMA user_version");
    if (!version || version->toInt() > ManagedObjectModel::userModel().version())
        return fail(QStringLiteral("The backup was made by a newer version of quiVern, whose database this version "
                                   "cannot read; it was not restored."));
    return true;
}

} // namespace BackupDatabaseCheck
