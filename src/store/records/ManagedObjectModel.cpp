/*
 * Describes the tables of a record store: each entity's attributes and relationships, the columns
 * they become, the conversion of values to a column's type, and the two fixed models built from
 * these entities. An entity's constructor derives its columns and name indexes once, and the
 * look-ups afterwards only read them. Column and relationship indexes are separate numberings, and
 * both follow declaration order, as does an entity's index in its model. The models are built on
 * first request and then shared, so pointers handed out from them stay usable for the rest of the
 * run.
 */
#include "store/records/ManagedObjectModel.h"

#include <QDateTime>
#include <QVariant>

#include <utility>

// Lays the columns out as attributes first, then to-one relationships, each group in declaration
// order. attributeIndex relies on this order to tell the two groups apart. FIELD_SECTION, for
// example, gets SECTION_NAME as 0, ORDER as 1 and ITEM as 2.
EntityDescription::EntityDescription(QString name, std::vector<AttributeDescription> attributes,
                                     std::vector<RelationshipDescription> relationships, EncryptionKeySource keySource)
    : name_(std::move(name)), attributes_(std::move(attributes)), relationships_(std::move(relationships)),
      keySource_(keySource) {
    // The -1 marks a column that belongs to no relationship, so an attribute's column index equals
    // its index in attributes_.
    for (const AttributeDescription& a : attributes_)
        columns_.push_back({a.name, a.type, -1});
    // A to-one relationship is stored as an integer column that remembers its place in
    // relationships_; a to-many one gets no column. In FIELD_SECTION, FIELDS at relationship index
    // 0 is skipped, and ITEM becomes column 2 pointing back to relationship 1.
    for (int i = 0; i < static_cast<int>(relationships_.size()); ++i) {
        if (!relationships_[i].toMany)
            columns_.push_back({relationships_[i].name, AttributeType::Integer, i});
    }
    // The first of a name wins, as a walk through the lists would find it.
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
        // QHash::insert replaces an existing entry, so without this test the last of two equal
        // names would win. As attributes come first, an attribute also hides a to-one relationship
        // of the same name here.
        if (!columnIndexes_.contains(columns_[i].name))
            columnIndexes_.insert(columns_[i].name, i);
    }
    // Relationships have an index of their own because to-many ones cannot be found among the
    // columns.
    for (int i = 0; i < static_cast<int>(relationships_.size()); ++i) {
        if (!relationshipIndexes_.contains(relationships_[i].name))
            relationshipIndexes_.insert(relationships_[i].name, i);
    }
}

int EntityDescription::columnIndex(const QString& name) const {
    // The default has to be given: a missing int would otherwise come back as 0, which is a real
    // column. To-many relationships give -1 here as well.
    return columnIndexes_.value(name, -1);
}

int EntityDescription::attributeIndex(const QString& name) const {
    const int index = columnIndexes_.value(name, -1);
    // Anything at or past the attribute count is a to-one relationship and gives -1, while an
    // unknown name is already -1 and passes through. ITEM has 28 attributes, so COUNT gives 27,
    // but CATEGORY, which is column 28, gives -1.
    return index < static_cast<int>(attributes_.size()) ? index : -1;
}

int EntityDescription::relationshipIndex(const QString& name) const {
    // Not interchangeable with columnIndex: for ITEM, CATEGORY is relationship 0 but column 28,
    // and FIELD_REL is relationship 4 with no column.
    return relationshipIndexes_.value(name, -1);
}

const AttributeDescription* EntityDescription::attribute(const QString& name) const {
    const int i = attributeIndex(name);
    // The pointer leads into this description's own vector, so it must not outlive the
    // description. A relationship's name gives nullptr.
    return i < 0 ? nullptr : &attributes_[i];
}

const RelationshipDescription* EntityDescription::relationship(const QString& name) const {
    const int i = relationshipIndex(name);
    return i < 0 ? nullptr : &relationships_[i];
}

QStringList EntityDescription::attributeNames() const {
    QStringList names;
    for (const AttributeDescription& a : attributes_)
        names << a.name;
    // Declaration order is kept, so the name at position i is that of column i.
    return names;
}

QStringList EntityDescription::relationshipNames() const {
    QStringList names;
    for (const RelationshipDescription& r : relationships_)
        names << r.name;
    return names;
}

// Judges by the type held, not by the content: a text such as "12" is not a number, while a bool
// is one.
bool EntityDescription::isNumber(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Converts a value to the one form its column type holds. Returns false for a type that does not
// fit, leaving `out` untouched; no value at all is accepted for every type and becomes an invalid
// QVariant.
bool EntityDescription::coerceValue(AttributeType type, const QVariant& value, QVariant* out) {
    if (!value.isValid()) {
        *out = QVariant();
        return true;
    }
    // The null test below applies only when the held type matches the column. A null text offered
    // to an integer column is therefore refused by the switch rather than stored as "no value".
    const int id = value.metaType().id();
    // A null text or byte array is "no value"; an empty one is a value.
    if ((id == QMetaType::QString && type == AttributeType::String && value.toString().isNull()) ||
        (id == QMetaType::QByteArray && type == AttributeType::Bytes && value.toByteArray().isNull())) {
        *out = QVariant();
        return true;
    }
    switch (type) {
    case AttributeType::String:
        if (id != QMetaType::QString)
            return false;
        *out = value.toString();
        return true;
    case AttributeType::Integer: {
        if (!isNumber(value))
            return false;
        // A floating-point value is taken only if it survives the round trip through qint64. 3.0
        // becomes 3; 3.5 is cut to 3, compares unequal and is refused, so no fraction is lost
        // silently.
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            if (d != static_cast<double>(static_cast<qint64>(d)))
                return false;
            *out = QVariant::fromValue<qint64>(static_cast<qint64>(d));
            return true;
        }
        *out = QVariant::fromValue<qint64>(value.toLongLong());
        return true;
    }
    case AttributeType::Double:
        if (!isNumber(value))
            return false;
        *out = value.toDouble();
        return true;
    case AttributeType::Boolean:
        // Any number but zero counts as true: 2 and 0.5 both give true. The comparison is made as
        // a double so that 0.5 is not first cut down to 0.
        if (!isNumber(value))
            return false;
        *out = id == QMetaType::Bool ? value.toBool() : value.toDouble() != 0.0;
        return true;
    case AttributeType::Bytes:
        if (id != QMetaType::QByteArray)
            return false;
        *out = value.toByteArray();
        return true;
    case AttributeType::Date: {
        // An invalid date is refused, unlike a null text, which is stored as no value. To clear a
        // date, pass an invalid QVariant.
        if (id != QMetaType::QDateTime || !value.toDateTime().isValid())
            return false;
        *out = value.toDateTime().toUTC();
        // Dates are kept in UTC, so the same instant given in two time zones ends up equal: 12:00
        // at +02:00 becomes 10:00 UTC.
        return true;
    }
    }
    return false;
}

ManagedObjectModel::ManagedObjectModel(QString name, int version, std::vector<EntityDescription> entities,
                                       std::vector<SchemaUpgradeStep> upgrades)
    : name_(std::move(name)), version_(version), entities_(std::move(entities)), upgrades_(std::move(upgrades)) {}

const EntityDescription* ManagedObjectModel::entity(const QString& name) const {
    const int i = entityIndex(name);
    return i < 0 ? nullptr : &entities_[i];
}

// A case-sensitive walk through the short entity list; the first match wins. The result is the
// entity's position in this model, and -1 means the model does not have it.
int ManagedObjectModel::entityIndex(const QString& name) const {
    for (int i = 0; i < static_cast<int>(entities_.size()); ++i) {
        if (entities_[i].name() == name)
            return i;
    }
    return -1;
}

namespace {

// ---------------------------------------------------------------------------------------------------------------
// The stored entities. Names are exact; types: S text, I integer, D double, B boolean, Y bytes, T date.
// ---------------------------------------------------------------------------------------------------------------

constexpr AttributeType S = AttributeType::String;
constexpr AttributeType I = AttributeType::Integer;
constexpr AttributeType D = AttributeType::Double;
constexpr AttributeType B = AttributeType::Boolean;
constexpr AttributeType Y = AttributeType::Bytes;
constexpr AttributeType T = AttributeType::Date;
constexpr bool Indexed = true;
constexpr bool Many = true;
constexpr bool One = false;
constexpr DeleteRule Cascade = DeleteRule::Cascade;
constexpr DeleteRule Nullify = DeleteRule::Nullify;

AttributeDescription attr(const char* name, AttributeType type, bool indexed = false) {
    return {QString::fromLatin1(name), type, indexed};
}

// `inverse` names the relationship on the destination that leads back to this one. The two ends
// are declared separately, so renaming one means changing the other's entry too.
RelationshipDescription rel(const char* name, const char* destination, bool toMany, const char* inverse,
                            DeleteRule rule = Nullify) {
    return {QString::fromLatin1(name), QString::fromLatin1(destination), toMany, QString::fromLatin1(inverse), rule};
}

// Deleting a category removes its CATEGORY_TYPE_SECTION records but only detaches its items, which
// stay without a category. Both relationships are to-many, so the columns are exactly the
// attributes. ORDER is a double here and in ITEM, so 1.5 can sit between 1 and 2; the entities
// with an integer ORDER refuse it.
EntityDescription categoryEntity() {
    return EntityDescription(QStringLiteral("CATEGORY"),
                             {attr("categoryId", S, Indexed),
                              attr("NAME", S),
                              attr("DESC", S),
                              attr("HELP_TEXT", S),
                              attr("ICON", S),
                              attr("BACKGROUND", S),
                              attr("IPHONE_BACKGROUND", S),
                              attr("CUSTOM_STANDARD", S),
                              attr("DEFAULT_CATEGORY", S),
                              attr("ORDER", D),
                              attr("creationDate", T),
                              attr("IS_MASTER_CODE_PROTECTED", B),
                              attr("ENC_PASSWORD", Y),
                              attr("ENC_PASSWORD_TYPE", Y),
                              attr("ENC_SEC_QUESTION_1", Y),
                              attr("ENC_SEC_QUESTION_2", Y),
                              attr("ENC_SEC_ANSWER_1", Y),
                              attr("ENC_SEC_ANSWER_2", Y),
                              attr("PASSWORD_LAST_CHANGED_DATE", T),
                              attr("ENCRYPT_DEVICE", S),
                              attr("is_smartview", B),
                              attr("smartview_type", I),
                              attr("search_text", S),
                              attr("catID_search", S)},
                             {rel("ITEMS", "ITEM", Many, "CATEGORY", Nullify),
                              rel("CATEGORY_TYPE_SECTION", "CATEGORY_TYPE_SECTION", Many, "CATEGORY", Cascade)},
                             EncryptionKeySource::BuiltInDevice);
}

// An item owns its fields, sections and field values, which are deleted with it; its four to-one
// relationships are only nullified. IS_FAVORITE and IS_DEFAULT are text despite their names, so
// coerceValue refuses a bool for them, while HAS_CUSTOM_BACKGROUND and isPackageFile are real
// booleans.
EntityDescription itemEntity() {
    return EntityDescription(QStringLiteral("ITEM"),
                             {attr("ITEM_ID", S, Indexed),
                              attr("itemIdAtCreation", S),
                              attr("CAT_NAME", S, Indexed),
                              attr("ENC_ITEM_NAME", Y),
                              attr("ENC_FILE_NAME", Y),
                              attr("encIconURL", Y),
                              attr("ENCRYPT_DEVICE", S),
                              attr("STATUS", I),
                              attr("IS_FAVORITE", S),
                              attr("IS_DEFAULT", S),
                              attr("TEMPLATE_ITEMNAME", S),
                              attr("CONFIG_TYPENAME", S),
                              attr("XIB_NAME", S),
                              attr("PREVIEW_SECTION", S),
                              attr("SEARCH_CRITERIA", S),
                              attr("deviceAvailability", I),
                              attr("defaultIcon", S),
                              attr("DESCRIPTION", S),
                              attr("BackgroundImage", S),
                              attr("HAS_CUSTOM_BACKGROUND", B),
                              attr("CREATED_DATE", T),
                              attr("MODIFIED_DATE", T),
                              attr("ORDER", D),
                              attr("ALL_ORDER", D),
                              attr("FAV_ORDER", D),
                              attr("CURRENT_OPENED_TAB", S),
                              attr("isPackageFile", B),
                              attr("COUNT", I)},
                             {rel("CATEGORY", "CATEGORY", One, "ITEMS"), rel("SAFEBOX", "SAFEBOX", One, ""),
                              rel("TYPE_REL", "TYPE", One, "ITEM_REL"), rel("PREVIEW_SET", "PREVIEW_SET", One, "ITEMS"),
                              rel("FIELD_REL", "ITEM_FIELD", Many, "ITEM_REL", Cascade),
                              rel("SECTIONS", "FIELD_SECTION", Many, "ITEM", Cascade),
                              rel("FIELD_VALUES", "FIELD_VALUE", Many, "ITEM", Cascade)},
                             EncryptionKeySource::OwnDevice);
}

// A field hangs on both its item and its section. Only the item's side cascades: deleting a
// section leaves its fields in place with SECTION cleared.
EntityDescription itemFieldEntity() {
    return EntityDescription(
        QStringLiteral("ITEM_FIELD"),
        {attr("FIELD_NAME", S), attr("FIELD_TYPE", S), attr("ORDER", I), attr("KEYBOARD_TYPE", S),
         attr("PossibleVals", S), attr("MASKING", S), attr("mainInfoIsAvailable", B), attr("mainInfoOrder", I),
         attr("mainInfoLabelType", I), attr("mainInfoActionCopy", B), attr("mainInfoActionShow", B),
         attr("mainInfoActionOpenURL", B)},
        {rel("SECTION", "FIELD_SECTION", One, "FIELDS"), rel("ITEM_REL", "ITEM", One, "FIELD_REL")});
}

// Unlike CATEGORY and ITEM, this entity has no ENCRYPT_DEVICE attribute, and its key source is
// ItemDevice.
EntityDescription fieldValueEntity() {
    return EntityDescription(QStringLiteral("FIELD_VALUE"),
                             {attr("FIELD_NAME", S), attr("TYPE", S), attr("ENC_STRING_CONTENT", Y),
                              attr("ENC_JAVA_PATH", Y), attr("ENC_URL", Y), attr("DATE_CONTENT", T),
                              attr("ATTRIBUTE_1", S)},
                             {rel("ITEM", "ITEM", One, "FIELD_VALUES")}, EncryptionKeySource::ItemDevice);
}

EntityDescription fieldSectionEntity() {
    return EntityDescription(QStringLiteral("FIELD_SECTION"), {attr("SECTION_NAME", S), attr("ORDER", I)},
                             {rel("FIELDS", "ITEM_FIELD", Many, "SECTION"), rel("ITEM", "ITEM", One, "SECTIONS")});
}

// A link record between a category and a TYPE_SECTION. It goes with its category, while the
// TYPE_SECTION, which PREVIEW_SET records can also point to, stays.
EntityDescription categoryTypeSectionEntity() {
    return EntityDescription(
        QStringLiteral("CATEGORY_TYPE_SECTION"), {attr("ORDER", I)},
        {rel("CATEGORY", "CATEGORY", One, "CATEGORY_TYPE_SECTION"), rel("TYPE_SECTION", "TYPE_SECTION", One, "")});
}

EntityDescription typeEntity() {
    return EntityDescription(QStringLiteral("TYPE"), {attr("NAME", S, Indexed), attr("DESCRIPTION", S)},
                             {rel("ITEM_REL", "ITEM", Many, "TYPE_REL")});
}

EntityDescription typeSectionEntity() {
    return EntityDescription(QStringLiteral("TYPE_SECTION"), {attr("NAME", S)}, {});
}

EntityDescription previewSetEntity() {
    return EntityDescription(QStringLiteral("PREVIEW_SET"),
                             {attr("NAME", S), attr("ACTION_TAG", S), attr("ICON", S), attr("ORDER", I)},
                             {rel("ITEMS", "ITEM", Many, "PREVIEW_SET"), rel("SECTION", "TYPE_SECTION", One, "")});
}

// Has neither attributes nor relationships, but must exist because ITEM's SAFEBOX relationship
// names it as its destination.
EntityDescription safeboxEntity() {
    return EntityDescription(QStringLiteral("SAFEBOX"), {}, {});
}

// Per-device keys written by older versions; read once by the layout migration of a store.
EntityDescription keysEntity() {
    // No relationship leads here or away from here, so a model can leave this entity out without
    // breaking the others.
    return EntityDescription(QStringLiteral("KEYS"),
                             {attr("device_UUID", S, Indexed), attr("enc_key", Y), attr("device_type", S),
                              attr("device_description", S), attr("device_userInterfaceIdiom", S),
                              attr("lastUpdated", T)},
                             {});
}

// Both models hold every entity that their records' relationships name.
std::vector<EntityDescription> sharedEntities() {
    // The order fixes the entity indexes: CATEGORY is 0, ITEM is 1 and SAFEBOX is 9 in both
    // models.
    return {categoryEntity(),   itemEntity(),         itemFieldEntity(),
            fieldValueEntity(), fieldSectionEntity(), categoryTypeSectionEntity(),
            typeEntity(),       typeSectionEntity(),  previewSetEntity(),
            safeboxEntity()};
}

} // namespace

const ManagedObjectModel& ManagedObjectModel::userModel() {
    static const ManagedObjectModel model = [] {
        std::vector<EntityDescription> entities = sharedEntities();
        // Appended last, so KEYS takes index 10 and the shared entities keep the same indexes as
        // in the other model.
        entities.push_back(keysEntity());
        return ManagedObjectModel(QStringLiteral("UserQuiVern"), 1, std::move(entities));
    }();
    return model;
}

const ManagedObjectModel& ManagedObjectModel::configModel() {
    static const ManagedObjectModel model(QStringLiteral("QuiVernHD"), 1, sharedEntities());
    return model;
}

const ManagedObjectModel* ManagedObjectModel::modelNamed(const QString& name) {
    // Names must match exactly; any other name gives nullptr, which the caller has to check. The
    // pointer is to a shared static model and must not be deleted.
    if (name == userModel().name())
        return &userModel();
    if (name == configModel().name())
        return &configModel();
    return nullptr;
}
