#include "store/stores/SearchIndex.h"

#include "platform/Notifications.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/records/ManagedObjectContext.h"
#include "store/services/ModelServices.h"
#include "store/stores/ContextManagement.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// A slice of the build keeps the main thread busy for about this long before letting events through.
constexpr qint64 kSliceMilliseconds = 8;
// Items whose field values are loaded together.
constexpr size_t kBatch = 128;
const QString kModified = QStringLiteral("MODIFIED_DATE");
const QString kItemId = QStringLiteral("ITEM_ID");
const QString kFieldValues = QStringLiteral("FIELD_VALUES");
const QString kCategory = QStringLiteral("CAT_NAME");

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

SearchIndex::ListTexts& SearchIndex::textsFor(const QList<ManagedObjectPtr>& items) {
    if (keptTextsHoldFor(items))
        return kept_.texts;
    kept_ = KeptTexts{}; // the texts answered before are wiped with their buffer
    ListTexts& texts = kept_.texts;
    texts.starts_.reserve(size_t(items.size()) + 1);
    texts.candidates_.reserve(size_t(items.size()));
    // Each text is copied as soon as it is read: reading the next one may add an entry and move the others.
    bool reusable = true;
    ManagedObjectContext* lastStore = nullptr;
    quint32 lastNumber = 0;
    for (const ManagedObjectPtr& item : items) {
        const QString* text = textFor(item);
        ManagedObjectContext* moc = item ? item->managedObjectContext() : nullptr;
        if (moc != lastStore || texts.stores_.empty()) {
            const auto known = std::find(texts.stores_.begin(), texts.stores_.end(), moc);
            lastNumber = quint32(known - texts.stores_.begin());
            if (known == texts.stores_.end())
                texts.stores_.push_back(moc);
            lastStore = moc;
        }
        texts.add(text, lastNumber);
        // The answer can be given again while the items stay as they are now: each was read as saved and found.
        reusable = reusable && moc && text && !item->hasChanges() && !moc->hasChanges();
    }
    if (reusable) {
        for (ManagedObjectContext* moc : texts.stores_)
            kept_.stores.emplace_back(moc->shared_from_this(), moc->recordStore()->generation());
        kept_.items = items;
        kept_.epoch = epoch_;
        kept_.reusable = true;
    }
    return texts;
}

void SearchIndex::ListTexts::add(const QString* text, quint32 store) {
    Candidate candidate;
    candidate.store = store;
    candidate.hasText = 0;
    const size_t length = text ? size_t(text->size()) : 0;
    // The starts are 32-bit: a list whose texts would not fit has its last items matched on their own.
    if (text && used_ + length <= std::numeric_limits<quint32>::max()) {
        const size_t needed = (used_ + length) * sizeof(char16_t);
        if (needed > buffer_.size()) {
            SecureBytes larger(std::max(needed, buffer_.size() * 2));
            if (used_ > 0)
                std::memcpy(larger.data(), buffer_.data(), used_ * sizeof(char16_t));
            buffer_ = std::move(larger); // the smaller buffer is wiped
        }
        if (length > 0)
            std::memcpy(buffer_.data() + used_ * sizeof(char16_t), text->utf16(), length * sizeof(char16_t));
        used_ += length;
        candidate.hasText = 1;
    }
    starts_.push_back(quint32(used_));
    candidates_.push_back(candidate);
}

quint32 SearchIndex::ListTexts::categoryOf(size_t i, const ManagedObjectPtr& item) {
    Candidate& candidate = candidates_[i];
    if (candidate.category != kUnread)
        return candidate.category;
    QString id;
    if (item) {
        if (&item->entity() != itemEntity_) {
            itemEntity_ = &item->entity();
            categoryColumn_ = itemEntity_->attributeIndex(kCategory);
        }
        id = item->columnValue(categoryColumn_).toString();
    }
    const std::pair<quint32, QString> key{quint32(candidate.store), id};
    auto found = categoryNumbers_.constFind(key);
    if (found == categoryNumbers_.cend()) {
        found = categoryNumbers_.insert(key, quint32(categories_.size()));
        categories_.push_back(key);
    }
    candidate.category = *found;
    return candidate.category;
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
