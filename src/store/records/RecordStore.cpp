/*
 * Keeps the records of a schema's entities in one SQLite database and turns requests and changes
 * into SQL on it. A fetch goes from selectSql, which writes the text and collects the values,
 * through prepare, which reuses compiled statements, to a stepping loop that converts cells into
 * rows or columns. Writes take lists of changes and run inside a transaction, or inside a
 * savepoint that is undone when a preview ends. The connection, the statement cache and the key
 * counters are shared under one recursive lock. The store must be opened first, which also brings
 * an older file up to the model's version.
 */
#include "store/records/RecordStore.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace {

// The most memory a store's page cache takes, in KiB.
constexpr int kPageCacheKiB = 64 * 1024;

// The quotes let a column carry a name that is an SQL keyword, such as ORDER. A quote inside the
// name is not doubled, so names passed here must hold none.
QString quoted(const QString& identifier) {
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// These types mirror what bind writes and value reads back: a Boolean is stored as 0 or 1 and a
// Date as milliseconds since the epoch, hence INTEGER for both. A new attribute type needs a case
// in those functions as well as here.
const char* sqlType(AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return "TEXT";
    case AttributeType::Integer:
    case AttributeType::Boolean:
    case AttributeType::Date:
        return "INTEGER";
    case AttributeType::Double:
        return "REAL";
    case AttributeType::Bytes:
        return "BLOB";
    }
    return "BLOB";
}

// SQLite calls this for qv_like(pattern, text, options), the argument order that likeMatches
// takes. A NULL pattern or text gives 0, as does a call with another number of arguments. The test
// is shared with the in-memory form of the predicate, so both give the same answer for the same
// texts.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 3 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto text = [](sqlite3_value* v) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    };
    const int options = sqlite3_value_int(argv[2]);
    sqlite3_result_int(ctx, Predicate::likeMatches(text(argv[0]), text(argv[1]), options) ? 1 : 0);
}

} // namespace

struct RecordStore::Private {
    // Recursive because methods that hold the lock call others that take it again, as open does
    // with close, and because a caller may hold it over a whole preview or read scope while it
    // fetches.
    mutable std::recursive_mutex mutex;
    sqlite3* db = nullptr;
    QString path;
    // Compiled statements by their exact SQL text. The cache owns them: a caller resets a
    // statement after use but must not finalize it.
    QHash<QString, sqlite3_stmt*> statements;
    std::vector<qint64> nextKeys; // per entity, 0: not read yet
    // Savepoints opened by beginPreview and not yet undone; endPreview does nothing at 0.
    int previewDepth = 0;
    // Goes up after a committed save and at close, so also at open, which closes first. A preview
    // leaves it alone because its writes are undone. Being atomic, it can be read without waiting
    // for the lock.
    std::atomic<quint64> generation{0};
    std::vector<QString> rowColumns; // per entity: the select list of a whole row, key first
    std::vector<QString> rowByKey;   // per entity: the select of one whole row by its key

    // One row of `entity` read from the current result of `stmt` (key in column 0, then the entity's columns).
    static RecordStore::Row readRow(sqlite3_stmt* stmt, const EntityDescription& entity) {
        // Used where a single row is wanted: with nothing to repeat, the reader's memory of recent
        // texts would bring no gain. Value i comes from result column i + 1 because the key takes
        // column 0.
        RecordStore::Row row;
        row.key = sqlite3_column_int64(stmt, 0);
        const int n = static_cast<int>(entity.columns().size());
        row.values.reserve(n);
        for (int i = 0; i < n; ++i)
            row.values.push_back(column(stmt, i + 1, entity.columns()[i].type));
        return row;
    }

    // Reads the rows of one answer. The rows of an answer repeat most of their short texts (the category, the
    // device, flags, kinds, field names): a text seen a moment ago is handed out again as the same shared
    // string instead of a new copy, which keeps reading large answers from spending its time allocating.
    class RowReader {
    public:
        // Makes one slot of recent texts per column of the entity. The index given to textAt is a
        // position in the select list and may mean another column than the entity's own order, but
        // it must stay below the entity's column count. The entity is held by reference and has to
        // outlive the reader.
        explicit RowReader(const EntityDescription& entity) : entity_(entity), columns_(entity.columns().size()) {}

        RecordStore::Row read(sqlite3_stmt* stmt) {
            RecordStore::Row row;
            row.key = sqlite3_column_int64(stmt, 0);
            const int n = static_cast<int>(entity_.columns().size());
            row.values.reserve(n);
            for (int i = 0; i < n; ++i) {
                const AttributeType type = entity_.columns()[i].type;
                // Numbers, dates and byte strings are converted directly; the search among recent
                // texts pays off only for strings, which need an allocation each.
                if (type != AttributeType::String) {
                    row.values.push_back(Private::value(columnValue(stmt, i + 1), type));
                    continue;
                }
                QString text = textAt(stmt, i);
                // A NULL cell becomes an invalid QVariant, which keeps "no value" apart from an
                // empty text.
                row.values.push_back(text.isNull() ? QVariant() : QVariant(std::move(text)));
            }
            return row;
        }

        // The text of column `index + 1` of the current result (a null string when it has none), looked for among
        // the recent texts of slot `index`.
        QString textAt(sqlite3_stmt* stmt, int index) { return text(columnValue(stmt, index + 1), index); }

    private:
        static constexpr int kShort = 64;    // longer texts are not looked for among the recent ones
        static constexpr size_t kRecent = 8; // texts remembered per column
        // The bytes are kept as SQLite delivers them, in UTF-8, so that a cell can be compared
        // before it is decoded. A hit then saves the decoding as well as the allocation.
        struct Recent {
            QByteArray bytes;
            QString value;
        };
        struct Column {
            std::vector<Recent> recent;
            size_t next = 0; // the remembered text replaced next
            int hits = 0;
            int misses = 0;
        };

        QString text(sqlite3_value* cell, int index) {
            if (sqlite3_value_type(cell) == SQLITE_NULL)
                return QString();
            // The text is asked for before its size: sqlite3_value_text may convert the cell to
            // UTF-8, and the size has to be that of the converted form.
            const char* utf8 = reinterpret_cast<const char*>(sqlite3_value_text(cell));
            const int size = sqlite3_value_bytes(cell);
            Column& column = columns_[index];
            // A column whose texts hardly ever repeat (identifiers) is no longer looked up.
            const bool remembers = size <= kShort && (column.misses < 16 || column.hits * 4 >= column.misses);
            // The first 16 misses are free; after that at least one hit per four misses is needed.
            // With 4 hits and 16 misses the search goes on (16 >= 16), with 4 hits and 17 misses
            // it stops. Neither counter moves once it has stopped, so the column stays out of the
            // search until a new reader is made. Texts over the length limit are not counted.
            if (remembers) {
                for (const Recent& recent : column.recent) {
                    // Sizes are compared first, which settles most mismatches cheaply and keeps
                    // memcmp within both buffers.
                    if (recent.bytes.size() == size && std::memcmp(recent.bytes.constData(), utf8, size_t(size)) == 0) {
                        ++column.hits;
                        return recent.value;
                    }
                }
                ++column.misses;
            }
            QString value = decodedText(utf8, size);
            if (remembers) {
                // The first eight texts are appended; from then on they are replaced in turn,
                // starting with slot 0, the oldest. A hit does not move an entry, so a frequent
                // text is also replaced when its turn comes and has to be remembered anew.
                if (column.recent.size() < kRecent) {
                    column.recent.push_back({QByteArray(utf8, size), value});
                } else {
                    Recent& replaced = column.recent[column.next];
                    column.next = (column.next + 1) % kRecent;
                    // Resizing and copying into the old entry can reuse its buffer, where
                    // assigning a new byte array would allocate one per miss.
                    replaced.bytes.resize(size);
                    std::memcpy(replaced.bytes.data(), utf8, size_t(size));
                    replaced.value = value;
                }
            }
            return value;
        }

        const EntityDescription& entity_;
        std::vector<Column> columns_;
    };

    // A cell of the current result row. Read through the value's own accessors, a cell costs one call into SQLite
    // instead of one per question (its type, its text, its size), each with the connection's checks. Such a value
    // is not guarded by SQLite's lock of the connection; every use of the connection holds the store's lock instead.
    static sqlite3_value* columnValue(sqlite3_stmt* stmt, int index) { return sqlite3_column_value(stmt, index); }

    // UTF-8 bytes as a string; identifiers and most names are plain ASCII, which is widened without decoding (the
    // test looks at eight bytes at a time).
    static QString decodedText(const char* utf8, int size) {
        // A byte outside ASCII has its top bit set, so it is enough to OR the bytes together and
        // test those bits once. A text of 11 bytes is read as one word of eight and three single
        // bytes; the single ones land in the lowest byte of the sum, which the mask covers too.
        // One "é" (C3 A9) sets a top bit and sends the whole text through the UTF-8 decoder.
        constexpr quint64 kHighBits = 0x8080808080808080ULL;
        quint64 high = 0;
        int i = 0;
        for (; i + 8 <= size; i += 8) {
            quint64 word;
            // Copied rather than read through a cast pointer, since the text need not start at an
            // address aligned for eight bytes.
            std::memcpy(&word, utf8 + i, sizeof word);
            high |= word;
        }
        for (; i < size; ++i)
            high |= static_cast<unsigned char>(utf8[i]);
        return (high & kHighBits) == 0 ? QString::fromLatin1(utf8, size) : QString::fromUtf8(utf8, size);
    }

    QString lastError() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("not open"); }

    // Runs the select of a request (`what`: its select list, the key first) and hands each result row to `row`
    // (called as `row(stmt, reader)`). `expect` is told first how many rows the same select gave last time (0 the
    // first time), so that the caller can make room for them at once.
    template <typename Visit, typename Expect>
    bool selectRows(const ManagedObjectModel& model, const EntityDescription& entity, const FetchRequest& request,
                    const QString& what, const std::vector<qint64>& excluded, Visit&& row, Expect&& expect,
                    QString* error);
    // Per select text: the number of rows its last complete run gave.
    QHash<QString, qsizetype> rowsLastTime;

    // Returns the cached statement for this text, ready to be bound and stepped, or null with the
    // error filled. Two uses of the same text share one statement, so preparing it again while its
    // rows are still being read would restart that reading. Code called for each row must
    // therefore not run the same select.
    sqlite3_stmt* prepare(const QString& sql, QString* error) {
        if (!db) {
            *error = QStringLiteral("The database is not open.");
            return nullptr;
        }
        auto it = statements.find(sql);
        if (it != statements.end()) {
            // A reset alone keeps the old bindings, so they are cleared as well; a parameter left
            // unbound then counts as NULL and not as a value of the previous run.
            sqlite3_reset(*it);
            sqlite3_clear_bindings(*it);
            return *it;
        }
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
            *error = lastError();
            sqlite3_finalize(stmt);
            return nullptr;
        }
        statements.insert(sql, stmt);
        return stmt;
    }

    // Parameter positions start at 1. The value's own type decides how it is stored, not the
    // column's, so the caller has to supply values of the attribute's type. An invalid QVariant
    // becomes NULL.
    static void bind(sqlite3_stmt* stmt, int index, const QVariant& value) {
        if (!value.isValid()) {
            sqlite3_bind_null(stmt, index);
            return;
        }
        switch (value.metaType().id()) {
        case QMetaType::QString: {
            const QByteArray utf8 = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The array is a local that is
            // gone before the statement is stepped.
            sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                SQLITE_TRANSIENT, SQLITE_UTF8);
            return;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // A null pointer would bind NULL, so an empty byte string is passed as a pointer to an
            // empty text with size 0 and is stored as a blob without content.
            sqlite3_bind_blob64(stmt, index, bytes.isEmpty() ? "" : bytes.constData(),
                                static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
            return;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(stmt, index, value.toDouble());
            return;
        case QMetaType::Bool:
            sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
            return;
        case QMetaType::QDateTime:
            sqlite3_bind_int64(stmt, index, value.toDateTime().toMSecsSinceEpoch());
            return;
        // Integers of the various widths end up here; a value that cannot be converted is bound as
        // 0.
        default:
            sqlite3_bind_int64(stmt, index, value.toLongLong());
            return;
        }
    }

    static void bindAll(sqlite3_stmt* stmt, const QVariantList& binds, int first = 1) {
        for (int i = 0; i < binds.size(); ++i)
            bind(stmt, first + i, binds[i]);
    }

    static QVariant column(sqlite3_stmt* stmt, int index, AttributeType type) {
        return value(columnValue(stmt, index), type);
    }

    // The counterpart of bind. NULL gives an invalid QVariant for whichever type is asked. A Date
    // comes back in UTC with millisecond precision: the moment is preserved, while the time zone
    // it was written with is not stored.
    static QVariant value(sqlite3_value* cell, AttributeType type) {
        if (sqlite3_value_type(cell) == SQLITE_NULL)
            return QVariant();
        switch (type) {
        case AttributeType::String: {
            const char* utf8 = reinterpret_cast<const char*>(sqlite3_value_text(cell));
            return decodedText(utf8, sqlite3_value_bytes(cell));
        }
        case AttributeType::Integer:
            return QVariant::fromValue<qint64>(sqlite3_value_int64(cell));
        case AttributeType::Double:
            return sqlite3_value_double(cell);
        case AttributeType::Boolean:
            return sqlite3_value_int64(cell) != 0;
        case AttributeType::Bytes: {
            const void* blob = sqlite3_value_blob(cell);
            const int size = sqlite3_value_bytes(cell);
            // SQLite returns a null pointer for a blob of size 0, so the empty case gets an array
            // of its own that is empty but not null, distinct from a NULL cell.
            return size == 0 ? QByteArray("") : QByteArray(static_cast<const char*>(blob), size);
        }
        case AttributeType::Date:
            return QDateTime::fromMSecsSinceEpoch(sqlite3_value_int64(cell), Qt::UTC);
        }
        return QVariant();
    }

    // For statements without parameters or results that are of interest, such as transaction
    // control and schema changes. They bypass the statement cache. The error text is allocated by
    // SQLite and has to be released with sqlite3_free, which accepts null.
    bool exec(const QString& sql, QString* error) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            *error = message ? QString::fromUtf8(message) : lastError();
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    // Runs a prepared statement to its end.
    bool run(sqlite3_stmt* stmt, QString* error) {
        // Rows the statement yields are dropped. The error is read before the reset, and the
        // statement is reset on both ways out: one left in the middle of its work would keep its
        // hold on the database and get in the way of the commit.
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            *error = lastError();
            sqlite3_reset(stmt);
            return false;
        }
        sqlite3_reset(stmt);
        return true;
    }

    // Writes one change by its key. The lists columns and values run in parallel, and the values
    // are bound in the order of the question marks. An update of two columns gives SET "A" = ?,"B"
    // = ? WHERE "_pk" = ? with first value, second value, key. Changes to the same set of columns
    // give the same text and so share a compiled statement.
    bool writeChange(const ManagedObjectModel& model, const Change& change, QString* error) {
        const EntityDescription& entity = model.entities()[change.entity];
        QString sql;
        QVariantList binds;
        switch (change.kind) {
        case Change::Kind::Delete:
            sql = QStringLiteral("DELETE FROM %1 WHERE \"_pk\" = ?").arg(quoted(entity.name()));
            binds << QVariant::fromValue<qint64>(change.key);
            break;
        case Change::Kind::Insert: {
            QStringList names{QStringLiteral("\"_pk\"")};
            QStringList marks{QStringLiteral("?")};
            binds << QVariant::fromValue<qint64>(change.key);
            for (size_t i = 0; i < change.columns.size(); ++i) {
                names << quoted(entity.columns()[change.columns[i]].name);
                marks << QStringLiteral("?");
                binds << change.values[i];
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(entity.name()), names.join(u','), marks.join(u','));
            break;
        }
        case Change::Kind::Update: {
            // With no columns the SET list would be empty, which is not valid SQL. Nothing is to
            // be written, so this counts as success, without a check that the record exists.
            if (change.columns.empty())
                return true;
            QStringList sets;
            for (size_t i = 0; i < change.columns.size(); ++i) {
                sets << quoted(entity.columns()[change.columns[i]].name) + QStringLiteral(" = ?");
                binds << change.values[i];
            }
            binds << QVariant::fromValue<qint64>(change.key);
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE \"_pk\" = ?").arg(quoted(entity.name()), sets.join(u','));
            break;
        }
        }
        sqlite3_stmt* stmt = prepare(sql, error);
        if (!stmt)
            return false;
        bindAll(stmt, binds);
        if (!run(stmt, error))
            return false;
        // An update whose key matches no row is no error to SQLite, it just changes 0 rows. It is
        // reported as a failure here, so that the surrounding transaction is rolled back. A delete
        // is exempt: a record that is already gone is the wanted result.
        if (change.kind != Change::Kind::Delete && sqlite3_changes(db) != 1) {
            *error = QStringLiteral("a %1 record could not be written").arg(entity.name());
            return false;
        }
        return true;
    }

    // Applies the changes in the given order and stops at the first failure, leaving the earlier
    // ones written. The caller must have opened a transaction or savepoint that can undo them.
    bool writeChanges(const ManagedObjectModel& model, const std::vector<Change>& changes, QString* error) {
        for (const Change& change : changes) {
            if (!writeChange(model, change, error))
                return false;
        }
        return true;
    }

    // Has to run before the connection is closed, because sqlite3_close refuses while statements
    // are still unfinalized.
    void finalizeAll() {
        for (sqlite3_stmt* stmt : std::as_const(statements))
            sqlite3_finalize(stmt);
        statements.clear();
    }

    // Indexes over two columns that serve frequent queries; added to a file that lacks them whatever its version
    // (an index changes nothing of what the file holds). The highest order of a category's items, asked for every
    // new item, is then read from the index's last entry instead of every item of the category. A file that
    // cannot take one (read-only) is used without it.
    void addCompositeIndexes(const ManagedObjectModel& model) {
        struct Composite {
            QString entity;
            QString name;
            QStringList columns;
            QStringList replaces; // indexes of earlier versions that this one makes useless
        };
        // A category's list, in its order, and the lists of "All items" and of the favourites over many categories
        // in theirs: read from the index alone (the key, identifier, device and every list's order of each item are
        // in it), without visiting the items' rows; it also finds a category's highest order.
        static const Composite composites[] = {
            {QStringLiteral("ITEM"),
             QStringLiteral("ITEM_CAT_NAME_LISTS"),
             {QStringLiteral("CAT_NAME"), QStringLiteral("ORDER"), QStringLiteral("_pk"), QStringLiteral("ITEM_ID"),
              QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("ALL_ORDER"), QStringLiteral("FAV_ORDER"),
              QStringLiteral("IS_FAVORITE")},
             {QStringLiteral("ITEM_CAT_NAME_ORDER"), QStringLiteral("ITEM_CAT_NAME_ORDER_LIST")}},
            // "All items" in its order, walked whole with the category of each entry tested (see
            // FetchRequest::readInSortOrder): no sort of every item at each switch to that list.
            {QStringLiteral("ITEM"),
             QStringLiteral("ITEM_ALL_ORDER_LIST"),
             {QStringLiteral("ALL_ORDER"), QStringLiteral("_pk"), QStringLiteral("CAT_NAME"), QStringLiteral("ITEM_ID"),
              QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("ORDER")},
             {}},
        };
        for (const Composite& composite : composites) {
            const EntityDescription* entity = model.entity(composite.entity);
            if (!entity)
                continue;
            QStringList columns;
            // The key is not among the entity's described columns and is let through by name. A
            // column the model lacks ends the loop early; the list is then shorter than asked for,
            // and the index is skipped rather than made over fewer columns.
            for (const QString& column : composite.columns) {
                if (column != QStringLiteral("_pk") && entity->columnIndex(column) < 0)
                    break;
                columns << quoted(column);
            }
            if (columns.size() != composite.columns.size())
                continue;
            QString error;
            // IF NOT EXISTS looks at the name alone. To change an index's columns, give it a new
            // name and list the old one under replaces; otherwise existing files keep the old
            // form.
            if (!exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                          .arg(quoted(composite.name), quoted(composite.entity), columns.join(u',')),
                      &error)) {
                QV_LOG(QStringLiteral("The index %1 could not be added: %2").arg(composite.name, error));
                continue;
            }
            // Old indexes go only after the new one is in place, so a file that cannot take the
            // new one keeps what it has.
            for (const QString& replaced : composite.replaces) {
                if (!exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoted(replaced)), &error))
                    QV_LOG(QStringLiteral("The index %1 could not be dropped: %2").arg(replaced, error));
            }
        }
    }

    // Brings tables, columns and indexes to the model's form, then runs the upgrade statements and
    // records the version. It must run inside a transaction, which open provides, since a failure
    // returns with the earlier steps done. A new file comes with version 0 and passes through the
    // same steps as an old one.
    bool createSchema(const ManagedObjectModel& model, int fromVersion, QString* error) {
        for (const EntityDescription& entity : model.entities()) {
            QStringList columns{QStringLiteral("\"_pk\" INTEGER PRIMARY KEY")};
            for (const ColumnDescription& c : entity.columns())
                columns << quoted(c.name) + QLatin1Char(' ') + QLatin1String(sqlType(c.type));
            if (!exec(
                    QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quoted(entity.name()), columns.join(u',')),
                    error))
                return false;
            // Columns an older version did not have.
            QStringList existing;
            {
                sqlite3_stmt* info = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"), error);
                if (!info)
                    return false;
                bind(info, 1, entity.name());
                while (sqlite3_step(info) == SQLITE_ROW)
                    existing << column(info, 0, AttributeType::String).toString();
                sqlite3_reset(info);
            }
            for (const ColumnDescription& c : entity.columns()) {
                if (existing.contains(c.name))
                    continue;
                if (!exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                              .arg(quoted(entity.name()), quoted(c.name), QLatin1String(sqlType(c.type))),
                          error))
                    return false;
            }
            for (const ColumnDescription& c : entity.columns()) {
                // Relationship columns are indexed without being marked, which serves the look-up
                // of the records that refer to an owner. The attribute is looked up and
                // dereferenced only for columns that are not relationships.
                const bool indexed = c.relationship >= 0 || entity.attribute(c.name)->indexed;
                if (!indexed)
                    continue;
                const QString index = entity.name() + QLatin1Char('_') + c.name;
                if (!exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                              .arg(quoted(index), quoted(entity.name()), quoted(c.name)),
                          error))
                    return false;
            }
        }
        // Steps run in the order the model lists them. From version 3 to a model of version 5,
        // those leading to 4 and 5 run and the one leading to 3 is skipped. On a new file they run
        // against empty tables in their final form, so their statements must work there too.
        for (const SchemaUpgradeStep& step : model.upgrades()) {
            if (step.toVersion <= fromVersion || step.toVersion > model.version())
                continue;
            for (const QString& statement : step.statements) {
                if (!exec(statement, error))
                    return false;
            }
        }
        return exec(QStringLiteral("PRAGMA user_version = %1").arg(model.version()), error);
    }
};

// Writes the select lists once per entity, since they depend on the model alone. Their order, the
// key and then the columns as the entity lists them, is what readRow and RowReader count on when
// they read by position.
RecordStore::RecordStore(const ManagedObjectModel& model) : model_(model), d(std::make_unique<Private>()) {
    d->nextKeys.assign(model.entities().size(), 0);
    for (const EntityDescription& entity : model.entities()) {
        QStringList columns{QStringLiteral("t0.\"_pk\"")};
        for (const ColumnDescription& c : entity.columns())
            columns << QStringLiteral("t0.") + quoted(c.name);
        d->rowColumns.push_back(columns.join(u','));
        d->rowByKey.push_back(QStringLiteral("SELECT %1 FROM %2 AS t0 WHERE t0.\"_pk\" = ?")
                                  .arg(d->rowColumns.back(), quoted(entity.name())));
    }
}

RecordStore::~RecordStore() {
    close();
}

// The guard is handed to the caller, who can keep several calls together as one step; a preview
// needs that from its begin to its end.
std::unique_lock<std::recursive_mutex> RecordStore::lock() const {
    return std::unique_lock<std::recursive_mutex>(d->mutex);
}

// Holds the lock and a transaction for its lifetime, so that several reads see one state of the
// file even if another connection writes in between. Inside a transaction that is already open,
// such as a preview or an outer scope, it starts none and leaves the ending to whoever began it.
RecordStore::ReadScope::ReadScope(RecordStore& store) : store_(store), guard_(store.lock()) {
    QString ignored;
    if (store_.d->db && sqlite3_get_autocommit(store_.d->db))
        began_ = store_.d->exec(QStringLiteral("BEGIN"), &ignored);
}

// The store may have been closed within the scope, and then there is nothing left to end. If the
// commit fails, the rollback frees the connection for the next transaction. The lock is released
// after this body, when the guard member is destroyed.
RecordStore::ReadScope::~ReadScope() {
    if (!began_ || !store_.d->db)
        return;
    QString ignored;
    if (!store_.d->exec(QStringLiteral("COMMIT"), &ignored))
        store_.d->exec(QStringLiteral("ROLLBACK"), &ignored);
}

quint64 RecordStore::generation() const {
    return d->generation.load();
}

// Leaves the store either fully open or closed, with the message filled. A store that is already
// open is closed first, even if the new file then fails to open. The error pointer may be null
// here.
bool RecordStore::open(const QString& path, QString* error) {
    auto guard = lock();
    QString ignored;
    QString& message = error ? *error : ignored;
    close();
    sqlite3* db = nullptr;
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    // Every use of the connection holds this store's lock: SQLite's own lock per call (two per column read) would
    // only repeat it.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        message = QStringLiteral("The database \"%1\" cannot be opened: %2")
                      .arg(path, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
        // SQLite can hand out a connection even when opening fails. It carries the message, so it
        // is closed only after that has been read.
        sqlite3_close(db);
        return false;
    }
    d->db = db;
    d->path = path;
    // When another connection holds the file's lock, a call waits up to five seconds before it
    // fails as busy.
    sqlite3_busy_timeout(db, 5000);
    // A safe of tens of thousands of items is a file of tens of megabytes: SQLite's default page cache of 2 MB
    // would read most of a long list from the file again each time it is shown. Pages are kept up to this size
    // (taken only as they are read).
    QString ignoredPragma;
    (void)d->exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kPageCacheKiB), &ignoredPragma);
    // Functions belong to a connection, not to the file, so this is repeated at each open and has
    // to come before a statement that uses qv_like is prepared.
    sqlite3_create_function(db, "qv_like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction, nullptr,
                            nullptr);

    const auto fail = [&](const QString& what) {
        message = QStringLiteral("The database \"%1\" cannot be opened: %2").arg(path, what);
        QV_WARN(message);
        close();
        return false;
    };
    QString sqlError;
    // SQLite reads the file only when it is first needed, so a file that is no database is usually
    // noticed at this query and not at the opening above. A new, empty file answers 0.
    sqlite3_stmt* versionStmt = d->prepare(QStringLiteral("PRAGMA user_version"), &sqlError);
    if (!versionStmt)
        return fail(sqlError);
    int version = 0;
    const int rc = sqlite3_step(versionStmt);
    if (rc == SQLITE_ROW)
        version = sqlite3_column_int(versionStmt, 0);
    sqlite3_reset(versionStmt);
    if (rc != SQLITE_ROW)
        return fail(d->lastError());
    if (version > model_.version())
        return fail(
            QStringLiteral("it was written by a newer version of quiVern (schema %1, this version reads up to %2)")
                .arg(version)
                .arg(model_.version()));
    if (version < model_.version()) {
        // IMMEDIATE takes the write lock at the start, so a conflict with another writer shows
        // here and not halfway through the schema changes.
        if (!d->exec(QStringLiteral("BEGIN IMMEDIATE"), &sqlError))
            return fail(sqlError);
        if (!d->createSchema(model_, version, &sqlError)) {
            QString ignoredRollback;
            d->exec(QStringLiteral("ROLLBACK"), &ignoredRollback);
            return fail(sqlError);
        }
        if (!d->exec(QStringLiteral("COMMIT"), &sqlError)) {
            QString ignoredRollback;
            d->exec(QStringLiteral("ROLLBACK"), &ignoredRollback);
            return fail(sqlError);
        }
    }
    // Runs after the upgrade is committed and for files that needed none. Its failures are logged
    // and do not keep the store from opening.
    d->addCompositeIndexes(model_);
    return true;
}

// Can be called on a closed store. Statements are finalized before the connection closes, and the
// key counters return to "not read" because the next file has keys of its own. The row counts of
// earlier selects are kept: they only guide how much room is reserved.
void RecordStore::close() {
    auto guard = lock();
    d->finalizeAll();
    if (d->db)
        sqlite3_close(d->db);
    d->db = nullptr;
    d->path.clear();
    d->previewDepth = 0;
    d->nextKeys.assign(model_.entities().size(), 0);
    ++d->generation;
}

bool RecordStore::isOpen() const {
    auto guard = lock();
    return d->db != nullptr;
}

QString RecordStore::path() const {
    auto guard = lock();
    return d->path;
}

// Writes the changes as a whole or not at all. No transaction may be open on the connection, since
// SQLite does not nest BEGIN; it cannot be used within a preview or a read scope. Errors of a
// rollback go to a separate string, so that the caller sees the original cause.
bool RecordStore::saveChanges(const std::vector<Change>& changes, QString* error) {
    auto guard = lock();
    if (!d->db) {
        *error = QStringLiteral("The database is not open.");
        return false;
    }
    if (!d->exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    QString ignored;
    if (!d->writeChanges(model_, changes, error)) {
        d->exec(QStringLiteral("ROLLBACK"), &ignored);
        return false;
    }
    // A commit can fail, for instance while another connection is reading, and then leaves the
    // transaction open; the rollback ends it.
    if (!d->exec(QStringLiteral("COMMIT"), error)) {
        d->exec(QStringLiteral("ROLLBACK"), &ignored);
        return false;
    }
    // Raised only once the commit has succeeded, so a failed save does not make readers believe
    // the data changed.
    ++d->generation;
    return true;
}

// Writes unsaved changes into the database for a while, so that ordinary selects take them into
// account. After success the caller must call endPreview; after a failure that has already been
// done.
bool RecordStore::beginPreview(const std::vector<Change>& changes, QString* error) {
    // The caller holds the lock until endPreview.
    if (!d->db) {
        *error = QStringLiteral("The database is not open.");
        return false;
    }
    if (!d->exec(QStringLiteral("SAVEPOINT qv_preview"), error))
        return false;
    // Counted before the changes are written, because endPreview would do nothing at depth 0 and
    // the savepoint would stay open when a write fails.
    ++d->previewDepth;
    if (!d->writeChanges(model_, changes, error)) {
        endPreview();
        return false;
    }
    return true;
}

// Undoes the innermost preview. Savepoints may share a name, and SQLite takes the most recent one,
// so nested previews are undone from the inside out.
void RecordStore::endPreview() {
    if (d->previewDepth == 0)
        return;
    --d->previewDepth;
    QString ignored;
    // Rolling back undoes the writes but leaves the savepoint open; the release then removes it. A
    // release alone would keep the changes.
    d->exec(QStringLiteral("ROLLBACK TO qv_preview"), &ignored);
    d->exec(QStringLiteral("RELEASE qv_preview"), &ignored);
}

namespace {

// A JSON array of keys, bound as one parameter whatever their number.
QString keyList(const std::vector<qint64>& keys) {
    QString json;
    // Reserves about eight characters per key, a guess that longer keys simply outgrow. The keys 3
    // and 17 give "[3,17]".
    json.reserve(static_cast<qsizetype>(keys.size()) * 8 + 2);
    json += u'[';
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            json += u',';
        json += QString::number(keys[i]);
    }
    json += u']';
    return json;
}

// Builds a select over alias t0 and appends its values in the order of the question marks: the
// predicate's, then the excluded keys, then limit and offset. Sorting and paging are added only
// when ordered is set; an aggregate gives one row and has no use for them.
bool selectSql(const ManagedObjectModel& model, const EntityDescription& entity, const FetchRequest& request,
               const QString& what, bool ordered, const std::vector<qint64>& excluded, QString* sql,
               QVariantList* binds, QString* error) {
    QString where;
    if (!request.predicate.toSql(model, entity, &where, binds, error))
        return false;
    // A unary plus keeps the planner from looking records up through the predicate's columns, so that it walks
    // an index in the order asked for instead; the predicate's value is unchanged.
    if (ordered && request.readInSortOrder)
        where = QStringLiteral("+(%1)").arg(where);
    *sql = QStringLiteral("SELECT %1 FROM %2 AS t0 WHERE %3").arg(what, quoted(entity.name()), where);
    if (!excluded.empty()) {
        *sql += QStringLiteral(" AND t0.\"_pk\" NOT IN (SELECT value FROM json_each(?))");
        *binds << keyList(excluded);
    }
    if (!ordered)
        return true;
    QStringList order;
    for (const SortDescriptor& sort : request.sortDescriptors) {
        QString expr;
        AttributeType type;
        bool isRelationship = false;
        if (!Predicate::keyPathToSql(model, entity, sort.keyPath, &expr, &type, &isRelationship, error))
            return false;
        order << expr + (sort.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    // The key as last criterion makes the order complete: records with equal sort values keep the
    // same places from one run to the next, so pages neither overlap nor skip records. Without
    // sort descriptors it is the whole order.
    order << QStringLiteral("t0.\"_pk\"");
    *sql += QStringLiteral(" ORDER BY ") + order.join(u',');
    // With excluded keys the limit and offset stay out of the SQL, so the caller receives all
    // remaining matches and has to cut out the page itself. SQLite has no OFFSET without LIMIT,
    // and a limit of -1 means none: limit 0 with offset 20 gives LIMIT -1 OFFSET 20.
    if (excluded.empty() && (request.fetchLimit > 0 || request.fetchOffset > 0)) {
        *sql += QStringLiteral(" LIMIT ? OFFSET ?");
        *binds << QVariant::fromValue<qint64>(request.fetchLimit > 0 ? request.fetchLimit : -1)
               << QVariant::fromValue<qint64>(qMax(0, request.fetchOffset));
    }
    return true;
}

} // namespace

bool RecordStore::fetchRows(const FetchRequest& request, int entityIndex, std::vector<Row>* rows, QString* error) {
    return fetchRows(request, entityIndex, {}, rows, error);
}

bool RecordStore::fetchRows(const FetchRequest& request, int entityIndex, const std::vector<qint64>& excluded,
                            std::vector<Row>* rows, QString* error) {
    return fetchRows(request, entityIndex, excluded, {}, rows, error);
}

// The cells the visitor sees are valid until the next step, so it must convert what it wants to
// keep. On failure the rows visited so far have already been handed over. The row count is stored
// only after a complete run, as a broken one would leave too small an estimate.
template <typename Visit, typename Expect>
bool RecordStore::Private::selectRows(const ManagedObjectModel& model, const EntityDescription& entity,
                                      const FetchRequest& request, const QString& what,
                                      const std::vector<qint64>& excluded, Visit&& row, Expect&& expect,
                                      QString* error) {
    QString sql;
    QVariantList binds;
    if (!selectSql(model, entity, request, what, true, excluded, &sql, &binds, error))
        return false;
    sqlite3_stmt* stmt = prepare(sql, error);
    if (!stmt)
        return false;
    bindAll(stmt, binds);
    RowReader reader(entity);
    expect(rowsLastTime.value(sql));
    qsizetype count = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        row(stmt, reader);
        ++count;
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
        *error = lastError();
        return false;
    }
    rowsLastTime.insert(sql, count);
    return true;
}

bool RecordStore::fetchRows(const FetchRequest& request, int entityIndex, const std::vector<qint64>& excluded,
                            const std::function<bool(qint64)>& held, std::vector<Row>* rows, QString* error) {
    auto guard = lock();
    const EntityDescription& entity = model_.entities()[entityIndex];
    return d->selectRows(
        model_, entity, request, d->rowColumns[entityIndex], excluded,
        [&](sqlite3_stmt* stmt, Private::RowReader& reader) {
            // For a key the caller says it holds, the row comes back with the key and no values,
            // which saves converting its columns while its place in the order is kept. Without a
            // test function, rows are read in full. Results are appended to what the list already
            // contains.
            if (held) {
                const qint64 key = sqlite3_column_int64(stmt, 0);
                if (held(key)) {
                    rows->push_back(Row{key, {}});
                    return;
                }
            }
            rows->push_back(reader.read(stmt));
        },
        [](qsizetype) {}, error);
}

bool RecordStore::count(const FetchRequest& request, int entityIndex, qint64* result, QString* error) {
    if (!count(request, entityIndex, {}, result, error))
        return false;
    // COUNT gives a single row, so limit and offset are applied to the number afterwards. With 25
    // matches, offset 20 and limit 10 the result is 5; with offset 30 it is 0. The overload with
    // excluded keys ignores both.
    const qint64 total = qMax<qint64>(0, *result - qMax(0, request.fetchOffset));
    *result = request.fetchLimit > 0 ? qMin<qint64>(total, request.fetchLimit) : total;
    return true;
}

bool RecordStore::count(const FetchRequest& request, int entityIndex, const std::vector<qint64>& excluded,
                        qint64* result, QString* error) {
    QVariant total;
    if (!aggregate(request, entityIndex, QStringLiteral("COUNT(*)"), AttributeType::Integer, excluded, &total, error))
        return false;
    *result = total.toLongLong();
    return true;
}

// The attribute's name becomes part of the SQL text, so it must be found in the model first; the
// message quotes at most 64 characters of it. When no record matches, MAX gives NULL, and the call
// succeeds with an invalid QVariant.
bool RecordStore::maximum(const FetchRequest& request, int entityIndex, const QString& attribute,
                          const std::vector<qint64>& excluded, QVariant* result, QString* error) {
    const EntityDescription& entity = model_.entities()[entityIndex];
    const int column = entity.attributeIndex(attribute);
    if (column < 0) {
        *error = QStringLiteral("%1 has no attribute named \"%2\"").arg(entity.name(), attribute.left(64));
        return false;
    }
    const ColumnDescription& described = entity.columns()[column];
    return aggregate(request, entityIndex, QStringLiteral("MAX(t0.%1)").arg(quoted(described.name)), described.type,
                     excluded, result, error);
}

// The expression goes into the SQL unchanged, so callers build it from fixed text and names taken
// from the model. An aggregate without grouping gives one row even when nothing matches, which is
// why a missing row is treated as an error.
bool RecordStore::aggregate(const FetchRequest& request, int entityIndex, const QString& what, AttributeType type,
                            const std::vector<qint64>& excluded, QVariant* result, QString* error) {
    auto guard = lock();
    QString sql;
    QVariantList binds;
    if (!selectSql(model_, model_.entities()[entityIndex], request, what, false, excluded, &sql, &binds, error))
        return false;
    sqlite3_stmt* stmt = d->prepare(sql, error);
    if (!stmt)
        return false;
    Private::bindAll(stmt, binds);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) {
        *error = d->lastError();
        sqlite3_reset(stmt);
        return false;
    }
    *result = Private::column(stmt, 0, type);
    sqlite3_reset(stmt);
    return true;
}

// Fills one list of keys and one list per requested column, where the same position belongs to the
// same record. Earlier columns are dropped first, so they match the request.
bool RecordStore::fetchKeys(const FetchRequest& request, int entityIndex, const std::vector<int>& columns,
                            KeyRows* rows, QString* error, KnownKeys known) {
    auto guard = lock();
    const EntityDescription& entity = model_.entities()[entityIndex];
    QString what = QStringLiteral("t0.\"_pk\"");
    std::vector<AttributeType> types;
    types.reserve(columns.size());
    for (const int column : columns) {
        what += QStringLiteral(",t0.") + quoted(entity.columns()[column].name);
        types.push_back(entity.columns()[column].type);
    }
    const size_t width = types.size();
    rows->columns.clear();
    for (const AttributeType type : types)
        rows->columns.emplace_back(type);
    // Room is made for as many rows as the same select gave last time (a list shown again, a safe opened again),
    // and grows by doubling past that: counting first would cost a second walk of the same index.
    constexpr qsizetype kFirstRows = 256;
    // Stays 0 if the select fails before the estimate is given, and then nothing is trimmed at the
    // end.
    qsizetype room = 0;
    const auto expect = [&](qsizetype lastTime) {
        room = lastTime > 0 ? lastTime : kFirstRows;
        rows->keys.reserve(size_t(room));
        for (ColumnValues& values : rows->columns)
            values.reserve(room);
    };
    const bool read = d->selectRows(
        model_, entity, request, what, {},
        [&](sqlite3_stmt* stmt, Private::RowReader& reader) {
            const qint64 key = sqlite3_column_int64(stmt, 0);
            rows->keys.push_back(key);
            // A record the caller already knows gets a null in each column, so that the positions
            // in the columns still agree with those of the keys.
            if (known(key)) {
                for (ColumnValues& values : rows->columns)
                    values.appendNull();
                return;
            }
            for (size_t i = 0; i < width; ++i) {
                ColumnValues& values = rows->columns[i];
                // Texts go into the column without being wrapped in a QVariant, and repeated ones
                // share a string through the reader. The index is the position in the requested
                // columns, with the key before them in the result.
                if (values.holdsTexts())
                    values.appendText(reader.textAt(stmt, int(i)));
                else
                    values.appendValue(Private::value(Private::columnValue(stmt, int(i) + 1), types[i]));
            }
        },
        expect, error);
    // The answer lives as long as its records: room made for a far longer one is given back.
    if (qsizetype(rows->keys.size()) * 2 < room) {
        // Trimming reallocates and copies, so it is done only when less than half the room was
        // used: 4000 rows in room for 10000 are trimmed, 200 in 256 are not.
        rows->keys.shrink_to_fit();
        for (ColumnValues& values : rows->columns)
            values.squeeze();
    }
    return read;
}

bool RecordStore::rowsReferencing(int entityIndex, int column, const std::vector<qint64>& owners,
                                  std::vector<Row>* rows, QString* error) {
    return rowsWhere(entityIndex, quoted(model_.entities()[entityIndex].columns()[column].name), owners, rows, error);
}

bool RecordStore::rowsWithKeys(int entityIndex, const std::vector<qint64>& keys, std::vector<Row>* rows,
                               QString* error) {
    return rowsWhere(entityIndex, QStringLiteral("\"_pk\""), keys, rows, error);
}

// The column comes already quoted. A single value is compared directly; more are passed as one
// JSON text, so two statements per column serve lists of any length. An empty list matches
// nothing, and a repeated value does not repeat its row. No order is asked for, so callers must
// not count on one.
bool RecordStore::rowsWhere(int entityIndex, const QString& column, const std::vector<qint64>& values,
                            std::vector<Row>* rows, QString* error) {
    auto guard = lock();
    const EntityDescription& entity = model_.entities()[entityIndex];
    const QString select = QStringLiteral("SELECT %1 FROM %2 AS t0 WHERE t0.%3 ")
                               .arg(d->rowColumns[entityIndex], quoted(entity.name()), column);
    const bool one = values.size() == 1;
    sqlite3_stmt* stmt = d->prepare(
        select + (one ? QStringLiteral("= ?") : QStringLiteral("IN (SELECT value FROM json_each(?))")), error);
    if (!stmt)
        return false;
    if (one)
        sqlite3_bind_int64(stmt, 1, values.front());
    else
        Private::bind(stmt, 1, keyList(values));
    Private::RowReader reader(entity);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rows->push_back(reader.read(stmt));
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
        *error = d->lastError();
        return false;
    }
    return true;
}

// A key without a record is not an error: the call returns true with found false and leaves the
// row untouched. The row is read before the reset, which ends the life of its cells.
bool RecordStore::fetchRow(int entityIndex, qint64 key, Row* row, bool* found, QString* error) {
    auto guard = lock();
    const EntityDescription& entity = model_.entities()[entityIndex];
    sqlite3_stmt* stmt = d->prepare(d->rowByKey[entityIndex], error);
    if (!stmt)
        return false;
    sqlite3_bind_int64(stmt, 1, key);
    const int rc = sqlite3_step(stmt);
    *found = rc == SQLITE_ROW;
    if (*found)
        *row = Private::readRow(stmt, entity);
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        *error = d->lastError();
        return false;
    }
    return true;
}

// Hands out keys for new records from a counter in memory. The highest stored key is read at the
// first call after opening: with 41 in the table the calls give 42, 43 and so on. In an empty
// table MAX is NULL, which reads as 0, so keys start at 1. The answer 0 means that the store is
// not open. A key handed out is not given again while the store stays open, whether or not its
// record is saved.
qint64 RecordStore::nextKey(int entityIndex) {
    auto guard = lock();
    if (!d->db)
        return 0;
    qint64& next = d->nextKeys[entityIndex];
    if (next == 0) {
        next = 1;
        QString error;
        sqlite3_stmt* stmt = d->prepare(
            QStringLiteral("SELECT MAX(\"_pk\") FROM %1").arg(quoted(model_.entities()[entityIndex].name())), &error);
        if (stmt) {
            if (sqlite3_step(stmt) == SQLITE_ROW)
                next = sqlite3_column_int64(stmt, 0) + 1;
            sqlite3_reset(stmt);
        }
    }
    return next++;
}
