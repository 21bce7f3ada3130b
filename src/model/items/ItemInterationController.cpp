/*
 * Stands between one item record and the code that shows or edits it: it decrypts and encrypts
 * title and field values, keeps the card's tab, side, background and orders, and makes new items
 * from templates. Field access goes through field controllers built once from the default
 * configuration of the item's kind, which is looked up in the templates store. Setters write into
 * the record and raise change flags through changeOccuredAndIsVisibleInThumbnail; writing to the
 * database is a separate commit step. Reads first ask informationIsNotAvailable in many places,
 * because a record can be deleted or its store stopped while a controller still exists. Creating
 * an item depends on order: encryption is set up before the title and field texts are written.
 */
#include "model/items/ItemInterationController.h"

#include "model/pictures/CardLayoutPainter.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemConfigLookups.h"
#include "model/items/ItemValueChanges.h"
#include "model/items/URLInteractionController.h"
#include "model/text/iconFont.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/passcodes/PasswordCheckerManager.h"
#include "store/passcodes/PasswordCorrelation.h"
#include "store/records/FileRepresentation.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>

namespace {
// The names down to BackgroundImage are record attributes. Those from fieldInfo to tabSelected are
// keys of the content maps built and read below, and the two side names are fragments stored
// inside the tab attribute.
const QString kTitle = QStringLiteral("ENC_ITEM_NAME");
const QString kFileName = QStringLiteral("ENC_FILE_NAME");
const QString kStatus = QStringLiteral("STATUS");
const QString kTab = QStringLiteral("CURRENT_OPENED_TAB");
const QString kBackground = QStringLiteral("BackgroundImage");
const QString kFieldInfo = QStringLiteral("fieldInfo");
const QString kAdditionalInfo = QStringLiteral("additionnalInfo");
const QString kIconImage = QStringLiteral("iconImage");
const QString kIconURL = QStringLiteral("iconURL");
const QString kTabSelected = QStringLiteral("tabSelected");
const QString kBackSide = QStringLiteral("backSide");
const QString kFrontSide = QStringLiteral("frontSide");
// First tag of the note side: fieldContent puts a field with tag 89 on the main card and one with
// tag 90 on the note card.
constexpr int kNoteCardFirstTag = 90;

using ItemConfigLookups::fetchConfigItems;
} // namespace

// ---- Construction ----------------------------------------------------------------------------------------------

std::shared_ptr<ManagedObjectContext> ItemInterationController::contextOfRecord(const ManagedObjectPtr& record) {
    // The record gives a raw pointer; turning it into a shared one keeps the context alive while
    // the caller works with it. A null record, or one without context, gives nullptr.
    ManagedObjectContext* moc = record ? record->managedObjectContext() : nullptr;
    return moc ? moc->shared_from_this() : nullptr;
}

ItemICPtr ItemInterationController::ItemInterationControllerWithItem(const ManagedObjectPtr& item) {
    if (!item)
        return nullptr;
    // The store is found from the context the record lives in, so callers hand over the record
    // alone.
    return std::make_shared<ItemInterationController>(
        item, ContextManagement::sharedInstance().contextForManagedObjectContext(contextOfRecord(item)));
}

ItemInterationController::ItemInterationController(ManagedObjectPtr item, std::shared_ptr<ContextObject> context)
    : item_(std::move(item)), context_(std::move(context)) {
    // Nothing of the record is read here: it may not be loaded yet, and most controllers of a list never are.
    joinLiveControllers();
}

// Counterpart of joinLiveControllers in the constructor, so the register holds no destroyed
// controller.
ItemInterationController::~ItemInterationController() {
    leaveLiveControllers();
}

// Two controllers are equal when they hold the same record object, even if they are different
// controllers. After markAsUnusable a controller equals nothing, not even itself.
bool ItemInterationController::isEqual(const ItemInterationController* other) const {
    return other && item_ && other->item_ == item_;
}

// ---- Identity and availability -----------------------------------------------------------------------------

bool ItemInterationController::informationIsNotAvailable() const {
    // The null test of item_ must stay first, since the tests after it dereference the record.
    // Methods that pass this gate use item_ without checking it again.
    return !item_ || !item_->managedObjectContext() || item_->isDeleted() || hasBeenDeleted_ ||
           !ContextManagement::sharedInstance().isStartedForType(context_);
}

ManagedObjectPtr ItemInterationController::dbItem() const {
    // Looks at the context alone: unlike informationIsNotAvailable it does not ask for deletion or
    // for the state of the store.
    return item_ && item_->managedObjectContext() ? item_ : nullptr;
}

QString ItemInterationController::itemID() {
    // Kept after the first successful read, so the id can still be given once the record is gone.
    // An empty id is not kept as an answer and is read again.
    if (itemID_.isEmpty() && !informationIsNotAvailable())
        itemID_ = item_->stringValue(QStringLiteral("ITEM_ID"));
    return itemID_;
}

QString ItemInterationController::deviceID() {
    // A flag of its own is needed because an empty device id is a valid answer, that of an
    // unencrypted item, and must not cause a new read each time.
    if (!deviceIDHasBeenCopyed_ && !informationIsNotAvailable()) {
        deviceID_ = item_->stringValue(QStringLiteral("ENCRYPT_DEVICE"));
        deviceIDHasBeenCopyed_ = true;
    }
    return deviceID_;
}

void ItemInterationController::setDeviceID(const QString& deviceId) {
    deviceID_ = deviceId;
    deviceIDHasBeenCopyed_ = true;
    // An empty id is stored as no value at all, not as empty text.
    if (item_)
        (void)item_->setValue(QStringLiteral("ENCRYPT_DEVICE"), deviceId.isEmpty() ? QVariant() : QVariant(deviceId));
    changeOccuredAndIsVisibleInThumbnail(false, false);
}

void ItemInterationController::markAsUnusable() {
    // From here on dbItem gives nullptr and informationIsNotAvailable is true, while ids read
    // earlier remain in their members.
    item_.reset();
}

bool ItemInterationController::isEncryptionKeyAvailable() const {
    return FieldInteractionController::isEncryptionKeyAvailableForItem(item_);
}

bool ItemInterationController::isProtectedByEncryption() {
    // Naming a device is what marks an item as encrypted. Whether that device's key is at hand is
    // a separate question, answered by isEncryptionKeyAvailable.
    return !deviceID().isEmpty();
}

// ---- Change flags ----------------------------------------------------------------------------------------------

void ItemInterationController::changeOccuredAndIsVisibleInThumbnail(bool thumbnail, bool categoryCount, bool favorite) {
    // Requests add up: after a change that asked for a new thumbnail, a later one passing false
    // does not withdraw it. clearChangeFlags resets the four flags together.
    hasBeenUpdated_ = true;
    requiereThumbnailRegeneration_ = requiereThumbnailRegeneration_ || thumbnail;
    requiereCategoryCountRegeneration_ = requiereCategoryCountRegeneration_ || categoryCount;
    requiereFavoriteCountChange_ = requiereFavoriteCountChange_ || favorite;
}

void ItemInterationController::clearChangeFlags() {
    hasBeenUpdated_ = requiereThumbnailRegeneration_ = false;
    requiereCategoryCountRegeneration_ = requiereFavoriteCountChange_ = false;
}

// ---- Fields ----------------------------------------------------------------------------------------------------

const QList<FieldICPtr>& ItemInterationController::FieldInteractionControllers() {
    // Built on first use and then kept, so look-ups by name share the same field controllers and
    // whatever state these hold.
    if (fieldInteractionControllers_)
        return *fieldInteractionControllers_;
    QList<FieldICPtr> fields;
    // DefaultConfigItem gives nullptr when the record is not available, so item_ can be
    // dereferenced inside this block.
    if (const ManagedObjectPtr config = DefaultConfigItem()) {
        // The item's values are read once and handed to their fields.
        const ItemConfigLookups::FieldValues values(*item_);
        for (const ManagedObjectPtr& definition : ItemConfigLookups::fieldDefinitionsOf(config)) {
            FieldICPtr field = FieldInteractionController::FieldInteractionControlleWithITEM_FIELD(definition, item_);
            // Hands over the value record found by field name, which is nullptr when the item has
            // none of that name.
            field->useFieldValue(values.value(definition->stringValue(QStringLiteral("FIELD_NAME"))));
            fields.append(field);
        }
    }
    fieldInteractionControllers_ = fields;
    return *fieldInteractionControllers_;
}

// The first field of that name wins. An unknown name gives nullptr, which the setters taking a
// field accept and answer by doing nothing.
FieldICPtr ItemInterationController::getFieldInteractionControllerForFieldName(const QString& name) {
    for (const FieldICPtr& field : FieldInteractionControllers()) {
        if (field->name() == name)
            return field;
    }
    return nullptr;
}

QString ItemInterationController::getFieldNameForTag(int tag) {
    if (const ManagedObjectPtr config = DefaultConfigItem()) {
        // A tag is the ORDER number of a field definition. The definitions are searched directly,
        // so no field controllers are built for this.
        for (const ManagedObjectPtr& definition : config->objects(QStringLiteral("FIELD_REL"))) {
            if (definition->integerValue(QStringLiteral("ORDER")) == tag)
                return definition->stringValue(QStringLiteral("FIELD_NAME"));
        }
    }
    ErrorManagement::displayCriticalErrorMessage(QStringLiteral("Config field for tag %1 not found").arg(tag));
    return QString();
}

// Field ids are a fixed numbering from 91 to 99, unlike tags, which are looked up in the
// configuration. The last three ask the website name functions with an empty layout, which works
// because those functions do not use it. An unknown id gives an empty name without an error
// message.
QString ItemInterationController::getFieldNameForFieldID(int fieldId) {
    switch (fieldId) {
    case 91:
        return QStringLiteral("addNote");
    case 92:
        return QStringLiteral("addContactName");
    case 93:
        return QStringLiteral("addContactPhone");
    case 94:
        return QStringLiteral("addContactMobile");
    case 95:
        return QStringLiteral("addContactEmail");
    case 96:
        return QStringLiteral("addWebsiteName");
    case 97:
        return mainCardWebsiteUrlFieldNameForXIBName(QString());
    case 98:
        return mainCardWebsiteLoginFieldNameForXIBName(QString());
    case 99:
        return mainCardWebsitePasswordFieldNameForXIBName(QString());
    default:
        return QString();
    }
}

QString ItemInterationController::getTitleForFieldID(int fieldId) {
    const char* titles[] = {"Notes", "Name", "Phone", "Mobile", "Email", "Name", "URL", "Login", "Password"};
    // Guards the index below: 91 gives entry 0, "Notes", and 99 gives entry 8, "Password". "Name"
    // stands twice, for the contact (92) and for the website (96).
    if (fieldId < 91 || fieldId > 99)
        return QString();
    return LocaleManager::translate(QLatin1String(titles[fieldId - 91]));
}

std::optional<QString> ItemInterationController::getValueForFieldName(const QString& name) {
    if (informationIsNotAvailable())
        return std::nullopt;
    // An unknown name reads as no value, the same answer as for an unavailable item.
    const FieldICPtr field = getFieldInteractionControllerForFieldName(name);
    return field ? field->value() : std::nullopt;
}

std::optional<QString> ItemInterationController::getValueForFieldID(int fieldId) {
    // The id -1 stands for the title, here and in the getter and setters by tag or id.
    return fieldId == -1 ? title() : getValueForFieldName(getFieldNameForFieldID(fieldId));
}

std::optional<QString> ItemInterationController::getValueForTag(int tag) {
    return tag == -1 ? title() : getValueForFieldName(getFieldNameForTag(tag));
}

bool ItemInterationController::setString(const QString& text, const QString& fieldName, bool isPartOfThumbnail) {
    if (informationIsNotAvailable())
        return false;
    QList<ManagedObjectPtr> matches;
    // Searches the item's value records directly instead of using the field controllers, and
    // collects the matches to notice a name that occurs twice.
    for (const ManagedObjectPtr& value : item_->objects(QStringLiteral("FIELD_VALUES"))) {
        if (value->stringValue(QStringLiteral("FIELD_NAME")) == fieldName)
            matches.append(value);
    }
    // Exactly one record must match. With none or several an error is shown and nothing is
    // written, as there would be no telling which record is meant.
    if (matches.size() != 1) {
        ErrorManagement::displayCriticalErrorMessage(
            matches.isEmpty()
                ? QStringLiteral("Unexpected error setting value: no value for Fieldname %1").arg(fieldName)
                : QStringLiteral("Unexpected error setting value: more than one value for Fieldname %1")
                      .arg(fieldName));
        return false;
    }
    const ManagedObjectPtr& value = matches.first();
    // False means that nothing was written, so callers need no save. A text that is missing or
    // cannot be decrypted compares as empty, so setting "" on it ends here as well.
    if (value->decryptedText(QStringLiteral("ENC_STRING_CONTENT")).value_or(QString()) == text)
        return false;
    // Without the data key the current text cannot be read nor the new one written: the value stays.
    if (!isEncryptionKeyAvailable() || !value->setEncryptedText(QStringLiteral("ENC_STRING_CONTENT"), text))
        return false;
    changeOccuredAndIsVisibleInThumbnail(isPartOfThumbnail, false);
    return true;
}

bool ItemInterationController::setValueForFieldName(const QString& text, const QString& fieldName) {
    return !informationIsNotAvailable() && setString(text, fieldName, true);
}

bool ItemInterationController::setValueForFieldID(const QString& text, int fieldId) {
    return fieldId == -1 ? setTitle(text) : setString(text, getFieldNameForFieldID(fieldId), true);
}

bool ItemInterationController::setValueForTag(const QString& text, int tag) {
    return tag == -1 ? setTitle(text) : setString(text, getFieldNameForTag(tag), true);
}

bool ItemInterationController::setValueForFieldIC(const QString& text, const FieldICPtr& field) {
    // The change flags are raised on this controller, so the field must belong to this item. A
    // field that reports nothing written raises none.
    if (!field || !field->setValue(text))
        return false;
    changeOccuredAndIsVisibleInThumbnail(true, false);
    return true;
}

void ItemInterationController::setSecureTextEntryForFieldIC(bool secure, const FieldICPtr& field) {
    // An unchanged setting returns early, so that the thumbnail is not asked for again without
    // need.
    if (!field || field->isSecureTextEntry() == secure)
        return;
    field->setSecureTextEntry(secure);
    changeOccuredAndIsVisibleInThumbnail(true, false);
}

bool ItemInterationController::setJavaPathForFieldIC(const QString& path, const FieldICPtr& field) {
    // No path and an empty path count as the same, so resetting a field that had none writes
    // nothing and raises no flag. The flags passed are false because the path is not part of the
    // thumbnail.
    if (!field || field->javaPath().value_or(QString()) == path || !field->setJavaPath(path))
        return false;
    changeOccuredAndIsVisibleInThumbnail(false, false);
    return true;
}

bool ItemInterationController::setURLForFieldIC(const QString& url, const FieldICPtr& field) {
    if (!field || field->urlPath().value_or(QString()) == url || !field->setURLPath(url))
        return false;
    changeOccuredAndIsVisibleInThumbnail(false, false);
    return true;
}

bool ItemInterationController::setJavaPathForFieldName(const QString& path, const QString& name) {
    return setJavaPathForFieldIC(path, getFieldInteractionControllerForFieldName(name));
}

bool ItemInterationController::setURLForFieldName(const QString& url, const QString& name) {
    return setURLForFieldIC(url, getFieldInteractionControllerForFieldName(name));
}

void ItemInterationController::resetURLJavaPathForFieldIC(const FieldICPtr& field) {
    (void)setURLForFieldIC(QString(), field);
    (void)setJavaPathForFieldIC(QString(), field);
}

void ItemInterationController::resetURLjavaPathForFieldName(const QString& name) {
    resetURLJavaPathForFieldIC(getFieldInteractionControllerForFieldName(name));
}

void ItemInterationController::resetURLJavaPathInNote(bool inNote) {
    const QString layout = XIBName().value_or(QString());
    // The two lists name the same three roles, password, login and address, once for the website
    // fields of the note side and once for the card itself.
    const QStringList names =
        inNote ? QStringList{mainCardWebsitePasswordFieldNameForXIBName(layout),
                             mainCardWebsiteLoginFieldNameForXIBName(layout),
                             mainCardWebsiteUrlFieldNameForXIBName(layout)}
               : QStringList{mainCardPasswordFieldNameForXIBName(layout), mainCardLoginFieldNameForXIBName(layout),
                             mainCardUrlFieldNameForXIBName(layout)};
    // A layout may lack one of these fields: the look-up then gives nullptr and the setters ignore
    // it.
    for (const QString& name : names)
        resetURLjavaPathForFieldName(name);
}

int ItemInterationController::numberOfInformationInNoteContactAndWeb() {
    int count = 0;
    for (const FieldICPtr& field : FieldInteractionControllers()) {
        // Counts filled fields of the note, contact and website section; a field that gives no
        // value counts as empty.
        if (field->isFieldInNoteAddressOrWEBSection() && !field->value().value_or(QString()).isEmpty())
            ++count;
    }
    return count;
}

bool ItemInterationController::hasItemNoInformationInItsFields() {
    const QList<FieldICPtr>& fields = FieldInteractionControllers();
    // An item without fields answers true, since none_of holds for an empty list.
    return std::none_of(fields.begin(), fields.end(),
                        [](const FieldICPtr& field) { return !field->value().value_or(QString()).isEmpty(); });
}

// ---- Main login, password and address ----------------------------------------------------------------------

QString ItemInterationController::mainCardLoginFieldNameForXIBName(const QString& layout) {
    // The two Apple layouts name their login field "Login", other layouts "Username". This is the
    // one name function here whose answer depends on the layout.
    return layout == QLatin1String("LoginAppleID") || layout == QLatin1String("LoginAppleStore")
               ? QStringLiteral("Login")
               : QStringLiteral("Username");
}

QString ItemInterationController::mainCardPasswordFieldNameForXIBName(const QString&) {
    return QStringLiteral("Password");
}

QString ItemInterationController::mainCardUrlFieldNameForXIBName(const QString&) {
    return QStringLiteral("Url");
}

QString ItemInterationController::mainCardWebsiteLoginFieldNameForXIBName(const QString&) {
    return QStringLiteral("addWebsiteLogin");
}

QString ItemInterationController::mainCardWebsitePasswordFieldNameForXIBName(const QString&) {
    return QStringLiteral("addWebsitePassword");
}

QString ItemInterationController::mainCardWebsiteUrlFieldNameForXIBName(const QString&) {
    return QStringLiteral("addWebsiteUrl");
}

// Covers each name that the two login name functions can return, for callers that do not know the
// layout.
QStringList ItemInterationController::possibleFieldNameForLogin() {
    return {QStringLiteral("Login"), QStringLiteral("Username"), QStringLiteral("addWebsiteLogin")};
}

// Answers 1 when the first field is filled, 2 when just the second is, and 0 when neither is. With
// both filled the first wins.
int ItemInterationController::mainPositionForFieldName(const QString& name, const QString& name2) {
    if (!getValueForFieldName(name).value_or(QString()).isEmpty())
        return 1;
    if (!getValueForFieldName(name2).value_or(QString()).isEmpty())
        return 2;
    return 0;
}

int ItemInterationController::mainPosition() {
    const QString layout = XIBName().value_or(QString());
    // One side is chosen for the whole item: the password decides, then the login, then the
    // address. With "Username" filled on the card but a password in "addWebsitePassword" alone,
    // the answer is 2, so login, password and address are all taken from the website fields and
    // never mixed from both sides.
    if (const int position = mainPositionForFieldName(mainCardPasswordFieldNameForXIBName(layout),
                                                      mainCardWebsitePasswordFieldNameForXIBName(layout)))
        return position;
    if (const int position = mainPositionForFieldName(mainCardLoginFieldNameForXIBName(layout),
                                                      mainCardWebsiteLoginFieldNameForXIBName(layout)))
        return position;
    // Reached when neither side has a password or a login, so the address alone decides; 0 means
    // that the item has none of the three.
    return mainPositionForFieldName(mainCardUrlFieldNameForXIBName(layout),
                                    mainCardWebsiteUrlFieldNameForXIBName(layout));
}

std::optional<QString> ItemInterationController::mainValue(const QString& mainName, const QString& websiteName) {
    if (informationIsNotAvailable())
        return std::nullopt;
    // The side comes from mainPosition, not from the two names given here. The value can therefore
    // be empty although the other side's field is filled, because the password or login settled
    // the side.
    switch (mainPosition()) {
    case 1:
        return getValueForFieldName(mainName);
    case 2:
        return getValueForFieldName(websiteName);
    default:
        return std::nullopt;
    }
}

std::optional<QString> ItemInterationController::mainPassword() {
    const QString layout = XIBName().value_or(QString());
    return mainValue(mainCardPasswordFieldNameForXIBName(layout), mainCardWebsitePasswordFieldNameForXIBName(layout));
}

std::optional<QString> ItemInterationController::mainLogin() {
    const QString layout = XIBName().value_or(QString());
    return mainValue(mainCardLoginFieldNameForXIBName(layout), mainCardWebsiteLoginFieldNameForXIBName(layout));
}

std::optional<QString> ItemInterationController::mainURL() {
    const QString layout = XIBName().value_or(QString());
    return mainValue(mainCardUrlFieldNameForXIBName(layout), mainCardWebsiteUrlFieldNameForXIBName(layout));
}

bool ItemInterationController::isMainURLAvailable() {
    return !mainURL().value_or(QString()).isEmpty();
}

QStringList ItemInterationController::passwords() {
    const QString layout = XIBName().value_or(QString());
    QStringList result;
    // Collects from both sides, card first, regardless of mainPosition. An item with two passwords
    // gives both, one without gives an empty list.
    for (const QString& name :
         {mainCardPasswordFieldNameForXIBName(layout), mainCardWebsitePasswordFieldNameForXIBName(layout)}) {
        const QString value = getValueForFieldName(name).value_or(QString());
        if (!value.isEmpty())
            result.append(value);
    }
    return result;
}

int ItemInterationController::mainPasswordSecurityLevel() {
    // An item without main password is rated as if its password were the empty string.
    return PasswordCheckerManager::securityLevelForPassword(mainPassword().value_or(QString()));
}

QString ItemInterationController::mainPasswordSecurityLevelDescription() {
    return PasswordCheckerManager::securityLevelDescription(mainPasswordSecurityLevel());
}

QString ItemInterationController::mainPasswordSecurityLevelTooltip() {
    // The placeholder is filled after translation, so a translated text can place it anywhere in
    // the sentence.
    return LocaleManager::translate(QStringLiteral("Password strength: %@"))
        .replace(QStringLiteral("%@"), mainPasswordSecurityLevelDescription());
}

QList<ItemInterationController::CompromisedCard> ItemInterationController::scoredOtherItems(const QString& password) {
    QList<CompromisedCard> cards;
    if (!context_)
        return cards;
    QList<PasswordCorrelation::Candidate> candidates;
    QList<ItemICPtr> controllers;
    // A failed fetch counts as a store without items. Each record gets a temporary controller and
    // its main password is read, so the cost grows with the size of the store.
    const QList<ManagedObjectPtr> records =
        ContextManagement::sharedInstance().itemInContext(context_).value_or(QList<ManagedObjectPtr>());
    for (const ManagedObjectPtr& record : records) {
        const ItemICPtr other = ItemInterationControllerWithItem(record);
        if (!other)
            continue;
        // The two lists must grow together: the index in a scored result is used below to pick the
        // controller. A skipped record is therefore left out of both.
        candidates.append({other->itemID(), other->mainPassword().value_or(QString())});
        controllers.append(other);
    }
    for (const PasswordCorrelation::ScoredInfo& info :
         PasswordCorrelation::itemScoredInfos(candidates, password, {itemID()}))
        cards.append({controllers.at(info.index), info.password, info.score});
    return cards;
}

int ItemInterationController::numberOfCompromisedPassword() {
    const QString password = mainPassword().value_or(QString());
    if (password.isEmpty())
        return 0;
    const QList<CompromisedCard> cards = scoredOtherItems(password);
    const double threshold = PasswordCorrelation::defaultMinScore();
    // The comparison is strict: a card whose score equals the threshold is not counted.
    // compromisedCards applies no threshold, so its list can be longer than this number.
    return static_cast<int>(std::count_if(cards.cbegin(), cards.cend(),
                                          [threshold](const CompromisedCard& card) { return card.score < threshold; }));
}

std::optional<QList<ItemInterationController::CompromisedCard>> ItemInterationController::compromisedCards() {
    const QString password = mainPassword().value_or(QString());
    // No value means that there is no password to compare, which differs from an empty list, where
    // the comparison ran and gave no cards.
    if (password.isEmpty())
        return std::nullopt;
    return scoredOtherItems(password);
}

QString ItemInterationController::mainPasswordWithCopyTooltip() {
    return LocaleManager::translate(QStringLiteral("Copy the password to your clipboard"));
}

QString ItemInterationController::mainPasswordWithEyeTooltip() {
    return LocaleManager::translate(QStringLiteral("Show the password"));
}

QString ItemInterationController::mainLoginWithCopyTooltip() {
    return LocaleManager::translate(QStringLiteral("Copy the username to your clipboard"));
}

QString ItemInterationController::mainURLTooltip() {
    return LocaleManager::translate(QStringLiteral("Open the URL"));
}

std::optional<QString> ItemInterationController::mainLoginWithIconCopy() {
    const auto login = mainLogin();
    if (!login)
        return std::nullopt;
    // Both texts go into one arg call, which replaces the markers in a single pass. With two
    // chained calls a login containing "%2" would itself be filled with the icon.
    return QStringLiteral("%1 %2").arg(*login, iconFont::stringForIconName(QStringLiteral("icon-copy")));
}

std::optional<QString> ItemInterationController::mainPasswordWithIconCopy() {
    // The password is read just to learn whether there is one; the returned text is the icon
    // alone.
    if (!mainPassword())
        return std::nullopt;
    return iconFont::stringForIconName(QStringLiteral("icon-copy"));
}

std::optional<QString> ItemInterationController::mainPasswordWithIconEye() {
    if (!mainPassword())
        return std::nullopt;
    return iconFont::stringForIconName(QStringLiteral("icon-eye-open"));
}

std::optional<QString> ItemInterationController::mainURLWithIcon() {
    const auto url = mainURL();
    if (!url)
        return std::nullopt;
    return QStringLiteral("%1 %2").arg(*url, iconFont::stringForIconName(QStringLiteral("icon-circle-arrow-right")));
}

void ItemInterationController::showPassword() {
    const auto password = mainPassword();
    QVariantMap userInfo;
    if (password)
        userInfo.insert(QStringLiteral("text"), *password);
    // Posted even without a password; the "text" entry is then absent and receivers must expect
    // that.
    NotificationCenter::defaultCenter().post(Notifications::displayInLargeString, {}, userInfo);
}

QList<std::shared_ptr<URLInteractionController>> ItemInterationController::arrayOfICs(const QString& fieldName) {
    QList<std::shared_ptr<URLInteractionController>> triples;
    const QString layout = XIBName().value_or(QString());
    // Adds one triple per side, so at most two come out. An empty fieldName takes both sides,
    // otherwise just the side whose address field has that name. A side without an address is left
    // out, while missing login or password fields are passed on as nullptr.
    const auto addSide = [&](const QString& url, const QString& login, const QString& password) {
        if (!fieldName.isEmpty() && fieldName != url)
            return;
        const FieldICPtr urlField = getFieldInteractionControllerForFieldName(url);
        if (!urlField || urlField->value().value_or(QString()).isEmpty())
            return;
        // shared_from_this needs this controller to be owned by a shared pointer already, so this
        // method must not run during construction.
        triples.append(URLInteractionController::URLICWithURL(
            urlField, getFieldInteractionControllerForFieldName(login),
            getFieldInteractionControllerForFieldName(password), shared_from_this()));
    };
    addSide(mainCardUrlFieldNameForXIBName(layout), mainCardLoginFieldNameForXIBName(layout),
            mainCardPasswordFieldNameForXIBName(layout));
    addSide(mainCardWebsiteUrlFieldNameForXIBName(layout), mainCardWebsiteLoginFieldNameForXIBName(layout),
            mainCardWebsitePasswordFieldNameForXIBName(layout));
    return triples;
}

std::shared_ptr<URLInteractionController> ItemInterationController::mainURLIC() {
    // The card side is added first, so its address is preferred whenever it is filled. mainURL
    // instead follows mainPosition and can name the website address for the same item.
    const auto triples = arrayOfICs();
    return triples.isEmpty() ? nullptr : triples.first();
}

// ---- Title and file name -----------------------------------------------------------------------------------

std::optional<QString> ItemInterationController::title() {
    if (informationIsNotAvailable())
        return std::nullopt;
    // A kind's default configuration shows the name of its kind, not a stored title. Without a
    // kind there is no title.
    if (isDefaultConfig()) {
        const ManagedObjectPtr kind = item_->object(QStringLiteral("TYPE_REL"));
        return kind ? std::optional<QString>(kind->stringValue(QStringLiteral("NAME"))) : std::nullopt;
    }
    // No stored title, or one that does not open (its data key missing), reads as an empty title.
    const QString text = item_->decryptedText(kTitle).value_or(QString(""));
    // Titles of templates are keys into the translations, while titles in a user's store are
    // returned as written.
    if (isTemplateConfig())
        return LocaleManager::translate(text, QStringLiteral("Default Value"));
    return text;
}

bool ItemInterationController::setTitle(const QString& newTitle) {
    // An unchanged title is refused before anything is encrypted. The comparison uses what title()
    // shows, which for a template is the translated text.
    if (informationIsNotAvailable() || title() == std::optional<QString>(newTitle))
        return false;
    // Without the data key the title reads "" and cannot be encrypted: the stored one is kept.
    if (!isEncryptionKeyAvailable() || !item_->setEncryptedText(kTitle, newTitle))
        return false;
    changeOccuredAndIsVisibleInThumbnail(false, false);
    triggerChangeValueForKey(QStringLiteral("title"));
    triggerChangeValueForKey(QStringLiteral("titleOnTheFly"));
    return true;
}

bool ItemInterationController::setTitleOnTheFly(const QString& newTitle) {
    if (informationIsNotAvailable())
        return false;
    const bool written = setTitle(newTitle);
    // The commit runs even when the title was unchanged, so changes left by earlier setters are
    // saved too. Both results are kept in variables so that a false first one does not skip the
    // commit.
    const bool committed = commitChangesWithChangeNotification(false);
    return written && committed;
}

bool ItemInterationController::setTitleFromFilePath(const QString& path) {
    const QFileInfo info(path);
    QString name = info.fileName();
    // This fixed name says nothing about the picture, so the title is left empty. Otherwise the
    // extension goes: "Tax.draft.pdf" becomes "Tax.draft".
    if (name == QLatin1String("pictureFromLibrairy.jpg")) {
        name.clear();
    } else if (!info.suffix().isEmpty()) {
        name.remove(QLatin1Char('.') + info.suffix());
    }
    return setTitle(name);
}

bool ItemInterationController::isItemInCreationState() const {
    // STATUS is 0 from the moment createNewItemInterationControllerIntoCatIC inserts the record, 1
    // after setItemInNormalState, and 3 while the title still has to be edited.
    return !informationIsNotAvailable() && item_->integerValue(kStatus, 0) == 0;
}

void ItemInterationController::setItemInNormalState() {
    if (!item_)
        return;
    (void)item_->setValue(kStatus, 1);
    changeOccuredAndIsVisibleInThumbnail(false, false);
}

bool ItemInterationController::titleMustBeEditedOnNextEdition() const {
    return !informationIsNotAvailable() && item_->integerValue(kStatus, 0) == 3;
}

void ItemInterationController::setTitleMustBeEditedOnNextEdition(bool mustBeEdited) {
    // Taking the mark back writes the normal status, which ends the creation state as well.
    if (!mustBeEdited) {
        setItemInNormalState();
        return;
    }
    if (!item_)
        return;
    (void)item_->setValue(kStatus, 3);
    changeOccuredAndIsVisibleInThumbnail(false, false);
}

std::optional<QString> ItemInterationController::fileName() const {
    if (informationIsNotAvailable())
        return std::nullopt;
    // No value covers both an unavailable item and a name that cannot be decrypted.
    return item_->decryptedText(kFileName);
}

bool ItemInterationController::setFileName(const QString& name) {
    if (informationIsNotAvailable() || fileName().value_or(QString()) == name || !isEncryptionKeyAvailable())
        return false;
    return item_->setEncryptedText(kFileName, name);
}

DocumentType ItemInterationController::documentType() const {
    // The kind is derived from the file name. Without a readable name the item counts as a
    // standard card, which includes a document whose name cannot be decrypted.
    const QString name = fileName().value_or(QString());
    return name.isEmpty() ? DocumentType::documentOfType(DocumentType::StandardCard)
                          : FileInformation::documentType(name);
}

int ItemInterationController::fileTypeForImageRatio(int ratio) const {
    // Each table has five entries for the ratios 0 to 4, so this test guards the index. An image
    // at ratio 1 gives 41 and a video at ratio 1 gives 50. Kinds without a table give 0, like a
    // ratio out of range.
    if (ratio < 0 || ratio > 4)
        return 0;
    static const int standard[] = {20, 20, 20, 20, 0};
    static const int picture[] = {40, 41, 42, 3, 0};
    static const int pdf[] = {24, 24, 24, 24, 0};
    static const int video[] = {40, 50, 50, 0, 0};
    switch (docType()) {
    case DocumentType::StandardCard:
    case DocumentType::Other:
    case DocumentType::NotSupported:
        return standard[ratio];
    case DocumentType::Image:
    case DocumentType::ScanImage:
    case DocumentType::ScanDoubleImage:
        return picture[ratio];
    case DocumentType::PDF:
        return pdf[ratio];
    case DocumentType::Video:
        return video[ratio];
    default:
        return 0;
    }
}

// ---- Card data ---------------------------------------------------------------------------------------------

QVariantMap ItemInterationController::fieldContent(bool noteCard) {
    QVariantMap fields;
    for (const FieldICPtr& field : FieldInteractionControllers()) {
        // Comparing the two truth values lets one loop serve both cards. The map is keyed by field
        // name, so if two fields shared a name, the later one would replace the earlier.
        if ((field->tag() >= kNoteCardFirstTag) == noteCard)
            fields.insert(field->name(), field->toDictionary());
    }
    return fields;
}

QVariantMap ItemInterationController::dataFieldContentForMainCard() {
    return fieldContent(false);
}

QVariantMap ItemInterationController::additionnalContentForMainCard() {
    QVariantMap additional;
    if (informationIsNotAvailable())
        return additional;
    // Icon and address are left out when there is none. setValueForDataContent then finds no
    // picture in the map and leaves the stored icon alone.
    const QImage icon = getIcon();
    if (!icon.isNull())
        additional.insert(kIconImage, icon);
    const QString address = iconURL().value_or(QString());
    if (!address.isEmpty())
        additional.insert(kIconURL, address);
    return additional;
}

QVariantMap ItemInterationController::dataContentForMainCard() {
    // This nesting is what setFieldContent reads back: fieldInfo holds one map per field name,
    // additionnalInfo what belongs to the card as a whole.
    return {{kFieldInfo, dataFieldContentForMainCard()}, {kAdditionalInfo, additionnalContentForMainCard()}};
}

QVariantMap ItemInterationController::dataFieldContentForNoteAndMore() {
    return fieldContent(true);
}

QVariantMap ItemInterationController::additionnalContentNoteAndMore() {
    // An item without stored tab reports tabNote; setTabSelected knows this default and does not
    // store it.
    return {{kTabSelected, tabSelected().value_or(QStringLiteral("tabNote"))}};
}

QVariantMap ItemInterationController::dataContentForNoteAndMore() {
    return {{kFieldInfo, dataFieldContentForNoteAndMore()}, {kAdditionalInfo, additionnalContentNoteAndMore()}};
}

void ItemInterationController::setFieldContent(const QVariantMap& content, bool visibleInThumbnail) {
    const QVariantMap fields = content.value(kFieldInfo).toMap();
    // Names the item has no field for are skipped, and flags are raised just for fields that
    // report a change, so writing back unchanged content need not cause a save.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const FieldICPtr field = getFieldInteractionControllerForFieldName(it.key());
        if (field && field->setValueFromDictionary(it.value().toMap()))
            changeOccuredAndIsVisibleInThumbnail(visibleInThumbnail, false);
    }
}

void ItemInterationController::setValueForDataContent(const QVariantMap& content) {
    setFieldContent(content, true);
    // A picture chosen on the card comes back with the address it was taken from.
    const QVariantMap additional = content.value(kAdditionalInfo).toMap();
    const QImage icon = additional.value(kIconImage).value<QImage>();
    if (!icon.isNull())
        (void)setIcon(icon, additional.value(kIconURL).toString());
}

void ItemInterationController::setValueForNoteContent(const QVariantMap& content) {
    setFieldContent(content, false);
    const QVariantMap additional = content.value(kAdditionalInfo).toMap();
    // Without the entry the stored tab stays; reading it unchecked would give an empty name and
    // overwrite the tab.
    if (additional.contains(kTabSelected))
        setTabSelected(additional.value(kTabSelected).toString());
}

QString ItemInterationController::structureID() {
    // An item of the templates store is its own structure. Others answer with the id of their
    // template, or with an empty text when they were made from a kind's default configuration.
    if (isConfigStore())
        return itemID();
    const ManagedObjectPtr model = TemplateConfigItem();
    return model ? model->stringValue(QStringLiteral("ITEM_ID")) : QString();
}

std::optional<QString> ItemInterationController::XIBName() const {
    if (informationIsNotAvailable())
        return std::nullopt;
    // The layout stored with the item comes first; that of its kind serves records without one.
    const QString own = item_->stringValue(QStringLiteral("XIB_NAME"));
    if (!own.isEmpty())
        return upgradeXibNameFor(own);
    const ManagedObjectPtr kind = item_->object(QStringLiteral("TYPE_REL"));
    return kind ? std::optional<QString>(kind->stringValue(QStringLiteral("XIB_NAME"))) : std::nullopt;
}

QString ItemInterationController::upgradeXibNameFor(const QString& name) {
    // Applied when the name is read: the stored name stays as it is, and each name but this one
    // passes through unchanged.
    return name == QLatin1String("PlatinumCreditCard") ? QStringLiteral("NormalCreditCard") : name;
}

// ---- Tab and side ------------------------------------------------------------------------------------------

std::optional<QString> ItemInterationController::currentTab() const {
    // Separates a record without tab value from one with a stored text, a difference that
    // setTabSelected relies on.
    if (informationIsNotAvailable() || !item_->hasValue(kTab))
        return std::nullopt;
    return item_->stringValue(kTab);
}

std::optional<QString> ItemInterationController::tabSelected() const {
    std::optional<QString> stored = currentTab();
    if (!stored)
        return std::nullopt;
    // Tab and side share one attribute as joined text: "tabNotebackSide" is the tab "tabNote" seen
    // from the back. Taking out both side names leaves the tab.
    stored->remove(kBackSide);
    stored->remove(kFrontSide);
    // A side stored before any tab leaves no tab name: that reads as no tab at all.
    if (stored->isEmpty())
        return std::nullopt;
    return stored;
}

std::optional<QString> ItemInterationController::cardSide() const {
    if (informationIsNotAvailable())
        return std::nullopt;
    const std::optional<QString> stored = currentTab();
    // The front is the default, both for a record without value and for a stored tab that carries
    // no side.
    return stored && stored->contains(kBackSide) ? kBackSide : kFrontSide;
}

void ItemInterationController::storeTab(const QString& text) {
    (void)item_->setValue(kTab, text);
}

void ItemInterationController::setTabSelected(const QString& tab) {
    if (informationIsNotAvailable() || tabSelected() == std::optional<QString>(tab))
        return;
    // tabNote is what an item without stored tab already reports, so choosing it there is no
    // change and must not mark the item as modified.
    if (!currentTab() && tab == QLatin1String("tabNote"))
        return;
    // The current side is read before the attribute is overwritten and is joined to the new tab,
    // so changing tabs does not turn the card.
    storeTab(tab + cardSide().value_or(kFrontSide));
    changeOccuredAndIsVisibleInThumbnail(false, false);
}

void ItemInterationController::setCardSide(const QString& side) {
    if (informationIsNotAvailable() || cardSide() == std::optional<QString>(side))
        return;
    // The current tab is kept in front of the new side. Without a tab the side stands alone, as in
    // "backSide", which tabSelected reads as no tab.
    storeTab(tabSelected().value_or(QString()) + side);
    // Turning the card asks for a new thumbnail, which a change of tab does not.
    changeOccuredAndIsVisibleInThumbnail(true, false);
}

// ---- Background and labels ---------------------------------------------------------------------------------

std::optional<QString> ItemInterationController::templateBackground() {
    // An item made from a kind's default configuration has no template and so gives no background.
    // A template answers through the templates-store branch of getBackgroundImageFile, with a
    // translated name.
    const ItemICPtr model = templateConfigItemIC();
    return model ? model->getBackgroundImageFile() : std::nullopt;
}

std::optional<QString> ItemInterationController::getBackgroundImageFile() {
    if (informationIsNotAvailable())
        return std::nullopt;
    const QString own = item_->stringValue(kBackground);
    // In the templates store the name goes through the translations and nothing is written. The
    // branch also ends the search there, so a template does not look for a template of its own.
    if (isConfigStore())
        return own.isEmpty() ? std::nullopt
                             : std::optional<QString>(LocaleManager::translate(own, QStringLiteral("XIB")));
    if (!own.isEmpty())
        return own;
    // Tested before the template is asked, so that a document item without background does not get
    // the template's written into its record.
    if (hasFileDocument())
        return std::nullopt;
    const std::optional<QString> fromTemplate = templateBackground();
    if (!fromTemplate || fromTemplate->isEmpty())
        return std::nullopt;
    (void)item_->setValue(kBackground, *fromTemplate);
    // This getter writes: the background found in the template is stored in the item on first use,
    // so later reads end at the item's own name. The flag makes sure that the next commit includes
    // it.
    changeOccuredAndIsVisibleInThumbnail(false, false);
    return fromTemplate;
}

void ItemInterationController::setCustomBackgoundImageFile(const QString& name) {
    if (informationIsNotAvailable())
        return;
    (void)item_->setValue(kBackground, name.isEmpty() ? QVariant() : QVariant(name));
    changeOccuredAndIsVisibleInThumbnail(true, false);
}

void ItemInterationController::resetCustomBackground() {
    // Puts the template's background in place of the custom one. When the template gives none, the
    // stored name is cleared.
    setCustomBackgoundImageFile(templateBackground().value_or(QString()));
}

bool ItemInterationController::needBackgroundField() {
    return CardLayoutPainter::needBackgroundField(getBackgroundImageFile().value_or(QString()));
}

bool ItemInterationController::labelIsOnDarkBackground() {
    // The painter's rule: no background name at all is light, an empty one dark.
    return CardLayoutPainter::labelIsOnDarkBackground(getBackgroundImageFile().value_or(QString()));
}

QColor ItemInterationController::labelTextColor() {
    return labelIsOnDarkBackground() ? whiteColor() : blackColor();
}

// ---- Orders and category -----------------------------------------------------------------------------------

double ItemInterationController::order() const {
    return informationIsNotAvailable() ? 0.0 : item_->doubleValue(QStringLiteral("ORDER"));
}

double ItemInterationController::allOrder() const {
    return informationIsNotAvailable() ? 0.0 : item_->doubleValue(QStringLiteral("ALL_ORDER"));
}

double ItemInterationController::favoriteOrder() const {
    return informationIsNotAvailable() ? 0.0 : item_->doubleValue(QStringLiteral("FAV_ORDER"));
}

void ItemInterationController::setOrderValue(const QString& attribute, double order) {
    // An equal order is not written again, which spares a save. The hasValue test matters for 0: a
    // record without order must still receive it, even if a missing value reads as 0.
    if (!item_ || (item_->hasValue(attribute) && item_->doubleValue(attribute) == order))
        return;
    (void)item_->setValue(attribute, order);
    changeOccuredAndIsVisibleInThumbnail(false, false);
}

void ItemInterationController::setOrder(double order) {
    setOrderValue(QStringLiteral("ORDER"), order);
}

void ItemInterationController::setAllOrder(double order) {
    setOrderValue(QStringLiteral("ALL_ORDER"), order);
}

void ItemInterationController::setFavoriteOrder(double order) {
    setOrderValue(QStringLiteral("FAV_ORDER"), order);
}

std::optional<QString> ItemInterationController::categoryID() const {
    if (informationIsNotAvailable())
        return std::nullopt;
    // Despite its name the attribute holds the category's id: creation fills it from catID().
    return item_->stringValue(QStringLiteral("CAT_NAME"));
}

// ---- Templates -------------------------------------------------------------------------------------------------

bool ItemInterationController::isConfigStore() const {
    // The templates store is recognised by its name; a controller without store counts as
    // belonging to a user's store.
    return context_ && context_->name() == ContextObjectFactory::configName();
}

bool ItemInterationController::isDefaultConfig() const {
    // In the templates store IS_DEFAULT is "Y" for a kind's default configuration and "P" for a
    // template.
    return isConfigStore() && item_ && item_->stringValue(QStringLiteral("IS_DEFAULT")) == QLatin1String("Y");
}

bool ItemInterationController::isTemplateConfig() const {
    // Whatever in the templates store is not marked "Y" counts as a template, a missing mark
    // included.
    return isConfigStore() && !isDefaultConfig();
}

bool ItemInterationController::templateIsGeneric() const {
    return !informationIsNotAvailable() &&
           item_->stringValue(QStringLiteral("PREVIEW_SECTION")) == QLatin1String("0-GENERIC");
}

ManagedObjectPtr ItemInterationController::getSpecificItemGenericPicture() {
    // Templates only: a kind's default configuration may carry the same layout.
    const QList<ManagedObjectPtr> found =
        fetchConfigItems(Predicate::like(QStringLiteral("XIB_NAME"), QStringLiteral("Generic_Picture"),
                                         Predicate::CaseInsensitive | Predicate::DiacriticInsensitive) &&
                         Predicate::equal(QStringLiteral("IS_DEFAULT"), QStringLiteral("P")));
    return found.isEmpty() ? nullptr : found.first();
}

ItemICPtr ItemInterationController::createNewItemInterationControllerGenericIntoCatIC(
    const std::shared_ptr<CategoryInteractionController>& categoryIC) {
    const ItemICPtr model = ItemInterationControllerWithItem(getSpecificItemGenericPicture());
    return model ? createNewItemInterationControllerIntoCatIC(categoryIC, model, 0) : nullptr;
}

ItemICPtr ItemInterationController::createNewItemInterationControllerIntoCatIC(
    const std::shared_ptr<CategoryInteractionController>& categoryIC, const ItemICPtr& templateIC, qint64 fileSize) {
    if (!categoryIC || !categoryIC->coreDataCategory()) {
        ErrorManagement::displayCriticalErrorMessage(QStringLiteral("categoryIC cannot be null at itemcreation time"));
        return nullptr;
    }
    const ManagedObjectPtr model = templateIC ? templateIC->dbItem() : nullptr;
    // The record goes into the category's context, which can belong to another store than the
    // template.
    ManagedObjectContext* moc = categoryIC->coreDataCategory()->managedObjectContext();
    if (!model || !moc)
        return nullptr;
    const ManagedObjectPtr record = moc->insertNewObject(QStringLiteral("ITEM"));
    if (!record)
        return nullptr;
    // Both ids start out equal. A copy made by ItemICFactory sets a new ITEM_ID explicitly.
    const QString identifier = CryptoHelper::getUUID();
    record->setValue(QStringLiteral("ITEM_ID"), identifier);
    record->setValue(QStringLiteral("itemIdAtCreation"), identifier);
    record->setValue(QStringLiteral("defaultIcon"), model->value(QStringLiteral("defaultIcon")));
    // The kind is kept by name because item and kind may live in different stores. The relation
    // itself is set further down, and only when both share one context.
    const ManagedObjectPtr kind = model->object(QStringLiteral("TYPE_REL"));
    record->setValue(QStringLiteral("CONFIG_TYPENAME"), kind ? kind->value(QStringLiteral("NAME")) : QVariant());
    // Holds the template's id, although the attribute speaks of a name. Leaving it out for a
    // default configuration is what makes TemplateConfigItem answer nullptr later.
    if (!templateIC->isDefaultConfig())
        record->setValue(QStringLiteral("TEMPLATE_ITEMNAME"), model->value(QStringLiteral("ITEM_ID")));
    record->setValue(QStringLiteral("XIB_NAME"), templateIC->XIBName().value_or(QString()));
    record->setValue(QStringLiteral("CREATED_DATE"), FileRepresentation::timeStamp());
    record->setValue(QStringLiteral("CAT_NAME"), categoryIC->catID().value_or(QString()));
    record->setValue(kStatus, 0);
    if (templateIC->isDefaultConfig()) {
        // A template made inside the templates store from a kind's default configuration.
        if (kind && kind->managedObjectContext() == moc) {
            // Both ends of the relation are written, so the new template can be reached from its
            // kind as well.
            record->setObject(QStringLiteral("TYPE_REL"), kind);
            kind->addObject(QStringLiteral("ITEM_REL"), record);
        }
        record->setValue(QStringLiteral("IS_DEFAULT"), QStringLiteral("P"));
    }

    // Encryption is set up before any text is written, because the title and field setters encrypt
    // with the key of the device named in the record.
    const ItemICPtr created = ItemInterationControllerWithItem(record);
    if (!created->initEncryptionPropertiesWithFileSize(fileSize)) {
        // Nothing half-made may reach the database at the next save.
        moc->deleteObject(record);
        return nullptr;
    }
    (void)created->setTitle(templateIC->templateIsGeneric() ? QString() : templateIC->title().value_or(QString()));
    if (const auto background = templateIC->getBackgroundImageFile())
        created->setCustomBackgoundImageFile(*background);
    if (!created->isConfigStore()) {
        // Values are read through the template's field controllers and written through new ones
        // for the new record. Copying the stored form would not do, since the two items can be
        // encrypted for different devices.
        for (const FieldICPtr& templateField : templateIC->FieldInteractionControllers()) {
            const FieldICPtr field = FieldInteractionController::FieldInteractionControlleWithITEM_FIELD(
                templateField->configField(), record);
            (void)created->setValueForFieldIC(templateField->value().value_or(QString()), field);
            (void)created->setJavaPathForFieldIC(templateField->javaPath().value_or(QString()), field);
            (void)created->setURLForFieldIC(templateField->urlPath().value_or(QString()), field);
        }
    }
    // The random number runs from 1 to 100, so the fraction lies between 0.01 and 1.00. With a
    // highest order of 7 the new item gets a place from 8.01 to 9.00, behind the others, and two
    // items made from the same maximum seldom share a place.
    const double fraction = double(QRandomGenerator::global()->generate() % 100 + 1) / 100.0;
    const double order = double(categoryIC->maxOrder() + 1) + fraction;
    created->setOrder(order);
    created->setAllOrder(order);
    created->setFavoriteOrder(order);
    return created;
}

bool ItemInterationController::initEncryptionPropertiesWithFileSize(qint64 fileSize) {
    // When encryption is not active for this size, the item is left without device id, which is
    // how isProtectedByEncryption knows it as unencrypted. That counts as success.
    if (!EncFileManagement::sharedInstance().AES256EncryptionActiveForFileSize(fileSize))
        return true;
    // Items of the templates store share one fixed device id; a user's item takes the id of the
    // device it is made on.
    const QString device = isConfigStore() ? DataKeyFactory::ConfigurationDeviceID : CryptoHelper::getDeviceID();
    const std::optional<SecureBytes> key = DataKeyFactory::sharedInstance().getDataKeyForDevice(device);
    // The key is fetched before the record is touched, so a failure leaves no device id behind
    // whose key is missing.
    if (!key) {
        QV_LOG(QStringLiteral("Error : not key available"));
        return false;
    }
    (void)item_->setValue(QStringLiteral("ENCRYPT_DEVICE"), device);
    // The kept id must follow the attribute, or deviceID() could go on giving an earlier, empty
    // answer.
    deviceID_ = device;
    deviceIDHasBeenCopyed_ = true;
    // A watched store keeps the key in its per-device key file.
    if (context_ && context_->synchronized())
        (void)context_->addKeyInContextWithDataKey(*key, device);
    changeOccuredAndIsVisibleInThumbnail(false, true);
    return true;
}

ManagedObjectPtr ItemInterationController::DefaultConfigItem() {
    if (informationIsNotAvailable())
        return nullptr;
    // Kept once found. A failed look-up leaves the member null, so the next call searches again.
    if (!DefaultConfigItem_)
        DefaultConfigItem_ = ItemConfigLookups::defaultConfigOf(*item_);
    return DefaultConfigItem_;
}

ManagedObjectPtr ItemInterationController::TemplateConfigItem() {
    if (informationIsNotAvailable())
        return nullptr;
    if (templateConfigItem_)
        return templateConfigItem_;
    // Two rounds are enough: the first looks for the stored text as an id, and if that fails,
    // upgradeTemplateName takes it as a title and stores the matching template's id. The second
    // round reads the attribute again and finds that id. The limit also rules out an endless loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString name = item_->stringValue(QStringLiteral("TEMPLATE_ITEMNAME"));
        if (name.isEmpty())
            return nullptr; // made from a kind's default configuration
        const QList<ManagedObjectPtr> found = fetchConfigItems(Predicate::equal(QStringLiteral("ITEM_ID"), name));
        // More than one match is treated like none, so that no template is picked by chance.
        if (found.size() == 1) {
            templateConfigItem_ = found.first();
            return templateConfigItem_;
        }
        if (attempt == 0 && !upgradeTemplateName())
            return nullptr;
    }
    return nullptr;
}

ItemICPtr ItemInterationController::templateConfigItemIC() {
    // Makes a new controller for each call; what is kept is the template's record. Without a
    // template the factory method passes the nullptr on.
    return ItemInterationControllerWithItem(TemplateConfigItem());
}

std::optional<QString> ItemInterationController::defaultTemplateTitle() {
    const ItemICPtr config = ItemInterationControllerWithItem(DefaultConfigItem());
    return config ? config->title() : std::nullopt;
}

std::optional<QList<ManagedObjectPtr>> ItemInterationController::itemInConfigHavingName(const QString& name) {
    if (informationIsNotAvailable())
        return std::nullopt;
    QList<ManagedObjectPtr> matches;
    // Titles are stored encrypted, so the store cannot filter by them: the items are fetched with
    // an empty predicate and decrypted one by one. The comparison uses the stored title, not the
    // translated one that title() shows.
    for (const ManagedObjectPtr& candidate : fetchConfigItems(Predicate())) {
        if (candidate->decryptedText(kTitle) == std::optional<QString>(name))
            matches.append(candidate);
    }
    return matches;
}

bool ItemInterationController::upgradeTemplateName() {
    const QString oldName = item_ ? item_->stringValue(QStringLiteral("TEMPLATE_ITEMNAME")) : QString();
    const auto matches = itemInConfigHavingName(oldName);
    // Just one template may carry the title. With several, the item could be tied to the wrong one
    // for good, so the attribute is left as it is and an error is shown.
    if (!matches || matches->size() != 1) {
        ErrorManagement::displayCriticalErrorMessage(
            QStringLiteral("DB config Issue with template Name:%1").arg(oldName));
        return false;
    }
    (void)item_->setValue(QStringLiteral("TEMPLATE_ITEMNAME"), matches->first()->value(QStringLiteral("ITEM_ID")));
    changeOccuredAndIsVisibleInThumbnail(false, false);
    // The record is written at once; the item's information file follows with its next commit.
    (void)EncFileManagement::sharedInstance().saveDBInContext(contextOfRecord(item_));
    return true;
}

QString ItemInterationController::expectedTitleFromTemplate() {
    return title().value_or(QString());
}

void ItemInterationController::triggerChangeValueForKey(const QString& key) {
    // A receiver may drop the last reference to this controller: it is not touched again after that.
    const QPointer<ItemInterationController> alive(this);
    // The shared signal goes out first and carries the controller, for receivers that follow items
    // in general. The controller's own signal follows, for those connected to this one object.
    emit ItemValueChanges::instance().valueChanged(this, key);
    if (alive)
        emit valueChanged(key);
}
