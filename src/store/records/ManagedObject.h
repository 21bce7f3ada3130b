#pragma once

#include "store/records/ManagedObjectModel.h"
#include "store/records/RecordStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class ManagedObject;
class ManagedObjectContext;
using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

// One record of a store's database, living in one managed object context (main thread only).
// Setters change the record in memory and mark it changed; the context's save writes it. A record is unique in
// its context: fetching it again gives the same object.
class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
    // Only the context makes records (the constructor is public for its one allocation of record and count).
    struct Made {
        explicit Made() = default;
    };

public:
    ManagedObject(Made, const EntityDescription& entity, int entityIndex, ManagedObjectContext* context, qint64 key);
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;
    ~ManagedObject();

    [[nodiscard]] const EntityDescription& entity() const { return *entity_; }
    [[nodiscard]] QString entityName() const { return entity_->name(); }
    // The context the record lives in; nullptr once the record's deletion was saved or the context is gone.
    [[nodiscard]] ManagedObjectContext* managedObjectContext() const { return context_; }
    // The record's key in its table (assigned at insertion).
    [[nodiscard]] qint64 primaryKey() const { return key_; }

    [[nodiscard]] bool isInserted() const { return state_ == State::Inserted; }
    [[nodiscard]] bool isUpdated() const { return state_ == State::Updated; }
    [[nodiscard]] bool isDeleted() const { return state_ == State::Deleted || state_ == State::Gone; }
    // False while the record's row is still to be read (a record of a long list that nothing was asked of yet,
    // but the values its fetch read at once).
    [[nodiscard]] bool isRowLoaded() const { return !unloaded_; }
    [[nodiscard]] bool hasChanges() const {
        return state_ == State::Inserted || state_ == State::Updated || state_ == State::Deleted;
    }

    // Attribute values: a null QVariant is "no value"; otherwise QString, qint64, double, bool, QByteArray or
    // QDateTime by the attribute's type. Unknown names give a null QVariant.
    [[nodiscard]] QVariant value(const QString& attribute) const;
    [[nodiscard]] bool hasValue(const QString& attribute) const { return value(attribute).isValid(); }
    // The value of a column of the entity's table (see EntityDescription::columns); a to-one column holds the
    // destination's key.
    [[nodiscard]] QVariant columnValue(int column) const;
    // False (nothing changed, a log line) for an unknown name or a value of another kind; numbers convert.
    bool setValue(const QString& attribute, const QVariant& value);
    [[nodiscard]] QString stringValue(const QString& attribute) const;
    [[nodiscard]] qint64 integerValue(const QString& attribute, qint64 defaultValue = 0) const;
    [[nodiscard]] double doubleValue(const QString& attribute, double defaultValue = 0.0) const;
    [[nodiscard]] bool boolValue(const QString& attribute, bool defaultValue = false) const;
    [[nodiscard]] QByteArray bytesValue(const QString& attribute) const;
    [[nodiscard]] QDateTime dateValue(const QString& attribute) const;

    // To-one relationships.
    [[nodiscard]] ManagedObjectPtr object(const QString& relationship) const;
    bool setObject(const QString& relationship, const ManagedObjectPtr& object);
    // To-many relationships: the members (by key order). Adding sets the member's inverse to this record.
    [[nodiscard]] QList<ManagedObjectPtr> objects(const QString& relationship) const;
    bool addObject(const QString& relationship, const ManagedObjectPtr& object);
    bool removeObject(const QString& relationship, const ManagedObjectPtr& object);
    bool addObjects(const QString& relationship, const QList<ManagedObjectPtr>& objects);
    bool removeObjects(const QString& relationship, const QList<ManagedObjectPtr>& objects);

    // The names of the entity's attributes not in `attributes`, followed by its relationships not in
    // `relationships`.
    [[nodiscard]] QStringList objectAttributesIgnoringAttributesList(const QStringList& attributes,
                                                                     const QStringList& relationships) const;

    // The device reference whose data key encrypts this record's ENC_ values: the item's ENCRYPT_DEVICE for
    // items and field values, the built-in reference for categories; a null string when values are plain;
    // none when it cannot be known (a field value without its item).
    [[nodiscard]] std::optional<QString> encryptionDeviceReference() const;
    // The text of an encrypted attribute, through the installed cipher; none when there is no value or it
    // cannot be decrypted (key not loaded, wrong key).
    [[nodiscard]] std::optional<QString> decryptedText(const QString& attribute) const;
    // Encrypts `text` into the attribute (an empty text removes the value). False, and the stored value
    // unchanged, when the text cannot be encrypted (key not loaded).
    bool setEncryptedText(const QString& attribute, const QString& text);

private:
    friend class ManagedObjectContext;
    enum class State { Clean, Inserted, Updated, Deleted, Gone };
    // The records of one answer that came back unloaded: their keys in the answer's order, the columns read with
    // the keys and their values (a record's values are let go when its row is read; the records that were alive
    // already have none).
    struct Unloaded {
        int entity = 0;
        std::vector<int> columns;
        mutable RecordStore::KeyRows rows;
    };

    void willChange();
    // Reads the record's row when it came back unloaded (a clean record: its row is as saved). False when the row
    // cannot be read now: the record stays unloaded and a later use tries again.
    [[nodiscard]] bool load() const { return !unloaded_ || loadRow(); }
    [[nodiscard]] bool loadRow() const;
    // Ends the unloaded state with the record's whole row or, when there is none (the row could not be read), with
    // the values read with the key and no value for the other columns.
    void settleUnloaded(std::vector<QVariant>* row);
    bool setColumn(int column, const QVariant& value);
    // The cached members of a to-many relationship, loaded on first use; nullptr when they cannot be loaded.
    std::set<qint64>* members(int relationship) const;
    void setToOneKey(int relationship, qint64 key);
    // The to-many relationship (with an inverse) when members can be added or removed now; nullptr otherwise.
    const RelationshipDescription* changeableToMany(const QString& relationship, const ManagedObjectPtr& object) const;

    const EntityDescription* entity_;
    int entityIndex_;
    ManagedObjectContext* context_;
    qint64 key_;
    State state_ = State::Clean;
    // Per column; to-one columns hold the destination's key (qint64). Empty while the record is unloaded: the values
    // read with its key are then at its place in `unloaded_->rows`.
    std::vector<QVariant> values_;
    std::shared_ptr<const Unloaded> unloaded_; // set while the row is not read
    int unloadedPosition_ = 0;                 // the record's place in `unloaded_->rows.keys`
    std::vector<QVariant> committed_; // the values as last saved or read; empty while they are `values_` themselves
    // Per relationship, loaded on first use. Sized on first use too: most records of a long list are never asked
    // for their members, and they then cost no allocation for them.
    mutable std::vector<std::optional<std::set<qint64>>> toMany_;
    std::optional<std::set<qint64>>& cachedMembers(int relationship) const {
        if (toMany_.empty())
            toMany_.resize(entity_->relationships().size());
        return toMany_[size_t(relationship)];
    }
};
