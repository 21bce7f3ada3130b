/*
 * Keeps one object per entity and key for a store, and answers fetches, counts and maxima so that
 * unsaved changes are taken into account. Rows become records through materialize, or through
 * fetchUnloaded, which leaves most values to be read later by loadRows. Unsaved work sits in
 * inserted_, updated_ and deleted_, mirrored per entity in pendingOf_; pendingFor turns it into
 * the choice each read makes between asking the database alone, merging in memory, or replaying
 * the changes in the store first. The registry holds records strongly until the store's generation
 * moves on, which reads check through forgetRowsIfOutdated. Save and rollback both end with the
 * change sets empty.
 */
#include "store/records/ManagedObjectContext.h"

#include "platform/Log.h"
#include "platform/OperationQueue.h"
#include "store/records/RecordStore.h"

#include <QCoreApplication>

#include <algorithm>

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::create(std::shared_ptr<RecordStore> store,
                                                                   ConcurrencyType type) {
    // Refusing a null store here lets the constructor and the methods below use store_ without a
    // check.
    if (!store)
        return nullptr;
    return std::shared_ptr<ManagedObjectContext>(new ManagedObjectContext(std::move(store), type));
}

// Both vectors get one place per entity of the model, so an entity index addresses them directly;
// a negative index from entityIndex has to be turned away before it gets that far. The sizes are
// taken from the member store_, because the parameter has already been moved from at that point.
ManagedObjectContext::ManagedObjectContext(std::shared_ptr<RecordStore> store, ConcurrencyType type)
    : store_(std::move(store)), type_(type), registry_(store_->model().entities().size()),
      pendingOf_(store_->model().entities().size()) {}

// Callers may still hold records when the context goes. Their raw context_ pointer is cleared so
// that it doesn't point at a destroyed context.
ManagedObjectContext::~ManagedObjectContext() {
    for (auto& byKey : registry_) {
        for (auto& [key, slot] : byKey) {
            if (ManagedObjectPtr object = slot.weak.lock())
                object->context_ = nullptr;
        }
    }
}

// Gives nullptr both for a key that was not seen and for one whose record has since been released:
// an entry can outlast its record until forgetRowsIfOutdated sweeps it.
ManagedObjectPtr ManagedObjectContext::registered(int entityIndex, qint64 key) const {
    const auto& byKey = registry_[entityIndex];
    const auto it = byKey.find(key);
    return it == byKey.end() ? nullptr : it->second.weak.lock();
}

// The new record is clean, has no values and is not in the registry. The caller has to give it its
// values or its unloaded answer, and register it, or a later fetch would make a second object for
// the same key.
ManagedObjectPtr ManagedObjectContext::newObject(int entityIndex, qint64 key) {
    return std::make_shared<ManagedObject>(ManagedObject::Made{}, store_->model().entities()[entityIndex], entityIndex,
                                           this, key);
}

// Turns a row into the context's record for that key. If the record is alive, the row's values are
// dropped in favour of those in memory, except when the record was still unloaded. The values may
// be empty for a record already held, as its row is then not decoded.
ManagedObjectPtr ManagedObjectContext::materialize(int entityIndex, qint64 key, std::vector<QVariant>&& values) {
    if (ManagedObjectPtr existing = registered(entityIndex, key)) {
        // Holding the record again keeps it alive until the next change of generation, even if the
        // caller drops it at once.
        registry_[entityIndex][key].held = existing;
        if (existing->unloaded_ && !values.empty())
            existing->settleUnloaded(&values); // it had nothing but its key: the row is as saved
        return existing;                       // the context's values are the newest
    }
    ManagedObjectPtr object = newObject(entityIndex, key);
    object->values_ = std::move(values);
    registry_[entityIndex][key] = Slot{object, object};
    return object;
}

// Reads just the keys of the answer, plus the columns of attributesReadAtOnce, and makes a record
// for each key that has none alive. The new records share one Unloaded block and remember their
// position in it, which is how loadRows finds their neighbours later. The caller takes this way
// only when no unsaved change touches the request.
bool ManagedObjectContext::fetchUnloaded(const FetchRequest& request, int entityIndex, QList<ManagedObjectPtr>* result,
                                         QString* error) {
    const EntityDescription& entity = store_->model().entities()[entityIndex];
    auto answer = std::make_shared<ManagedObject::Unloaded>();
    answer->entity = entityIndex;
    // Names become column indexes with repeats dropped, so asking for the same attribute twice
    // reads it once. An unknown name fails the fetch before the store is asked.
    for (const QString& name : request.attributesReadAtOnce) {
        const int column = entity.attributeIndex(name);
        if (column < 0) {
            *error = QStringLiteral("%1 has no attribute %2").arg(entity.name(), name.left(64));
            return false;
        }
        if (std::find(answer->columns.begin(), answer->columns.end(), column) == answer->columns.end())
            answer->columns.push_back(column);
    }
    auto& byKey = registry_[entityIndex];
    // The values of a record alive already are not read: the record keeps its own (and is kept alive until it is
    // handed out). The records are in the answer's order.
    std::vector<ManagedObjectPtr> alive;
    // The store calls this for keys of the answer; true means that the key's values need not be
    // read. Each hit is also pushed to alive, and the loop below depends on these hits having the
    // same order as the keys.
    const auto held = [&byKey, &alive](qint64 key) {
        const auto it = byKey.find(key);
        ManagedObjectPtr object = it == byKey.end() ? nullptr : it->second.weak.lock();
        if (!object)
            return false;
        alive.push_back(std::move(object));
        return true;
    };
    RecordStore::KeyRows& rows = answer->rows;
    if (!store_->fetchKeys(request, entityIndex, answer->columns, &rows, error,
                           byKey.empty() ? RecordStore::KnownKeys() : RecordStore::KnownKeys(held)))
        return false;
    const qsizetype count = static_cast<qsizetype>(rows.keys.size());
    // Reserved only when the context holds no record of the entity yet: a context that read many before keeps
    // their entries, most answers' keys are among them, and reserving their total again would rebuild the whole
    // table for nothing on every list shown.
    if (byKey.empty())
        byKey.reserve(size_t(count));
    // The list is grown once and filled through a raw pointer, which saves a check for shared data
    // on each write. The result must not be resized or copied until the loop has finished.
    const qsizetype first = result->size();
    result->resize(first + count);
    ManagedObjectPtr* out = result->data() + first;
    auto nextAlive = alive.begin();
    for (qsizetype position = 0; position < count; ++position) {
        const qint64 key = rows.keys[size_t(position)];
        // The keys and the alive records are walked side by side. With keys 4, 7, 9 and only 7
        // alive, position 0 makes a record for 4, position 1 matches and moves nextAlive to the
        // end, and position 2 makes a record for 9.
        if (nextAlive != alive.end() && (*nextAlive)->key_ == key) {
            // Alive when the answer was read: the registry holds it (nothing ran since that could let it go).
            byKey.find(key)->second.held = *nextAlive;
            out[position] = std::move(*nextAlive++);
            continue;
        }
        ManagedObjectPtr object = newObject(entityIndex, key);
        object->unloaded_ = answer;
        object->unloadedPosition_ = static_cast<int>(position);
        // Assigning, not just inserting, matters here: the key may still have an entry whose
        // record was released, and a plain insert would leave that dead entry in place.
        byKey.insert_or_assign(key, Slot{object, object});
        out[position] = std::move(object);
    }
    return true;
}

// Reads the row of an unloaded record together with those of its unloaded neighbours. When the
// query fails, none of them is settled, so they stay unloaded and a later use can try again.
bool ManagedObjectContext::loadRows(ManagedObject& object) {
    // A list read from its top, or scrolled either way, costs one query per batch of records rather than one per
    // record: the batch takes the unloaded records that follow this one in its answer, then those before it. The
    // walk is bounded, so that reading a mostly loaded answer stays cheap.
    constexpr qsizetype kBatch = 128;
    // At most 128 keys are asked for, this record's included, and at most 512 positions are looked
    // at on either side. For position 1000 of an answer of 1010 that is wholly unloaded, the first
    // loop takes 1001 to 1009, which makes 10 keys, and the second takes 999 down to 882 to reach
    // 128.
    constexpr qsizetype kWalk = 4 * kBatch;
    const std::shared_ptr<const ManagedObject::Unloaded> answer = object.unloaded_;
    std::vector<qint64> keys{object.key_};
    std::unordered_map<qint64, ManagedObjectPtr> waiting;
    auto& byKey = registry_[answer->entity];
    const auto take = [&](qsizetype position) {
        const auto it = byKey.find(answer->rows.keys[size_t(position)]);
        ManagedObjectPtr next = it == byKey.end() ? nullptr : it->second.weak.lock();
        // A neighbour is skipped if it was released, is loaded already, or waits on a different
        // answer. The strong pointer in waiting keeps it alive until it has been settled below.
        if (next && next->unloaded_ == answer) {
            keys.push_back(next->key_);
            waiting.emplace(next->key_, std::move(next));
        }
    };
    const qsizetype here = object.unloadedPosition_;
    const qsizetype size = static_cast<qsizetype>(answer->rows.keys.size());
    for (qsizetype i = here + 1; i < qMin(size, here + kWalk) && qsizetype(keys.size()) < kBatch; ++i)
        take(i);
    for (qsizetype i = here - 1; i >= qMax<qsizetype>(0, here - kWalk) && qsizetype(keys.size()) < kBatch; --i)
        take(i);
    std::vector<RecordStore::Row> rows;
    QString error;
    if (!store_->rowsWithKeys(answer->entity, keys, &rows, &error)) {
        QV_WARN(QStringLiteral("Error retrieving records: %1").arg(error));
        return false;
    }
    for (RecordStore::Row& row : rows) {
        // The record that was asked for is not in waiting, so its row is matched on its own.
        // Neighbours are erased from waiting as their rows arrive, which leaves there just the
        // ones without a row.
        if (row.key == object.key_) {
            object.settleUnloaded(&row.values);
        } else if (const auto it = waiting.find(row.key); it != waiting.end()) {
            it->second->settleUnloaded(&row.values);
            waiting.erase(it);
        }
    }
    // Rows not found were deleted by another context since the answer: their records keep what was read.
    object.settleUnloaded(nullptr);
    for (auto& [key, record] : waiting)
        record->settleUnloaded(nullptr);
    return true;
}

// Compares the store's generation with the one last seen and, if it moved, lets go of the kept
// maxima and the registry's strong references. Records that somebody else still holds stay
// registered, so that fetching them again gives the same object; the other entries are removed.
void ManagedObjectContext::forgetRowsIfOutdated() {
    const quint64 generation = store_->generation();
    if (generation == seenGeneration_)
        return;
    seenGeneration_ = generation;
    forgetMaxima();
    for (auto& byKey : registry_) {
        for (auto it = byKey.begin(); it != byKey.end();) {
            // The strong reference has to go before the test below, as it would otherwise keep the
            // record alive and the entry would not be seen as expired.
            it->second.held.reset();
            if (it->second.weak.expired())
                it = byKey.erase(it);
            else
                ++it;
        }
    }
}

ManagedObjectPtr ManagedObjectContext::objectWithKey(const QString& entityName, qint64 key) {
    const int index = store_->model().entityIndex(entityName);
    return index < 0 ? nullptr : objectWithKey(index, key);
}

// Looks in memory first, so a record with unsaved changes is returned as it stands and one deleted
// here gives nullptr even though its row may still be in the database. A failed read is logged and
// also gives nullptr, so callers can't tell it from a missing record.
ManagedObjectPtr ManagedObjectContext::objectWithKey(int entityIndex, qint64 key) {
    if (ManagedObjectPtr object = registered(entityIndex, key))
        return object->isDeleted() ? nullptr : object;
    // This comes before the row is read and registered; the other way round, the new record's
    // strong reference would be dropped straight away.
    forgetRowsIfOutdated();
    // A record that is not in the context has no unsaved change: the database holds it as it is.
    RecordStore::Row row;
    bool found = false;
    QString error;
    if (!store_->fetchRow(entityIndex, key, &row, &found, &error)) {
        QV_WARN(QStringLiteral("Error retrieving a record: %1").arg(error));
        return nullptr;
    }
    return found ? materialize(entityIndex, key, std::move(row.values)) : nullptr;
}

// Makes a record that exists only in memory until save. The store hands out the key now, so other
// records can refer to this one before it is written.
ManagedObjectPtr ManagedObjectContext::insertNewObject(const QString& entityName) {
    const int index = store_->model().entityIndex(entityName);
    if (index < 0) {
        QV_WARN(QStringLiteral("no entity named %1").arg(entityName.left(64)));
        return nullptr;
    }
    const qint64 key = store_->nextKey(index);
    // Real keys start at 1, which leaves 0 free to mean that no key could be given.
    if (key == 0) {
        QV_WARN(QStringLiteral("cannot insert a %1 record: the database is not open").arg(entityName));
        return nullptr;
    }
    const EntityDescription& entity = store_->model().entities()[index];
    ManagedObjectPtr object = newObject(index, key);
    object->values_.resize(entity.columns().size());
    object->state_ = ManagedObject::State::Inserted;
    // Nothing can refer to a record this new, so its to-many sets are known to be empty and are
    // cached as such. They need no query the first time they are asked for.
    for (size_t i = 0; i < entity.relationships().size(); ++i) {
        if (entity.relationships()[i].toMany)
            object->cachedMembers(int(i)) = std::set<qint64>();
    }
    registry_[index][key] = Slot{object, object};
    inserted_.insert(object);
    // pendingOf_ holds raw pointers. They stay valid because inserted_, updated_ or deleted_ owns
    // the same record, so an entry has to leave both places together.
    pendingOf_[index].insert(object.get());
    return object;
}

// Repeated calls for one record change nothing further, as both containers are sets.
void ManagedObjectContext::markUpdated(const ManagedObjectPtr& object) {
    updated_.insert(object);
    pendingOf_[object->entityIndex_].insert(object.get());
}

void ManagedObjectContext::detach(const ManagedObjectPtr& object) {
    auto& byKey = registry_[object->entityIndex_];
    const auto it = byKey.find(object->key_);
    // The entry is erased only if it still stands for this very record; one that a different
    // object has taken over under the same key is left alone.
    if (it != byKey.end() && it->second.weak.lock() == object)
        byKey.erase(it);
    object->context_ = nullptr;
}

// Marks a record deleted and applies the delete rules of its relationships. A record with a saved
// row waits in deleted_ until save, whereas one that was just inserted leaves the context at once.
// Null, foreign and already deleted records are ignored, and that last check also ends the
// recursion when cascades form a cycle.
void ManagedObjectContext::deleteObject(const ManagedObjectPtr& object) {
    if (!object || object->context_ != this || object->isDeleted())
        return;
    if (!object->load())
        object->settleUnloaded(nullptr); // a deletion needs only the key: the record goes with what was read of it
    // Remembered now because state_ is overwritten before the last step, which still has to know
    // whether the record was new.
    const bool wasInserted = object->isInserted();
    // The delete rules walk the members of the to-many relationships: they are read while the record is not marked
    // deleted yet (a deleted owner's members are not loaded).
    for (int i = 0; i < static_cast<int>(object->entity().relationships().size()); ++i) {
        if (object->entity().relationships()[i].toMany)
            (void)object->members(i);
    }
    // A kept maximum is dropped if this record's value reaches it. With a kept value of 40,
    // deleting a record holding 40 erases the entry and the next request asks the store again,
    // while deleting one holding 12 or no value leaves it.
    for (auto it = maxima_.begin(); it != maxima_.end();) {
        // The record may have held the highest value.
        if (it->entity == object->entityIndex_ &&
            Predicate::compareValues(object->values_[it->column], it->value,
                                     object->entity().columns()[it->column].type) >= 0 &&
            object->values_[it->column].isValid())
            it = maxima_.erase(it);
        else
            ++it;
    }
    // An unsaved insertion has no row, so dropping it from inserted_ is enough and save writes
    // nothing for it. For a saved record the deletion replaces a pending update, and committed_ is
    // left as it is so that rollback can restore the old values.
    if (wasInserted) {
        inserted_.erase(object);
        pendingOf_[object->entityIndex_].erase(object.get());
    } else {
        updated_.erase(object);
        deleted_.insert(object);
        pendingOf_[object->entityIndex_].insert(object.get());
    }
    // The state has to change before the relationships are walked: a cascade that leads back here
    // then stops at the isDeleted check, and objectWithKey no longer returns this record.
    object->state_ = ManagedObject::State::Deleted;

    const ManagedObjectModel& model = store_->model();
    const EntityDescription& entity = object->entity();
    for (int i = 0; i < static_cast<int>(entity.relationships().size()); ++i) {
        const RelationshipDescription& rel = entity.relationships()[i];
        const int destination = model.entityIndex(rel.destination);
        if (rel.toMany) {
            const std::set<qint64>* keys = object->members(i);
            if (!keys)
                continue;
            // The loop works on a copy because deleting a member erases its key from this owner's
            // cached set, in the to-one branch below, while the loop is still running.
            const std::set<qint64> members = *keys;
            for (qint64 key : members) {
                ManagedObjectPtr member = objectWithKey(destination, key);
                if (!member)
                    continue;
                // Cascade deletes the members as well. Any other rule keeps them and clears their
                // reference to this record.
                if (rel.deleteRule == DeleteRule::Cascade)
                    deleteObject(member);
                else
                    member->setObject(rel.inverse, nullptr);
            }
        } else if (!rel.inverse.isEmpty()) {
            const QVariant key = object->values_[entity.columnIndex(rel.name)];
            if (!key.isValid())
                continue;
            // Only a holder that is in memory and has its members cached needs correcting.
            // Otherwise the members are worked out when first asked for, and pendingFor leaves
            // this deleted record out then.
            if (ManagedObjectPtr holder = registered(destination, key.toLongLong())) {
                const int inverse = model.entities()[destination].relationshipIndex(rel.inverse);
                if (holder->cachedMembers(inverse))
                    holder->cachedMembers(inverse)->erase(object->key_);
            }
        }
    }
    // Detaching waits until the relationships are done, since the steps above still find this
    // record through the registry and need its context.
    if (wasInserted) {
        object->state_ = ManagedObject::State::Gone;
        detach(object);
    }
}

bool ManagedObjectContext::hasChanges() const {
    return !inserted_.empty() || !updated_.empty() || !deleted_.empty();
}

namespace {

// Gives an order that doesn't depend on how the set stores its pointers: by entity name, then by
// key as a number, so key 9 comes before key 10.
template <typename Set> QList<ManagedObjectPtr> toSortedList(const Set& set) {
    QList<ManagedObjectPtr> list(set.begin(), set.end());
    std::sort(list.begin(), list.end(), [](const ManagedObjectPtr& a, const ManagedObjectPtr& b) {
        if (a->entityName() != b->entityName())
            return a->entityName() < b->entityName();
        return a->primaryKey() < b->primaryKey();
    });
    return list;
}

// Collects the key paths a request reads, those of its predicate followed by its sort keys. The
// list itself is not put in order and may hold a path twice.
QStringList sortedKeyPaths(const FetchRequest& request) {
    QStringList paths = request.predicate.keyPaths();
    for (const SortDescriptor& sort : request.sortDescriptors)
        paths << sort.keyPath;
    return paths;
}

} // namespace

QList<ManagedObjectPtr> ManagedObjectContext::insertedObjects() const {
    return toSortedList(inserted_);
}

QList<ManagedObjectPtr> ManagedObjectContext::updatedObjects() const {
    return toSortedList(updated_);
}

QList<ManagedObjectPtr> ManagedObjectContext::deletedObjects() const {
    return toSortedList(deleted_);
}

// Describes the unsaved work for the store as insertions, then updates, then deletions. A null
// entities pointer means every entity; otherwise the vector is indexed by entity and only the
// marked ones are included.
std::vector<RecordStore::Change> ManagedObjectContext::pendingChanges(const std::vector<bool>* entities) const {
    std::vector<RecordStore::Change> changes;
    using Kind = RecordStore::Change::Kind;
    const auto wanted = [entities](const ManagedObjectPtr& object) {
        return !entities || (*entities)[object->entityIndex_];
    };
    for (const ManagedObjectPtr& object : toSortedList(inserted_)) {
        if (!wanted(object))
            continue;
        RecordStore::Change change{Kind::Insert, object->entityIndex_, object->key_, {}, {}};
        // An insertion lists each column, also those without a value.
        for (int i = 0; i < static_cast<int>(object->values_.size()); ++i) {
            change.columns.push_back(i);
            change.values.push_back(object->values_[i]);
        }
        changes.push_back(std::move(change));
    }
    for (const ManagedObjectPtr& object : toSortedList(updated_)) {
        if (!wanted(object))
            continue;
        RecordStore::Change change{Kind::Update, object->entityIndex_, object->key_, {}, {}};
        for (int i = 0; i < static_cast<int>(object->values_.size()); ++i) {
            const QVariant& now = object->values_[i];
            // No saved copy: nothing changed since the values were read.
            const QVariant& before = object->committed_.empty() ? now : object->committed_[i];
            // Validity is compared first, so going from no value to 0 counts as a change. A column
            // set from "a" to "b" and back to "a" is left out, and a record with no column left
            // produces no change at all.
            if (now.isValid() != before.isValid() || (now.isValid() && now != before)) {
                change.columns.push_back(i);
                change.values.push_back(now);
            }
        }
        if (!change.columns.empty())
            changes.push_back(std::move(change));
    }
    for (const ManagedObjectPtr& object : toSortedList(deleted_)) {
        if (wanted(object))
            changes.push_back({Kind::Delete, object->entityIndex_, object->key_, {}, {}});
    }
    return changes;
}

// Writes the unsaved changes and makes the present values the saved ones. Queued says only that
// the save was handed to the main thread: its outcome is not known yet, error is not filled in,
// and a later failure just goes to the log.
ManagedObjectContext::SaveResult ManagedObjectContext::save(QString* error) {
    if (type_ == ConcurrencyType::MainQueue && QCoreApplication::instance() && !MainQueue::isMainThread()) {
        // The queued call holds the context weakly. If the last owner lets go before it runs,
        // nothing is saved.
        std::weak_ptr<ManagedObjectContext> weak = weak_from_this();
        MainQueue::async([weak] {
            if (auto self = weak.lock()) {
                QString message;
                if (self->save(&message) == SaveResult::Failed)
                    QV_WARN(QStringLiteral("queued save failed: %1").arg(message));
            }
        });
        return SaveResult::Queued;
    }
    if (!hasChanges())
        return SaveResult::NoChanges;
    QString message;
    // The guard lives to the end of the method, so that writing the changes and reading the new
    // generation below happen under one lock.
    auto guard = store_->lock();
    // Saves made by other contexts have to be noticed now. Once seenGeneration_ is set after our
    // own save, a change that came before it could no longer be told apart.
    forgetRowsIfOutdated();
    // On failure the change sets and record states are untouched, so the caller can call save
    // again or roll back.
    if (!store_->saveChanges(pendingChanges(), &message)) {
        if (error)
            *error = message;
        QV_WARN(QStringLiteral("save failed, nothing was written: %1").arg(message));
        return SaveResult::Failed;
    }
    for (const ObjectSet* set : {&inserted_, &updated_}) {
        for (const ManagedObjectPtr& object : *set) {
            object->committed_.clear(); // the values are the saved ones again
            object->state_ = ManagedObject::State::Clean;
        }
    }
    for (const ManagedObjectPtr& object : deleted_) {
        object->state_ = ManagedObject::State::Gone;
        detach(object);
    }
    // The owning sets and the raw pointers in pendingOf_ are emptied together, since clearing the
    // sets may destroy records that pendingOf_ still points at.
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    for (auto& records : pendingOf_)
        records.clear();
    // Without this, the next read would take our own save for somebody else's and release the
    // registry's records and the kept maxima, which already include these changes.
    seenGeneration_ = store_->generation(); // the only save since the rows were read is ours
    return SaveResult::Saved;
}

// Returns to the saved state in memory without touching the database. Kept maxima go first because
// they may include values that are now being dropped. Inserted records leave the context for good,
// while updated and deleted ones become clean again; the deleted ones are still registered, since
// detaching them is left to save.
void ManagedObjectContext::rollback() {
    forgetMaxima();
    for (const ManagedObjectPtr& object : inserted_) {
        object->state_ = ManagedObject::State::Gone;
        detach(object);
    }
    for (const ObjectSet* set : {&updated_, &deleted_}) {
        for (const ManagedObjectPtr& object : *set) {
            if (!object->committed_.empty()) // else nothing was changed before the deletion
                object->values_ = std::move(object->committed_);
            object->committed_.clear();
            object->state_ = ManagedObject::State::Clean;
        }
    }
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    for (auto& records : pendingOf_)
        records.clear();
    // Relationship members are read again from the saved state when next asked for.
    for (auto& byKey : registry_) {
        // Records that were not changed themselves are visited too, because their cached member
        // sets may include or lack others whose changes have just been undone.
        for (auto& [key, slot] : byKey) {
            if (ManagedObjectPtr object = slot.weak.lock()) {
                for (auto& members : object->toMany_)
                    members.reset();
            }
        }
    }
}

// Adds the request's own entity to those its key paths reach, which gives the full set whose
// changes must be replayed for the query.
std::vector<bool> ManagedObjectContext::entitiesOf(int entityIndex, const QStringList& keyPaths) const {
    std::vector<bool> entities = entitiesReached(entityIndex, keyPaths);
    entities[entityIndex] = true;
    return entities;
}

// Marks the destination of each relationship step in the paths. From an entity with a relationship
// item, the path item.category.name marks the destinations of item and category; the last part is
// not followed. The starting entity is marked only if a path leads back to it, and an unknown step
// ends its path.
std::vector<bool> ManagedObjectContext::entitiesReached(int entityIndex, const QStringList& keyPaths) const {
    const ManagedObjectModel& model = store_->model();
    std::vector<bool> entities(model.entities().size(), false);
    for (const QString& path : keyPaths) {
        const EntityDescription* entity = &model.entities()[entityIndex];
        const QStringList parts = path.split(QLatin1Char('.'));
        for (int i = 0; i + 1 < parts.size() && entity; ++i) {
            const RelationshipDescription* rel = entity->relationship(parts[i]);
            const int next = rel ? model.entityIndex(rel->destination) : -1;
            if (next < 0)
                break;
            entities[next] = true;
            entity = &model.entities()[next];
        }
    }
    return entities;
}

// Runs work against the database with the unsaved changes of the given entities applied for the
// time being. The lock spans the whole preview, and endPreview follows whether work succeeded or
// not. If the preview can't begin, work is not run; if there is nothing to apply, it runs
// directly.
template <typename Work>
bool ManagedObjectContext::withPendingChanges(const std::vector<bool>& entities, Work&& work, QString* error) {
    auto guard = store_->lock();
    const std::vector<RecordStore::Change> changes =
        hasChanges() ? pendingChanges(&entities) : std::vector<RecordStore::Change>();
    if (changes.empty())
        return work();
    if (!store_->beginPreview(changes, error))
        return false;
    const bool ok = work();
    store_->endPreview();
    return ok;
}

// Sorts out how unsaved changes affect a request. With key 12 inserted, 5 updated and 7 deleted,
// excluded is 5 and 7, whose saved rows are out of date, and candidates are 12 and 5, to be
// matched in memory. When replay is set, both lists are empty.
ManagedObjectContext::Pending ManagedObjectContext::pendingFor(int entityIndex, const QStringList& keyPaths) const {
    Pending pending;
    if (!hasChanges())
        return pending;
    // Entities reached through a relationship of a key path: their unsaved changes can change which rows of the
    // database match, so only applying them to the database gives the right answer.
    const std::vector<bool> reached = entitiesReached(entityIndex, keyPaths);
    for (size_t entity = 0; entity < reached.size(); ++entity) {
        if (reached[entity] && !pendingOf_[entity].empty()) {
            pending.replay = true;
            return pending;
        }
    }
    for (ManagedObject* object : pendingOf_[entityIndex]) {
        if (!object->isInserted()) // inserted records are not in the database yet
            pending.excluded.push_back(object->key_);
        if (!object->isDeleted())
            pending.candidates.push_back(object);
    }
    // pendingOf_ gives the keys in no useful order, and prefetch looks them up with a binary
    // search.
    std::sort(pending.excluded.begin(), pending.excluded.end());
    return pending;
}

namespace {

// The database's order of a request: its sort keys, then the key.
bool sortsBefore(const ManagedObject& a, const ManagedObject& b, const QList<SortDescriptor>& sorts) {
    for (const SortDescriptor& sort : sorts) {
        const int order = Predicate::compareAtKeyPath(a, b, sort.keyPath);
        if (order != 0)
            return sort.ascending ? order < 0 : order > 0;
    }
    // Equal sort values are settled by ascending key, also for descending sorts, so no two
    // different records tie.
    return a.primaryKey() < b.primaryKey();
}

} // namespace

// Answers with records in the requested order, unsaved changes included. There are four ways:
// replay the changes in the store, read only keys, read whole rows, or merge saved rows with
// unsaved records in memory. loadRowsOnFirstUse has an effect only if no unsaved change touches
// the request.
std::optional<QList<ManagedObjectPtr>> ManagedObjectContext::executeFetchRequest(const FetchRequest& request,
                                                                                 QString* error) {
    QString message;
    const auto fail = [&](const QString& why) -> std::optional<QList<ManagedObjectPtr>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const int index = store_->model().entityIndex(request.entityName);
    if (index < 0)
        return fail(QStringLiteral("no entity named %1").arg(request.entityName.left(64)));
    RecordStore::ReadScope read(*store_);
    forgetRowsIfOutdated();
    const QStringList keyPaths = sortedKeyPaths(request);
    const Pending pending = pendingFor(index, keyPaths);
    std::vector<RecordStore::Row> rows;
    QList<ManagedObjectPtr> result;
    // A row of a record the context holds is not decoded: materialize answers with the record (kept alive here
    // until then), whose values are the newest.
    auto& byKey = registry_[index];
    const auto held = [&byKey](qint64 key) {
        const auto it = byKey.find(key);
        if (it == byKey.end())
            return false;
        ManagedObjectPtr object = it->second.weak.lock();
        if (!object || object->unloaded_)
            return false; // an unloaded record takes the row
        it->second.held = std::move(object);
        return true;
    };
    if (pending.replay) {
        if (!withPendingChanges(
                entitiesOf(index, keyPaths), [&] { return store_->fetchRows(request, index, &rows, &message); },
                &message))
            return fail(message);
        // The preview also returns rows of inserted and updated records. Their keys are
        // registered, so materialize gives back the existing objects and not copies.
        result.reserve(static_cast<qsizetype>(rows.size()));
        for (RecordStore::Row& row : rows)
            result << materialize(index, row.key, std::move(row.values));
    } else if (pending.candidates.empty() && pending.excluded.empty() && request.loadRowsOnFirstUse) {
        if (!fetchUnloaded(request, index, &result, &message))
            return fail(message);
    } else if (pending.candidates.empty() && pending.excluded.empty()) {
        if (!store_->fetchRows(request, index, {}, held, &rows, &message))
            return fail(message);
        result.reserve(static_cast<qsizetype>(rows.size()));
        for (RecordStore::Row& row : rows)
            result << materialize(index, row.key, std::move(row.values));
    } else {
        // The saved rows without the changed ones, merged with the unsaved records that match, in the same order.
        std::vector<qint64> excluded = pending.excluded;
        if (excluded.empty())
            excluded.push_back(0); // keys start at 1: asks for the whole answer, paging left to us
        if (!store_->fetchRows(request, index, excluded, held, &rows, &message))
            return fail(message);
        QList<ManagedObjectPtr> saved;
        saved.reserve(static_cast<qsizetype>(rows.size()));
        for (RecordStore::Row& row : rows)
            saved << materialize(index, row.key, std::move(row.values));
        QList<ManagedObjectPtr> unsaved;
        for (ManagedObject* object : pending.candidates) {
            // Matching in memory decides anew for updated records: one that no longer fits the
            // predicate drops out here, as its saved row was already excluded.
            if (request.predicate.matches(*object))
                unsaved << object->shared_from_this();
        }
        const auto before = [&](const ManagedObjectPtr& a, const ManagedObjectPtr& b) {
            return sortsBefore(*a, *b, request.sortDescriptors);
        };
        std::sort(unsaved.begin(), unsaved.end(), before);
        result.reserve(saved.size() + unsaved.size());
        // Merging needs both lists in the order of before, so sortsBefore has to agree with the
        // order the store sorts by. A change to one calls for the same change to the other.
        std::merge(saved.begin(), saved.end(), unsaved.begin(), unsaved.end(), std::back_inserter(result), before);
        // Paging comes after the merge, as unsaved records shift the positions. With 10 saved and
        // 2 unsaved matches, offset 5 and limit 10 leave 7 records. A negative offset counts as 0,
        // one past the end gives an empty list, and a limit of 0 or less means no limit.
        const qsizetype offset = qMin<qsizetype>(qMax(0, request.fetchOffset), result.size());
        result = result.mid(offset, request.fetchLimit > 0 ? request.fetchLimit : -1);
    }
    if (!request.relationshipKeyPathsForPrefetching.isEmpty() &&
        !prefetch(result, request.relationshipKeyPathsForPrefetching, &message))
        return fail(message);
    return result;
}

// Chooses among the same cases as executeFetchRequest but makes no records. Sort keys are left out
// of the key paths because they have no effect on a count.
std::optional<qint64> ManagedObjectContext::countForFetchRequest(const FetchRequest& request, QString* error) {
    QString message;
    const int index = store_->model().entityIndex(request.entityName);
    if (index < 0) {
        if (error)
            *error = QStringLiteral("no entity named %1").arg(request.entityName.left(64));
        return std::nullopt;
    }
    RecordStore::ReadScope read(*store_);
    const QStringList keyPaths = request.predicate.keyPaths();
    const Pending pending = pendingFor(index, keyPaths);
    qint64 result = 0;
    bool ok = false;
    if (pending.replay) {
        ok = withPendingChanges(
            entitiesOf(index, keyPaths), [&] { return store_->count(request, index, &result, &message); }, &message);
    } else if (pending.candidates.empty() && pending.excluded.empty()) {
        ok = store_->count(request, index, &result, &message);
    } else {
        // Changed rows are left out of the store's count, and the candidates that match in memory
        // are added back. If the store counts 30 and 2 candidates match, the total is 32; offset 5
        // brings it to 27 and limit 20 to 20.
        ok = store_->count(request, index, pending.excluded, &result, &message);
        for (const ManagedObject* object : pending.candidates)
            result += request.predicate.matches(*object) ? 1 : 0;
        result = qMax<qint64>(0, result - qMax(0, request.fetchOffset));
        if (request.fetchLimit > 0)
            result = qMin<qint64>(result, request.fetchLimit);
    }
    if (!ok) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    return result;
}

// Returns the highest value of an attribute among the matching records, unsaved ones included. No
// value in the outer optional means failure; a null QVariant inside it is an answer.
std::optional<QVariant> ManagedObjectContext::maximumForFetchRequest(const FetchRequest& request,
                                                                     const QString& attribute, QString* error) {
    QString message;
    const int index = store_->model().entityIndex(request.entityName);
    const AttributeDescription* description =
        index < 0 ? nullptr : store_->model().entities()[index].attribute(attribute);
    if (!description) {
        if (error)
            *error = QStringLiteral("no attribute %1 of %2").arg(attribute.left(64), request.entityName.left(64));
        return std::nullopt;
    }
    RecordStore::ReadScope read(*store_);
    // This has to run before maxima_ is looked at, because it discards answers from before another
    // context's save.
    forgetRowsIfOutdated();
    const QStringList keyPaths = request.predicate.keyPaths();
    // A predicate over the entity's own columns is kept with its answer, which changes follow from then on.
    const bool keepable =
        std::none_of(keyPaths.begin(), keyPaths.end(), [](const QString& path) { return path.contains(u'.'); });
    QString key;
    // A predicate that follows a relationship is not kept: its answer could change through a
    // record of another entity, and valueDidChange looks only at entries for the changed record's
    // own entity.
    if (keepable) {
        QString where;
        QVariantList binds;
        if (!request.predicate.toSql(store_->model(), store_->model().entities()[index], &where, &binds, &message)) {
            if (error)
                *error = message;
            return std::nullopt;
        }
        // The key joins entity, attribute, condition and each bound value with its type name, so
        // the number 1 and the text 1 give different entries.
        key = QStringLiteral("%1\n%2\n%3").arg(index).arg(attribute, where);
        for (const QVariant& bind : std::as_const(binds))
            key += QLatin1Char('\n') + QString::fromLatin1(bind.typeName()) + QLatin1Char(':') + bind.toString();
        const auto known = maxima_.constFind(key);
        if (known != maxima_.constEnd())
            return known->value;
    }
    const Pending pending = pendingFor(index, keyPaths);
    QVariant result;
    bool ok = false;
    if (pending.replay) {
        ok = withPendingChanges(
            entitiesOf(index, keyPaths),
            [&] { return store_->maximum(request, index, attribute, {}, &result, &message); }, &message);
    } else {
        ok = store_->maximum(request, index, attribute, pending.excluded, &result, &message);
        // Only a value above the highest so far needs the predicate.
        const int column = store_->model().entities()[index].attributeIndex(attribute);
        // result rises as candidates are tried, so each is compared with the highest value found
        // so far, from the database or from memory.
        for (const ManagedObject* object : pending.candidates) {
            const QVariant& value = object->values_[column];
            if (Predicate::compareValues(value, result, description->type) > 0 && request.predicate.matches(*object))
                result = value;
        }
    }
    if (!ok) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    // The kept answer already includes unsaved changes. From here on valueDidChange raises or
    // drops it, deleteObject may drop it, and rollback or a new generation clears it.
    if (keepable)
        maxima_.insert(key, Maximum{index, store_->model().entities()[index].attributeIndex(attribute),
                                    request.predicate, result});
    return result;
}

namespace {

// Whether the predicate reads the column, directly or as the first step of a key path.
bool readsColumn(const Predicate& predicate, const QString& column) {
    const QStringList paths = predicate.keyPaths();
    // For a column item, the paths item and item.name count, while itemCount does not, because the
    // character after the name has to be a dot.
    return std::any_of(paths.begin(), paths.end(), [&](const QString& path) {
        return path == column ||
               (path.startsWith(column) && path.size() > column.size() && path[column.size()] == u'.');
    });
}

} // namespace

// Brings the kept maxima in line with a change to one column. It has to be called once the new
// value is in values_, with the old one passed as before. With a kept value of 40, changing a
// record from 40 to 35 drops the entry, while changing a matching record from 10 to 55 raises it
// to 55.
void ManagedObjectContext::valueDidChange(const ManagedObject& object, int column, const QVariant& before) {
    for (auto it = maxima_.begin(); it != maxima_.end();) {
        if (it->entity != object.entityIndex_) {
            ++it;
            continue;
        }
        const AttributeType type = object.entity().columns()[it->column].type;
        const bool sameColumn = column == it->column;
        // If another column changed, previous and now are the same value, and the question is just
        // whether the record started or stopped matching the predicate.
        const QVariant& previous = sameColumn ? before : object.values_[it->column];
        const QVariant& now = object.values_[it->column];
        if (previous.isValid() && Predicate::compareValues(previous, it->value, type) >= 0) {
            // The record may have held the highest value. When that value changed, or a column the predicate reads
            // (the record may have left the matching ones), it is asked again next time; another column changes
            // neither, and the answer stays.
            if (sameColumn || readsColumn(it->predicate, object.entity().columns()[column].name)) {
                it = maxima_.erase(it);
                continue;
            }
            ++it;
            continue;
        }
        // The earlier value was missing or below the kept one here, so the record can't have held
        // the maximum and the change can at most raise it.
        if (Predicate::compareValues(now, it->value, type) > 0 && it->predicate.matches(object))
            it->value = now;
        ++it;
    }
}

// Works out the keys of a to-many relationship's members. An unsaved owner is answered from memory
// alone; for a saved one, prefetch fills the cache and the result is read from there.
std::optional<std::set<qint64>> ManagedObjectContext::membersOf(const ManagedObject& owner, int relationship) {
    const ManagedObjectModel& model = store_->model();
    const RelationshipDescription& rel = owner.entity().relationships()[relationship];
    const int destination = model.entityIndex(rel.destination);
    const int column = model.entities()[destination].columnIndex(rel.inverse);
    std::set<qint64> keys;
    if (owner.isInserted()) {
        // Nothing saved can point at a record that is not saved yet.
        for (const ManagedObject* object : pendingFor(destination, {}).candidates) {
            const QVariant holder = object->values_[column];
            if (holder.isValid() && holder.toLongLong() == owner.key_)
                keys.insert(object->key_);
        }
        return keys;
    }
    QString error;
    if (!prefetch({std::const_pointer_cast<ManagedObject>(owner.shared_from_this())}, {rel.name}, &error)) {
        QV_WARN(QStringLiteral("Error retrieving related records: %1").arg(error));
        return std::nullopt;
    }
    // This has no value for a deleted owner whose members were not cached earlier, as prefetch
    // passes over deleted owners.
    return owner.cachedMembers(relationship);
}

// Loads the members of several owners with one query per relationship, not one per owner. Owners
// must belong to this context and share one entity, which is checked before anything is read; an
// empty list succeeds. On a later failure, relationships already handled stay cached.
bool ManagedObjectContext::prefetch(const QList<ManagedObjectPtr>& owners, const QStringList& relationships,
                                    QString* error) {
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const EntityDescription* entity = nullptr;
    for (const ManagedObjectPtr& owner : owners) {
        if (!owner || owner->context_ != this)
            return fail(QStringLiteral("a record of another context cannot be loaded here"));
        if (entity && owner->entity_ != entity)
            return fail(QStringLiteral("records of different entities cannot be loaded together"));
        entity = owner->entity_;
    }
    if (!entity)
        return true;
    const ManagedObjectModel& model = store_->model();
    RecordStore::ReadScope read(*store_);
    forgetRowsIfOutdated();
    for (const QString& name : relationships) {
        const int relationship = entity->relationshipIndex(name);
        if (relationship < 0 || !entity->relationships()[relationship].toMany)
            return fail(QStringLiteral("%1 has no to-many relationship %2").arg(entity->name(), name.left(64)));
        std::vector<qint64> keys;
        std::unordered_map<qint64, std::set<qint64>> members;
        for (const ManagedObjectPtr& owner : owners) {
            // A set that is cached already is left alone, since it may reflect unsaved changes and
            // reading it again would gain nothing.
            if (!owner->cachedMembers(relationship) && !owner->isDeleted()) {
                keys.push_back(owner->key_);
                // Creating the empty set matters: an owner without members then ends up cached as
                // empty, and is not queried again on each use.
                members[owner->key_];
            }
        }
        if (keys.empty())
            continue;
        const RelationshipDescription& rel = entity->relationships()[relationship];
        const int destination = model.entityIndex(rel.destination);
        // The link is stored on the members' side, so they are found through the column of the
        // inverse relationship in the destination's table.
        const int column = model.entities()[destination].columnIndex(rel.inverse);
        // Unsaved members are taken as they are in memory, saved ones from the database.
        const Pending pending = pendingFor(destination, {});
        std::vector<RecordStore::Row> rows;
        QString message;
        if (!store_->rowsReferencing(destination, column, keys, &rows, &message))
            return fail(message);
        for (RecordStore::Row& row : rows) {
            // A changed record's saved row may name an owner it has since left, so the row is
            // skipped and the candidates below decide by the value in memory.
            if (std::binary_search(pending.excluded.begin(), pending.excluded.end(), row.key))
                continue;
            // The owner's key is copied out first, because materialize takes over the row's values
            // two lines down.
            const QVariant holder = row.values[column];
            const qint64 key = row.key;
            const ManagedObjectPtr member = materialize(destination, key, std::move(row.values));
            if (member->isInserted())
                continue; // a key reused by an unsaved record: the database row is not it
            members[holder.toLongLong()].insert(key);
        }
        for (const ManagedObject* object : pending.candidates) {
            const QVariant& holder = object->values_[column];
            if (!holder.isValid())
                continue;
            const auto it = members.find(holder.toLongLong());
            // Looking up without inserting keeps owners that were not asked for out of members. An
            // entry made here for an owner already cached would replace its full set in the loop
            // below.
            if (it != members.end())
                it->second.insert(object->key_);
        }
        for (const ManagedObjectPtr& owner : owners) {
            const auto it = members.find(owner->key_);
            if (it != members.end())
                owner->cachedMembers(relationship) = std::move(it->second);
        }
    }
    return true;
}
