#include "browser/search/ItemSearch.h"

#include "browser/list/ItemListModel.h"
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

bool ItemSearch::keptCategoryHasItems(const CategoryPtr& category) {
    if (!hasItemsOf_ || hasItemsOf_->first != category.get()) {
        hasItemsOf_.emplace(category.get(), categoryHasItems(category));
    }
    return hasItemsOf_->second;
}

QList<ManagedObjectPtr> ItemSearch::matching(const QString& text, const QList<ManagedObjectPtr>& candidates) {
    return ContextManagement::itemsMatchingSearchString(text, candidates);
}

QList<ItemSearch::ItemPtr> ItemSearch::controllersFor(const QList<ManagedObjectPtr>& records) {
    if (!records.isEmpty() && records == lastRecords_) {
        return lastItems_;
    }
    if (++listing_ == 0) {
        // The counter went round: older marks could match it again.
        std::fill(lastListed_.begin(), lastListed_.end(), 0);
        listing_ = 1;
    }
    QList<ItemPtr> items;
    items.reserve(records.size());
    for (const ManagedObjectPtr& record : records) {
        if (!record) {
            continue;
        }
        Kept& kept = controllers_[record.get()];
        if (!kept.item) {
            ItemPtr item = ItemInterationController::ItemInterationControllerWithItem(record);
            if (!item) {
                controllers_.remove(record.get());
                continue;
            }
            remember(kept, std::move(item));
        }
        quint32& listed = lastListed_[size_t(kept.idNumber)];
        if (listed == listing_) {
            continue; // another record of this id ranked higher
        }
        listed = listing_;
        items.append(kept.item);
    }
    lastRecords_ = records;
    lastItems_ = items;
    return items;
}

void ItemSearch::keep(const QList<ItemPtr>& items) {
    for (const ItemPtr& item : items) {
        const ManagedObjectPtr record = item ? item->dbItem() : nullptr;
        if (record && !controllers_.contains(record.get())) {
            remember(controllers_[record.get()], item);
        }
    }
}

void ItemSearch::remember(Kept& kept, ItemPtr item) {
    const QString id = item->itemID();
    kept.item = std::move(item);
    const auto known = numberOfId_.constFind(id);
    if (known != numberOfId_.constEnd()) {
        kept.idNumber = *known;
        return;
    }
    kept.idNumber = qsizetype(lastListed_.size());
    numberOfId_.insert(id, kept.idNumber);
    lastListed_.push_back(0);
}

void ItemSearch::keepOnce(const ItemListModel& shown) {
    if (controllers_.isEmpty()) {
        keep(shown.items());
    }
}
