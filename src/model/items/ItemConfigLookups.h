#pragma once

#include "store/records/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class Predicate;

// What items ask of the templates store again and again, kept while the same context serves that store and
// nothing was saved into it, and the searchable text read straight from an item's records. Main thread only.
namespace ItemConfigLookups {

// The templates store's items matching the predicate.
[[nodiscard]] QList<ManagedObjectPtr> fetchConfigItems(const Predicate& predicate);
// The default configuration of the item's kind (by its kind names); nullptr unless exactly one matches.
[[nodiscard]] ManagedObjectPtr defaultConfigOf(const ManagedObject& item);
// The configuration's field definitions in field order.
[[nodiscard]] const QList<ManagedObjectPtr>& fieldDefinitionsOf(const ManagedObjectPtr& config);
// An item's value records with their field names, in the item's order.
class FieldValues {
public:
    explicit FieldValues(const ManagedObject& item);
    // The first record of that name (as a field's own look-up finds it); nullptr when there is none.
    [[nodiscard]] ManagedObjectPtr value(const QString& name) const;

private:
    QList<std::pair<QString, ManagedObjectPtr>> values_;
};

// The folded title and field values of an item of a user's store, each followed by `separator`: the text its
// controller's foldedSearchText gives, read from the records without making controllers. None when the item
// cannot be read that way (no context, deleted, a templates-store item): the controller must be asked.
[[nodiscard]] std::optional<QString> foldedSearchTextOfUserItem(const ManagedObjectPtr& item, QChar separator);

} // namespace ItemConfigLookups
