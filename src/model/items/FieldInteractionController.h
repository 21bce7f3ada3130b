#pragma once

#include "store/records/ManagedObject.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class ContextObject;
class FieldInteractionController;
using FieldICPtr = std::shared_ptr<FieldInteractionController>;

// One field of one item: the field's definition (shared by every item of a kind, in the templates store) paired
// with the item's own value record for it. Every read and write of a field's text, form path, the address that
// path was recorded for and the secure-entry flag goes through it, decrypted and encrypted under the item's device.
class FieldInteractionController {
public:
    [[nodiscard]] static FieldICPtr FieldInteractionControlleWithITEM_FIELD(const ManagedObjectPtr& configField,
                                                                            const ManagedObjectPtr& item);
    FieldInteractionController(ManagedObjectPtr configField, ManagedObjectPtr item);

    [[nodiscard]] const ManagedObjectPtr& configField() const { return configField_; }
    [[nodiscard]] const ManagedObjectPtr& DEPRECATED_ITEM() const { return item_; }
    [[nodiscard]] const std::shared_ptr<ContextObject>& context() const { return context_; }
    // The item's value record for this field, found or created on first need; nullptr when the definition has
    // no name (reported each time).
    [[nodiscard]] ManagedObjectPtr fieldValue();
    [[nodiscard]] ManagedObjectPtr DEPRECATED_FIELDVALUE() { return fieldValue(); }
    // Hands over the item's value record for this field when the caller already found it among the item's
    // values (nullptr: the item has none, one is created on first need).
    void useFieldValue(ManagedObjectPtr value);
    ManagedObjectPtr createFieldValueInDB();

    [[nodiscard]] QString fieldType() const;
    [[nodiscard]] QString name();
    [[nodiscard]] int tag() const;
    [[nodiscard]] int mainOrder() const;
    [[nodiscard]] QString textMask() const;
    [[nodiscard]] bool isTemplateConfig() const;

    [[nodiscard]] bool isStringType() const { return fieldType() == QLatin1String("String"); }
    [[nodiscard]] bool isUserNameType() const { return fieldType() == QLatin1String("UserName"); }
    [[nodiscard]] bool isLongStringType() const { return fieldType() == QLatin1String("Long String"); }
    [[nodiscard]] bool isAlphaNumericIDType() const { return fieldType() == QLatin1String("AlphaNumeric ID"); }
    [[nodiscard]] bool isNumericIDType() const { return fieldType() == QLatin1String("Numeric ID"); }
    [[nodiscard]] bool isPhoneNumberType() const { return fieldType() == QLatin1String("Phone Number"); }
    [[nodiscard]] bool isEmailType() const { return fieldType() == QLatin1String("Email"); }
    [[nodiscard]] bool isPasswordType() const { return fieldType() == QLatin1String("Password"); }
    [[nodiscard]] bool isNumericPasswordType() const { return fieldType() == QLatin1String("Numeric Password"); }
    [[nodiscard]] bool isURLType() const;
    [[nodiscard]] bool isIconType() const { return fieldType() == QLatin1String("ImageButton"); }
    [[nodiscard]] bool isDateType() const { return fieldType() == QLatin1String("Date"); }
    [[nodiscard]] bool isMonthYearType() const { return fieldType() == QLatin1String("MonthYear"); }
    [[nodiscard]] bool isTimeType() const { return fieldType() == QLatin1String("Time"); }
    [[nodiscard]] bool isValueType() const { return possibleValue().has_value(); }

    // The field's text: translated through "Default Value" in the templates store; nothing for an icon field of
    // a user item, for no value and for a value that does not decrypt.
    [[nodiscard]] std::optional<QString> value();
    // The same text, read without creating the value record when the item has none (for searching).
    [[nodiscard]] std::optional<QString> storedValue();
    [[nodiscard]] std::optional<QString> englishValue();
    // Writes a new text (and forgets the address its form path was recorded for). False when the text is the
    // current one, or when the item's data key is not loaded: the stored value is then left as it is.
    bool setValue(const QString& text);
    // {"text", "tag", "type"}.
    [[nodiscard]] QVariantMap toDictionary();
    bool setValueFromDictionary(const QVariantMap& dictionary);

    [[nodiscard]] std::optional<QString> javaPath();
    bool setJavaPath(const QString& path);
    [[nodiscard]] std::optional<QString> urlPath();
    bool setURLPath(const QString& url);

    [[nodiscard]] bool isSecureTextEntry();
    void setSecureTextEntry(bool secure);

    // The picker choices, or nothing for a free field.
    [[nodiscard]] std::optional<QStringList> possibleValue() const;
    // Tags above 90 belong to the note, address and web card.
    [[nodiscard]] bool isFieldInNoteAddressOrWEBSection() const { return tag() > 90; }
    [[nodiscard]] bool needLinkToPrivateBrowser() const;

    // Actions.
    void copyIntoPasteboard();
    void showPassword();
    void openURL();
    static void openURLFieldName(const QString& fieldName, const ManagedObjectPtr& item);

    [[nodiscard]] QString niceURL();
    [[nodiscard]] QString quotedValue();
    [[nodiscard]] QString copyIcon();

    // ---- Main-information strip -------------------------------------------------------------------------------
    // The field is offered in the strip and has a text.
    [[nodiscard]] bool isMainInformation();
    // One component per entry: {"string", "action", "toolTip"} (or a lone {"string"} label in front).
    [[nodiscard]] QList<QVariantMap> mainInformationComponents();
    // The glyph of the icon, preceded by the label the first time a label is due (`alreadyEmbedded` tracks it).
    [[nodiscard]] QString componentStringWithLabelString(const QString& label, const QString& iconName,
                                                         bool* alreadyEmbedded) const;
    [[nodiscard]] QStringList mainIdentifiers();
    [[nodiscard]] static QString identifierFromFieldName(const QString& fieldName, int index);
    [[nodiscard]] static QString fieldNameFromIdentifier(const QString& identifier);
    [[nodiscard]] static int indexInfoFromIdentifier(const QString& identifier);
    // The key's entry of the component at the index: "" past the last component, nothing when it lacks the key.
    [[nodiscard]] QVariant valueAtIndex(int index, const QString& key);
    // The same by identifier; nothing (logged) for an identifier of another field.
    [[nodiscard]] QVariant informationForIndentifier(const QString& identifier, const QString& key);
    [[nodiscard]] QVariant mainInformationForIndentifier(const QString& identifier) {
        return informationForIndentifier(identifier, QStringLiteral("string"));
    }
    [[nodiscard]] QVariant mainInformationImageForIdentifier(const QString& identifier) {
        return informationForIndentifier(identifier, QStringLiteral("image"));
    }
    [[nodiscard]] QVariant mainInformationTooltipForIndentifier(const QString& identifier) {
        return informationForIndentifier(identifier, QStringLiteral("toolTip"));
    }
    [[nodiscard]] bool hasActionAtIndex(int index);
    void executeActionAtIndex(int index);
    [[nodiscard]] bool hasActionForIndentifier(const QString& identifier);
    void executeActionForIndentifier(const QString& identifier);

    // Re-encrypts the text, form path and address from the old data key to the new one; true when any was.
    // Nothing is saved.
    bool reencryptFieldWithOldKey(QByteArrayView oldKey, QByteArrayView newKey);

    // Names the field; never its text.
    [[nodiscard]] QString description() const;

    // The item's data key is loaded, or the item is stored in clear.
    [[nodiscard]] static bool isEncryptionKeyAvailableForItem(const ManagedObjectPtr& item);

private:
    [[nodiscard]] bool isIdentifierOfThisField(const QString& identifier);
    [[nodiscard]] bool flag(const char* attribute) const;
    [[nodiscard]] std::optional<QString> decrypted(const QString& attribute);
    [[nodiscard]] std::optional<QString> shownText(std::optional<QString> text) const;
    // The item's value record for this field when it has one (looked up once), never created.
    [[nodiscard]] ManagedObjectPtr storedFieldValue();
    bool encrypt(const QString& attribute, const QString& text);

    ManagedObjectPtr configField_;
    ManagedObjectPtr fieldValue_;
    bool fieldValueLookedUp_ = false; // the item's values were searched once
    ManagedObjectPtr item_;
    std::shared_ptr<ContextObject> context_;
};
