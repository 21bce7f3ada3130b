/*
 * Turns records into nested variant maps and applies such maps back to records. Writing walks the
 * attributes and, for an item, one level of to-many members. Reading checks "class" first, then
 * goes through applyDictionary, which visits the keys of the record's entity rather than those of
 * the file: a key the file lacks clears the value, and a key the entity lacks is passed over. The
 * create functions insert an empty record and run the matching update on it. Nothing here saves
 * the context; that is left to the caller.
 */
#include "store/records/FileRepresentation.h"

#include "platform/Log.h"
#include "store/errors/ErrorManagement.h"
#include "store/records/ManagedObjectContext.h"

#include <cmath>

namespace {

const QString kClass = QStringLiteral("class");
const QString kCategory = QStringLiteral("CATEGORY");
const QString kItem = QStringLiteral("ITEM");
const QString kFieldValue = QStringLiteral("FIELD_VALUE");
const QString kItemField = QStringLiteral("ITEM_FIELD");
const QString kFieldValues = QStringLiteral("FIELD_VALUES");
const QString kFieldName = QStringLiteral("FIELD_NAME");

QStringList smartViewAttributes() {
    return {QStringLiteral("smartview_type"), QStringLiteral("is_smartview"), QStringLiteral("search_text"),
            QStringLiteral("catID_search")};
}

// Used for the log text of a refused value; the numeric types share one name.
QString valueClassName(AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return QStringLiteral("string");
    case AttributeType::Bytes:
        return QStringLiteral("data");
    case AttributeType::Date:
        return QStringLiteral("date");
    default:
        return QStringLiteral("number");
    }
}

// The value class of a file value matches the attribute: text, number (any kind), data or date.
bool hasValueClass(AttributeType type, const QVariant& value) {
    // Judged by the variant's own type, not by whether it could be converted: a text that spells a
    // date does not pass for a Date attribute.
    switch (type) {
    case AttributeType::String:
        return value.metaType().id() == QMetaType::QString;
    case AttributeType::Bytes:
        return value.metaType().id() == QMetaType::QByteArray;
    case AttributeType::Date:
        return value.metaType().id() == QMetaType::QDateTime;
    default:
        return EntityDescription::isNumber(value);
    }
}

// Equality of a stored and a read value. Items compare what the values print as: dates to the second, numbers
// by value.
bool sameValue(AttributeType type, const QVariant& current, const QVariant& next, bool printedForm) {
    // Two absent values are equal; an absent one differs from any present one, an empty text
    // included.
    if (current.isValid() != next.isValid())
        return false;
    if (!current.isValid())
        return true;
    // With the printed form, 10:00:00.200 and 10:00:00.900 count as the same date; without it they
    // differ.
    if (printedForm && type == AttributeType::Date)
        return current.toDateTime().toSecsSinceEpoch() == next.toDateTime().toSecsSinceEpoch();
    // Compared as doubles, so a stored integer 1 equals a read 1.0 even though the variants hold
    // different types.
    if (type == AttributeType::Integer || type == AttributeType::Double || type == AttributeType::Boolean)
        return current.toDouble() == next.toDouble();
    return current == next;
}

void reportCritical(const QString& message) {
    QV_WARN(message);
    ErrorManagement::displayCriticalErrorMessage(message);
}

// Removes every member of a to-many relationship; members that only exist through it (cascade) go with it.
bool clearToMany(const ManagedObjectPtr& record, const RelationshipDescription& relationship) {
    const QList<ManagedObjectPtr> members = record->objects(relationship.name);
    if (members.isEmpty())
        return false;
    ManagedObjectContext* context = record->managedObjectContext();
    // The loop runs over a list taken beforehand, so removing members does not disturb the
    // iteration.
    for (const ManagedObjectPtr& member : members) {
        if (relationship.deleteRule == DeleteRule::Cascade && context)
            context->deleteObject(member);
        else
            record->removeObject(relationship.name, member);
    }
    return true;
}

// Steps shared by the three readers: visit the keys left by the skip lists and apply or clear each value.
// `arrayHandler` takes the keys whose value is an array (item field values); it answers whether it changed
// anything.
template <typename ArrayHandler>
bool applyDictionary(const ManagedObjectPtr& record, const QVariantMap& dictionary, bool printedForm,
                     ArrayHandler&& arrayHandler) {
    const EntityDescription& entity = record->entity();
    const QStringList keys =
        record->objectAttributesIgnoringAttributesList(FileRepresentation::attributesToIgnore(entity.name()),
                                                       FileRepresentation::relationshipsToIgnore(entity.name()));
    bool changed = false;
    // Keys on the skip lists are neither set nor cleared, so the record keeps its own values for
    // them whatever the file holds.
    for (const QString& key : keys) {
        const auto found = dictionary.constFind(key);
        const AttributeDescription* attribute = entity.attribute(key);
        if (found != dictionary.constEnd()) {
            const QVariant& value = *found;
            // Tested before the attribute check, because an array normally sits under a
            // relationship name, which has no attribute and would be logged as unknown.
            if (value.metaType().id() == QMetaType::QVariantList) {
                // The handler stands on the left of the "or" so that it runs even when an earlier
                // key has already changed something.
                changed = arrayHandler(key, value.toList()) || changed;
                continue;
            }
            if (!attribute) {
                QV_LOG(QStringLiteral("field %1 not available in DB").arg(key));
                continue;
            }
            QVariant canonical;
            // A value of the wrong kind leaves the stored one as it was; it is not treated like a
            // missing key, which would clear it.
            if (!hasValueClass(attribute->type, value) ||
                !EntityDescription::coerceValue(attribute->type, value, &canonical)) {
                QV_LOG(QStringLiteral("Type %1 is not supported (%2)")
                           .arg(QString::fromLatin1(value.typeName()), valueClassName(attribute->type)));
                continue;
            }
            // setValue also answers true when the value is already there, so without this
            // comparison an identical file would be reported as a change.
            if (sameValue(attribute->type, record->value(key), canonical, printedForm))
                continue;
            if (record->setValue(key, canonical))
                changed = true;
            continue;
        }
        // The writer leaves out attributes without a value, so absence means "no value" here.
        // Asking hasValue first keeps an already empty attribute from counting as a change.
        if (attribute) {
            if (record->hasValue(key) && record->setValue(key, QVariant()))
                changed = true;
            continue;
        }
        // The writer also leaves out empty arrays, so a missing to-many key empties the
        // relationship: an item dictionary without FIELD_VALUES takes away all the item's field
        // values.
        const RelationshipDescription* relationship = entity.relationship(key);
        // Files never carry to-one relationships: a missing one says nothing about the record, so it stays.
        if (relationship && relationship->toMany)
            changed = clearToMany(record, *relationship) || changed;
    }
    return changed;
}

// A dictionary without "class" gives an empty text here and is refused like one of another entity.
bool hasClass(const QVariantMap& dictionary, const QString& entity) {
    return dictionary.value(kClass).toString() == entity;
}

} // namespace

QStringList FileRepresentation::attributesToIgnoreInFile(const QString& entity) {
    if (entity == kCategory)
        return smartViewAttributes();
    if (entity == kItem)
        return {QStringLiteral("COUNT"), QStringLiteral("CURRENT_OPENED_TAB"), QStringLiteral("VIEWED_COUNT"),
                QStringLiteral("CAT_NAME")};
    if (entity == kFieldValue)
        return unusedValues();
    return {};
}

QStringList FileRepresentation::attributesToIgnore(const QString& entity) {
    // These two are not on the written list, so a category's dictionary can hold them, but reading
    // it leaves the record's own values in place.
    if (entity == kCategory)
        return {QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("creationDate")};
    // The same list serves both directions: these keys are missing from written items, and without
    // the skip reading would clear them. CAT_NAME is set separately by updateItemFromDictionary.
    if (entity == kItem)
        return attributesToIgnoreInFile(kItem);
    // Reading passes over more than writing does: TYPE alone is left out of written field values,
    // while all six here keep the record's value.
    if (entity == kFieldValue)
        return {QStringLiteral("TYPE_GROUP"),    QStringLiteral("TYPE"),         QStringLiteral("ENC_URL"),
                QStringLiteral("ENC_JAVA_PATH"), QStringLiteral("DATE_CONTENT"), QStringLiteral("ATTRIBUTE_1")};
    return {};
}

QStringList FileRepresentation::relationshipsToIgnore(const QString& entity) {
    // applyDictionary empties a to-many relationship that the dictionary lacks, and toDictionary
    // writes no arrays for a category, so a to-many relationship that must survive an update has
    // to be listed here.
    if (entity == kCategory)
        return {QStringLiteral("ITEMS"), QStringLiteral("CATEGORY_TYPE_SECTION")};
    if (entity == kItem)
        return {QStringLiteral("SECTIONS"), QStringLiteral("CATEGORY"), QStringLiteral("FIELD_REL"),
                QStringLiteral("TYPE_REL")};
    if (entity == kFieldValue)
        return {QStringLiteral("ITEM")};
    return {};
}

QStringList FileRepresentation::unusedValues() {
    return {QStringLiteral("TYPE")};
}

std::optional<QVariantMap> FileRepresentation::toDictionary(const ManagedObjectPtr& record) {
    if (!record)
        return std::nullopt;
    const EntityDescription& entity = record->entity();
    const QString& name = entity.name();
    if (name != kCategory && name != kItem && name != kFieldValue && name != kItemField) {
        QV_LOG(QStringLiteral("Class not supported%1").arg(name));
        return std::nullopt;
    }
    QStringList skipped = attributesToIgnoreInFile(name);
    // The category list holds nothing but smart-view attributes, so it can be dropped whole; a
    // name added to it for another reason would reappear in the dictionaries of smart views.
    if (name == kCategory && record->boolValue(QStringLiteral("is_smartview")))
        skipped.clear();

    QVariantMap dictionary;
    dictionary.insert(kClass, name);
    for (const AttributeDescription& attribute : entity.attributes()) {
        if (skipped.contains(attribute.name))
            continue;
        const QVariant value = record->value(attribute.name);
        if (value.isValid())
            dictionary.insert(attribute.name, value);
    }
    // Ends the recursion: field values and item fields are written flat, without relationships of
    // their own.
    if (name != kItem)
        return dictionary;

    for (const RelationshipDescription& relationship : entity.relationships()) {
        if (!relationship.toMany)
            continue;
        const QList<ManagedObjectPtr> members = record->objects(relationship.name);
        // Exactly 50 members still pass; with 51 the whole item has no dictionary, rather than one
        // with a shortened array that a reader could take for complete.
        if (members.size() > maxRelatedObjects) {
            reportCritical(QStringLiteral("relatedObjects Number too high"));
            return std::nullopt;
        }
        QVariantList array;
        for (const ManagedObjectPtr& member : members) {
            // Tested before the recursive call, since toDictionary would accept a CATEGORY or ITEM
            // member too and nest it.
            if (member->entityName() != kFieldValue && member->entityName() != kItemField) {
                QV_LOG(QStringLiteral("Class not supported%1").arg(member->entityName()));
                continue;
            }
            if (const std::optional<QVariantMap> memberDictionary = toDictionary(member))
                array << *memberDictionary;
        }
        if (!array.isEmpty())
            dictionary.insert(relationship.name, array);
    }
    return dictionary;
}

ManagedObjectPtr FileRepresentation::createFromDictionary(const QVariantMap& dictionary, ManagedObjectContext& context,
                                                          const QString& entity) {
    // Checked before the insert, so a refused dictionary leaves no empty record behind in the
    // context.
    if ((entity != kCategory && entity != kFieldValue) || !hasClass(dictionary, entity)) {
        reportCritical(QStringLiteral("dict File is no %1").arg(entity));
        return nullptr;
    }
    // The record is returned even when the dictionary changed nothing in it, for example when
    // "class" is its only key.
    ManagedObjectPtr record = context.insertNewObject(entity);
    if (record)
        updateFromDictionary(record, dictionary);
    return record;
}

ManagedObjectPtr FileRepresentation::createItemFromDictionary(const QVariantMap& dictionary,
                                                              ManagedObjectContext& context,
                                                              const QString& categoryId) {
    if (!hasClass(dictionary, kItem)) {
        reportCritical(QStringLiteral("dict File is no ITEM"));
        return nullptr;
    }
    ManagedObjectPtr item = context.insertNewObject(kItem);
    if (item)
        updateItemFromDictionary(item, dictionary, categoryId);
    return item;
}

bool FileRepresentation::updateFromDictionary(const ManagedObjectPtr& record, const QVariantMap& dictionary) {
    if (!record)
        return false;
    const QString& name = record->entityName();
    if (!hasClass(dictionary, name) || (name != kCategory && name != kFieldValue)) {
        reportCritical(name == kFieldValue ? QStringLiteral("dict File is no FILED VALUE")
                                           : QStringLiteral("dict File is no CATEGORY"));
        return false;
    }
    // Dates are compared exactly here, not to the second. An array has no place in these two
    // entities: it is logged and changes nothing.
    return applyDictionary(record, dictionary, false, [](const QString& key, const QVariantList&) {
        QV_LOG(QStringLiteral("field %1 not available in DB").arg(key));
        return false;
    });
}

bool FileRepresentation::updateItemFromDictionary(const ManagedObjectPtr& item, const QVariantMap& dictionary,
                                                  const QString& categoryId) {
    if (!item || item->entityName() != kItem || !hasClass(dictionary, kItem)) {
        reportCritical(QStringLiteral("dict File is no ITEM"));
        return false;
    }
    bool changed = false;
    const QString catName = QStringLiteral("CAT_NAME");
    // Set here because the skip list keeps CAT_NAME out of applyDictionary. The comparison comes
    // first since setValue answers true for an equal value as well.
    if (item->value(catName) != QVariant(categoryId) && item->setValue(catName, categoryId))
        changed = true;

    const auto mergeFieldValues = [&](const QString& key, const QVariantList& elements) {
        const RelationshipDescription* relationship = item->entity().relationship(key);
        // An array for any other relationship, such as one to ITEM_FIELD, is logged and leaves the
        // item as it was.
        if (!relationship || !relationship->toMany || relationship->destination != kFieldValue) {
            QV_LOG(QStringLiteral("field %1 not available in DB").arg(key));
            return false;
        }
        bool merged = false;
        // An empty array therefore keeps all existing field values, whereas a missing key removes
        // them through clearToMany.
        for (const QVariant& element : elements) {
            // An element that is not a map becomes an empty one; it then fails the class check, is
            // reported, and adds nothing.
            const QVariantMap fields = element.toMap();
            if (ManagedObjectPtr existing = fieldValueForKey(item, fields.value(kFieldName).toString())) {
                merged = updateFromDictionary(existing, fields) || merged;
                continue;
            }
            ManagedObjectContext* context = item->managedObjectContext();
            if (!context)
                continue;
            // The value is filled before it belongs to the item. That works because encrypted
            // attributes are stored as the bytes given, without asking for the item's device
            // reference.
            if (ManagedObjectPtr created = createFromDictionary(fields, *context, kFieldValue)) {
                item->addObject(key, created);
                merged = true;
            }
        }
        return merged;
    };
    // applyDictionary comes first so that it runs even when CAT_NAME has already changed. Its
    // printed-form comparison covers the item's own attributes; nested field values go through
    // updateFromDictionary and compare dates exactly.
    return applyDictionary(item, dictionary, true, mergeFieldValues) || changed;
}

ManagedObjectPtr FileRepresentation::fieldValueForKey(const ManagedObjectPtr& item, const QString& fieldName) {
    if (!item)
        return nullptr;
    // objects() lists members by ascending key, so among values of the same name the one with the
    // lowest key is found.
    for (const ManagedObjectPtr& value : item->objects(kFieldValues)) {
        if (value->stringValue(kFieldName) == fieldName)
            return value;
    }
    return nullptr;
}

QDateTime FileRepresentation::timeStamp() {
    return timeStamp(QDateTime::currentDateTimeUtc());
}

// 1999 ms becomes second 1, and -1500 ms, before 1970, becomes second -1 rather than -2. The
// result is in UTC whatever the zone of the argument.
QDateTime FileRepresentation::timeStamp(const QDateTime& at) {
    // Whole seconds, truncated toward zero, in 64 bits (no overflow in 2038).
    return QDateTime::fromSecsSinceEpoch(at.toMSecsSinceEpoch() / 1000, Qt::UTC);
}

QVariantMap FileRepresentation::fontToDictionary(const QFont& font) {
    // The points are cut to a whole number before the division: 12.7 becomes 12, and 12 * 340 /
    // 247 is written as "16.518219". A font sized in pixels reports -1 points and gives a negative
    // size.
    const double size = std::trunc(font.pointSizeF()) / macRatio();
    return {{QStringLiteral("fontName"), font.family()}, {QStringLiteral("fontSize"), QString::asprintf("%f", size)}};
}

QFont FileRepresentation::fontFromDictionary(const QVariantMap& dictionary) {
    QFont font(dictionary.value(QStringLiteral("fontName")).toString());
    const double size = dictionary.value(QStringLiteral("fontSize")).toString().toDouble() * macRatio();
    // A missing, unreadable or negative size leaves the default size of QFont, which accepts
    // positive point sizes only.
    if (size > 0)
        font.setPointSizeF(size);
    return font;
}
