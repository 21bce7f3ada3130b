#pragma once

#include "store/records/FetchRequest.h"
#include "store/records/ManagedObjectModel.h"

#include <QList>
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

    // The values of one column over the rows of an answer. Texts are kept as strings (a null string: no value), so
    // that a long list costs no variant per text until one is asked for; other types as variants.
    class ColumnValues {
    public:
        explicit ColumnValues(AttributeType type = AttributeType::String) : texts_(type == AttributeType::String) {}
        [[nodiscard]] bool holdsTexts() const { return texts_; }
        void reserve(qsizetype rows) { texts_ ? strings_.reserve(rows) : variants_.reserve(rows); }
        void squeeze() { texts_ ? strings_.squeeze() : variants_.squeeze(); }
        void appendText(QString&& text) { strings_.append(std::move(text)); }
        void appendValue(QVariant&& value) { variants_.append(std::move(value)); }
        void appendNull() { texts_ ? strings_.append(QString()) : variants_.append(QVariant()); }
        [[nodiscard]] QVariant at(qsizetype row) const {
            if (!texts_)
                return variants_.at(row);
            const QString& text = strings_.at(row);
            return text.isNull() ? QVariant() : QVariant(text);
        }
        // Hands the value of a row over, leaving no value behind.
        [[nodiscard]] QVariant take(qsizetype row) {
            QVariant value = at(row);
            clear(row);
            return value;
        }
        void clear(qsizetype row) {
            if (texts_)
                strings_[row] = QString();
            else
                variants_[row] = QVariant();
        }

    private:
        bool texts_;
        QList<QString> strings_;
        QList<QVariant> variants_;
    };
    // The answer of fetchKeys: the keys in the request's order and, per column asked for, its values over the keys
    // (no value for a key the caller knows).
    struct KeyRows {
        std::vector<qint64> keys;
        std::vector<ColumnValues> columns;
    };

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
    // Whether the caller holds the record of a key already: a plain reference to the caller's own test (which must
    // outlive it), called once per row without the cost of a type-erased wrapper.
    class KnownKeys {
    public:
        KnownKeys() = default;
        template <typename Test>
        explicit KnownKeys(Test& test)
            : test_(&test),
              call_([](const void* test, qint64 key) { return (*static_cast<Test*>(const_cast<void*>(test)))(key); }) {}
        [[nodiscard]] bool operator()(qint64 key) const { return call_ && call_(test_, key); }

    private:
        const void* test_ = nullptr;
        bool (*call_)(const void*, qint64) = nullptr;
    };
    // The keys of the matching records in the request's order, each with the values of `columns` alone; the rest of
    // their rows is not read. The values of a key `known` accepts are not read either (left null): the caller holds
    // that record already. On a failure `rows` may hold a part of the answer.
    bool fetchKeys(const FetchRequest& request, int entity, const std::vector<int>& columns, KeyRows* rows,
                   QString* error, KnownKeys known);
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
