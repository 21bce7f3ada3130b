#pragma once

#include "store/records/FetchRequest.h"
#include "store/records/ManagedObject.h"
#include "store/records/RecordStore.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The working set of records of one store: inserts, changes and deletions are kept in memory until `save`
// writes them to the store's database in one transaction. Fetches and counts see the unsaved changes.
// The rows the context loaded stay in it while it lives, so that asking again costs a look-up; when another
// context saves into the same database they are let go and read again on demand.
// A main-queue context is used on the main thread only; a confinement context on the thread that made it.
class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
public:
    enum class ConcurrencyType { MainQueue, Confinement };
    enum class SaveResult {
        Saved,     // the changes are in the database
        NoChanges, // nothing to write
        Queued,    // asked off the main thread: the save runs on the main queue later
        Failed,    // nothing was written; the changes stay pending and the next save tries them again
    };

    static std::shared_ptr<ManagedObjectContext> create(std::shared_ptr<RecordStore> store,
                                                        ConcurrencyType type = ConcurrencyType::MainQueue);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    [[nodiscard]] const std::shared_ptr<RecordStore>& recordStore() const { return store_; }
    [[nodiscard]] ConcurrencyType concurrencyType() const { return type_; }

    // A new record of the entity, inserted into the context (nullptr for an unknown entity).
    ManagedObjectPtr insertNewObject(const QString& entityName);
    // Marks the record deleted and applies the delete rules of its relationships (cascade or nullify).
    void deleteObject(const ManagedObjectPtr& object);

    [[nodiscard]] bool hasChanges() const;
    [[nodiscard]] QList<ManagedObjectPtr> insertedObjects() const;
    [[nodiscard]] QList<ManagedObjectPtr> updatedObjects() const;
    [[nodiscard]] QList<ManagedObjectPtr> deletedObjects() const;

    // Writes every change in one transaction. On the main thread (or in a confinement context) at once;
    // asked on another thread for a main-queue context, it queues itself on the main queue and answers Queued.
    SaveResult save(QString* error = nullptr);
    // Throws away every unsaved change: inserted records leave the context, changed and deleted ones get their
    // saved values back.
    void rollback();

    // Records matching the request, in its order (records already in the context are the same objects).
    // None, with `error` filled, when the request does not fit the schema or the database fails.
    [[nodiscard]] std::optional<QList<ManagedObjectPtr>> executeFetchRequest(const FetchRequest& request,
                                                                             QString* error = nullptr);
    [[nodiscard]] std::optional<qint64> countForFetchRequest(const FetchRequest& request, QString* error = nullptr);
    // The greatest value of an attribute over the records matching the request (limit and order ignored), unsaved
    // changes included; a null value when none has one; none on a failure.
    [[nodiscard]] std::optional<QVariant> maximumForFetchRequest(const FetchRequest& request, const QString& attribute,
                                                                 QString* error = nullptr);

    // The record of an entity with a key, from the context or the database; nullptr when there is none.
    [[nodiscard]] ManagedObjectPtr objectWithKey(const QString& entityName, qint64 key);

    // Loads the members of the named to-many relationships for every owner that has not loaded them yet, one query
    // per relationship for all of them, so that reading them afterwards asks the database nothing. The owners are
    // records of one entity in this context; unsaved changes stay visible as when loading one owner at a time.
    // False, with `error` filled, for another context's record, mixed entities, a name that is not a to-many
    // relationship, or a database failure.
    bool prefetch(const QList<ManagedObjectPtr>& owners, const QStringList& relationships, QString* error = nullptr);

private:
    friend class ManagedObject;
    struct PtrHash {
        size_t operator()(const ManagedObjectPtr& p) const { return std::hash<const void*>()(p.get()); }
    };
    using ObjectSet = std::unordered_set<ManagedObjectPtr, PtrHash>;
    // A record known to the context; `held` keeps a loaded row alive while nobody else holds it.
    struct Slot {
        std::weak_ptr<ManagedObject> weak;
        ManagedObjectPtr held;
    };
    // The unsaved records that a query over one entity must see: those of the entity itself are added in memory
    // (`candidates`, the changed or inserted ones) after the database's rows without them (`excluded`, the keys of
    // the changed and deleted ones). `replay` when unsaved records of the entities its key paths lead to would
    // change the answer: then the query runs over the database with the changes applied.
    struct Pending {
        bool replay = false;
        std::vector<qint64> excluded;
        std::vector<ManagedObject*> candidates; // kept alive by the context's sets of unsaved records
    };

    ManagedObjectContext(std::shared_ptr<RecordStore> store, ConcurrencyType type);
    ManagedObjectPtr objectWithKey(int entityIndex, qint64 key);
    ManagedObjectPtr registered(int entityIndex, qint64 key) const;
    // A new record of the entity in this context (in one allocation with its count), registered nowhere yet.
    ManagedObjectPtr newObject(int entityIndex, qint64 key);
    ManagedObjectPtr materialize(int entityIndex, qint64 key, std::vector<QVariant>&& values);
    // The answer of a request asking for rows on first use: records not in the context yet come back unloaded.
    bool fetchUnloaded(const FetchRequest& request, int entityIndex, QList<ManagedObjectPtr>* result, QString* error);
    // Reads the row of an unloaded record, with those of the unloaded records around it in its answer. False, and
    // every record left unloaded, when the database cannot be read.
    bool loadRows(ManagedObject& object);
    void markUpdated(const ManagedObjectPtr& object);
    // Lets go of the rows kept when another context saved into the database since they were read.
    void forgetRowsIfOutdated();
    // The members of a to-many relationship of `owner` read from the database, unsaved changes included.
    std::optional<std::set<qint64>> membersOf(const ManagedObject& owner, int relationship);
    void detach(const ManagedObjectPtr& object);
    // The unsaved changes, all of them or those of the entities flagged in `entities`.
    std::vector<RecordStore::Change> pendingChanges(const std::vector<bool>* entities = nullptr) const;
    // The entity of a request and those its key paths lead to: the only ones whose changes a query can see.
    std::vector<bool> entitiesOf(int entityIndex, const QStringList& keyPaths) const;
    // Those the key paths lead to through a relationship (the entity itself only when a path comes back to it).
    std::vector<bool> entitiesReached(int entityIndex, const QStringList& keyPaths) const;
    [[nodiscard]] Pending pendingFor(int entityIndex, const QStringList& keyPaths) const;
    template <typename Work> bool withPendingChanges(const std::vector<bool>& entities, Work&& work, QString* error);

    // Keeps the highest values asked for up to date while records change, so that asking again (the next order
    // of a category, once per new item) does not look at every record again.
    void valueDidChange(const ManagedObject& object, int column, const QVariant& before);
    void forgetMaxima() { maxima_.clear(); }
    struct Maximum {
        int entity = 0;
        int column = 0;
        Predicate predicate;
        QVariant value;
    };

    std::shared_ptr<RecordStore> store_;
    ConcurrencyType type_;
    QHash<QString, Maximum> maxima_; // by entity, attribute and the predicate's SQL with its values
    std::vector<std::unordered_map<qint64, Slot>> registry_; // per entity
    quint64 seenGeneration_ = 0;
    ObjectSet inserted_;
    ObjectSet updated_;
    ObjectSet deleted_;
    // The same records by entity, so that a query looks only at the unsaved records of the entities it reads.
    std::vector<std::unordered_set<ManagedObject*>> pendingOf_;
};
