/*
 * Describes an item's kind by laying the item's file representation over the DESCRIPTION of its
 * TYPE_REL record, then removing a fixed list of keys.
 */
#include "store/records/ItemType.h"

#include "store/records/FileRepresentation.h"

std::optional<QVariantMap> ItemType::typeToDicitonnary(const ManagedObjectPtr& item) {
    const ManagedObjectPtr type = item ? item->object(QStringLiteral("TYPE_REL")) : nullptr;
    if (!type || !type->hasValue(QStringLiteral("NAME")))
        return std::nullopt;
    QVariantMap dictionary;
    const QVariant description = type->value(QStringLiteral("DESCRIPTION"));
    if (description.isValid())
        dictionary.insert(QStringLiteral("CONFIG_TYPE_DESCRIPTION"), description);
    const std::optional<QVariantMap> representation = FileRepresentation::toDictionary(item);
    // Values of the representation replace equal keys already present. An item without one, for
    // example with 51 members in a relationship, still yields a dictionary with the description
    // alone.
    if (representation)
        dictionary.insert(*representation);
    // Done last, so that it also reaches the keys the representation brought in.
    for (const QString& key : unecessaryKeys())
        dictionary.remove(key);
    return dictionary;
}

QString ItemType::uniqueIdentifier(const ManagedObjectPtr& item) {
    const ManagedObjectPtr type = item ? item->object(QStringLiteral("TYPE_REL")) : nullptr;
    return type ? type->stringValue(QStringLiteral("NAME")) : QString();
}

QStringList ItemType::unecessaryKeys() {
    return {QStringLiteral("ORDER"),          QStringLiteral("IS_DEFAULT"),
            QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("ENC_ITEM_NAME"),
            QStringLiteral("ALL_ORDER"),      QStringLiteral("FAV_ORDER"),
            QStringLiteral("STATUS"),         QStringLiteral("HAS_CUSTOM_BACKGROUND")};
}
