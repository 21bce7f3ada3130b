/*
 * Answers questions about one template record from its attributes, and tolerates a null record
 * throughout. The text in SEARCH_CRITERIA is reduced to a number that the availability tests
 * share. A title passes through decryption, then translation, and is folded only for comparison.
 * Availability for the user also depends on a list kept in the user defaults.
 */
#include "model/templates/PreviewIC.h"

#include "model/text/StringUtil.h"
#include "platform/UserDefaults.h"
#include "store/resources/LocaleManager.h"

namespace {
const QString kCriteria = QStringLiteral("SEARCH_CRITERIA");
} // namespace

namespace PreviewIC {

bool isPreview(const ManagedObjectPtr& item) {
    return item && item->stringValue(QStringLiteral("IS_DEFAULT")) == QLatin1String("P");
}

bool isAvailableForUser(const ManagedObjectPtr& item) {
    // The value 2 is tested as a bit: an availability of 2 or 3 passes, 1 or 4 does not. These
    // checks on the record come before the user defaults are read.
    if (!item || (item->integerValue(QStringLiteral("deviceAvailability")) & 2) == 0 || searchCriteria(item) == 2)
        return false;
    const QStringList kept = UserDefaults::sharedInstance().value(QStringLiteral("Localizations")).toStringList();
    // If the setting holds no list, no template is available to the user.
    return kept.contains(item->stringValue(QStringLiteral("CAT_NAME")));
}

bool isAvailableForUserAllOverTheWorld(const ManagedObjectPtr& item) {
    return item && searchCriteria(item) != 2;
}

std::optional<QString> englishTitle(const ManagedObjectPtr& item) {
    return item ? item->decryptedText(QStringLiteral("ENC_ITEM_NAME")) : std::nullopt;
}

// The decrypted English text is the lookup key. No value means it could not be read, which callers
// can tell from an empty title.
std::optional<QString> title(const ManagedObjectPtr& item) {
    const std::optional<QString> english = englishTitle(item);
    return english ? std::optional<QString>(LocaleManager::translate(*english, QStringLiteral("Default Value")))
                   : std::nullopt;
}

QString masterType(const ManagedObjectPtr& item) {
    return item ? item->stringValue(QStringLiteral("CONFIG_TYPENAME")) : QString();
}

void setMasterType(const ManagedObjectPtr& item, const QString& type) {
    if (item)
        (void)item->setValue(QStringLiteral("CONFIG_TYPENAME"), type);
}

bool contains(const ManagedObjectPtr& item, const QString& text) {
    // Answered before the title is decrypted, so even a template with an unreadable title matches
    // an empty text.
    if (text.isEmpty())
        return true;
    const std::optional<QString> name = title(item);
    // Both sides must be folded the same way or accents and case would prevent a match. The search
    // runs on the translated title, not on the English one.
    return name && StringUtil::foldForSearch(*name).contains(StringUtil::foldForSearch(text));
}

bool isOfType(const ManagedObjectPtr& item, const QString& kindName) {
    const ManagedObjectPtr kind = item ? item->object(QStringLiteral("TYPE_REL")) : nullptr;
    return kind && kind->stringValue(QStringLiteral("NAME")) == kindName;
}

bool isAlawaysAvailableInSearch(const ManagedObjectPtr& item) {
    return item && item->stringValue(kCriteria) == QLatin1String("ALWAYS");
}

int searchCriteria(const ManagedObjectPtr& item) {
    const QString criteria = item ? item->stringValue(kCriteria) : QString();
    if (criteria == QLatin1String("ALWAYS"))
        return 1;
    if (criteria == QLatin1String("NEVER") || criteria == QLatin1String("PRIVATE_BROWSER_ONLY"))
        return 2;
    return 0;
}

// Not an exact inverse of searchCriteria: a record holding "PRIVATE_BROWSER_ONLY" reads as 2, and
// writing 2 back stores "NEVER".
void setSearchCriteria(const ManagedObjectPtr& item, int criteria) {
    if (!item)
        return;
    switch (criteria) {
    case 0:
        (void)item->setValue(kCriteria, QString(""));
        break;
    case 1:
        (void)item->setValue(kCriteria, QStringLiteral("ALWAYS"));
        break;
    case 2:
        (void)item->setValue(kCriteria, QStringLiteral("NEVER"));
        break;
    // A number outside 0 to 2 leaves the stored criteria unchanged.
    default:
        break;
    }
}

} // namespace PreviewIC
