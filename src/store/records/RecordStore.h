#pragma once

#include "store/records/FetchRequest.h"
#include "store/records/ManagedObjectModel.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// A store's database file: one table per entity of its model, one column per attribute (named exactly like
// the attribute), a column per to-one relationship holding the destination's key (to-many relationships are
// the inverse of a to-one column), indexes on identifiers and relationship columns, and the schema version in
// the file's user version. Opening a file of an older version adds what is missing and applies the model's
// upgrade steps; a file of a newer version is refused. Records are read and written through a
// ManagedObjectContext; the store may be opened on any thread, and every use of it holds its lock.
class RecordStore {
public:
    explicit RecordStore(const ManagedObjectModel& model);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Opens (creating when missing) and upgrades the database at `path`. False with a plain-words message when
    // the file cannot be opened, is not a database, is of a newer version or cannot be upgraded (then it is
    // left as it was).
    [[nodiscard]] bool open(const QString& path, QString* error = nullptr);
    void close();
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] QString path() const;
    [[nodiscard]] const ManagedObjectModel& model() const { return model_; }
    // Counts the saves written to the database (and reopenings): rows read before it moved may be outdated.
    [[nodiscard]] quint64 generation() const;

private:
    friend class ManagedObjectContext;

    struct Change {
        enum class Kind { Insert, Update, Delete };
        Kind kind = Kind::Update;
        int entity = 0;
        qint64 key = 0;
        std::vector<int> columns;     // the columns written (insert: all)
        std::vector<QVariant> values; // their values, same order
    };
    struct Row {
        qint64 key = 0;
        std::vector<QVariant> values; // per column of the entity
    };

    std::unique_lock<std::recursive_mutex> lock() const;

    // Holds the store's lock and keeps one read transaction open while it lives, so that the statements run
    // meanwhile share one snapshot and one file lock. Inside a transaction already open it does nothing more.
    class ReadScope {
    public:
        explicit ReadScope(RecordStore& store);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        RecordStore& store_;
        std::unique_lock<std::recursive_mutex> guard_;
        bool began_ = false;
    };

    // Writes the changes in one transaction; nothing is written when any of them fails.
    bool saveChanges(const std::vector<Change>& changes, QString* error);
    // Applies the changes inside a savepoint so that the queries that follow see them; endPreview undoes them.
    bool beginPreview(const std::vector<Change>& changes, QString* error);
    void endPreview();
    bool fetchRows(const FetchRequest& request, int entity, std::vector<Row>* rows, QString* error);
    // `excluded`: keys left out of the answer (the records whose unsaved state the caller adds itself); with
    // keys excluded, limit and offset are left for the caller to apply.
    bool fetchRows(const FetchRequest& request, int entity, const std::vector<qint64>& excluded, std::vector<Row>* rows,
                   QString* error);
    // `held`: a row whose key it accepts comes back with its key alone, its values not read (the caller holds that
    // record already and keeps its own values).
    bool fetchRows(const FetchRequest& request, int entity, const std::vector<qint64>& excluded,
                   const std::function<bool(qint64)>& held, std::vector<Row>* rows, QString* error);
    bool count(const FetchRequest& request, int entity, qint64* result, QString* error);
    bool count(const FetchRequest& request, int entity, const std::vector<qint64>& excluded, qint64* result,
               QString* error);
    // The greatest value of an attribute over the matching records (null when none has one).
    bool maximum(const FetchRequest& request, int entity, const QString& attribute, const std::vector<qint64>& excluded,
                 QVariant* result, QString* error);
    // One value computed over the matching records (`what`: an SQL aggregate written by this class).
    bool aggregate(const FetchRequest& request, int entity, const QString& what, AttributeType type,
                   const std::vector<qint64>& excluded, QVariant* result, QString* error);
    // The keys of the matching records in the request's order, each with the values of `columns` alone (same
    // order); the rest of their rows is not read.
    // `known`: a row whose key it accepts comes back with its key alone (the caller holds that record already).
    bool fetchKeys(const FetchRequest& request, int entity, const std::vector<int>& columns, std::vector<Row>* rows,
                   QString* error, const std::function<bool(qint64)>& known = {});
    // Whole rows of the records whose to-one column `column` holds one of `owners`, in one statement.
    bool rowsReferencing(int entity, int column, const std::vector<qint64>& owners, std::vector<Row>* rows,
                         QString* error);
    // Whole rows of the records with these keys (in no particular order; a key without a row is left out), in one
    // statement.
    bool rowsWithKeys(int entity, const std::vector<qint64>& keys, std::vector<Row>* rows, QString* error);
    bool fetchRow(int entity, qint64 key, Row* row, bool* found, QString* error);
    // Whole rows of the records whose column (quoted SQL name) holds one of `values`.
    bool rowsWhere(int entity, const QString& column, const std::vector<qint64>& values, std::vector<Row>* rows,
                   QString* error);
    // A key never used in the entity's table (reserved at once, even if the insertion is never saved); 0 while
    // the database is not open.
    qint64 nextKey(int entity);

    const ManagedObjectModel& model_;
    struct Private;
    std::unique_ptr<Private> d;
};
