/*
 * Joins the configuration record of a field with an item and works on the item's own record for
 * that field, found by field name. Reads go through decryption and then a display rule that
 * depends on context and field type; writes go through one encryption helper that first checks for
 * the item's key. On top of this it builds the components of the main-information strip, each with
 * a text or image, a tooltip and possibly an action name. Callers address a component by an
 * identifier made of field name and index. The list is rebuilt on each request, so an index holds
 * only while value and configuration stay the same.
 */
#include "model/items/FieldInteractionController.h"

#include "model/items/ItemInterationController.h"
#include "model/items/URLInteractionController.h"
#include "model/text/iconFont.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/Encryption.h"
#include "store/errors/ErrorManagement.h"
#include "store/passcodes/PasswordCheckerManager.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/LocaleManager.h"
#include "store/services/ShellServices.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

namespace {
const QString kFieldName = QStringLiteral("FIELD_NAME");
const QString kContent = QStringLiteral("ENC_STRING_CONTENT");
const QString kJavaPath = QStringLiteral("ENC_JAVA_PATH");
const QString kUrl = QStringLiteral("ENC_URL");
// Holds "Y" or "N" for the masking of password fields; a missing entry counts as masked.
const QString kSecure = QStringLiteral("ATTRIBUTE_1");
} // namespace

FieldICPtr FieldInteractionController::FieldInteractionControlleWithITEM_FIELD(const ManagedObjectPtr& configField,
                                                                               const ManagedObjectPtr& item) {
    return std::make_shared<FieldInteractionController>(configField, item);
}

FieldInteractionController::FieldInteractionController(ManagedObjectPtr configField, ManagedObjectPtr item)
    : configField_(std::move(configField)), item_(std::move(item)) {
    // The context is taken from the item, not from the configuration record, and its name later
    // decides isTemplateConfig(). shared_from_this() needs a context already owned by a
    // shared_ptr.
    ManagedObjectContext* moc = item_ ? item_->managedObjectContext() : nullptr;
    context_ =
        ContextManagement::sharedInstance().contextForManagedObjectContext(moc ? moc->shared_from_this() : nullptr);
}

// An item without a device name counts as available and no key is looked up for it.
bool FieldInteractionController::isEncryptionKeyAvailableForItem(const ManagedObjectPtr& item) {
    if (!item)
        return false;
    const QString device = item->stringValue(QStringLiteral("ENCRYPT_DEVICE"));
    return device.isEmpty() || DataKeyFactory::sharedInstance().getDataKeyForDevice(device).has_value();
}

// Finds the record or inserts a new one, so even a plain read through this method can change the
// store. Use storedFieldValue() where reading must not add anything.
ManagedObjectPtr FieldInteractionController::fieldValue() {
    if (fieldValue_ || !item_ || !configField_)
        return fieldValue_;
    if (const ManagedObjectPtr stored = storedFieldValue())
        return stored;
    return createFieldValueInDB();
}

// Searches the item's values once and remembers a miss as well. A record added later by other
// means is not noticed unless it is handed to useFieldValue(). If several records carry the same
// field name, the first one is taken.
ManagedObjectPtr FieldInteractionController::storedFieldValue() {
    if (fieldValue_ || fieldValueLookedUp_ || !item_ || !configField_)
        return fieldValue_;
    const QString wanted = configField_->stringValue(kFieldName);
    for (const ManagedObjectPtr& candidate : item_->objects(QStringLiteral("FIELD_VALUES"))) {
        if (candidate->stringValue(kFieldName) == wanted) {
            fieldValue_ = candidate;
            break;
        }
    }
    fieldValueLookedUp_ = true;
    return fieldValue_;
}

// Replaces the search with a known result. A null value also marks the search as done:
// storedFieldValue() then answers null at once, while fieldValue() goes on to create a record.
void FieldInteractionController::useFieldValue(ManagedObjectPtr value) {
    fieldValue_ = std::move(value);
    fieldValueLookedUp_ = true;
}

ManagedObjectPtr FieldInteractionController::createFieldValueInDB() {
    ManagedObjectContext* moc = item_ ? item_->managedObjectContext() : nullptr;
    if (!moc || !configField_)
        return nullptr;
    const QString name = configField_->stringValue(kFieldName);
    // Records are found again by their field name, so one without a name is refused before
    // anything is inserted.
    if (name.isEmpty()) {
        ErrorManagement::displayCriticalErrorMessage(QStringLiteral("config DB has an issue"));
        return nullptr;
    }
    ManagedObjectPtr value = moc->insertNewObject(QStringLiteral("FIELD_VALUE"));
    if (!value)
        return nullptr;
    // Linking the record to the item and naming it is what lets the search in storedFieldValue()
    // find it from another controller.
    item_->addObject(QStringLiteral("FIELD_VALUES"), value);
    value->setValue(kFieldName, name);
    value->setValue(QStringLiteral("TYPE"), configField_->stringValue(QStringLiteral("FIELD_TYPE")));
    // The looked-up flag need not be set here, because a non-null record already ends both lookups
    // early.
    fieldValue_ = value;
    return fieldValue_;
}

QString FieldInteractionController::fieldType() const {
    return configField_ ? configField_->stringValue(QStringLiteral("FIELD_TYPE")) : QString();
}

// Reads the name from the item's record and may therefore create it. The result is empty when no
// record can be had, whereas description() takes the name from the configuration.
QString FieldInteractionController::name() {
    const ManagedObjectPtr value = fieldValue();
    return value ? value->stringValue(kFieldName) : QString();
}

int FieldInteractionController::tag() const {
    return configField_ ? int(configField_->integerValue(QStringLiteral("ORDER"))) : 0;
}

int FieldInteractionController::mainOrder() const {
    return configField_ ? int(configField_->integerValue(QStringLiteral("mainInfoOrder"))) : 0;
}

QString FieldInteractionController::textMask() const {
    return configField_ ? configField_->stringValue(QStringLiteral("MASKING")) : QString();
}

bool FieldInteractionController::isTemplateConfig() const {
    return context_ && context_->name() == ContextObjectFactory::configName();
}

// The comparison is case-sensitive: "URL" and "Url" match, "url" does not.
bool FieldInteractionController::isURLType() const {
    const QString type = fieldType();
    return type == QLatin1String("URL") || type == QLatin1String("Url");
}

std::optional<QString> FieldInteractionController::decrypted(const QString& attribute) {
    const ManagedObjectPtr value = fieldValue();
    if (!value)
        return std::nullopt;
    return value->decryptedText(attribute);
}

bool FieldInteractionController::encrypt(const QString& attribute, const QString& text) {
    const ManagedObjectPtr value = fieldValue();
    // Without the key an empty text would still remove the stored value: nothing is written then.
    if (!value || !isEncryptionKeyAvailableForItem(item_))
        return false;
    return value->setEncryptedText(attribute, text);
}

std::optional<QString> FieldInteractionController::value() {
    return shownText(decrypted(kContent));
}

// Gives the same text as value() but inserts no record when the item has none for this field.
std::optional<QString> FieldInteractionController::storedValue() {
    const ManagedObjectPtr stored = storedFieldValue();
    return shownText(stored ? stored->decryptedText(kContent) : std::nullopt);
}

// The template test comes first, so an icon field in the configuration context still gives its
// translated text, while elsewhere an icon field has no text to show.
std::optional<QString> FieldInteractionController::shownText(std::optional<QString> text) const {
    if (isTemplateConfig())
        return text ? std::optional<QString>(LocaleManager::translate(*text, QStringLiteral("Default Value")))
                    : std::nullopt;
    if (isIconType())
        return std::nullopt;
    return text;
}

// Skips the translation that value() applies in the configuration context. Icon fields give
// nothing here, whatever the context.
std::optional<QString> FieldInteractionController::englishValue() {
    if (isIconType())
        return std::nullopt;
    return decrypted(kContent);
}

// Returns true only if the text differed and was stored, so false means either no change or a
// failed write. The comparison uses the shown text: "abc" over "abc" and an empty text over a
// missing value both stop here, while an empty text over "abc" goes on to the write.
bool FieldInteractionController::setValue(const QString& text) {
    const std::optional<QString> current = value();
    if ((current && *current == text) || (!current && text.isEmpty()))
        return false;
    if (!encrypt(kContent, text))
        return false;
    // New text invalidates the page address stored with the form path; the form path is kept.
    (void)fieldValue()->setValue(kUrl, QVariant());
    return true;
}

QVariantMap FieldInteractionController::toDictionary() {
    return {{QStringLiteral("text"), value().value_or(QString())},
            {QStringLiteral("tag"), tag()},
            {QStringLiteral("type"), fieldType()}};
}

// Only "text" is read back; "tag" and "type" from toDictionary() are ignored. A dictionary without
// "text" acts like an empty text.
bool FieldInteractionController::setValueFromDictionary(const QVariantMap& dictionary) {
    return setValue(dictionary.value(QStringLiteral("text")).toString());
}

std::optional<QString> FieldInteractionController::javaPath() {
    return decrypted(kJavaPath);
}

bool FieldInteractionController::setJavaPath(const QString& path) {
    return encrypt(kJavaPath, path);
}

std::optional<QString> FieldInteractionController::urlPath() {
    return decrypted(kUrl);
}

// When text and address both change, call setValue() first, because it erases the stored address.
bool FieldInteractionController::setURLPath(const QString& url) {
    return encrypt(kUrl, url);
}

// Other field types are not masked, whatever is stored. For passwords a missing entry means
// masked, "Y" or "y" means masked, and any other stored text means visible.
bool FieldInteractionController::isSecureTextEntry() {
    if (!isPasswordType() && !isNumericPasswordType())
        return false;
    const ManagedObjectPtr value = fieldValue();
    if (!value || !value->hasValue(kSecure))
        return true;
    return value->stringValue(kSecure).compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
}

void FieldInteractionController::setSecureTextEntry(bool secure) {
    if (const ManagedObjectPtr value = fieldValue())
        (void)value->setValue(kSecure, secure ? QStringLiteral("Y") : QStringLiteral("N"));
}

// The configuration holds a translation key, not the choices themselves. The translated text is
// split at each bar, so "Yes|No" gives two choices; a translation must keep the number and order
// of its parts.
std::optional<QStringList> FieldInteractionController::possibleValue() const {
    const QString key = configField_ ? configField_->stringValue(QStringLiteral("PossibleVals")) : QString();
    if (key.isEmpty())
        return std::nullopt;
    return LocaleManager::translate(key, QStringLiteral("Picker Value")).split(QLatin1Char('|'));
}

// Being const, it looks only at a record that is already loaded and starts no search. It answers
// false until fieldValue(), storedFieldValue() or useFieldValue() has supplied one.
bool FieldInteractionController::needLinkToPrivateBrowser() const {
    if (!fieldValue_ || !item_)
        return false;
    const QString layout = item_->stringValue(QStringLiteral("XIB_NAME"));
    const QString held = fieldValue_->stringValue(kFieldName);
    return held == ItemInterationController::mainCardUrlFieldNameForXIBName(layout) ||
           held == ItemInterationController::mainCardWebsiteUrlFieldNameForXIBName(layout);
}

void FieldInteractionController::copyIntoPasteboard() {
    ShellServices::instance()->setContentIntoPasteBoard(value().value_or(QString()));
}

// Displays nothing itself; the text travels in the notification and a listener has to show it.
void FieldInteractionController::showPassword() {
    NotificationCenter::defaultCenter().post(Notifications::displayInLargeString, {},
                                             {{QStringLiteral("text"), value().value_or(QString())}});
}

void FieldInteractionController::openURL() {
    openURLFieldName(name(), item_);
}

void FieldInteractionController::openURLFieldName(const QString& fieldName, const ManagedObjectPtr& item) {
    const auto itemIC = ItemInterationController::ItemInterationControllerWithItem(item);
    if (!itemIC)
        return;
    // The address is opened only if exactly one entry belongs to the field name. With none or
    // several there is no telling which login to pass along, so the call is logged and dropped.
    const QList<std::shared_ptr<URLInteractionController>> triples = itemIC->arrayOfICs(fieldName);
    if (triples.size() != 1) {
        QV_LOG(QStringLiteral("unexpeted case in openURLFiledName: %1 address entries").arg(triples.size()));
        return;
    }
    const auto& triple = triples.first();
    // Only http, https and ftp addresses are handed to the browser.
    const QString url = triple->openableURL();
    if (url.isEmpty())
        return;
    const auto textOf = [](const FieldICPtr& field) { return field ? field->value().value_or(QString()) : QString(); };
    // The password comes before the user name in this call. A missing field is passed as an empty
    // string.
    ShellServices::instance()->openURL(url, textOf(triple->passwordFieldIC()), textOf(triple->usernameFieldIC()));
}

QString FieldInteractionController::niceURL() {
    QString text = value().value_or(QString());
    text.remove(QStringLiteral("http://"));
    text.remove(QStringLiteral("https://"));
    return text;
}

QString FieldInteractionController::quotedValue() {
    return QStringLiteral("\"%1\"").arg(value().value_or(QString()));
}

// Which field names count as login or password depends on the item's layout, so the same name can
// get another icon in another layout. The login test comes first and wins if both would match.
QString FieldInteractionController::copyIcon() {
    const QString layout = item_ ? item_->stringValue(QStringLiteral("XIB_NAME")) : QString();
    const QString fieldName = name();
    if (fieldName == ItemInterationController::mainCardLoginFieldNameForXIBName(layout) ||
        fieldName == ItemInterationController::mainCardWebsiteLoginFieldNameForXIBName(layout))
        return QStringLiteral("icon-user");
    if (fieldName == ItemInterationController::mainCardPasswordFieldNameForXIBName(layout) ||
        fieldName == ItemInterationController::mainCardWebsitePasswordFieldNameForXIBName(layout))
        return QStringLiteral("icon-key");
    return QStringLiteral("icon-copy");
}

QString FieldInteractionController::description() const {
    return QStringLiteral("FieldIC %1 (%2)")
        .arg(configField_ ? configField_->stringValue(kFieldName) : QString(), fieldType());
}

// ---- Main-information strip ------------------------------------------------------------------------------------

bool FieldInteractionController::flag(const char* attribute) const {
    return configField_ && configField_->boolValue(QLatin1String(attribute), false);
}

// The configuration must allow it and there must be text. An icon field outside the configuration
// context has no shown text and so stays out of the strip.
bool FieldInteractionController::isMainInformation() {
    return flag("mainInfoIsAvailable") && !value().value_or(QString()).isEmpty();
}

// The flag is read and set here, so of all components built in one pass only the first carries the
// label and the later ones show just their glyph. Without "mainInfoLabelType" none carries it.
QString FieldInteractionController::componentStringWithLabelString(const QString& label, const QString& iconName,
                                                                   bool* alreadyEmbedded) const {
    const QString glyph = iconFont::stringForIconName(iconName);
    if (!*alreadyEmbedded && flag("mainInfoLabelType")) {
        *alreadyEmbedded = true;
        return QStringLiteral("%1 %2").arg(label, glyph);
    }
    return glyph;
}

// The order of the blocks fixes the indexes used in identifiers: open, copy, show, strength. A
// password field with label, copy and show set gives text with glyph at 0, a glyph alone at 1 and
// the strength image at 2.
QList<QVariantMap> FieldInteractionController::mainInformationComponents() {
    QList<QVariantMap> components;
    if (!isMainInformation())
        return components;
    const QString text = value().value_or(QString());
    const auto filled = [this](const char* format) {
        // The translation is looked up while "%@" is still in the text, since the placeholder is
        // part of the key; the value goes in afterwards.
        return LocaleManager::translate(QLatin1String(format)).replace(QStringLiteral("%@"), quotedValue());
    };
    bool embedded = false;
    if (flag("mainInfoActionOpenURL"))
        components.append(
            {{QStringLiteral("string"),
              componentStringWithLabelString(niceURL(), QStringLiteral("icon-circle-arrow-right"), &embedded)},
             {QStringLiteral("action"), QStringLiteral("openURL")},
             {QStringLiteral("toolTip"), filled("Open the URL: %@.")}});
    if (flag("mainInfoActionCopy")) {
        // A tooltip shows on hover, with nobody asking for the secret: a password's copy button names the field.
        const QString copyTip =
            isPasswordType() || isNumericPasswordType()
                ? LocaleManager::translate(QStringLiteral("Copy %@ in the clipboard."))
                      .replace(QStringLiteral("%@"), QStringLiteral("\"%1\"").arg(LocaleManager::translate(name())))
                : filled("Copy %@ in the clipboard.");
        components.append({{QStringLiteral("string"), componentStringWithLabelString(text, copyIcon(), &embedded)},
                           {QStringLiteral("action"), QStringLiteral("copyIntoPasteboard")},
                           {QStringLiteral("toolTip"), copyTip}});
    }
    if (flag("mainInfoActionShow"))
        components.append({{QStringLiteral("string"),
                            componentStringWithLabelString(text, QStringLiteral("icon-eye-open"), &embedded)},
                           {QStringLiteral("action"), QStringLiteral("showPassword")},
                           {QStringLiteral("toolTip"), LocaleManager::translate(QStringLiteral("Show Password"))}});
    // Numeric passwords are left out here, although they share the masking and the copy tooltip of
    // passwords.
    if (isPasswordType()) {
        const int level = PasswordCheckerManager::securityLevelForPassword(text);
        components.append(
            {{QStringLiteral("image"), PasswordCheckerManager::securityLevelImage(level)},
             {QStringLiteral("toolTip"),
              LocaleManager::translate(QStringLiteral("Password strength: %@"))
                  .replace(QStringLiteral("%@"), PasswordCheckerManager::securityLevelDescription(level))}});
    }
    // Reached with embedded still false only if no action is configured, because the first action
    // would have taken the label. The list then holds at most the strength image, which moves from
    // index 0 to 1.
    if (!embedded && flag("mainInfoLabelType"))
        components.prepend({{QStringLiteral("string"), text}});
    return components;
}

QString FieldInteractionController::identifierFromFieldName(const QString& fieldName, int index) {
    return QStringLiteral("%1,%2").arg(fieldName).arg(index);
}

// Cuts at the first comma, so a field name must not contain one: "LOGIN,2" gives "LOGIN".
QString FieldInteractionController::fieldNameFromIdentifier(const QString& identifier) {
    return identifier.section(QLatin1Char(','), 0, 0);
}

// An identifier without a comma means the first component. A part that is not a number also gives
// 0, as toInt() does on failure.
int FieldInteractionController::indexInfoFromIdentifier(const QString& identifier) {
    if (!identifier.contains(QLatin1Char(',')))
        return 0;
    return identifier.section(QLatin1Char(','), 1, 1).toInt();
}

QStringList FieldInteractionController::mainIdentifiers() {
    QStringList identifiers;
    const QString fieldName = name();
    const qsizetype count = mainInformationComponents().size();
    for (int index = 0; index < count; ++index)
        identifiers.append(identifierFromFieldName(fieldName, index));
    return identifiers;
}

// Builds the whole list again, decryption included, for each value asked. An index out of range
// gives an empty string and a key the component lacks gives an invalid QVariant; both turn into
// empty text.
QVariant FieldInteractionController::valueAtIndex(int index, const QString& key) {
    const QList<QVariantMap> components = mainInformationComponents();
    if (index < 0 || index >= components.size())
        return QString("");
    return components[index].value(key);
}

// Guards the identifier methods below: a foreign identifier is logged, and the caller then does
// nothing or returns an empty result.
bool FieldInteractionController::isIdentifierOfThisField(const QString& identifier) {
    if (fieldNameFromIdentifier(identifier) == name())
        return true;
    QV_LOG(QStringLiteral("not expected case !!!"));
    return false;
}

QVariant FieldInteractionController::informationForIndentifier(const QString& identifier, const QString& key) {
    return isIdentifierOfThisField(identifier) ? valueAtIndex(indexInfoFromIdentifier(identifier), key) : QVariant();
}

// The strength image and a plain label carry no "action" entry and so answer false.
bool FieldInteractionController::hasActionAtIndex(int index) {
    return !valueAtIndex(index, QStringLiteral("action")).toString().isEmpty();
}

// These names must match the "action" strings set in mainInformationComponents(); any other text,
// including the empty one, is ignored.
void FieldInteractionController::executeActionAtIndex(int index) {
    const QString action = valueAtIndex(index, QStringLiteral("action")).toString();
    if (action == QLatin1String("openURL"))
        openURL();
    else if (action == QLatin1String("copyIntoPasteboard"))
        copyIntoPasteboard();
    else if (action == QLatin1String("showPassword"))
        showPassword();
}

bool FieldInteractionController::hasActionForIndentifier(const QString& identifier) {
    return isIdentifierOfThisField(identifier) && hasActionAtIndex(indexInfoFromIdentifier(identifier));
}

void FieldInteractionController::executeActionForIndentifier(const QString& identifier) {
    if (isIdentifierOfThisField(identifier))
        executeActionAtIndex(indexInfoFromIdentifier(identifier));
}

// Converts the stored bytes directly with the two given keys instead of going through encrypt(),
// so the item's device key is not consulted. True means at least one attribute was rewritten, not
// that all were.
bool FieldInteractionController::reencryptFieldWithOldKey(QByteArrayView oldKey, QByteArrayView newKey) {
    const ManagedObjectPtr record = fieldValue();
    if (!record)
        return false;
    bool any = false;
    // These are the attributes this class stores encrypted. A new one has to be added to this
    // list, or it would stay under the old key.
    for (const QString& attribute : {kContent, kJavaPath, kUrl}) {
        const std::optional<QByteArray> moved =
            Encryption::reencryptStoredValue(record->bytesValue(attribute), oldKey, newKey);
        // An attribute for which the conversion gives nothing keeps its old bytes, and the loop
        // goes on with the next one.
        if (moved && record->setValue(attribute, *moved))
            any = true;
    }
    return any;
}
