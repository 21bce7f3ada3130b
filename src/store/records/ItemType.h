#pragma once

#include "store/records/ManagedObject.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>

// The description of an item's kind, exported from an item of the templates store.
class ItemType {
public:
    // The item's file representation without the keys of `unecessaryKeys`, with the kind's description under
    // "CONFIG_TYPE_DESCRIPTION"; none when the item has no kind (TYPE_REL) or the kind has no NAME.
    [[nodiscard]] static std::optional<QVariantMap> typeToDicitonnary(const ManagedObjectPtr& item);
    // The NAME of the item's kind.
    [[nodiscard]] static QString uniqueIdentifier(const ManagedObjectPtr& item);
    [[nodiscard]] static QStringList unecessaryKeys();
};
