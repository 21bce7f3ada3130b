#include "store/stores/SearchIndex.h"

#include "platform/Notifications.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/records/ManagedObjectContext.h"
#include "store/services/ModelServices.h"
#include "store/stores/ContextManagement.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {

// A slice of the build keeps the main thread busy for about this long before letting events through.
constexpr qint64 kSliceMilliseconds = 8;
// Items whose field values are loaded together.
constexpr size_t kBatch = 128;
const QString kModified = QStringLiteral("MODIFIED_DATE");
const QString kItemId = QStringLiteral("ITEM_ID");
const QString kFieldValues = QStringLiteral("FIELD_VALUES");

// Loads the field values of the items, one query per store for all of them, so that reading their texts asks the
// database nothing more.
void loadFieldValues(const std::vector<ManagedObjectPtr>& items) {
    QHash<ManagedObjectContext*, QList<ManagedObjectPtr>> itemsByContext;
    for (const ManagedObjectPtr& item : items) {
        if (ManagedObjectContext* moc = item->managedObjectContext())
            itemsByContext[moc].append(item);
    }
    for (auto it = itemsByContext.cbegin(); it != itemsByContext.cend(); ++it)
        (void)it.key()->prefetch(it.value(), {kFieldValues}); // an item that fails is read on its own
}

} // namespace

SearchIndex& SearchIndex::sharedInstance() {
    static SearchIndex* index = new SearchIndex; // lives as long as the application
    index->follow();
    return *index;
}

void SearchIndex::follow() {
    AuthenticationManagement& authentication = AuthenticationManagement::sharedInstance();
    if (authentication_ == &authentication)
        return;
    authentication_ = &authentication;
    connect(&authentication, &AuthenticationManagement::isAuthenticatedChanged, this, [this](bool authenticated) {
        if (authenticated)
            start();
        else
            wipe();
    });
    if (AuthenticationManagement::isAuthenticated() && !active_)
        start();
}

bool SearchIndex::isActive() {
    // A lock that was not announced to this index still ends it.
    if (active_ && !AuthenticationManagement::isAuthenticated())
        wipe();
    if (active_ && center_ != &NotificationCenter::defaultCenter())
        observe();
    return active_;
}

void SearchIndex::observe() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    observers_.clear();
    center_ = &center;
    const auto forgetListed = [this](const Notification& notification) {
        QStringList ids = notification.userInfo.value(Notifications::Key::itemList).toStringList();
        const QString one = notification.userInfo.value(Notifications::Key::itemID).toString();
        if (!one.isEmpty())
            ids << one;
        forgetItems(ids);
    };
    observers_.push_back(center.addObserver(Notifications::changeOnItem, forgetListed, {}, this));
    observers_.push_back(center.addObserver(Notifications::StatusItemChanged, forgetListed, {}, this));
    // A store opened or closed, or changes in bulk: everything is read again.
    observers_.push_back(center.addObserver(
        Notifications::REFRESH_DB,
        [this](const Notification&) {
            if (active_)
                start();
        },
        {}, this));
}

void SearchIndex::start() {
    dropAll();
    active_ = true;
    queued_ = false;
    ++run_;
    observe();
    scheduleSlice();
}

void SearchIndex::scheduleSlice() {
    const quint64 run = run_;
    QTimer::singleShot(0, this, [this, run] { buildSlice(run); });
}

void SearchIndex::buildSlice(quint64 run) {
    if (run != run_ || !active_)
        return;
    if (!queued_) {
        // The list of items is read in the first slice, not at log in, so that showing the first list comes first.
        for (const ManagedObjectPtr& item : ContextManagement::sharedInstance().getAllItems())
            queue_.push_back(item);
        std::reverse(queue_.begin(), queue_.end());
        queued_ = true;
    }
    QElapsedTimer clock;
    clock.start();
    while (!queue_.empty() && clock.elapsed() < kSliceMilliseconds) {
        std::vector<ManagedObjectPtr> batch;
        while (!queue_.empty() && batch.size() < kBatch) {
            if (ManagedObjectPtr item = queue_.back().lock())
                batch.push_back(std::move(item));
            queue_.pop_back();
        }
        loadFieldValues(batch);
        for (const ManagedObjectPtr& item : batch)
            (void)textFor(item);
    }
    if (queue_.empty())
        emit built();
    else
        scheduleSlice();
}

const QString* SearchIndex::textFor(const ManagedObjectPtr& item) {
    if (!item)
        return nullptr;
    if (&item->entity() != itemEntity_) {
        itemEntity_ = &item->entity();
        modifiedColumn_ = itemEntity_->attributeIndex(kModified);
    }
    const ManagedObjectContext* moc = item->managedObjectContext();
    const quint64 generation = moc ? moc->recordStore()->generation() : 0;
    const auto it = entries_.find(item.get());
    if (it != entries_.end()) {
        // The same record (compared by its owner, without taking a reference to it)...
        const bool same = !it->item.owner_before(item) && !item.owner_before(it->item);
        // ...read as saved, still as saved, and nothing saved into its store since: its values are the ones read.
        if (same && moc && it->readAsSaved && !item->hasChanges() && it->generation == generation)
            return &it->text;
        // ...else read at the same modification.
        if (same && it->modified == item->columnValue(modifiedColumn_)) {
            if (moc && !item->hasChanges())
                it->generation = generation;
            return &it->text;
        }
        // Changed since it was read, or another record now lives where a dropped one was.
        overwrite(it->text);
        byItemId_.remove(it->itemId, item.get());
        entries_.erase(it);
        changed();
    }
    const bool asSaved = moc && !item->hasChanges();
    std::optional<QString> text = ModelServices::instance()->searchableText(item);
    if (!text)
        return nullptr;
    const QString itemId = item->stringValue(kItemId);
    byItemId_.insert(itemId, item.get());
    changed();
    return &entries_
                .insert(item.get(),
                        Entry{item, itemId, item->columnValue(modifiedColumn_), std::move(*text), generation, asSaved})
                ->text;
}

const std::vector<const QString*>& SearchIndex::textsFor(const QList<ManagedObjectPtr>& items) {
    if (keptTextsHoldFor(items))
        return kept_.texts;
    kept_ = KeptTexts{};
    std::vector<const QString*>& texts = kept_.texts;
    texts.resize(size_t(items.size()));
    // Reading a missing text adds an entry, which may move those read before it: a pass that added nothing
    // leaves every pointer it took valid.
    bool settled = false;
    for (int pass = 0; pass < 3 && !settled; ++pass) {
        const quint64 before = epoch_;
        for (qsizetype i = 0; i < items.size(); ++i)
            texts[size_t(i)] = textFor(items[i]);
        settled = epoch_ == before;
    }
    if (!settled) {
        std::fill(texts.begin(), texts.end(), nullptr); // each item then matches on its own
        return texts;
    }
    // The answer can be given again while the items stay as they are now: each was read as saved and found.
    bool reusable = true;
    for (qsizetype i = 0; i < items.size() && reusable; ++i) {
        const ManagedObjectPtr& item = items[i];
        ManagedObjectContext* moc = item ? item->managedObjectContext() : nullptr;
        reusable = moc && texts[size_t(i)] && !item->hasChanges() && !moc->hasChanges();
        if (!reusable)
            break;
        const bool known = std::any_of(kept_.stores.begin(), kept_.stores.end(),
                                       [moc](const auto& store) { return store.first.lock().get() == moc; });
        if (!known)
            kept_.stores.emplace_back(moc->shared_from_this(), moc->recordStore()->generation());
    }
    if (reusable) {
        kept_.items = items;
        kept_.epoch = epoch_;
        kept_.reusable = true;
    }
    return texts;
}

bool SearchIndex::keptTextsHoldFor(const QList<ManagedObjectPtr>& items) const {
    if (!kept_.reusable || kept_.epoch != epoch_ || items.size() != kept_.items.size() ||
        items.constData() != kept_.items.constData())
        return false;
    return std::all_of(kept_.stores.begin(), kept_.stores.end(), [](const auto& store) {
        const std::shared_ptr<ManagedObjectContext> moc = store.first.lock();
        return moc && !moc->hasChanges() && moc->recordStore()->generation() == store.second;
    });
}

void SearchIndex::forgetItems(const QStringList& itemIds) {
    for (const QString& id : itemIds) {
        for (const ManagedObject* key : byItemId_.values(id)) {
            const auto it = entries_.find(key);
            if (it != entries_.end()) {
                overwrite(it->text);
                entries_.erase(it);
                changed();
            }
        }
        byItemId_.remove(id);
    }
}

void SearchIndex::wipe() {
    dropAll();
    active_ = false;
    queued_ = false;
    ++run_;
}

void SearchIndex::dropAll() {
    for (Entry& entry : entries_)
        overwrite(entry.text);
    entries_.clear();
    byItemId_.clear();
    queue_.clear();
    kept_ = KeptTexts{};
    changed();
}

void SearchIndex::overwrite(QString& text) {
    // Only this index holds these texts, so writing through does not copy them first.
    std::fill(text.begin(), text.end(), QChar(0));
    text.clear();
}
