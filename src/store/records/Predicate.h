#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

#include "store/records/ManagedObjectModel.h"

class ManagedObject;

// A condition on records of one entity, built from parts and turned into SQL only by the record store.
// Every value is bound as a parameter; key paths ("NAME", "TYPE_REL.NAME") are checked against the schema
// before any of them reaches SQL, so nothing from outside can change what a query does.
class Predicate {
public:
    enum LikeOption { CaseInsensitive = 1, DiacriticInsensitive = 2 };

    // A predicate that every record matches.
    Predicate();

    // Comparisons of a key path with a value. A null QVariant compares as "no value" (equal: IS NULL).
    static Predicate equal(const QString& keyPath, const QVariant& value);
    static Predicate notEqual(const QString& keyPath, const QVariant& value);
    static Predicate lessThan(const QString& keyPath, const QVariant& value);
    static Predicate lessThanOrEqual(const QString& keyPath, const QVariant& value);
    static Predicate greaterThan(const QString& keyPath, const QVariant& value);
    static Predicate greaterThanOrEqual(const QString& keyPath, const QVariant& value);
    static Predicate in(const QString& keyPath, const QVariantList& values);
    static Predicate isNull(const QString& keyPath);
    // Pattern match on a text: "*" is any run of characters, "?" one character, everything else is literal
    // (including "%" and "_"). Options combine CaseInsensitive and DiacriticInsensitive.
    static Predicate like(const QString& keyPath, const QString& pattern, int options = 0);
    // The to-one relationship `relationship` holds exactly `object` (nullptr: holds nothing).
    static Predicate equalObject(const QString& relationship, const std::shared_ptr<ManagedObject>& object);

    static Predicate andPredicate(const QList<Predicate>& parts);
    static Predicate orPredicate(const QList<Predicate>& parts);
    static Predicate notPredicate(const Predicate& inner);
    Predicate operator&&(const Predicate& other) const { return andPredicate({*this, other}); }
    Predicate operator||(const Predicate& other) const { return orPredicate({*this, other}); }
    Predicate operator!() const { return notPredicate(*this); }

    [[nodiscard]] bool isTrue() const;
    // Every key path the predicate compares.
    [[nodiscard]] QStringList keyPaths() const;

    // The SQL condition over the table alias "t0" of `entity`, with its values appended to `binds`.
    // False (and `error` filled) when a key path or a value does not fit the schema.
    [[nodiscard]] bool toSql(const ManagedObjectModel& model, const EntityDescription& entity, QString* sql,
                             QVariantList* binds, QString* error) const;

    // The SQL expression of a key path over alias "t0" of `entity` (to-one relationships joined by
    // sub-queries); shared with sort orders. False with `error` when the path does not fit the schema.
    [[nodiscard]] static bool keyPathToSql(const ManagedObjectModel& model, const EntityDescription& entity,
                                           const QString& keyPath, QString* expression, AttributeType* type,
                                           bool* isRelationship, QString* error);

    // Whether the record matches, decided in memory with the same rules as the SQL form: a comparison with a
    // missing value is unknown, and only a true answer matches. To-one key paths are followed through the
    // record's context. Meant for records whose unsaved state the database does not hold.
    [[nodiscard]] bool matches(const ManagedObject& object) const;

    // The order of two values of one attribute type as the database sorts them: "no value" first, texts by code
    // point, byte strings byte by byte.
    [[nodiscard]] static int compareValues(const QVariant& a, const QVariant& b, AttributeType type);
    // The order of two records of one entity by the value at a key path, as the database sorts them.
    [[nodiscard]] static int compareAtKeyPath(const ManagedObject& a, const ManagedObject& b, const QString& keyPath);
    // The text test of `like` (also used by the database's own function for it).
    [[nodiscard]] static bool likeMatches(const QString& pattern, const QString& text, int options);

    struct Node;

private:
    explicit Predicate(std::shared_ptr<const Node> node);
    std::shared_ptr<const Node> node_;
};
