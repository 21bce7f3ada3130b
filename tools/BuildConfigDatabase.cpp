// Builds the shipped configuration database "QuiVernHD.sqlite" from the readable sources of resources/config.
//
//   qv_build_config_database <resource source directory> <output database>
//
// Sources: config/catalogue.plist (localisation groups, template group sections and template groups),
// config/kinds/<kind>.plist (one item kind: its field definitions and its templates) and Info.plist (the version
// "BV_DBVersion"). The build fails with a message naming the faulty source when the sources are inconsistent, so a
// broken catalogue never ships.

#include "ConfigurationCipher.h"
#include "platform/PropertyList.h"
#include "store/records/ManagedObject.h"
#include "store/records/ManagedObjectContext.h"
#include "store/records/ManagedObjectModel.h"
#include "store/records/RecordStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

namespace {

// addKind() tests with a strict "greater than", so a kind with 50 fields passes and one with 51 is
// reported.
constexpr int kMaxFieldsPerKind = 50;
// Goes into ENCRYPT_DEVICE of the default configurations and the templates alike, so the ITEM
// records written here share one value.
const QString kConfigurationDevice = QStringLiteral("TYYU-JWB");

// Checks the sources and writes the records in the same pass, collecting messages instead of
// stopping at the first fault. The id sets, lookup tables and problems are not cleared between
// runs, so one Builder serves one build() call.
class Builder {
public:
    explicit Builder(QString sourceDirectory) : m_source(std::move(sourceDirectory)) {}

    // Returns true only after the finished file has taken the place of the output. On false,
    // problems() holds at least one message.
    bool build(const QString& output);
    [[nodiscard]] const QStringList& problems() const { return m_problems; }

private:
    QVariantMap readDictionary(const QString& relativePath);
    // Only records the message; the caller decides whether to go on. One recorded problem is
    // enough to keep build() from saving.
    void fail(const QString& message) { m_problems.append(message); }
    void setAttributes(const ManagedObjectPtr& record, const QVariantMap& values, const QString& where);
    bool addKind(const QVariantMap& kind, const QString& where);

    QString m_source;
    QStringList m_problems;
    // Lives only while build() runs: created once the temporary store is open and released before
    // that store is closed.
    std::shared_ptr<ManagedObjectContext> m_context;
    // The single SAFEBOX record of the database, to which addKind() ties each ITEM.
    ManagedObjectPtr m_safebox;
    // Keyed by section name; needed to resolve the SECTION of the template groups.
    QHash<QString, ManagedObjectPtr> m_sections;
    // Keyed by the NAME of the template group, which is what a template gives as its PREVIEW_SET.
    QHash<QString, ManagedObjectPtr> m_previewSets;
    // The categoryId values of the localisation groups; the CAT_NAME of a template has to be one
    // of them.
    QSet<QString> m_groups;
    // Shared by all kinds, and by configurations and templates, so an id is unique across the
    // whole database and not just within its kind file.
    QSet<QString> m_itemIds;
};

// Yields an empty map after recording the problem, both for a file that cannot be read and for one
// whose root is not a dictionary. Callers can go on reading keys from it and get empty values.
QVariantMap Builder::readDictionary(const QString& relativePath) {
    QString error;
    const auto value = PropertyList::readFile(m_source + u'/' + relativePath, &error);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        fail(QStringLiteral("%1: not a property-list dictionary %2").arg(relativePath, error));
        return {};
    }
    return value->toMap();
}

// Copies the values whose key is an attribute of the record's entity and skips other keys without
// a message. That lets a caller pass a source dictionary whole, although entries such as "fields"
// and "templates" are handled separately. A value the attribute refuses is reported with its key.
void Builder::setAttributes(const ManagedObjectPtr& record, const QVariantMap& values, const QString& where) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (record->entity().attribute(it.key()) && !record->setValue(it.key(), it.value())) {
            fail(QStringLiteral("%1: %2 cannot hold %3").arg(where, it.key(), it.value().toString()));
        }
    }
}

// Adds the TYPE record of one kind, its default configuration with the field definitions, and its
// templates. It needs m_safebox, m_groups and m_previewSets filled beforehand. False means the
// kind has no NAME and nothing was inserted; true does not mean the kind is free of problems,
// which only m_problems tells.
bool Builder::addKind(const QVariantMap& kind, const QString& where) {
    static const QRegularExpression uuidForm(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    // The last entry, a null string, admits a template without PREVIEW_SECTION, because a missing
    // key reads as an empty string.
    static const QStringList sections{QStringLiteral("0-GENERIC"), QStringLiteral("1-SPECIFIC"),
                                      QStringLiteral("2-SHOPPING"), QStringLiteral("3-APPLE"), QString()};
    const QString name = kind.value(QStringLiteral("NAME")).toString();
    // A kind file that could not be read arrives as an empty map and ends here too, so it gives
    // this message on top of the one from readDictionary().
    if (name.isEmpty()) {
        fail(where + QStringLiteral(": the kind has no NAME"));
        return false;
    }
    auto type = m_context->insertNewObject(QStringLiteral("TYPE"));
    setAttributes(type, kind, where);

    // The default configuration of the kind holds its field definitions.
    const QString configId = kind.value(QStringLiteral("defaultConfigId")).toString();
    if (!uuidForm.match(configId).hasMatch() || m_itemIds.contains(configId)) {
        fail(where + QStringLiteral(": defaultConfigId must be a new upper-case UUID"));
    }
    // Registered before the templates are read, so a template that reuses the defaultConfigId of
    // its own kind is reported as a repeat.
    m_itemIds.insert(configId);
    auto config = m_context->insertNewObject(QStringLiteral("ITEM"));
    config->setValue(QStringLiteral("ITEM_ID"), configId);
    config->setValue(QStringLiteral("itemIdAtCreation"), configId);
    // "Y" marks the default configuration of a kind, while templates get "P" further down. Code
    // that lists templates selects on this value, so the two must stay distinct.
    config->setValue(QStringLiteral("IS_DEFAULT"), QStringLiteral("Y"));
    config->setValue(QStringLiteral("ENCRYPT_DEVICE"), kConfigurationDevice);
    config->setValue(QStringLiteral("CONFIG_TYPENAME"), name);
    config->setValue(QStringLiteral("XIB_NAME"), kind.value(QStringLiteral("XIB_NAME")));
    config->setValue(QStringLiteral("defaultIcon"), kind.value(QStringLiteral("defaultIcon")));
    config->setValue(QStringLiteral("DESCRIPTION"), kind.value(QStringLiteral("DESCRIPTION")));
    config->setValue(QStringLiteral("SEARCH_CRITERIA"), QStringLiteral("NEVER"));
    config->setValue(QStringLiteral("STATUS"), 1);
    config->setObject(QStringLiteral("TYPE_REL"), type);
    config->setObject(QStringLiteral("SAFEBOX"), m_safebox);

    const QVariantList fields = kind.value(QStringLiteral("fields")).toList();
    // The surplus fields are still processed, so that their own faults show up in the same run.
    if (fields.size() > kMaxFieldsPerKind) {
        fail(QStringLiteral("%1: %2 fields, at most %3 are allowed")
                 .arg(where)
                 .arg(fields.size())
                 .arg(kMaxFieldsPerKind));
    }
    // Field name to field type. The templates below use it to reject values for unknown fields and
    // to give each stored value its type.
    QHash<QString, QString> fieldTypes;
    QSet<qint64> tags;
    for (const QVariant& entry : fields) {
        const QVariantMap field = entry.toMap();
        const QString fieldName = field.value(QStringLiteral("FIELD_NAME")).toString();
        const qint64 tag = field.value(QStringLiteral("ORDER")).toLongLong();
        // A missing or non-numeric ORDER reads as 0. One such field passes with tag 0, but a
        // second one in the same kind is reported as a repeated tag.
        if (fieldName.isEmpty() || fieldTypes.contains(fieldName) || tags.contains(tag)) {
            fail(QStringLiteral("%1: field \"%2\" is unnamed or repeats a name or a tag").arg(where, fieldName));
        }
        fieldTypes.insert(fieldName, field.value(QStringLiteral("FIELD_TYPE")).toString());
        tags.insert(tag);
        auto definition = m_context->insertNewObject(QStringLiteral("ITEM_FIELD"));
        setAttributes(definition, field, where);
        config->addObject(QStringLiteral("FIELD_REL"), definition);
    }

    // Has to follow the field loop, since the default values are checked against fieldTypes.
    for (const QVariant& entry : kind.value(QStringLiteral("templates")).toList()) {
        const QVariantMap source = entry.toMap();
        const QString id = source.value(QStringLiteral("ITEM_ID")).toString();
        const QString title = source.value(QStringLiteral("title")).toString();
        const QString at = QStringLiteral("%1, template %2").arg(where, id);
        if (!uuidForm.match(id).hasMatch() || m_itemIds.contains(id)) {
            fail(at + QStringLiteral(": ITEM_ID must be a new upper-case UUID"));
        }
        m_itemIds.insert(id);
        if (title.isEmpty()) {
            fail(at + QStringLiteral(": no title"));
        }
        if (!sections.contains(source.value(QStringLiteral("PREVIEW_SECTION")).toString())) {
            fail(at + QStringLiteral(": unknown PREVIEW_SECTION"));
        }
        if (!m_groups.contains(source.value(QStringLiteral("CAT_NAME")).toString())) {
            fail(at + QStringLiteral(": CAT_NAME names no localisation group"));
        }
        // An unknown name gives a null pointer. The template is processed further all the same, to
        // find its other faults, which is why the link to the group below is guarded.
        const auto set = m_previewSets.value(source.value(QStringLiteral("PREVIEW_SET")).toString());
        if (!set) {
            fail(at + QStringLiteral(": PREVIEW_SET names no template group"));
        }
        auto templateItem = m_context->insertNewObject(QStringLiteral("ITEM"));
        // The source goes in first so that the fixed values below win if it names the same
        // attribute, for example STATUS. ITEM_ID reaches the record only through this call.
        setAttributes(templateItem, source, at);
        templateItem->setValue(QStringLiteral("itemIdAtCreation"), id);
        templateItem->setValue(QStringLiteral("IS_DEFAULT"), QStringLiteral("P"));
        templateItem->setValue(QStringLiteral("ENCRYPT_DEVICE"), kConfigurationDevice);
        templateItem->setValue(QStringLiteral("CONFIG_TYPENAME"), name);
        templateItem->setValue(QStringLiteral("STATUS"), 1);
        templateItem->setObject(QStringLiteral("TYPE_REL"), type);
        templateItem->setObject(QStringLiteral("SAFEBOX"), m_safebox);
        if (set) {
            set->addObject(QStringLiteral("ITEMS"), templateItem);
        }
        // The title is stored as encrypted text, under the cipher that main() keeps installed for
        // the whole of build().
        if (!templateItem->setEncryptedText(QStringLiteral("ENC_ITEM_NAME"), title)) {
            fail(at + QStringLiteral(": the title cannot be encrypted"));
        }
        const QVariantMap values = source.value(QStringLiteral("values")).toMap();
        for (auto it = values.begin(); it != values.end(); ++it) {
            // Without a definition there is no type to store, so the entry is reported and no
            // FIELD_VALUE is created for it.
            if (!fieldTypes.contains(it.key())) {
                fail(QStringLiteral("%1: default value for unknown field \"%2\"").arg(at, it.key()));
                continue;
            }
            auto value = m_context->insertNewObject(QStringLiteral("FIELD_VALUE"));
            value->setValue(QStringLiteral("FIELD_NAME"), it.key());
            value->setValue(QStringLiteral("TYPE"), fieldTypes.value(it.key()));
            templateItem->addObject(QStringLiteral("FIELD_VALUES"), value);
            if (!value->setEncryptedText(QStringLiteral("ENC_STRING_CONTENT"), it.value().toString())) {
                fail(QStringLiteral("%1: the value of \"%2\" cannot be encrypted").arg(at, it.key()));
            }
        }
    }
    return true;
}

// Works in a fixed order: check the two top-level sources, open a temporary store, add groups,
// sections and template groups, add the kinds that refer to them, then save and swap the file in.
// Later steps look up what earlier ones registered, so the order cannot be changed freely.
bool Builder::build(const QString& output) {
    const QVariantMap info = readDictionary(QStringLiteral("Info.plist"));
    // The version is only checked for presence here; it is not written to the database.
    if (info.value(QStringLiteral("BV_DBVersion")).toString().isEmpty()) {
        fail(QStringLiteral("Info.plist: BV_DBVersion is missing"));
    }
    const QVariantMap catalogue = readDictionary(QStringLiteral("config/catalogue.plist"));
    // Stops before anything on disk is touched, since without the catalogue each template would
    // add follow-up messages.
    if (!m_problems.isEmpty()) {
        return false;
    }

    // Built beside the output under another name, so an existing database stays in place while the
    // sources are still being checked. A file left by an interrupted run is removed first,
    // otherwise its records would mix with the new ones.
    const QString temporary = output + QStringLiteral(".building");
    QFile::remove(temporary);
    auto store = std::make_shared<RecordStore>(ManagedObjectModel::configModel());
    QString error;
    if (!store->open(temporary, &error)) {
        fail(QStringLiteral("%1: %2").arg(temporary, error));
        return false;
    }
    m_context = ManagedObjectContext::create(store, ManagedObjectContext::ConcurrencyType::Confinement);
    m_safebox = m_context->insertNewObject(QStringLiteral("SAFEBOX"));

    double groupOrder = 0;
    for (const QVariant& entry : catalogue.value(QStringLiteral("localizationGroups")).toList()) {
        const QVariantMap group = entry.toMap();
        auto category = m_context->insertNewObject(QStringLiteral("CATEGORY"));
        setAttributes(category, group, QStringLiteral("catalogue.plist"));
        // Set after the source attributes, so the position in the list decides the order whatever
        // ORDER the source gives: the third group gets 3.
        category->setValue(QStringLiteral("ORDER"), ++groupOrder);
        m_groups.insert(group.value(QStringLiteral("categoryId")).toString());
    }
    // Sections come before the template groups, which look them up by name.
    for (const QVariant& entry : catalogue.value(QStringLiteral("typeSections")).toList()) {
        auto section = m_context->insertNewObject(QStringLiteral("TYPE_SECTION"));
        section->setValue(QStringLiteral("NAME"), entry.toString());
        m_sections.insert(entry.toString(), section);
    }
    for (const QVariant& entry : catalogue.value(QStringLiteral("previewSets")).toList()) {
        const QVariantMap source = entry.toMap();
        auto set = m_context->insertNewObject(QStringLiteral("PREVIEW_SET"));
        setAttributes(set, source, QStringLiteral("catalogue.plist"));
        const auto section = m_sections.value(source.value(QStringLiteral("SECTION")).toString());
        if (!section) {
            fail(QStringLiteral("catalogue.plist: template group \"%1\" names no section")
                     .arg(source.value(QStringLiteral("NAME")).toString()));
        }
        set->setObject(QStringLiteral("SECTION"), section);
        m_previewSets.insert(source.value(QStringLiteral("NAME")).toString(), set);
    }

    // Sorting by name makes the insertion order and the order of the messages independent of how
    // the file system lists the directory.
    const QStringList kinds = QDir(m_source + QStringLiteral("/config/kinds"))
                                  .entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name);
    if (kinds.isEmpty()) {
        fail(QStringLiteral("config/kinds: no item kind"));
    }
    for (const QString& file : kinds) {
        const QString where = QStringLiteral("config/kinds/") + file;
        // The result can be ignored because a rejected kind has also left a message in m_problems,
        // which decides below.
        addKind(readDictionary(where), where);
    }
    if (m_problems.isEmpty()) {
        if (m_context->save(&error) != ManagedObjectContext::SaveResult::Saved) {
            fail(QStringLiteral("%1: %2").arg(temporary, error));
        }
    }
    // The context is released and the store closed before the file is removed or renamed, as
    // Windows can refuse both while a file is open.
    m_context.reset();
    store->close();
    if (!m_problems.isEmpty()) {
        QFile::remove(temporary);
        return false;
    }
    // QFile::rename() does not overwrite an existing file, so the old database has to go first.
    // This point is reached only after a successful save.
    QFile::remove(output);
    if (!QFile::rename(temporary, output)) {
        fail(QStringLiteral("%1 cannot be written").arg(output));
        return false;
    }
    return true;
}

} // namespace

// Exits with 0 when the database was written, 1 when the build failed and 2 for wrong arguments;
// the messages go to stderr, one line per problem.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        err << "usage: qv_build_config_database <resource source directory> <output database>\n";
        return 2;
    }
    ConfigurationCipher cipher;
    // The cipher is a local object installed by pointer, so it is uninstalled again below before
    // it goes out of scope.
    AttributeCipher::setCurrent(&cipher);
    Builder builder(args[1]);
    const bool built = builder.build(args[2]);
    AttributeCipher::setCurrent(nullptr);
    for (const QString& problem : builder.problems()) {
        err << "qv_build_config_database: " << problem << "\n";
    }
    return built ? 0 : 1;
}
