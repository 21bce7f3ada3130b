/*
 * Finds the default template of an item, lists that template's fields in order, and joins them
 * with the item's own values into one searchable text. Template answers are kept in a single
 * static cache that is emptied when the templates context or its generation changes, while item
 * values are read afresh for each FieldValues. The search text takes its field order from the
 * template, not from the item's records.
 */
#include "model/items/ItemConfigLookups.h"

#include "model/text/StringUtil.h"
#include "store/records/AttributeCipher.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

#include <QHash>

#include <algorithm>

namespace {

const QString kFieldName = QStringLiteral("FIELD_NAME");

// The answers kept for one context of the templates store at one generation of its database.
struct Lookups {
    // Held weakly, so this member does not keep a closed context alive.
    std::weak_ptr<ManagedObjectContext> context;
    quint64 generation = 0;
    QHash<QString, ManagedObjectPtr> defaultItems; // by the item's kind names
    // Keyed by the template record's address, which is meaningful only until lookups() empties the
    // map.
    QHash<const ManagedObject*, QList<ManagedObjectPtr>> definitions;
};

Lookups& lookups() {
    static Lookups kept;
    const auto config = ContextManagement::sharedInstance().configManagedObjectContext();
    const quint64 generation = config ? config->recordStore()->generation() : 0;
    // Either change empties both maps: going from generation 7 to 8 in the same context drops the
    // kept records, so the next question is answered by a new fetch.
    if (kept.context.lock() != config || kept.generation != generation) {
        kept.context = config;
        kept.generation = generation;
        kept.defaultItems.clear();
        kept.definitions.clear();
    }
    return kept;
}

} // namespace

namespace ItemConfigLookups {

// A missing templates store and a failed fetch both come back as an empty list, so callers cannot
// tell them from no match.
QList<ManagedObjectPtr> fetchConfigItems(const Predicate& predicate) {
    const auto config = ContextManagement::sharedInstance().configManagedObjectContext();
    if (!config)
        return {};
    return config->executeFetchRequest(FetchRequest{QStringLiteral("ITEM"), predicate, {}})
        .value_or(QList<ManagedObjectPtr>());
}

// A template matches when its kind name equals either the item's CONFIG_TYPENAME or the name of
// its TYPE_REL. Exactly one default must match: none, or two because each name finds its own,
// gives nullptr.
ManagedObjectPtr defaultConfigOf(const ManagedObject& item) {
    const QString configKind = item.stringValue(QStringLiteral("CONFIG_TYPENAME"));
    QList<Predicate> kinds{Predicate::equal(QStringLiteral("TYPE_REL.NAME"), configKind)};
    QString lookupKey = configKind;
    if (const ManagedObjectPtr kind = item.object(QStringLiteral("TYPE_REL"))) {
        kinds.append(Predicate::equal(QStringLiteral("TYPE_REL.NAME"), kind->stringValue(QStringLiteral("NAME"))));
        // The separator keeps pairs apart: "AB" with "C" and "A" with "BC" would otherwise share
        // one key.
        lookupKey += QChar(0x1F) + kind->stringValue(QStringLiteral("NAME"));
    }
    Lookups& kept = lookups();
    if (const ManagedObjectPtr known = kept.defaultItems.value(lookupKey))
        return known;
    const QList<ManagedObjectPtr> found = fetchConfigItems(
        Predicate::equal(QStringLiteral("IS_DEFAULT"), QStringLiteral("Y")) && Predicate::orPredicate(kinds));
    // Nothing is cached here, so an unresolved kind is fetched again at the next call.
    if (found.size() != 1)
        return nullptr;
    kept.defaultItems.insert(lookupKey, found.first());
    return found.first();
}

// The config must not be null. The returned reference points into the cache, so a later call that
// inserts or clears entries can invalidate it; copy the list to keep it longer.
const QList<ManagedObjectPtr>& fieldDefinitionsOf(const ManagedObjectPtr& config) {
    Lookups& kept = lookups();
    auto definitions = kept.definitions.find(config.get());
    if (definitions == kept.definitions.end()) {
        QList<ManagedObjectPtr> sorted = config->objects(QStringLiteral("FIELD_REL"));
        // Stable, so fields with equal ORDER keep their relative order from FIELD_REL.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a->integerValue(QStringLiteral("ORDER")) < b->integerValue(QStringLiteral("ORDER"));
        });
        definitions = kept.definitions.insert(config.get(), sorted);
    }
    return *definitions;
}

FieldValues::FieldValues(const ManagedObject& item) {
    const QList<ManagedObjectPtr> records = item.objects(QStringLiteral("FIELD_VALUES"));
    values_.reserve(records.size());
    int column = -1;
    const EntityDescription* entity = nullptr;
    for (const ManagedObjectPtr& record : records) {
        // The column index is looked up again only when the entity differs from the previous
        // record's, which spares a name search per record.
        if (&record->entity() != entity) {
            entity = &record->entity();
            column = entity->attributeIndex(kFieldName);
        }
        values_.append({record->columnValue(column).toString(), record});
    }
}

// A linear search in which the first record wins when two carry the same name.
ManagedObjectPtr FieldValues::value(const QString& name) const {
    for (const auto& [valueName, record] : values_) {
        if (valueName == name)
            return record;
    }
    return nullptr;
}

// With '|' as separator, a title folding to "bank" and three fields, one folding to "ann", one an
// icon and one without a value, give "bank|ann|||". No result means the caller has to get the text
// another way; an empty text is still an answer.
std::optional<QString> foldedSearchTextOfUserItem(const ManagedObjectPtr& item, QChar separator) {
    ManagedObjectContext* moc = item ? item->managedObjectContext() : nullptr;
    if (!moc || item->isDeleted())
        return std::nullopt;
    ContextManagement& registry = ContextManagement::sharedInstance();
    const std::shared_ptr<ContextObject> store = registry.contextForManagedObjectContext(moc->shared_from_this());
    // The templates store translates its texts, and an item of a store that is not started reads nothing: both
    // are left to the controller.
    if (!store || store->name() == ContextObjectFactory::configName() || !registry.isStartedForType(store))
        return std::nullopt;
    // Titles and values are encrypted under the item's device; no stored text, or one that does not open, reads
    // as an empty one.
    AttributeCipher* cipher = AttributeCipher::current();
    const QString device = item->stringValue(QStringLiteral("ENCRYPT_DEVICE"));
    const auto decrypted = [&](const ManagedObject& record, const QString& attribute) {
        const QByteArray bytes = record.bytesValue(attribute);
        return bytes.isEmpty() ? QString() : cipher->decryptText(bytes, device).value_or(QString());
    };
    QString text = StringUtil::foldForSearch(decrypted(*item, QStringLiteral("ENC_ITEM_NAME")));
    text += separator;
    const ManagedObjectPtr config = defaultConfigOf(*item);
    // Without a single default template the text is just the title and one separator.
    if (!config)
        return text;
    const FieldValues values(*item);
    // Holding the reference is fine here because the loop asks for no other template.
    const QList<ManagedObjectPtr>& definitions = fieldDefinitionsOf(config);
    for (const ManagedObjectPtr& definition : definitions) {
        // An icon field shows no text.
        const ManagedObjectPtr value = values.value(definition->stringValue(kFieldName));
        if (value && definition->stringValue(QStringLiteral("FIELD_TYPE")) != QLatin1String("ImageButton"))
            text += StringUtil::foldForSearch(decrypted(*value, QStringLiteral("ENC_STRING_CONTENT")));
        // Added even for a field that gave no text, so each segment's position still matches its
        // definition's.
        text += separator;
    }
    return text;
}

} // namespace ItemConfigLookups
