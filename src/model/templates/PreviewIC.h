#pragma once

#include "store/records/ManagedObject.h"

#include <QString>

// What a template (an ITEM of the templates store marked "P") answers about itself: availability, titles, kind,
// search criteria and title matching. Free functions over the record.
namespace PreviewIC {

[[nodiscard]] bool isPreview(const ManagedObjectPtr& item);
// The desktop bit of its availability is set, its criteria allow it and its localisation group is kept.
[[nodiscard]] bool isAvailableForUser(const ManagedObjectPtr& item);
[[nodiscard]] bool isAvailableForUserAllOverTheWorld(const ManagedObjectPtr& item);
[[nodiscard]] inline bool isAvailableForTest(const ManagedObjectPtr&) {
    return true;
}
// The stored English title; nothing when it does not decrypt.
[[nodiscard]] std::optional<QString> englishTitle(const ManagedObjectPtr& item);
// The English title translated through "Default Value".
[[nodiscard]] std::optional<QString> title(const ManagedObjectPtr& item);
[[nodiscard]] QString masterType(const ManagedObjectPtr& item);
void setMasterType(const ManagedObjectPtr& item, const QString& type);
// YES for an empty text; else the title contains it, ignoring case, accents and character width.
[[nodiscard]] bool contains(const ManagedObjectPtr& item, const QString& text);
[[nodiscard]] bool isOfType(const ManagedObjectPtr& item, const QString& kindName);
[[nodiscard]] bool isAlawaysAvailableInSearch(const ManagedObjectPtr& item);
// 1 "ALWAYS", 2 "NEVER" or "PRIVATE_BROWSER_ONLY", 0 anything else.
[[nodiscard]] int searchCriteria(const ManagedObjectPtr& item);
void setSearchCriteria(const ManagedObjectPtr& item, int criteria);

} // namespace PreviewIC
