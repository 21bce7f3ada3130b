/*
 * Holds one record as a row of variants indexed by column. Reads go through columnValue, which may
 * first load a row that was read in part; changes to attributes and to-one keys end in setColumn,
 * which keeps a copy of the saved row and tells the context. To-many relationships are cached sets
 * of member keys, kept in step when the to-one side changes in setToOneKey. Encrypted texts are
 * built on top, by choosing a device reference and calling the current AttributeCipher. Changing a
 * record or following a relationship needs its context.
 */
#include "store/records/ManagedObject.h"

#include "platform/Log.h"
#include "store/records/AttributeCipher.h"
#include "store/records/ManagedObjectContext.h"
#include "store/records/RecordStore.h"

#include <algorithm>

ManagedObject::ManagedObject(Made, const EntityDescription& entity, int entityIndex, ManagedObjectContext* context,
                             qint64 key)
    : entity_(&entity), entityIndex_(entityIndex), context_(context), key_(key) {
    // The context hands over the values (read from a row, or empty ones for a new record). The saved values are
    // copied only when a change begins: until then they are the values themselves (`committed_` stays empty).
}

ManagedObject::~ManagedObject() = default;

QVariant ManagedObject::value(const QString& attribute) const {
    // Attributes are the first columns, in the same order.
    return columnValue(entity_->attributeIndex(attribute));
}

QVariant ManagedObject::columnValue(int column) const {
    if (column < 0 || column >= static_cast<int>(entity_->columns().size()))
        return QVariant();
    // While the row is read in part, each early column has its own list of values, with this
    // record at unloadedPosition_. With early columns {0, 4}, column 4 is found in
    // rows.columns[1]; any other column makes the whole row load.
    if (unloaded_) {
        const std::vector<int>& read = unloaded_->columns;
        const auto it = std::find(read.begin(), read.end(), column);
        if (it != read.end())
            return unloaded_->rows.columns[size_t(it - read.begin())].at(unloadedPosition_);
        if (!loadRow())
            return QVariant(); // not known now; asked again next time
    }
    return values_[column];
}

bool ManagedObject::loadRow() const {
    // The casts let a const read fill the row: loading adds what was not known yet and is not a
    // change of the record.
    if (context_)
        return context_->loadRows(const_cast<ManagedObject&>(*this));
    // Without its context the row can no longer be read: the record keeps what was read at once.
    const_cast<ManagedObject&>(*this).settleUnloaded(nullptr);
    return true;
}

void ManagedObject::settleUnloaded(std::vector<QVariant>* row) {
    if (!unloaded_)
        return;
    std::vector<RecordStore::ColumnValues>& read = unloaded_->rows.columns;
    if (row) {
        values_ = std::move(*row);
        for (RecordStore::ColumnValues& values : read)
            values.clear(unloadedPosition_); // the row holds them now
    } else {
        // The row gets its full width so that column numbers stay valid; columns that were not
        // read at once answer "no value" from now on.
        values_.assign(entity_->columns().size(), QVariant());
        for (size_t i = 0; i < read.size(); ++i)
            values_[size_t(unloaded_->columns[i])] = read[i].take(unloadedPosition_);
    }
    // Dropped last, because `read` refers into it. From here on columnValue answers from values_.
    unloaded_.reset();
}

bool ManagedObject::setValue(const QString& attribute, const QVariant& value) {
    const AttributeDescription* description = entity_->attribute(attribute);
    if (!description) {
        QV_WARN(QStringLiteral("%1 has no attribute %2").arg(entity_->name(), attribute.left(64)));
        return false;
    }
    QVariant canonical;
    // Brought to the attribute's type before storing, so that setColumn compares like with like.
    if (!EntityDescription::coerceValue(description->type, value, &canonical)) {
        QV_WARN(QStringLiteral("a value of type %1 does not fit %2.%3")
                    .arg(QString::fromLatin1(value.typeName()), entity_->name(), attribute));
        return false;
    }
    return setColumn(entity_->attributeIndex(attribute), canonical);
}

// True means the column holds the value now, even if it did before and nothing was marked; callers
// that count changes must compare first.
bool ManagedObject::setColumn(int column, const QVariant& value) {
    // The whole row must be there: values_ is indexed directly below, and willChange copies it as
    // the saved state.
    if (!context_ || isDeleted() || !load())
        return false;
    const QVariant& current = values_[column];
    // No value and an empty text count as different, so replacing one with the other is a change.
    if (current.isValid() == value.isValid() && (!value.isValid() || current == value))
        return true;
    // Must come before the write, or the copy of the saved row would already hold the new value.
    // `before` is a copy for the same reason: `current` refers to the slot overwritten next.
    willChange();
    const QVariant before = values_[column];
    values_[column] = value;
    context_->valueDidChange(*this, column, before);
    return true;
}

void ManagedObject::willChange() {
    // Only the first change of a clean record takes the copy; later ones must not overwrite it
    // with values that are not saved. A record in another state stays in it.
    if (state_ == State::Clean) {
        committed_ = values_;
        state_ = State::Updated;
        context_->markUpdated(shared_from_this());
    }
}

QString ManagedObject::stringValue(const QString& attribute) const {
    return value(attribute).toString();
}

// The default stands in for "no value" only; a stored 0 comes back as 0.
qint64 ManagedObject::integerValue(const QString& attribute, qint64 defaultValue) const {
    const QVariant v = value(attribute);
    return v.isValid() ? v.toLongLong() : defaultValue;
}

double ManagedObject::doubleValue(const QString& attribute, double defaultValue) const {
    const QVariant v = value(attribute);
    return v.isValid() ? v.toDouble() : defaultValue;
}

bool ManagedObject::boolValue(const QString& attribute, bool defaultValue) const {
    const QVariant v = value(attribute);
    return v.isValid() ? v.toBool() : defaultValue;
}

QByteArray ManagedObject::bytesValue(const QString& attribute) const {
    return value(attribute).toByteArray();
}

QDateTime ManagedObject::dateValue(const QString& attribute) const {
    return value(attribute).toDateTime();
}

ManagedObjectPtr ManagedObject::object(const QString& relationship) const {
    const RelationshipDescription* rel = entity_->relationship(relationship);
    if (!rel || rel->toMany || !context_)
        return nullptr;
    const QVariant key = columnValue(entity_->columnIndex(relationship));
    if (!key.isValid())
        return nullptr;
    return context_->objectWithKey(rel->destination, key.toLongLong());
}

// Key 0 stands for "no record". The caller must have checked that the index names a to-one
// relationship and that there is a context, which is used here without a test.
void ManagedObject::setToOneKey(int relationship, qint64 key) {
    const RelationshipDescription& rel = entity_->relationships()[relationship];
    const int column = entity_->columnIndex(rel.name);
    const QVariant old = columnValue(column);
    const qint64 oldKey = old.isValid() ? old.toLongLong() : 0;
    if (oldKey == key)
        return;
    const ManagedObjectModel& model = context_->recordStore()->model();
    const int destination = model.entityIndex(rel.destination);
    // Moving a record from holder 7 to holder 9 erases its key from the set of 7 and inserts it
    // into that of 9. Holders that are not registered, or whose set was not read yet, have no set
    // to correct.
    if (!rel.inverse.isEmpty()) {
        const int inverse = model.entities()[destination].relationshipIndex(rel.inverse);
        if (oldKey != 0) {
            if (ManagedObjectPtr previous = context_->registered(destination, oldKey)) {
                if (previous->cachedMembers(inverse))
                    previous->cachedMembers(inverse)->erase(key_);
            }
        }
        if (key != 0) {
            if (ManagedObjectPtr next = context_->registered(destination, key)) {
                if (next->cachedMembers(inverse))
                    next->cachedMembers(inverse)->insert(key_);
            }
        }
    }
    // Stored as "no value" rather than 0, which is what object() tests for.
    setColumn(column, key != 0 ? QVariant::fromValue<qint64>(key) : QVariant());
}

bool ManagedObject::setObject(const QString& relationship, const ManagedObjectPtr& object) {
    const int index = entity_->relationshipIndex(relationship);
    if (index < 0 || entity_->relationships()[index].toMany) {
        QV_WARN(QStringLiteral("%1 has no to-one relationship %2").arg(entity_->name(), relationship.left(64)));
        return false;
    }
    if (!context_ || isDeleted())
        return false;
    // Only the key is kept, and it is looked up later in this context under the destination
    // entity, so a record from elsewhere could resolve to a different one.
    if (object && (object->entity_->name() != entity_->relationships()[index].destination ||
                   object->context_ != context_ || object->isDeleted())) {
        QV_WARN(QStringLiteral("%1.%2 cannot hold that record").arg(entity_->name(), relationship));
        return false;
    }
    setToOneKey(index, object ? object->key_ : 0);
    return true;
}

std::set<qint64>* ManagedObject::members(int relationship) const {
    std::optional<std::set<qint64>>& cached = cachedMembers(relationship);
    if (cached)
        return &*cached;
    if (!context_)
        return nullptr;
    // A failed read is not cached, so the next call tries again. On success the returned pointer
    // leads into the cache, where setToOneKey makes its changes.
    std::optional<std::set<qint64>> keys = context_->membersOf(*this, relationship);
    if (!keys)
        return nullptr;
    cached = std::move(keys);
    return &*cached;
}

QList<ManagedObjectPtr> ManagedObject::objects(const QString& relationship) const {
    QList<ManagedObjectPtr> result;
    const int index = entity_->relationshipIndex(relationship);
    if (index < 0 || !entity_->relationships()[index].toMany || !context_)
        return result;
    const std::set<qint64>* keys = members(index);
    if (!keys)
        return result;
    // The keys are copied first: reading a member may load rows into the context. A vector and a list reserved
    // at once keep this, asked for on every field of every item, to two allocations.
    const std::vector<qint64> snapshot(keys->begin(), keys->end());
    const int destination = context_->recordStore()->model().entityIndex(entity_->relationships()[index].destination);
    if (destination < 0)
        return result;
    result.reserve(qsizetype(snapshot.size()));
    // Keys without a record are left out, so the list can be shorter than the set. Its order is
    // that of ascending keys.
    for (qint64 key : snapshot) {
        if (ManagedObjectPtr member = context_->objectWithKey(destination, key))
            result << member;
    }
    return result;
}

const RelationshipDescription* ManagedObject::changeableToMany(const QString& relationship,
                                                               const ManagedObjectPtr& object) const {
    const RelationshipDescription* rel = entity_->relationship(relationship);
    // The inverse is required because the change is made on the member's side. A null object gets
    // the same warning, while a deleted record or one without a context is refused silently below.
    if (!rel || !rel->toMany || rel->inverse.isEmpty() || !object) {
        QV_WARN(QStringLiteral("%1 has no to-many relationship %2").arg(entity_->name(), relationship.left(64)));
        return nullptr;
    }
    return context_ && !isDeleted() ? rel : nullptr;
}

bool ManagedObject::addObject(const QString& relationship, const ManagedObjectPtr& object) {
    const RelationshipDescription* rel = changeableToMany(relationship, object);
    // The member's to-one key is the single stored form of the relationship, so adding a record
    // that has another holder moves it here.
    return rel && object->setObject(rel->inverse, shared_from_this());
}

bool ManagedObject::removeObject(const QString& relationship, const ManagedObjectPtr& object) {
    const RelationshipDescription* rel = changeableToMany(relationship, object);
    if (!rel)
        return false;
    const QVariant holder = object->columnValue(object->entity_->columnIndex(rel->inverse));
    // Without this test, removing from 7 a record held by 9 would cut it off from 9. Nothing needs
    // doing, so it counts as success.
    if (!holder.isValid() || holder.toLongLong() != key_)
        return true; // not a member
    return object->setObject(rel->inverse, nullptr);
}

bool ManagedObject::addObjects(const QString& relationship, const QList<ManagedObjectPtr>& objects) {
    bool ok = true;
    // The call stands before "&& ok" so that the remaining objects are still tried after a
    // failure.
    for (const ManagedObjectPtr& object : objects)
        ok = addObject(relationship, object) && ok;
    return ok;
}

bool ManagedObject::removeObjects(const QString& relationship, const QList<ManagedObjectPtr>& objects) {
    bool ok = true;
    for (const ManagedObjectPtr& object : objects)
        ok = removeObject(relationship, object) && ok;
    return ok;
}

QStringList ManagedObject::objectAttributesIgnoringAttributesList(const QStringList& attributes,
                                                                  const QStringList& relationships) const {
    QStringList names;
    for (const AttributeDescription& a : entity_->attributes()) {
        if (!attributes.contains(a.name))
            names << a.name;
    }
    for (const RelationshipDescription& r : entity_->relationships()) {
        if (!relationships.contains(r.name))
            names << r.name;
    }
    return names;
}

// Two empty answers mean different things: a null text says the record is not encrypted, while
// none says the key cannot be determined and makes the callers give up.
std::optional<QString> ManagedObject::encryptionDeviceReference() const {
    switch (entity_->encryptionKeySource()) {
    case EncryptionKeySource::None:
        return QString();
    case EncryptionKeySource::BuiltInDevice:
        return AttributeCipher::builtInDeviceReference();
    case EncryptionKeySource::OwnDevice:
        // Without an ENCRYPT_DEVICE this is a null text, so the cipher is asked to keep the bytes
        // plain.
        return value(QStringLiteral("ENCRYPT_DEVICE")).toString();
    case EncryptionKeySource::ItemDevice: {
        // A value without its item has no known key: refuse rather than store it in the clear.
        const ManagedObjectPtr item = object(QStringLiteral("ITEM"));
        if (!item)
            return std::nullopt;
        return item->value(QStringLiteral("ENCRYPT_DEVICE")).toString();
    }
    }
    return std::nullopt;
}

std::optional<QString> ManagedObject::decryptedText(const QString& attribute) const {
    const QByteArray bytes = bytesValue(attribute);
    const std::optional<QString> device = encryptionDeviceReference();
    if (bytes.isEmpty() || !device)
        return std::nullopt;
    return AttributeCipher::current()->decryptText(bytes, *device);
}

bool ManagedObject::setEncryptedText(const QString& attribute, const QString& text) {
    const AttributeDescription* description = entity_->attribute(attribute);
    if (!description || description->type != AttributeType::Bytes) {
        QV_WARN(QStringLiteral("%1 has no encrypted attribute %2").arg(entity_->name(), attribute.left(64)));
        return false;
    }
    // Clears the attribute and needs no key. The cipher answers none for an empty text, which
    // would look like a failure below.
    if (text.isEmpty())
        return setValue(attribute, QVariant());
    const std::optional<QString> device = encryptionDeviceReference();
    if (!device)
        return false;
    const std::optional<QByteArray> encrypted = AttributeCipher::current()->encryptText(text, *device);
    // On failure the former value stays, and the text is not stored unencrypted in its place.
    if (!encrypted)
        return false;
    return setValue(attribute, *encrypted);
}
