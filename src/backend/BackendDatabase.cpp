/*
 * Keeps files, shares, sent mails, imports and limiter events in one SQLite database. Each query
 * prepares a Statement of its own, binds, steps and lets the scope finalise it, so the connection
 * db_ is all that the methods share, and open() has to come first. Failures show at most in the
 * return value; only open() gives a message. A share may pass through markDestroyed(), which keeps
 * its row, before takeSharesCreatedBefore() deletes it, while files that no share names are
 * collected by takeOrphanFiles().
 */
#include "backend/BackendDatabase.h"

#include <QJsonDocument>

#include <sqlite3.h>

namespace {

// A prepared statement that is finalised when it goes out of scope.
class Statement {
public:
    // If preparing fails, stmt_ stays null; step() then answers an error, and finalising null does
    // nothing.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    [[nodiscard]] bool valid() const { return stmt_ != nullptr; }
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed
    // because utf8 is gone when this returns, before the statement is stepped.
    Statement& bind(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, qint64 value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    // Columns count from 0, unlike parameters. The text is fetched before its length, so that the
    // length is that of the UTF-8 form; a NULL column gives a null string.
    [[nodiscard]] QString text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(stmt_, column)) : QString();
    }
    [[nodiscard]] qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace

BackendDatabase::~BackendDatabase() {
    // sqlite3_close refuses while statements are open; here they are all locals of the methods,
    // finalised by now.
    if (db_)
        sqlite3_close(db_);
}

// The steps are chained, so the first failure stops the rest and its message is the one reported.
// They can be repeated on an existing database: tables are created only if absent, and columns
// added only if hasColumn() does not find them.
bool BackendDatabase::open(const QString& path, QString* error) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails. It carries the message, and
        // the destructor closes it.
        if (error)
            *error = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    // Deleted content (a destroyed share's message) is overwritten, not left in free pages.
    const bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA secure_delete=ON") &&
                    exec("CREATE TABLE IF NOT EXISTS files(id TEXT PRIMARY KEY, size INTEGER NOT NULL,"
                         " created_at INTEGER NOT NULL)") &&
                    exec("CREATE TABLE IF NOT EXISTS shares(id TEXT PRIMARY KEY, created_at INTEGER NOT NULL,"
                         " fields TEXT NOT NULL, sender_token TEXT NOT NULL, file_id TEXT NOT NULL,"
                         " destroyed INTEGER NOT NULL DEFAULT 0)") &&
                    exec("CREATE TABLE IF NOT EXISTS mails(share_id TEXT NOT NULL, mail TEXT NOT NULL,"
                         " sent_at INTEGER NOT NULL, PRIMARY KEY(share_id, mail))") &&
                    exec("CREATE TABLE IF NOT EXISTS imports(share_id TEXT NOT NULL, mail TEXT NOT NULL,"
                         " imported_at INTEGER NOT NULL, PRIMARY KEY(share_id, mail))") &&
                    exec("CREATE TABLE IF NOT EXISTS limiter_events(limiter TEXT NOT NULL, key TEXT NOT NULL,"
                         " at INTEGER NOT NULL)") &&
                    // Added later: files of older servers gain the columns, their shares keep working.
                    (hasColumn("shares", QStringLiteral("proof_hash")) ||
                     exec("ALTER TABLE shares ADD COLUMN proof_hash TEXT NOT NULL DEFAULT ''")) &&
                    (hasColumn("shares", QStringLiteral("wrong_proofs")) ||
                     exec("ALTER TABLE shares ADD COLUMN wrong_proofs INTEGER NOT NULL DEFAULT 0"));
    if (!ok && error)
        *error = QString::fromUtf8(sqlite3_errmsg(db_));
    return ok;
}

bool BackendDatabase::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool BackendDatabase::hasColumn(const char* table, const QString& column) const {
    Statement st(db_, (QByteArray("PRAGMA table_info(") + table + ")").constData());
    while (st.step() == SQLITE_ROW)
        if (st.text(1) == column)
            return true;
    return false;
}

// An id that is already recorded breaks the primary key: the answer is false and the old row
// stays.
bool BackendDatabase::addFile(const QString& id, qint64 size, qint64 nowMs) {
    Statement st(db_, "INSERT INTO files(id, size, created_at) VALUES(?, ?, ?)");
    return st.bind(1, id).bind(2, size).bind(3, nowMs).step() == SQLITE_DONE;
}

// Free means recorded and named by no share: counts of 1 and 0 give true, while 0 and 0 (unknown
// id) or 1 and 1 (in use) give false. ?1 stands in both subqueries, so one bind serves both.
bool BackendDatabase::isFileFree(const QString& id) const {
    Statement st(db_, "SELECT (SELECT COUNT(*) FROM files WHERE id = ?1), (SELECT COUNT(*) FROM shares WHERE "
                      "file_id = ?1)");
    st.bind(1, id);
    return st.step() == SQLITE_ROW && st.integer(0) == 1 && st.integer(1) == 0;
}

// A new share starts undestroyed and with no wrong proofs, whatever the passed struct says in
// those two fields. A duplicate id gives false.
bool BackendDatabase::addShare(const Share& share) {
    Statement st(db_, "INSERT INTO shares(id, created_at, fields, sender_token, file_id, destroyed, proof_hash)"
                      " VALUES(?, ?, ?, ?, ?, 0, ?)");
    const QString fields = QString::fromUtf8(QJsonDocument(share.fields).toJson(QJsonDocument::Compact));
    return st.bind(1, share.id)
               .bind(2, share.createdAtMs)
               .bind(3, fields)
               .bind(4, share.senderTokenHash)
               .bind(5, share.fileId)
               .bind(6, share.proofHash)
               .step() == SQLITE_DONE;
}

namespace {

// Reads by position, so the column order in share() and sharesWithPackage() must change together
// with this. Fields that do not parse as a JSON object come out empty.
BackendDatabase::Share shareFromRow(const Statement& st) {
    BackendDatabase::Share share;
    share.id = st.text(0);
    share.createdAtMs = st.integer(1);
    share.fields = QJsonDocument::fromJson(st.text(2).toUtf8()).object();
    share.senderTokenHash = st.text(3);
    share.fileId = st.text(4);
    share.destroyed = st.integer(5) != 0;
    share.proofHash = st.text(6);
    share.wrongProofs = int(st.integer(7));
    return share;
}

} // namespace

// Destroyed shares are returned too, so callers have to look at the destroyed flag. An unknown id
// and a failed query both give nullopt.
std::optional<BackendDatabase::Share> BackendDatabase::share(const QString& id) const {
    Statement st(db_, "SELECT id, created_at, fields, sender_token, file_id, destroyed, proof_hash, wrong_proofs FROM "
                      "shares WHERE id = ?");
    st.bind(1, id);
    if (st.step() != SQLITE_ROW)
        return std::nullopt;
    return shareFromRow(st);
}

QList<BackendDatabase::Share> BackendDatabase::sharesWithPackage() const {
    Statement st(db_,
                 "SELECT id, created_at, fields, sender_token, file_id, destroyed, proof_hash, wrong_proofs FROM shares"
                 " WHERE destroyed = 0 AND file_id != ''");
    QList<Share> shares;
    while (st.step() == SQLITE_ROW)
        shares << shareFromRow(st);
    return shares;
}

// The emptied file_id releases the package: its files row then counts as free and, once old
// enough, as an orphan. An id that matches no row still gives true, since an UPDATE of nothing
// succeeds.
bool BackendDatabase::markDestroyed(const QString& id) {
    Statement st(db_, "UPDATE shares SET destroyed = 1, file_id = '',"
                      " fields = json_remove(fields, '$.senderMessage', '$.accessKey') WHERE id = ?");
    return st.bind(1, id).step() == SQLITE_DONE;
}

// Replaces the whole stored object, so keys absent from the argument are lost.
bool BackendDatabase::updateFields(const QString& id, const QJsonObject& fields) {
    Statement st(db_, "UPDATE shares SET fields = ? WHERE id = ?");
    return st.bind(1, QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact))).bind(2, id).step() ==
           SQLITE_DONE;
}

// The increment happens inside SQL, so no count read earlier can overwrite a newer one. A share at
// 2 goes to 3 and 3 is returned; an unknown id changes no row and gives -1.
int BackendDatabase::addWrongProof(const QString& id) {
    Statement update(db_, "UPDATE shares SET wrong_proofs = wrong_proofs + 1 WHERE id = ?");
    if (update.bind(1, id).step() != SQLITE_DONE || sqlite3_changes(db_) != 1)
        return -1;
    Statement read(db_, "SELECT wrong_proofs FROM shares WHERE id = ?");
    read.bind(1, id);
    return read.step() == SQLITE_ROW ? int(read.integer(0)) : -1;
}

// Counts different addresses, as the primary key holds each one once per share. A failed query
// also gives 0.
int BackendDatabase::mailCount(const QString& shareId) const {
    Statement st(db_, "SELECT COUNT(*) FROM mails WHERE share_id = ?");
    st.bind(1, shareId);
    return st.step() == SQLITE_ROW ? int(st.integer(0)) : 0;
}

QStringList BackendDatabase::takeOrphanFiles(qint64 beforeMs) {
    QStringList ids;
    {
        // The inner block finalises this query before the deletes begin. NOT IN would match
        // nothing if the subquery returned a NULL, which the NOT NULL on file_id rules out; the
        // empty file_id of destroyed shares does no harm.
        Statement st(db_, "SELECT id FROM files WHERE created_at < ? AND id NOT IN (SELECT file_id FROM shares)");
        st.bind(1, beforeMs);
        while (st.step() == SQLITE_ROW)
            ids << st.text(0);
    }
    for (const QString& id : ids) {
        Statement st(db_, "DELETE FROM files WHERE id = ?");
        st.bind(1, id).step();
    }
    return ids;
}

QStringList BackendDatabase::takeSharesCreatedBefore(qint64 beforeMs) {
    QStringList ids;
    QStringList files;
    {
        Statement st(db_, "SELECT id, file_id FROM shares WHERE created_at < ?");
        st.bind(1, beforeMs);
        while (st.step() == SQLITE_ROW) {
            ids << st.text(0);
            // Destroyed shares have an empty file_id and so add nothing to the returned list.
            if (!st.text(1).isEmpty())
                files << st.text(1);
        }
    }
    for (const QString& id : ids) {
        // The order matters: the files delete looks up file_id in the share's row, so that row has
        // to go last.
        for (const char* sql : {"DELETE FROM mails WHERE share_id = ?", "DELETE FROM imports WHERE share_id = ?",
                                "DELETE FROM files WHERE id = (SELECT file_id FROM shares WHERE id = ?)",
                                "DELETE FROM shares WHERE id = ?"}) {
            Statement st(db_, sql);
            st.bind(1, id).step();
        }
    }
    return files;
}

// True only for the first record of a share and address: a repeat is ignored, which still ends in
// SQLITE_DONE but changes 0 rows.
bool BackendDatabase::recordMail(const QString& shareId, const QString& mail, qint64 nowMs) {
    Statement st(db_, "INSERT OR IGNORE INTO mails(share_id, mail, sent_at) VALUES(?, ?, ?)");
    return st.bind(1, shareId).bind(2, mail).bind(3, nowMs).step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

// Once the pair is removed, recordMail() can answer true for it again.
void BackendDatabase::forgetMail(const QString& shareId, const QString& mail) {
    Statement st(db_, "DELETE FROM mails WHERE share_id = ? AND mail = ?");
    st.bind(1, shareId).bind(2, mail).step();
}

// Unlike recordMail(), a repeat also gives true, and the first import time is kept.
bool BackendDatabase::recordImport(const QString& shareId, const QString& mail, qint64 nowMs) {
    Statement st(db_, "INSERT OR IGNORE INTO imports(share_id, mail, imported_at) VALUES(?, ?, ?)");
    return st.bind(1, shareId).bind(2, mail).bind(3, nowMs).step() == SQLITE_DONE;
}

// Oldest import first; rowid settles the order of imports with the same time.
QStringList BackendDatabase::importers(const QString& shareId) const {
    Statement st(db_, "SELECT mail FROM imports WHERE share_id = ? ORDER BY imported_at, rowid");
    st.bind(1, shareId);
    QStringList list;
    while (st.step() == SQLITE_ROW)
        list << st.text(0);
    return list;
}

// Replaces the limiter's whole set in one transaction, so a failure part way rolls back to the old
// events. An empty list just clears them. The final "&& ok" keeps a successful ROLLBACK from
// passing as a save.
bool BackendDatabase::saveLimiter(const QString& limiter, const QList<std::pair<QString, qint64>>& events) {
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    Statement clear(db_, "DELETE FROM limiter_events WHERE limiter = ?");
    bool ok = clear.bind(1, limiter).step() == SQLITE_DONE;
    for (const auto& [key, at] : events) {
        if (!ok)
            break;
        Statement add(db_, "INSERT INTO limiter_events(limiter, key, at) VALUES(?, ?, ?)");
        ok = add.bind(1, limiter).bind(2, key).bind(3, at).step() == SQLITE_DONE;
    }
    return exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

// The query sets no order, so callers must not count on the events being sorted by time.
QList<std::pair<QString, qint64>> BackendDatabase::limiterEvents(const QString& limiter) const {
    Statement st(db_, "SELECT key, at FROM limiter_events WHERE limiter = ?");
    st.bind(1, limiter);
    QList<std::pair<QString, qint64>> events;
    while (st.step() == SQLITE_ROW)
        events.append({st.text(0), st.integer(1)});
    return events;
}
