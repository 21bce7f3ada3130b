#pragma once

#include <QString>
#include <QStringList>

// What the item list does when items change somewhere ("changeOnItem"): nothing, merge the category's items
// again, clear and rebuild the list, or run the current search again. A pure function so the whole table can be
// tested without a store.
namespace ItemChangeDecision {

enum class Action { Nothing, Merge, Rebuild, Search };

struct Shown {
    QString categoryId; // empty for a smart view without a record
    bool isSmartView = false;
    int smartViewType = 0; // 2 "All", 3 favourites, 6 saved search
    bool searchActive = false;
};

[[nodiscard]] Action decide(const QString& changeType, const QStringList& changedCategoryIds, const Shown& shown);

} // namespace ItemChangeDecision
