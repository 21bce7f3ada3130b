#pragma once

#include "store/records/ManagedObject.h"

#include <QDateTime>
#include <QFont>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class ManagedObjectContext;

// The dictionary form of stored records, as found in category and item information files, synchronised files,
// backups and shared items: "class" holds the entity name, every other key an attribute name with its stored
// value (encrypted values stay encrypted, as bytes); an item nests its field values. Also the date stamp of
// stored dates and the font form of card layouts.
class FileRepresentation {
public:
    // An item with more members than this in any to-many relationship has no dictionary.
    static constexpr int maxRelatedObjects = 50;

    // Skip lists. Written: `attributesToIgnoreInFile` (a category's smart-view attributes, left out unless the
    // category is a smart view; an item's per-device and category attributes) and `unusedValues` (field values).
    // Read: `attributesToIgnore` and `relationshipsToIgnore`.
    [[nodiscard]] static QStringList attributesToIgnoreInFile(const QString& entity);
    [[nodiscard]] static QStringList attributesToIgnore(const QString& entity);
    [[nodiscard]] static QStringList relationshipsToIgnore(const QString& entity);
    [[nodiscard]] static QStringList unusedValues();

    // The record's dictionary (CATEGORY, ITEM, FIELD_VALUE, ITEM_FIELD); none for an item over the limit
    // (reported as a critical error) or another entity.
    [[nodiscard]] static std::optional<QVariantMap> toDictionary(const ManagedObjectPtr& record);

    // A new CATEGORY or FIELD_VALUE record filled from the dictionary; nullptr (reported) when "class" names
    // another entity.
    static ManagedObjectPtr createFromDictionary(const QVariantMap& dictionary, ManagedObjectContext& context,
                                                 const QString& entity);
    // A new ITEM filled from the dictionary, in the given category.
    static ManagedObjectPtr createItemFromDictionary(const QVariantMap& dictionary, ManagedObjectContext& context,
                                                     const QString& categoryId);
    // Applies the dictionary to a CATEGORY or FIELD_VALUE record; true when anything changed.
    static bool updateFromDictionary(const ManagedObjectPtr& record, const QVariantMap& dictionary);
    // Applies the dictionary to an ITEM: attributes, then field values by name (new names are added, others
    // stay); true when anything changed. Dates equal to the second and equal numbers are not changes.
    static bool updateItemFromDictionary(const ManagedObjectPtr& item, const QVariantMap& dictionary,
                                         const QString& categoryId);
    // The item's first field value with that FIELD_NAME, or nullptr.
    [[nodiscard]] static ManagedObjectPtr fieldValueForKey(const ManagedObjectPtr& item, const QString& fieldName);

    // The current time cut to whole seconds (the stamp of every stored date).
    [[nodiscard]] static QDateTime timeStamp();
    // The given time cut to whole seconds, toward zero.
    [[nodiscard]] static QDateTime timeStamp(const QDateTime& at);

    // Font form: {"fontName", "fontSize"} with the size in the layouts' unit (points divided by macRatio).
    [[nodiscard]] static double macRatio() { return 247.0 / 340.0; }
    [[nodiscard]] static QVariantMap fontToDictionary(const QFont& font);
    [[nodiscard]] static QFont fontFromDictionary(const QVariantMap& dictionary);
};
