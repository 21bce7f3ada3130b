#include "browser/search/ItemSearch.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "store/stores/ContextManagement.h"

#include <algorithm>

namespace {

const QString kOrder = QStringLiteral("ORDER");

} // namespace

QList<ManagedObjectPtr> ItemSearch::allCandidates() {
    ContextManagement& registry = ContextManagement::sharedInstance();
    QList<ManagedObjectPtr> items;
    for (const ContextObjectPtr& store : registry.userAvailableFileContext()) {
        items += registry.itemInContext(store).value_or(QList<ManagedObjectPtr>());
    }
    QList<std::pair<double, ManagedObjectPtr>> ordered;
    ordered.reserve(items.size());
    for (ManagedObjectPtr& item : items) {
        const double order = item->doubleValue(kOrder);
        ordered.append({order, std::move(item)});
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<ManagedObjectPtr> result;
    result.reserve(ordered.size());
    for (auto& entry : ordered) {
        result.append(std::move(entry.second));
    }
    return result;
}

const QList<ManagedObjectPtr>& ItemSearch::keptAllCandidates() {
    if (!allCandidatesRead_) {
        allCandidates_ = allCandidates();
        allCandidatesRead_ = true;
    }
    return allCandidates_;
}

QList<ManagedObjectPtr> ItemSearch::categoryCandidates(const CategoryPtr& category) {
    if (!category) {
        return {};
    }
    QList<ManagedObjectPtr> items = category->itemInCategory();
    const ManagedObjectPtr& record = category->coreDataCategory();
    const QString ownText = record ? record->stringValue(QStringLiteral("search_text")) : QString();
    if (category->smartViewType() == CategoryInteractionController::SavedSearch && !ownText.isEmpty()) {
        items = ContextManagement::itemsMatchingSearchString(ownText, items);
    }
    return items;
}

bool ItemSearch::categoryHasItems(const CategoryPtr& category) {
    return category && category->itemCount() > 0;
}

QList<ManagedObjectPtr> ItemSearch::matching(const QString& text, const QList<ManagedObjectPtr>& candidates) {
    return ContextManagement::itemsMatchingSearchString(text, candidates);
}

QList<ItemSearch::ItemPtr> ItemSearch::controllersFor(const QList<ManagedObjectPtr>& records) {
    QList<ItemPtr> items;
    items.reserve(records.size());
    for (const ManagedObjectPtr& record : records) {
        if (!record) {
            continue;
        }
        ItemPtr& kept = controllers_[record.get()];
        if (!kept) {
            kept = ItemInterationController::ItemInterationControllerWithItem(record);
        }
        if (kept) {
            items.append(kept);
        }
    }
    return items;
}

void ItemSearch::keep(const QList<ItemPtr>& items) {
    for (const ItemPtr& item : items) {
        const ManagedObjectPtr record = item ? item->dbItem() : nullptr;
        if (record && !controllers_.contains(record.get())) {
            controllers_.insert(record.get(), item);
        }
    }
}
