#pragma once

#include <QString>

// Notifications between the category outline and the item list.
namespace OutlineNotifications {
// Posted by the search bar's Save button. The bool object says whether the new saved search keeps to the shown
// category.
inline const QString CreateNewSmartView = QStringLiteral("CreateNewSmartView");
// Posted after a drop or paste on the outline changed a category's items, so the item list reloads.
inline const QString refreshCategoryContentData = QStringLiteral("refreshCategoryContentData");
} // namespace OutlineNotifications
