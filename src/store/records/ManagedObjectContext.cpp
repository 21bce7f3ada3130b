#include "store/records/ManagedObjectContext.h"

#include "platform/Log.h"
#include "platform/OperationQueue.h"
#include "store/records/RecordStore.h"

#include <QCoreApplication>

#include <algorithm>

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::create(std::shared_ptr<RecordStore> store,
                                                                   ConcurrencyType type) {
    if (!store)
        return nullptr;
    return std::shared_ptr<ManagedObjectContext>(new ManagedObjectContext(std::move(store), type));
}

ManagedObjectContext::ManagedObjectContext(std::shared_ptr<RecordStore> store, ConcurrencyType type)
    : store_(std::move(store)), type_(type), registry_(store_->model().entities().size()) {}

ManagedObjectContext::~ManagedObjectContext() {
    for (auto& byKey : registry_) {
        for (auto& [key, weak] : byKey) {
            if (ManagedObjectPtr object = weak.lock())
                object->context_ = nullptr;
        }
    }
}

ManagedObjectPtr ManagedObjectContext::registered(int entityIndex, qint64 key) const {
    const auto& byKey = registry_[entityIndex];
    const auto it = byKey.find(key);
    return it == byKey.end() ? nullptr : it->second.lock();
}

ManagedObjectPtr ManagedObjectContext::materialize(int entityIndex, qint64 key, std::vector<QVariant>&& values) {
    if (ManagedObjectPtr existing = registered(entityIndex, key))
        return existing; // the context's values are the newest
    ManagedObjectPtr object(new ManagedObject(store_->model().entities()[entityIndex], entityIndex, this, key));
    object->committed_ = values;
    object->values_ = std::move(values);
    registry_[entityIndex][key] = object;
    return object;
}

ManagedObjectPtr ManagedObjectContext::objectWithKey(const QString& entityName, qint64 key) {
    const int index = store_->model().entityIndex(entityName);
    return index < 0 ? nullptr : objectWithKey(index, key);
}

ManagedObjectPtr ManagedObjectContext::objectWithKey(int entityIndex, qint64 key) {
    if (ManagedObjectPtr object = registered(entityIndex, key))
        return object->isDeleted() ? nullptr : object;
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

ManagedObjectPtr ManagedObjectContext::insertNewObject(const QString& entityName) {
    const int index = store_->model().entityIndex(entityName);
    if (index < 0) {
        QV_WARN(QStringLiteral("no entity named %1").arg(entityName.left(64)));
        return nullptr;
    }
    const qint64 key = store_->nextKey(index);
    if (key == 0) {
        QV_WARN(QStringLiteral("cannot insert a %1 record: the database is not open").arg(entityName));
        return nullptr;
    }
    const EntityDescription& entity = store_->model().entities()[index];
    ManagedObjectPtr object(new ManagedObject(entity, index, this, key));
    object->state_ = ManagedObject::State::Inserted;
    for (size_t i = 0; i < entity.relationships().size(); ++i) {
        if (entity.relationships()[i].toMany)
            object->toMany_[i] = std::set<qint64>();
    }
    registry_[index][key] = object;
    inserted_.insert(object);
    return object;
}

void ManagedObjectContext::markUpdated(const ManagedObjectPtr& object) {
    updated_.insert(object);
}

void ManagedObjectContext::detach(const ManagedObjectPtr& object) {
    auto& byKey = registry_[object->entityIndex_];
    const auto it = byKey.find(object->key_);
    if (it != byKey.end() && it->second.lock() == object)
        byKey.erase(it);
    object->context_ = nullptr;
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr& object) {
    if (!object || object->context_ != this || object->isDeleted())
        return;
    const bool wasInserted = object->isInserted();
    if (wasInserted) {
        inserted_.erase(object);
    } else {
        updated_.erase(object);
        deleted_.insert(object);
    }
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
            const std::set<qint64> members = *keys;
            for (qint64 key : members) {
                ManagedObjectPtr member = objectWithKey(destination, key);
                if (!member)
                    continue;
                if (rel.deleteRule == DeleteRule::Cascade)
                    deleteObject(member);
                else
                    member->setObject(rel.inverse, nullptr);
            }
        } else if (!rel.inverse.isEmpty()) {
            const QVariant key = object->values_[entity.columnIndex(rel.name)];
            if (!key.isValid())
                continue;
            if (ManagedObjectPtr holder = registered(destination, key.toLongLong())) {
                const int inverse = model.entities()[destination].relationshipIndex(rel.inverse);
                if (holder->toMany_[inverse])
                    holder->toMany_[inverse]->erase(object->key_);
            }
        }
    }
    if (wasInserted) {
        object->state_ = ManagedObject::State::Gone;
        detach(object);
    }
}

bool ManagedObjectContext::hasChanges() const {
    return !inserted_.empty() || !updated_.empty() || !deleted_.empty();
}

namespace {

template <typename Set> QList<ManagedObjectPtr> toSortedList(const Set& set) {
    QList<ManagedObjectPtr> list(set.begin(), set.end());
    std::sort(list.begin(), list.end(), [](const ManagedObjectPtr& a, const ManagedObjectPtr& b) {
        if (a->entityName() != b->entityName())
            return a->entityName() < b->entityName();
        return a->primaryKey() < b->primaryKey();
    });
    return list;
}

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
            const QVariant& before = object->committed_[i];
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

ManagedObjectContext::SaveResult ManagedObjectContext::save(QString* error) {
    if (type_ == ConcurrencyType::MainQueue && QCoreApplication::instance() && !MainQueue::isMainThread()) {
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
    if (!store_->saveChanges(pendingChanges(), &message)) {
        if (error)
            *error = message;
        QV_WARN(QStringLiteral("save failed, nothing was written: %1").arg(message));
        return SaveResult::Failed;
    }
    for (const ObjectSet* set : {&inserted_, &updated_}) {
        for (const ManagedObjectPtr& object : *set) {
            object->committed_ = object->values_;
            object->state_ = ManagedObject::State::Clean;
        }
    }
    for (const ManagedObjectPtr& object : deleted_) {
        object->state_ = ManagedObject::State::Gone;
        detach(object);
    }
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    return SaveResult::Saved;
}

void ManagedObjectContext::rollback() {
    for (const ManagedObjectPtr& object : inserted_) {
        object->state_ = ManagedObject::State::Gone;
        detach(object);
    }
    for (const ObjectSet* set : {&updated_, &deleted_}) {
        for (const ManagedObjectPtr& object : *set) {
            object->values_ = object->committed_;
            object->state_ = ManagedObject::State::Clean;
        }
    }
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    // Relationship members are read again from the saved state when next asked for.
    for (auto& byKey : registry_) {
        for (auto& [key, weak] : byKey) {
            if (ManagedObjectPtr object = weak.lock()) {
                for (auto& members : object->toMany_)
                    members.reset();
            }
        }
    }
}

std::vector<bool> ManagedObjectContext::entitiesOf(int entityIndex, const QStringList& keyPaths) const {
    const ManagedObjectModel& model = store_->model();
    std::vector<bool> entities(model.entities().size(), false);
    entities[entityIndex] = true;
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

std::optional<QList<ManagedObjectPtr>> ManagedObjectContext::executeFetchRequest(const FetchRequest& request,
                                                                                 QString* error) {
    QString message;
    const int index = store_->model().entityIndex(request.entityName);
    std::vector<RecordStore::Row> rows;
    const bool ok = index >= 0 && withPendingChanges(
                                      entitiesOf(index, sortedKeyPaths(request)),
                                      [&] { return store_->fetchRows(request, index, &rows, &message); }, &message);
    if (!ok) {
        if (index < 0)
            message = QStringLiteral("no entity named %1").arg(request.entityName.left(64));
        if (error)
            *error = message;
        return std::nullopt;
    }
    QList<ManagedObjectPtr> result;
    result.reserve(static_cast<qsizetype>(rows.size()));
    for (RecordStore::Row& row : rows)
        result << materialize(index, row.key, std::move(row.values));
    return result;
}

std::optional<qint64> ManagedObjectContext::countForFetchRequest(const FetchRequest& request, QString* error) {
    QString message;
    const int index = store_->model().entityIndex(request.entityName);
    qint64 result = 0;
    const bool ok = index >= 0 && withPendingChanges(
                                      entitiesOf(index, request.predicate.keyPaths()),
                                      [&] { return store_->count(request, index, &result, &message); }, &message);
    if (!ok) {
        if (index < 0)
            message = QStringLiteral("no entity named %1").arg(request.entityName.left(64));
        if (error)
            *error = message;
        return std::nullopt;
    }
    return result;
}

std::optional<std::set<qint64>> ManagedObjectContext::keysReferencing(int entityIndex, int column, qint64 key) {
    std::set<qint64> keys;
    QString error;
    std::vector<bool> entities(store_->model().entities().size(), false);
    entities[entityIndex] = true;
    if (!withPendingChanges(
            entities, [&] { return store_->keysWhere(entityIndex, column, key, &keys, &error); }, &error)) {
        QV_WARN(QStringLiteral("Error retrieving related records: %1").arg(error));
        return std::nullopt;
    }
    return keys;
}
