#include "browser/list/ItemChangeDecision.h"

#include "platform/Notifications.h"

namespace ItemChangeDecision {

Action decide(const QString& changeType, const QStringList& changedCategoryIds, const Shown& shown) {
    namespace T = Notifications::ItemChangeType;
    const Action refresh = shown.searchActive ? Action::Search : Action::Merge;
    if (changeType == T::itemChangeCreation || changeType == T::itemChangeUpdateiCloud ||
        changeType == T::itemChangeDeleteiCloud) {
        if (shown.isSmartView) {
            return refresh;
        }
        return !shown.categoryId.isEmpty() && changedCategoryIds.contains(shown.categoryId) ? refresh : Action::Nothing;
    }
    if (changeType == T::itemChangeUpdate) {
        if (shown.searchActive) {
            return Action::Search;
        }
        // "All" and favourites show changed items through the items' own signals; other smart views may gain or
        // lose members with any change, so they are rebuilt.
        if (shown.isSmartView && shown.smartViewType != 2 && shown.smartViewType != 3) {
            return Action::Rebuild;
        }
    }
    return Action::Nothing;
}

} // namespace ItemChangeDecision
