#pragma once

#include <QString>

// Notifications between the category outline and the item list.
namespace OutlineNotifications {
// Open the editor of a new saved search for the current search text; object: a bool, true when the saved search
// is limited to the shown category.
inline const QString CreateNewSmartView = QStringLiteral("CreateNewSmartView");
// Items or files were added to a category from the outline: the item list reloads the shown category.
inline const QString refreshCategoryContentData = QStringLiteral("refreshCategoryContentData");
} // namespace OutlineNotifications
