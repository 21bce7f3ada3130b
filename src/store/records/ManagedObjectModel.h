#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// The description of what a store's database holds: entities with their attributes and relationships.
// Attribute and relationship names are the stored names, exact to the letter (files and peers depend on them).

enum class AttributeType { String, Integer, Double, Boolean, Bytes, Date };

struct AttributeDescription {
    QString name;
    AttributeType type = AttributeType::String;
    bool indexed = false;
};

enum class DeleteRule { Nullify, Cascade };

struct RelationshipDescription {
    QString name;
    QString destination; // entity name
    bool toMany = false;
    QString inverse; // name of the inverse relationship on the destination, or empty
    DeleteRule deleteRule = DeleteRule::Nullify;
};

// Where the key of a record's encrypted attributes (ENC_...) comes from.
enum class EncryptionKeySource {
    None,          // the entity has no encrypted attribute of ours
    OwnDevice,     // the record's own ENCRYPT_DEVICE
    ItemDevice,    // the ENCRYPT_DEVICE of the record's ITEM
    BuiltInDevice, // the built-in device reference (category passcode attributes)
};

// A column of an entity's table: an attribute, or a to-one relationship (holding the destination's key).
struct ColumnDescription {
    QString name;
    AttributeType type = AttributeType::String;
    int relationship = -1; // index into relationships for a to-one column, -1 for an attribute
};

class EntityDescription {
public:
    EntityDescription(QString name, std::vector<AttributeDescription> attributes,
                      std::vector<RelationshipDescription> relationships,
                      EncryptionKeySource keySource = EncryptionKeySource::None);

    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const std::vector<AttributeDescription>& attributes() const { return attributes_; }
    [[nodiscard]] const std::vector<RelationshipDescription>& relationships() const { return relationships_; }
    [[nodiscard]] EncryptionKeySource encryptionKeySource() const { return keySource_; }

    // Attributes first, then to-one relationships, in declaration order.
    [[nodiscard]] const std::vector<ColumnDescription>& columns() const { return columns_; }
    [[nodiscard]] int columnIndex(const QString& name) const; // -1 when the entity has no such column
    [[nodiscard]] int attributeIndex(const QString& name) const;
    [[nodiscard]] int relationshipIndex(const QString& name) const;
    [[nodiscard]] const AttributeDescription* attribute(const QString& name) const;
    [[nodiscard]] const RelationshipDescription* relationship(const QString& name) const;

    [[nodiscard]] QStringList attributeNames() const;
    [[nodiscard]] QStringList relationshipNames() const;

    // Brings a value to the canonical form of a type: QString, qint64, double, bool, QByteArray or QDateTime
    // (UTC). A null QVariant stays null ("no value"). False when the value is of another kind (a text for a
    // number, a number for a text, a fractional number for an integer).
    [[nodiscard]] static bool coerceValue(AttributeType type, const QVariant& value, QVariant* out);
    // True for values of the number kinds (integers, reals, booleans).
    [[nodiscard]] static bool isNumber(const QVariant& value);

private:
    QString name_;
    std::vector<AttributeDescription> attributes_;
    std::vector<RelationshipDescription> relationships_;
    EncryptionKeySource keySource_;
    std::vector<ColumnDescription> columns_;
    QHash<QString, int> columnIndexes_; // by name; attributes keep the same index among the columns
    QHash<QString, int> relationshipIndexes_;
};

// A schema change applied when a database of an older version is opened. Missing tables, columns and indexes
// are added by the store itself; a step holds what cannot be inferred (data moves, renames).
struct SchemaUpgradeStep {
    int toVersion = 0;
    QStringList statements; // fixed SQL written by us, never built from outside input
};

class ManagedObjectModel {
public:
    ManagedObjectModel(QString name, int version, std::vector<EntityDescription> entities,
                       std::vector<SchemaUpgradeStep> upgrades = {});

    // The user data model, used by every store of the safe.
    static const ManagedObjectModel& userModel();
    // The configuration data model, used by the templates store.
    static const ManagedObjectModel& configModel();
    // One of the two models by name ("UserQuiVern", "QuiVernHD"), or nullptr.
    static const ManagedObjectModel* modelNamed(const QString& name);

    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] int version() const { return version_; }
    [[nodiscard]] const std::vector<EntityDescription>& entities() const { return entities_; }
    [[nodiscard]] const std::vector<SchemaUpgradeStep>& upgrades() const { return upgrades_; }
    [[nodiscard]] const EntityDescription* entity(const QString& name) const;
    [[nodiscard]] int entityIndex(const QString& name) const;

private:
    QString name_;
    int version_;
    std::vector<EntityDescription> entities_;
    std::vector<SchemaUpgradeStep> upgrades_;
};
