/*
 * Finds or creates the database record that belongs to a tree directory. A caller turns the
 * directory's name into an identifier and passes that with the dictionary to one of the two
 * update-or-create methods; they put the identifier into the dictionary, look the record up and
 * hand the work to FileRepresentation. The outcome tells a created record from a changed one, and
 * a null record means that there is none to work with. No state is kept between calls.
 */
#include "store/stores/TreeRecordWriter.h"

#include "platform/Log.h"
#include "store/crypto/CryptoHelper.h"
#include "store/records/FileRepresentation.h"
#include "store/records/ManagedObjectContext.h"

namespace {

const QString kCategory = QStringLiteral("CATEGORY");
const QString kItem = QStringLiteral("ITEM");
const QString kCategoryId = QStringLiteral("categoryId");
const QString kItemId = QStringLiteral("ITEM_ID");
const QString kFieldValues = QStringLiteral("FIELD_VALUES");

// Templates hold a few dozen fields; a file from another device with far more is refused rather than turned into
// that many records.
constexpr qsizetype maxFieldCount = 1000;

// Null stands for an empty identifier, a failed fetch and no match alike, so a caller cannot tell
// these cases apart by the result.
ManagedObjectPtr firstWithID(ManagedObjectContext& context, const QString& entity, const QString& attribute,
                             const QString& id, const QString& duplicateMessage) {
    if (id.isEmpty())
        return nullptr;
    FetchRequest request{entity, Predicate::equal(attribute, id), {}, 0, 0};
    const std::optional<QList<ManagedObjectPtr>> found = context.executeFetchRequest(request);
    if (!found || found->isEmpty())
        return nullptr;
    if (found->size() > 1)
        QV_WARN(QStringLiteral("%1 %2: the first of %3 records is used").arg(duplicateMessage, id).arg(found->size()));
    ManagedObjectPtr first = found->first();
    // The request names no sort order, so the lowest key is searched for here: of records with
    // keys 12, 7 and 9 the one with 7 is taken, in whatever order they arrive.
    for (const ManagedObjectPtr& record : *found) {
        if (record->primaryKey() < first->primaryKey())
            first = record;
    }
    return first;
}

} // namespace

std::optional<QString> TreeRecordWriter::idFromDirectoryName(const QString& name, const QString& prefix) {
    if (!name.startsWith(prefix))
        return std::nullopt;
    const QString id = name.mid(prefix.size());
    const bool categoryDirectory = prefix == QLatin1String("c_");
    // A category directory may carry either form of identifier, a directory with another prefix
    // the UUID form alone.
    if (!CryptoHelper::isUUIDString(id) && !(categoryDirectory && CryptoHelper::isCategoryIdentifier(id)))
        return std::nullopt;
    return id.toUpper();
}

ManagedObjectPtr TreeRecordWriter::categoryWithID(ManagedObjectContext& context, const QString& categoryId) {
    return firstWithID(context, kCategory, kCategoryId, categoryId, QStringLiteral("Multiple Cat For ID"));
}

ManagedObjectPtr TreeRecordWriter::itemWithID(ManagedObjectContext& context, const QString& itemId) {
    return firstWithID(context, kItem, kItemId, itemId, QStringLiteral("Multiple Item For ID"));
}

TreeRecordWriter::Outcome TreeRecordWriter::updateOrCreateCategory(ManagedObjectContext& context,
                                                                   const QString& categoryId, QVariantMap dictionary) {
    Outcome outcome;
    // The map came by value, so replacing its identifier does not reach the caller's copy.
    dictionary.insert(kCategoryId, categoryId);
    outcome.record = categoryWithID(context, categoryId);
    if (outcome.record) {
        outcome.changed = FileRepresentation::updateFromDictionary(outcome.record, dictionary);
    } else {
        outcome.record = FileRepresentation::createFromDictionary(dictionary, context, kCategory);
        outcome.created = outcome.record != nullptr;
    }
    return outcome;
}

TreeRecordWriter::Outcome TreeRecordWriter::updateOrCreateItem(ManagedObjectContext& context, const QString& categoryId,
                                                               const QString& itemId, QVariantMap dictionary) {
    Outcome outcome;
    // The count is taken before the lookup, so a refused item leaves an existing record as it was.
    // A missing list counts as 0; 1000 fields pass and 1001 do not.
    const qsizetype fieldCount = dictionary.value(kFieldValues).toList().size();
    if (fieldCount > maxFieldCount) {
        QV_WARN(QStringLiteral("Item %1 has %2 fields, more than %3: it is not read")
                    .arg(itemId)
                    .arg(fieldCount)
                    .arg(maxFieldCount));
        return outcome;
    }
    dictionary.insert(kItemId, itemId);
    outcome.record = itemWithID(context, itemId);
    if (outcome.record) {
        outcome.changed = FileRepresentation::updateItemFromDictionary(outcome.record, dictionary, categoryId);
    } else {
        outcome.record = FileRepresentation::createItemFromDictionary(dictionary, context, categoryId);
        outcome.created = outcome.record != nullptr;
    }
    return outcome;
}
