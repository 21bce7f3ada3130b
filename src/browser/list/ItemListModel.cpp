/*
 * Feeds the item views from light rows that fill in their id, controller, sort value and pictures
 * as these are asked for. A category's records go from reload() through mergeRecords() to
 * appendRows() and are then sorted, while search results replace the rows in showDistinctRows()
 * and stay in the order given. Notifications and value changes end either in itemChanged(), which
 * refreshes one row, or in onItemNotification(), which loads the list again or asks for a new
 * search. Code that moves, adds or removes rows must leave rowById_ in step with rows_ or set
 * indexStale_.
 */
#include "browser/list/ItemListModel.h"

#include "browser/list/ItemChangeDecision.h"
#include "browser/list/OrderingModel.h"
#include "browser/search/ItemSearch.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/items/FieldInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "model/items/ItemValueChanges.h"
#include "platform/Notifications.h"
#include "store/resources/LocaleManager.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

// The smartViewType() of categories whose rows stay in the order they are given.
constexpr int kSavedSearch = 6;

// Gives a negative, zero or positive number. If either value is a string, both are compared as
// text without regard to case, so "abc" and "ABC" give 0 and resort() settles them by id. Values
// that cannot be ordered give 0 as well.
int compareValues(const QVariant& a, const QVariant& b) {
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
        return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less) {
        return -1;
    }
    return order == QPartialOrdering::Greater ? 1 : 0;
}

// What a row is matched by when a list is shown again: its record, or its controller when it came without one.
const void* rowKey(const ManagedObjectPtr& record, const ItemListModel::ItemPtr& item) {
    return record ? static_cast<const void*>(record.get()) : static_cast<const void*>(item.get());
}

} // namespace

ItemListModel::ItemListModel(QObject* parent) : QAbstractTableModel(parent) {
    auto& center = NotificationCenter::defaultCenter();
    changeObserver_ = center.addObserver(
        Notifications::changeOnItem, [this](const Notification& note) { onItemNotification(note); }, {}, this);
    statusObserver_ = center.addObserver(
        Notifications::StatusItemChanged,
        [this](const Notification& note) {
            // A key other than "title" or the empty one leaves the cached title in place; pictures
            // and details are dropped all the same.
            itemChanged(note.userInfo.value(Notifications::Key::itemID).toString(), QStringLiteral("status"));
        },
        {}, this);
    // A changed record is announced to the live controllers of its item, which pass it on below; a row whose
    // controller is not made yet hears of it here (its sort value may have changed).
    kvoObserver_ = center.addObserver(
        Notifications::triggerKVOOnItem,
        [this](const Notification& note) {
            const QString itemId = note.userInfo.value(Notifications::Key::itemID).toString();
            const int row = rowOfItemId(itemId);
            if (row >= 0 && !rows_.at(row).item) {
                itemChanged(itemId, QString());
            }
        },
        {}, this);
    // One connection follows the changes of every item; those of items without a row are passed over.
    connect(&ItemValueChanges::instance(), &ItemValueChanges::valueChanged, this,
            [this](ItemInterationController* item, const QString& key) { itemChanged(item->itemID(), key); });
}

ItemListModel::~ItemListModel() = default;

// False when there is no category at all, which is why callers that need one test category_ as
// well.
bool ItemListModel::isLocked() const {
    return category_ && category_->isDoubleProtected() && !category_->isUserLoggued();
}

// Emptying the list first makes reload() fill it anew instead of matching rows of the former
// category. The last signal is needed because clear() is silent on an empty list, although the
// locked state may have changed with the category.
void ItemListModel::setCategory(const CategoryPtr& category) {
    clear();
    category_ = category;
    reload();
    emit contentChanged();
}

void ItemListModel::reload() {
    if (searchActive_) {
        emit searchNeeded();
        return;
    }
    // The lock is tested before the candidates are looked up, and rows left from before the
    // category was locked are removed.
    if (!category_ || isLocked()) {
        clear();
        return;
    }
    mergeRecords(ItemSearch::categoryCandidates(category_));
}

// The rows stay where they are: the emptied sort values are read again by the next resort() or by
// a view asking for SortValueRole. Ids and controllers are kept.
void ItemListModel::forgetShownContent() {
    if (rows_.isEmpty()) {
        return;
    }
    for (Row& row : rows_) {
        row.shown.reset();
        row.sortValue = QVariant(); // a title read as empty may sort elsewhere now
        row.keyAvailable = -1;
    }
    emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, ColumnCount - 1));
}

void ItemListModel::clear() {
    if (rows_.isEmpty()) {
        return;
    }
    beginResetModel();
    rows_.clear();
    rowById_.clear();
    // An empty index is exact for an empty list, so a rebuild still pending is called off.
    indexStale_ = false;
    endResetModel();
    emit contentChanged();
}

// Takes the record along with the controller, because rowKey() later matches rows by record first.
// Null items are left out.
QList<ItemListModel::Row> ItemListModel::rowsOf(const QList<ItemPtr>& items) {
    QList<Row> rows;
    rows.reserve(items.size());
    for (const ItemPtr& item : items) {
        if (item) {
            Row row;
            row.record = item->dbItem();
            row.item = item;
            rows.append(std::move(row));
        }
    }
    return rows;
}

QList<ItemListModel::Row> ItemListModel::rowsOf(const QList<ManagedObjectPtr>& records) {
    QList<Row> rows;
    rows.reserve(records.size());
    for (const ManagedObjectPtr& record : records) {
        if (record) {
            Row row;
            row.record = record;
            rows.append(std::move(row));
        }
    }
    return rows;
}

void ItemListModel::mergeItems(const QList<ItemPtr>& items) {
    mergeRows(rowsOf(items));
}

void ItemListModel::mergeRecords(const QList<ManagedObjectPtr>& records) {
    if (!searchActive_ && (rows_.isEmpty() || showsSavedSearch())) {
        // Nothing to match: the rows are made straight from the records, each once.
        fillRows(records.size(), [&records](qsizetype at, Row& row) {
            row.record = records.at(at);
            // On false, appendRows() takes the row out again, so a null record leaves no gap.
            return row.record != nullptr;
        });
        return;
    }
    mergeRows(rowsOf(records));
}

bool ItemListModel::showsSavedSearch() const {
    return category_ && category_->smartViewType() == kSavedSearch;
}

// The flag must be set before appendRows() runs, since that reads it to decide whether sort values
// are needed. While the category is locked, nothing is touched.
template <typename Take> void ItemListModel::fillRows(qsizetype count, const Take& take) {
    if (isLocked()) {
        return;
    }
    // A saved search keeps the order of relevance in which its results come, and is always shown anew.
    keepGivenOrder_ = showsSavedSearch();
    clear();
    // True means the rows are already sorted or none were added. For a saved search the answer is
    // false, but resort() then returns at once because the given order is kept.
    if (!appendRows(count, take)) {
        resort();
    }
    emit contentChanged();
}

// Takes one of three ways: search results are shown in their order, an empty list or a saved
// search is filled anew, and otherwise the shown rows are compared with the incoming ones by id,
// so that rows that stay keep their controller and what was read of them.
void ItemListModel::mergeRows(QList<Row> incoming) {
    if (isLocked()) {
        return;
    }
    if (searchActive_) {
        showRowsInGivenOrder(std::move(incoming));
        return;
    }
    if (rows_.isEmpty() || showsSavedSearch()) {
        fillRows(incoming.size(), [&incoming](qsizetype at, Row& row) {
            row = std::move(incoming[at]);
            return true;
        });
        return;
    }
    keepGivenOrder_ = false;
    QSet<QString> wanted;
    QList<Row> added;
    for (Row& row : incoming) {
        const QString& id = idOf(row);
        if (wanted.contains(id)) {
            continue;
        }
        wanted.insert(id);
        // An id already shown needs nothing more: its present row stays and the incoming one is
        // dropped.
        if (rowOfItemId(id) < 0) {
            added.append(std::move(row));
        }
    }
    // Rows that go are removed a run of neighbours at a time, from the last run up, so that the rows before a run
    // keep their places while it goes.
    for (int end = int(rows_.size()) - 1; end >= 0; --end) {
        // With A, B, C, D shown and B, E wanted, C and D go together as rows 2 to 3, B is passed
        // over, then A goes as row 0; E is appended afterwards.
        if (wanted.contains(idOf(rows_.at(end)))) {
            continue;
        }
        int first = end;
        while (first > 0 && !wanted.contains(idOf(rows_.at(first - 1)))) {
            --first;
        }
        beginRemoveRows({}, first, end);
        rows_.remove(first, end - first + 1);
        endRemoveRows();
        // The loop's own decrement then steps to the row before the run.
        end = first;
    }
    // Removals shift the rows after them, and appendRows() relies on the index to tell known ids
    // from new ones, so it is rebuilt in between.
    rebuildIndex();
    (void)appendRows(added.size(), [&added](qsizetype at, Row& row) {
        row = std::move(added[at]);
        return true;
    });
    // Runs even if nothing was added: rows kept from a search stand in the order of its results,
    // and new rows were put at the end.
    resort();
    emit contentChanged();
}

void ItemListModel::showItemsInGivenOrder(const QList<ItemPtr>& items) {
    showRowsInGivenOrder(rowsOf(items));
}

// Keeps the first row of each id, so A, B, A becomes A, B, then hands over to showDistinctRows(),
// which does not check for repeats itself.
void ItemListModel::showRowsInGivenOrder(QList<Row> incoming) {
    QList<Row> distinct;
    distinct.reserve(incoming.size());
    QSet<QString> seen;
    seen.reserve(incoming.size());
    for (Row& row : incoming) {
        const QString& id = idOf(row);
        if (seen.contains(id)) {
            continue;
        }
        seen.insert(id);
        // An item already shown keeps its row, whichever controller or record it comes with now.
        const int shown = rowOfItemId(id);
        if (shown >= 0) {
            // showDistinctRows() finds shown rows by record, not by id, so the row must carry the
            // shown record and controller for its cached content to be found.
            row.record = rows_.at(shown).record;
            row.item = rows_.at(shown).item;
        }
        distinct.append(std::move(row));
    }
    showDistinctRows(std::move(distinct));
}

void ItemListModel::showDistinctItemsInGivenOrder(QList<ItemPtr> items) {
    showDistinctRows(rowsOf(items));
}

void ItemListModel::showDistinctRecordsInGivenOrder(const QList<ManagedObjectPtr>& records) {
    showDistinctRows(rowsOf(records));
}

// Replaces the whole list by a model reset while carrying over what was read of rows that stay.
// Matching goes by the address of the record, so ids of thousands of results need not be read
// here. The rows must have distinct ids, as the index holds one place for each id.
void ItemListModel::showDistinctRows(QList<Row> incoming) {
    if (isLocked()) {
        clear();
        return;
    }
    if (keepGivenOrder_ && sameRowsAsShown(incoming)) {
        // The views still start again from these rows, as with any new list (the selection goes).
        beginResetModel();
        endResetModel();
        emit contentChanged();
        return;
    }
    // Rows already shown are found by their record: they keep their controller and what was read of them. Only
    // the few rows that were read hold anything to keep; the others are made again from their record. A row given
    // with another controller than the one shown takes the new one with nothing kept.
    QHash<const void*, int> shownRow;
    for (int row = 0; row < rows_.size(); ++row) {
        const Row& entry = rows_.at(row);
        if (entry.item || entry.shown || entry.keyAvailable >= 0 || entry.sortValue.isValid()) {
            shownRow.insert(rowKey(entry.record, entry.item), row);
        }
    }
    QList<Row> fresh;
    fresh.reserve(incoming.size());
    for (Row& row : incoming) {
        const int old = shownRow.isEmpty() ? -1 : shownRow.value(rowKey(row.record, row.item), -1);
        Row* kept = old >= 0 ? &rows_[old] : nullptr;
        // A kept row is moved out of rows_ once; what is left of it has neither record nor controller.
        if (kept && (kept->record || kept->item) && (!row.item || !kept->item || row.item == kept->item)) {
            // A controller that came with the row is taken over here, so that itemOf() does not
            // make a second one for the same record.
            if (!kept->item) {
                kept->item = std::move(row.item);
            }
            fresh.append(std::move(*kept));
            continue;
        }
        fresh.append(std::move(row)); // its id is read when first needed, if it was not yet
    }
    beginResetModel();
    rows_ = std::move(fresh);
    rowById_.clear();
    // Building the index would read the id of every row; that waits until rowOfItemId(),
    // appendRows() or resort() needs it.
    indexStale_ = !rows_.isEmpty();
    keepGivenOrder_ = true;
    endResetModel();
    emit contentChanged();
}

// Compares place by place, so the same rows in another order count as different. A controller
// given for a row that shows another one, or none yet, also counts as a difference; a row given
// without one matches on its record alone.
bool ItemListModel::sameRowsAsShown(const QList<Row>& incoming) const {
    if (incoming.size() != rows_.size()) {
        return false;
    }
    for (qsizetype at = 0; at < incoming.size(); ++at) {
        const Row& row = incoming.at(at);
        const Row& shown = rows_.at(at);
        if (rowKey(row.record, row.item) != rowKey(shown.record, shown.item) || (row.item && row.item != shown.item)) {
            return false;
        }
    }
    return true;
}

// Makes the new rows in a list of their own and inserts them at the end in one step, so views get
// one insertion however many rows come. The caller sorts afterwards unless the result is true.
template <typename Take> bool ItemListModel::appendRows(qsizetype count, const Take& take) {
    if (indexStale_) {
        rebuildIndex();
    }
    // The index takes the new rows as they are met, which also leaves out an id met before. Each row is made in
    // place and read once for its id and sort value.
    const int first = int(rows_.size());
    rowById_.reserve(rows_.size() + count);
    // Whether the list, empty before, comes in its sorted order already (as a category's rows come from the store).
    bool inOrder = rows_.isEmpty() && !keepGivenOrder_;
    double previous = 0;
    const bool byUserOrder = sortKey_ == QStringLiteral("order");
    QList<Row> fresh;
    fresh.reserve(count);
    for (qsizetype at = 0; at < count; ++at) {
        Row& row = fresh.emplaceBack();
        if (!take(at, row)) {
            fresh.removeLast();
            continue;
        }
        const qsizetype known = rowById_.size();
        // operator[] adds an unknown id, so if the size has not grown the id was already there,
        // from a shown row or from earlier in this batch. One lookup thus does both the test and
        // the insertion.
        int& place = rowById_[idOf(row)];
        if (rowById_.size() == known) {
            fresh.removeLast();
            continue;
        }
        // With 3 rows shown, first is 3 and the first new row gets 3 + 1 - 1 = 3. Rows left out
        // were removed from fresh before this and use up no place.
        place = first + int(fresh.size()) - 1;
        if (keepGivenOrder_) {
            continue;
        }
        // Reading any other key needs the row's controller; the order is not checked for these, so
        // the caller sorts.
        if (!byUserOrder) {
            row.sortValue = sortValueOf(row);
            inOrder = false;
            continue;
        }
        const double value = userOrderOf(row);
        row.sortValue = value;
        // Each row is held against the one before it: for the values 1, 3, 2 in ascending order, 2
        // sorts before 3, so inOrder turns false and stays false. The first row has nothing to be
        // compared with.
        inOrder =
            inOrder && (fresh.size() == 1 || !numberSortsBefore(value, row, previous, fresh.at(fresh.size() - 2)));
        previous = value;
    }
    // beginInsertRows() needs at least one row, and with nothing added there is nothing to sort.
    if (fresh.isEmpty()) {
        return true;
    }
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    if (rows_.isEmpty()) {
        rows_ = std::move(fresh);
    } else {
        rows_.reserve(rows_.size() + fresh.size());
        for (Row& row : fresh) {
            rows_.append(std::move(row));
        }
    }
    endInsertRows();
    return inOrder;
}

// Drops what was read of one row and lets the views draw it again. An id without a row is ignored,
// so callers need not check first.
void ItemListModel::itemChanged(const QString& itemId, const QString& key) {
    const int row = rowOfItemId(itemId);
    if (row < 0) {
        return;
    }
    Row& entry = rows_[row];
    entry.keyAvailable = -1;
    if (entry.shown) {
        const bool titleChanged = key == QStringLiteral("title") || key.isEmpty();
        Shown& shown = *entry.shown;
        shown.card.reset();
        shown.listCard.reset();
        shown.details.reset();
        if (titleChanged) {
            shown.title.reset();
        }
    }
    // Sent before any sorting, while the row number still names this item.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    if (keepGivenOrder_) {
        entry.sortValue = QVariant(); // read again when it is asked for
        return;
    }
    // The new value is compared with the stored one, so a change that does not touch the sort key
    // costs no sort. resort() replaces rows_, after which entry must not be used.
    const QVariant value = sortValueOf(entry);
    if (value != entry.sortValue) {
        entry.sortValue = value;
        resort();
    }
}

// Gathers what is on show for ItemChangeDecision::decide(), which picks the action from the kind
// of change and the categories named in the notification.
void ItemListModel::onItemNotification(const Notification& note) {
    if (!category_) {
        return;
    }
    ItemChangeDecision::Shown shown;
    shown.categoryId = category_->catID().value_or(QString());
    shown.isSmartView = category_->isSmartView();
    shown.smartViewType = category_->smartViewType();
    shown.searchActive = searchActive_;
    const auto action =
        ItemChangeDecision::decide(note.userInfo.value(Notifications::Key::itemChangeType).toString(),
                                   note.userInfo.value(Notifications::Key::catList).toStringList(), shown);
    switch (action) {
    case ItemChangeDecision::Action::Nothing:
        return;
    case ItemChangeDecision::Action::Rebuild:
        // Emptying first throws away everything read of the rows; the merge below keeps it for
        // items that stay.
        clear();
        reload();
        return;
    case ItemChangeDecision::Action::Merge:
        reload();
        return;
    case ItemChangeDecision::Action::Search:
        emit searchNeeded();
        return;
    }
}

// A key that OrderingModel does not know becomes "order". When only the direction changes, the
// stored sort values are used again and just the sort is run.
void ItemListModel::setSortKey(const QString& key, bool ascending) {
    const QString valid = OrderingModel::isKeyValid(key) ? key : QStringLiteral("order");
    if (valid == sortKey_ && ascending == ascending_) {
        return;
    }
    const bool keyChanged = valid != sortKey_;
    sortKey_ = valid;
    ascending_ = ascending;
    if (keyChanged) {
        for (Row& row : rows_) {
            // Rows in a given order only lose their old value, which belongs to the former key, so
            // no controllers are made for a sort that will not happen.
            row.sortValue = keepGivenOrder_ ? QVariant() : sortValueOf(row);
        }
    }
    resort();
}

void ItemListModel::followOrderingModel(OrderingModel* ordering) {
    setSortKey(ordering->key(), ordering->isAscending());
}

// A record that cannot be read, or has no value, counts as 0. The column is static so that what
// valueOf() keeps in it serves later rows too.
double ItemListModel::userOrderOf(const Row& row) {
    if (row.item) {
        return row.item->order();
    }
    // Read from the record, so that sorting a list in its saved order makes no controller.
    static const QString order = QStringLiteral("ORDER");
    static ItemSearch::ColumnOf column;
    if (!ItemSearch::isReadable(row.record)) {
        return 0.0;
    }
    const QVariant value = ItemSearch::valueOf(*row.record, order, column);
    if (value.typeId() == QMetaType::Double) {
        return *static_cast<const double*>(value.constData());
    }
    return value.isValid() ? value.toDouble() : 0.0;
}

// Apart from the user's order, each key makes the row's controller if there is none yet. Missing
// texts become empty strings, which keeps the value valid, so sortValueOfRow() does not read it
// again.
QVariant ItemListModel::sortValueOf(const Row& row) const {
    if (sortKey_ == QStringLiteral("order")) {
        return userOrderOf(row);
    }
    const ItemPtr& item = itemOf(row);
    if (sortKey_ == QStringLiteral("title")) {
        return item->title().value_or(QString());
    }
    if (sortKey_ == QStringLiteral("lastModifDate")) {
        return item->lastModifDate();
    }
    if (sortKey_ == QStringLiteral("isFavorite")) {
        return item->isFavorite();
    }
    if (sortKey_ == QStringLiteral("mainURL")) {
        return item->mainURL().value_or(QString());
    }
    if (sortKey_ == QStringLiteral("mainLogin")) {
        return item->mainLogin().value_or(QString());
    }
    if (sortKey_ == QStringLiteral("mainPasswordSecurityLevel")) {
        return item->mainPasswordSecurityLevel();
    }
    // Reached by any remaining key that setSortKey() let through.
    return item->iCloudStatusIconString();
}

// Sorts row numbers first and moves the rows only if their order really changes. Persistent
// indexes are carried along, so selections stay on their items.
void ItemListModel::resort() {
    if (keepGivenOrder_ || rows_.size() < 2) {
        return;
    }
    // Values emptied by forgetShownContent() or left unread during a search are filled in before
    // the comparisons below use them directly.
    for (const Row& row : rows_) {
        (void)sortValueOfRow(row);
    }
    QList<int> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable tie-break by id keeps equal values in one place.
    const auto tieBreak = [this](int a, int b) { return idOf(rows_.at(a)) < idOf(rows_.at(b)); };
    // The user's order and the other numbers are compared as numbers, without going through QVariant each time.
    std::vector<double> numbers;
    numbers.reserve(size_t(rows_.size()));
    for (const Row& row : std::as_const(rows_)) {
        // One value that is not a double empties the list, which tells sortsBefore to use
        // compareValues() for all rows.
        if (row.sortValue.typeId() != QMetaType::Double) {
            numbers.clear();
            break;
        }
        numbers.push_back(row.sortValue.toDouble());
    }
    const auto sortsBefore = [&](int a, int b) {
        if (!numbers.empty()) {
            return numberSortsBefore(numbers[size_t(a)], rows_.at(a), numbers[size_t(b)], rows_.at(b));
        }
        const int c = compareValues(rows_.at(a).sortValue, rows_.at(b).sortValue);
        if (c != 0) {
            // Descending order turns the values round but not the ties, which still go by
            // ascending id.
            return ascending_ ? c < 0 : c > 0;
        }
        return tieBreak(a, b);
    };
    // Rows already in place send no layout signals, so the views do no work.
    if (std::is_sorted(order.begin(), order.end(), sortsBefore)) {
        return;
    }
    std::stable_sort(order.begin(), order.end(), sortsBefore);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Fetched after the signal, since views may make persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    QList<Row> sorted;
    sorted.reserve(rows_.size());
    QList<int> newRowOf(rows_.size());
    for (int i = 0; i < order.size(); ++i) {
        // order maps new places to old rows and newRowOf the reverse: for order 2, 0, 1 it becomes
        // 1, 2, 0, as old row 0 lands in place 1.
        newRowOf[order.at(i)] = i;
        sorted.append(std::move(rows_[order.at(i)]));
    }
    rows_ = std::move(sorted);
    // A stale index has no places to translate, so it is built from the sorted rows; a valid one
    // only has its row numbers mapped.
    if (indexStale_) {
        rebuildIndex();
    } else {
        for (auto it = rowById_.begin(); it != rowById_.end(); ++it) {
            it.value() = newRowOf.at(it.value());
        }
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.append(index(newRowOf.at(old.row()), old.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Serves both resort() and the check in appendRows(), so the two agree on what is sorted. In
// descending order, 5 against 3 gives x < y false, which equals ascending_, so 5 comes first.
bool ItemListModel::numberSortsBefore(double x, const Row& a, double y, const Row& b) const {
    if (x < y || y < x) {
        return ascending_ == (x < y);
    }
    return idOf(a) < idOf(b); // equal, or not comparable (as QVariant sees two NaNs)
}

// Reads the id of each row that has none yet. It is const because reading calls such as
// rowOfItemId() trigger it, and it changes only mutable members.
void ItemListModel::rebuildIndex() const {
    rowById_.clear();
    rowById_.reserve(rows_.size());
    for (int i = 0; i < rows_.size(); ++i) {
        rowById_.insert(idOf(rows_.at(i)), i);
    }
    indexStale_ = false;
}

// The result refers to the pointer inside the row, so copy it if the row may be moved or removed
// while it is in use.
const ItemListModel::ItemPtr& ItemListModel::itemOf(const Row& row) const {
    if (!row.item) {
        row.item =
            makeItem_ ? makeItem_(row.record) : ItemInterationController::ItemInterationControllerWithItem(row.record);
    }
    return row.item;
}

// A row number out of range gives null.
ItemListModel::ItemPtr ItemListModel::itemAt(int row) const {
    return row >= 0 && row < rows_.size() ? itemOf(rows_.at(row)) : nullptr;
}

int ItemListModel::rowOfItemId(const QString& itemId) const {
    if (indexStale_) {
        // The rows were replaced without their index (a keystroke of a search): it is made on the first question.
        rebuildIndex();
    }
    return rowById_.value(itemId, -1);
}

// Makes a controller for each row that lacks one, which is costly for a long list.
QList<ItemListModel::ItemPtr> ItemListModel::items() const {
    QList<ItemPtr> result;
    result.reserve(rows_.size());
    for (const Row& row : rows_) {
        result.append(itemOf(row));
    }
    return result;
}

// A table has no rows below an item, so a valid parent gives 0.
int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

ItemListModel::Shown& ItemListModel::shownOf(const Row& row) const {
    if (!row.shown) {
        row.shown = std::make_shared<Shown>();
    }
    return *row.shown;
}

const QString& ItemListModel::titleOf(const Row& row) const {
    Shown& shown = shownOf(row);
    if (!shown.title) {
        // A missing title is stored as an empty text, so it counts as read and is not fetched
        // again at each painting.
        shown.title = itemOf(row)->title().value_or(QString());
    }
    return *shown.title;
}

// An empty id means it was not read yet. The controller is asked if there is one, else the record,
// so reading an id makes no controller.
const QString& ItemListModel::idOf(const Row& row) const {
    if (row.id.isEmpty()) {
        row.id = row.item ? row.item->itemID() : ItemSearch::itemIdOf(row.record);
    }
    return row.id;
}

const QVariant& ItemListModel::sortValueOfRow(const Row& row) const {
    if (!row.sortValue.isValid()) {
        row.sortValue = sortValueOf(row);
    }
    return row.sortValue;
}

// The positions in this list are fixed: data() picks its entries by number, so a new entry must
// not shift the others.
const QVariantList& ItemListModel::detailsOf(const Row& row) const {
    Shown& shown = shownOf(row);
    if (!shown.details) {
        const ItemPtr& item = itemOf(row);
        shown.details = QVariantList{item->mainLogin().value_or(QString()), item->mainURL().value_or(QString()),
                                     QLocale().toString(item->lastModifDate(), QLocale::ShortFormat),
                                     item->isFavorite(), item->mainPasswordSecurityLevelDescription()};
    }
    return *shown.details;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() == TitleColumn) {
            return titleOf(row);
        }
        if (index.column() == FavoriteColumn) {
            return detailsOf(row).at(3).toBool() ? QStringLiteral("\u2605") : QString();
        }
        // The details start at the login, one behind the columns: UrlColumn is 2 and its text is
        // at 1.
        return detailsOf(row).at(index.column() == SecurityColumn ? 4 : index.column() - 1);
    case Qt::ToolTipRole:
        return index.column() == TitleColumn ? QVariant(titleOf(row)) : QVariant();
    case ItemRole:
        return QVariant::fromValue(itemOf(row));
    case ItemIdRole:
        return idOf(row);
    case CardPictureRole: {
        Shown& shown = shownOf(row);
        if (!shown.card) {
            // Kept until itemChanged() or forgetShownContent() drops it, so repeated painting asks
            // for the picture once.
            shown.card = itemOf(row)->thumbnailCard();
        }
        return *shown.card;
    }
    case ListPictureRole: {
        Shown& shown = shownOf(row);
        if (!shown.listCard) {
            shown.listCard = itemOf(row)->thumbnailListModeCardOrIconIfAvailable();
        }
        return *shown.listCard;
    }
    case FavoriteRole:
        return detailsOf(row).at(3);
    case SortValueRole:
        return sortValueOfRow(row);
    case SyncStatusGlyphRole:
        // Asked of the controller each time rather than stored in the row.
        return itemOf(row)->iCloudStatusIconString();
    default:
        return {};
    }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    // In the order of the Column enum; a new column needs its title at the same place.
    static const char* const titles[] = {"Name", "Login", "URL", "Modified date", "Favorites", "Security level"};
    return section >= 0 && section < ColumnCount ? LocaleManager::translate(QString::fromLatin1(titles[section]))
                                                 : QVariant();
}

Qt::ItemFlags ItemListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only the title can be edited in place, and not while the category is locked or missing.
    if (index.column() == TitleColumn && commandsAllowed()) {
        const Row& row = rows_.at(index.row());
        if (row.keyAvailable < 0) {
            // Asked of the record when the row has no controller yet: views ask it of every row they lay out.
            const bool available = row.item ? row.item->isEncryptionKeyAvailable()
                                            : FieldInteractionController::isEncryptionKeyAvailableForItem(row.record);
            row.keyAvailable = available ? 1 : 0;
        }
        if (row.keyAvailable == 1) {
            flags |= Qt::ItemIsEditable;
        }
    }
    return flags;
}

// Checking flags() here refuses an edit also when the item's key is not available, whoever calls.
// False is returned if setTitle() refuses, before anything is committed.
bool ItemListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != TitleColumn ||
        !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    Row& row = rows_[index.row()];
    const QString title = value.toString();
    // An unchanged title is not committed: a commit would date the item anew and could win a sync conflict.
    const ItemPtr& item = itemOf(row);
    if (title == titleOf(row) || !item->setTitle(title)) {
        return false;
    }
    item->changeOccuredAndIsVisibleInThumbnail(true, true);
    (void)item->commitChangesWithChangeNotification(true);
    // The comparison with titleOf() put the old title in the cache; this drops it, has the row
    // drawn again and sorts anew if the title is the sort key.
    itemChanged(idOf(row), QStringLiteral("title"));
    return true;
}
