/*
 * Gathers the records a search may run over, hands the text matching to ContextManagement, and
 * turns the matches into lists where an item id appears once. Item ids become small numbers
 * through numberOfId(), and each number indexes a mark in lastListed_. A listing call opens a new
 * stamp with startListing(), then asks firstListing() about each number, so repeats are found
 * without clearing anything. The answers of the last call are kept and given back when the same
 * question comes again; placeCandidates() decides whether what was learnt per place still applies.
 */
#include "browser/search/ItemSearch.h"

#include "browser/list/ItemListModel.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "store/stores/ContextManagement.h"

#include <algorithm>

namespace {

const QString kOrder = QStringLiteral("ORDER");

} // namespace

// Reads all stores into one list and sorts light entries of numbers instead of the records. `read`
// stays in reading order until the end, since each entry finds its record by the index `at`.
QList<ManagedObjectPtr> ItemSearch::allCandidates() {
    ContextManagement& registry = ContextManagement::sharedInstance();
    // The saved order of the items, the stores in turn, then each store's own order of records; sorted as plain
    // numbers, the records themselves placed once at the end.
    struct Placed {
        double order = 0;
        int store = 0;
        qint64 key = 0;
        qsizetype at = 0; // in `read`
    };
    QList<ManagedObjectPtr> read;
    std::vector<Placed> ordered;
    int storeNumber = 0;
    for (const ContextObjectPtr& store : registry.userAvailableFileContext()) {
        // Read in the order of the index of the lists, from the index alone (the search's texts are kept apart).
        read += registry.itemListInContext(store, Predicate(), {{QStringLiteral("CAT_NAME"), true}, {kOrder, true}})
                    .value_or(QList<ManagedObjectPtr>());
        ordered.reserve(size_t(read.size()));
        ColumnOf orderColumn;
        // `ordered` and `read` are equally long before each store, so starting at ordered.size()
        // visits just the records this store added.
        for (qsizetype at = qsizetype(ordered.size()); at < read.size(); ++at) {
            const ManagedObjectPtr& item = read[at];
            const QVariant order = valueOf(*item, kOrder, orderColumn);
            // A record without a saved order counts as 0 and so sorts before those with a positive
            // order.
            ordered.push_back({order.isValid() ? order.toDouble() : 0.0, storeNumber, item->primaryKey(), at});
        }
        ++storeNumber;
    }
    // Equal orders fall back to the store number and then the primary key, so the result does not
    // depend on the order of reading.
    const auto before = [](const Placed& a, const Placed& b) {
        if (a.order != b.order) {
            return a.order < b.order;
        }
        return a.store != b.store ? a.store < b.store : a.key < b.key;
    };
    // Each category comes in its saved order already: its run is merged with the others rather than sorted anew.
    std::vector<size_t> runs{0};
    // A run ends wherever an entry belongs before its predecessor. Orders 1, 4, 2, 3 in one store
    // give the starts 0 and 2, and with the end added below the bounds are 0, 2, 4.
    for (size_t at = 1; at < ordered.size(); ++at) {
        if (before(ordered[at], ordered[at - 1])) {
            runs.push_back(at);
        }
    }
    runs.push_back(ordered.size());
    // Each pass merges neighbouring runs in pairs until one is left. Bounds 0, 2, 5, 6 become 0,
    // 5, 6 and then 0, 6; an odd last run is carried over unmerged. Without entries the bounds are
    // 0, 0 and no pass is made.
    while (runs.size() > 2) {
        const size_t count = runs.size() - 1;
        std::vector<size_t> merged{0};
        for (size_t run = 0; run + 2 <= count; run += 2) {
            const auto first = ordered.begin() + qsizetype(runs[run]);
            std::inplace_merge(first, ordered.begin() + qsizetype(runs[run + 1]),
                               ordered.begin() + qsizetype(runs[run + 2]), before);
            merged.push_back(runs[run + 2]);
        }
        if (count % 2 == 1) {
            merged.push_back(runs[count]);
        }
        runs = std::move(merged);
    }
    QList<ManagedObjectPtr> result;
    result.reserve(qsizetype(ordered.size()));
    for (const Placed& entry : ordered) {
        // Each place in `read` belongs to one entry, so its pointer can be moved out here.
        result.append(std::move(read[entry.at]));
    }
    return result;
}

// The flag, not the list, tells whether reading was done, so an empty answer is remembered too.
// Handing out the same list each time also lets placeCandidates() recognise it.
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
    // A saved search narrows its items by its own text first, so the typed text then searches
    // within those results.
    if (category->smartViewType() == CategoryInteractionController::SavedSearch && !ownText.isEmpty()) {
        items = ContextManagement::itemsMatchingSearchString(ownText, items);
    }
    return items;
}

bool ItemSearch::categoryHasItems(const CategoryPtr& category) {
    return category && category->itemCount() > 0;
}

// Remembers the answer for one category, known by its address; asking about another replaces it.
bool ItemSearch::keptCategoryHasItems(const CategoryPtr& category) {
    if (!hasItemsOf_ || hasItemsOf_->first != category.get()) {
        hasItemsOf_.emplace(category.get(), categoryHasItems(category));
    }
    return hasItemsOf_->second;
}

QList<ManagedObjectPtr> ItemSearch::matching(const QString& text, const QList<ManagedObjectPtr>& candidates) {
    return ContextManagement::itemsMatchingSearchString(text, candidates);
}

std::vector<qsizetype> ItemSearch::matchingPlaces(const QString& text, const QList<ManagedObjectPtr>& candidates) {
    return ContextManagement::placesMatchingSearchString(text, candidates);
}

QList<ItemSearch::ItemPtr> ItemSearch::controllersFor(const QList<ManagedObjectPtr>& records) {
    // Empty input skips the shortcut: controllersAt() leaves lastRecords_ empty while lastItems_
    // holds its own answer, which would otherwise be returned here.
    if (!records.isEmpty() && records == lastRecords_) {
        return lastItems_;
    }
    startListing();
    QList<ItemPtr> items;
    items.reserve(records.size());
    for (const ManagedObjectPtr& record : records) {
        const Kept* kept = keptFor(record);
        if (kept && firstListing(kept->idNumber)) {
            items.append(kept->item);
        }
    }
    lastRecords_ = records;
    // lastItems_ is shared with controllersAt(), so its key has to go when this answer replaces
    // the one it described.
    lastPlaces_.clear();
    lastItems_ = items;
    return items;
}

QList<ItemSearch::ItemPtr> ItemSearch::controllersAt(const QList<ManagedObjectPtr>& candidates,
                                                     const std::vector<qsizetype>& places) {
    // Has to come first: it sizes byPlace_ for these candidates and drops the remembered places if
    // the list is a different one. Empty places never take the shortcut, because an empty
    // lastPlaces_ means nothing is remembered.
    if (!placeCandidates(candidates)) {
        controllers_.reserve(candidates.size());
    } else if (!places.empty() && places == lastPlaces_) {
        return lastItems_;
    }
    startListing();
    QList<ItemPtr> items;
    items.reserve(qsizetype(places.size()));
    for (const qsizetype place : places) {
        Kept& placed = byPlace_[size_t(place)];
        if (!placed.item) {
            // The entry is copied into byPlace_ at once, as the pointer leads into controllers_
            // and a later insertion there may move it. When no controller can be made the place
            // stays empty and is tried again next time.
            const Kept* kept = keptFor(candidates[place]);
            if (!kept) {
                continue;
            }
            placed = *kept;
        }
        if (firstListing(placed.idNumber)) {
            items.append(placed.item);
        }
    }
    lastRecords_.clear();
    lastPlaces_ = places;
    lastItems_ = items;
    return items;
}

QList<ManagedObjectPtr> ItemSearch::recordsAt(const QList<ManagedObjectPtr>& candidates,
                                              const std::vector<qsizetype>& places) {
    // Uses its own remembered places and records, so calls to controllersAt() in between do not
    // disturb them.
    if (placeCandidates(candidates) && !places.empty() && places == lastRecordPlaces_) {
        return lastRecordsFound_;
    }
    startListing();
    QList<ManagedObjectPtr> records;
    records.reserve(qsizetype(places.size()));
    for (const qsizetype place : places) {
        const ManagedObjectPtr& record = candidates[place];
        if (!record) {
            continue;
        }
        qsizetype& idNumber = idAtPlace_[size_t(place)];
        // The id is read from the record once per place; later keystrokes on the same candidates
        // use the number alone.
        if (idNumber < 0) {
            idNumber = numberOfId(itemIdOf(record));
        }
        if (firstListing(idNumber)) {
            records.append(record);
        }
    }
    lastRecordPlaces_ = places;
    lastRecordsFound_ = records;
    return records;
}

bool ItemSearch::placeCandidates(const QList<ManagedObjectPtr>& candidates) {
    // Compares the address of the shared data, not the records, so the check costs the same for
    // any length. Because placed_ holds a share of that data, changing the caller's list detaches
    // it to a new address, and the old address cannot be reused meanwhile.
    if (candidates.constData() == placed_.constData() && candidates.size() == placed_.size()) {
        return true;
    }
    placed_ = candidates;
    byPlace_.assign(size_t(candidates.size()), Kept{});
    idAtPlace_.assign(size_t(candidates.size()), -1);
    lastPlaces_.clear();
    lastRecordPlaces_.clear();
    lastRecordsFound_.clear();
    numberOfId_.reserve(candidates.size());
    return false;
}

// The attribute is looked up again only when the entity changes, so one ColumnOf must be used with
// one attribute; with another name it would answer the column of the first.
QVariant ItemSearch::valueOf(const ManagedObject& record, const QString& attribute, ColumnOf& column) {
    if (column.entity != &record.entity()) {
        column.entity = &record.entity();
        column.index = record.entity().attributeIndex(attribute);
    }
    return record.columnValue(column.index);
}

QString ItemSearch::itemIdOf(const ManagedObjectPtr& record) {
    static const QString itemId = QStringLiteral("ITEM_ID");
    static ColumnOf column;
    return isReadable(record) ? valueOf(*record, itemId, column).toString() : QString();
}

void ItemSearch::startListing() {
    // 0 is kept as the mark of an id not yet listed, so the stamp skips it: after 4294967295 the
    // marks are cleared and counting restarts at 1.
    if (++listing_ == 0) {
        // The counter went round: older marks could match it again.
        std::fill(lastListed_.begin(), lastListed_.end(), 0);
        listing_ = 1;
    }
}

// Expects a number from numberOfId(), which made room for its mark. Callers ask in the order of
// the results, so for ids 5, 7, 5 the first 5 and the 7 pass and the second 5 is dropped.
bool ItemSearch::firstListing(qsizetype idNumber) {
    quint32& listed = lastListed_[size_t(idNumber)];
    if (listed == listing_) {
        return false; // another record of this id ranked higher
    }
    listed = listing_;
    return true;
}

const ItemSearch::Kept* ItemSearch::keptFor(const ManagedObjectPtr& record) {
    if (!record) {
        return nullptr;
    }
    // The lookup inserts an empty entry for an unknown record. It is removed again below when no
    // controller can be made, since keep() and keepOnce() take an existing entry for a kept
    // controller.
    Kept& kept = controllers_[record.get()];
    if (!kept.item) {
        ItemPtr item = ItemInterationController::ItemInterationControllerWithItem(record);
        if (!item) {
            controllers_.remove(record.get());
            return nullptr;
        }
        remember(kept, std::move(item));
    }
    return &kept;
}

void ItemSearch::keep(const QList<ItemPtr>& items) {
    for (const ItemPtr& item : items) {
        const ManagedObjectPtr record = item ? item->dbItem() : nullptr;
        // A controller already kept stays, so a record does not change controllers during a
        // search.
        if (record && !controllers_.contains(record.get())) {
            remember(controllers_[record.get()], item);
        }
    }
}

void ItemSearch::remember(Kept& kept, ItemPtr item) {
    // The id is read before the pointer is moved away.
    kept.idNumber = numberOfId(item->itemID());
    kept.item = std::move(item);
}

qsizetype ItemSearch::numberOfId(const QString& id) {
    const auto known = numberOfId_.constFind(id);
    if (known != numberOfId_.constEnd()) {
        return *known;
    }
    // Numbers run 0, 1, 2 and so on, each being the index of its mark in lastListed_; the two
    // containers must therefore grow and be cleared together.
    const auto number = qsizetype(lastListed_.size());
    numberOfId_.insert(id, number);
    lastListed_.push_back(0);
    return number;
}

void ItemSearch::keepOnce(const ItemListModel& shown) {
    // Once any controller is kept, the shown rows are no longer looked through.
    if (controllers_.isEmpty()) {
        keep(shown.items());
    }
}
