#pragma once

#include "platform/NotificationCenter.h"
#include "store/crypto/SecureBytes.h"
#include "store/records/ManagedObject.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class AuthenticationManagement;

// The searchable text of the items of the open stores, kept in memory so that a search keystroke does not read
// and decrypt every item again. Each item's title and field values are folded once (through ModelServices) and
// kept as one text; an item not known yet is read when a search first needs it. After log in the whole index is
// built a slice at a time on the main thread's event loop; item change notifications make the changed items be
// read again, and so does an item whose modification date moved; locking overwrites and drops everything. Nothing of it
// is ever written to disk. Main thread only.
class SearchIndex : public QObject {
    Q_OBJECT
public:
    // Ends each folded text of an item's searchable text. Keywords never hold it, so no match spans two texts.
    static constexpr QChar kSeparator = QChar(0xFFFF);

    static SearchIndex& sharedInstance();

    // Whether searches go through the index: from log in until lock.
    [[nodiscard]] bool isActive();
    // Becomes active and schedules the build over the items of the stores the user sees.
    void start();
    // Overwrites every kept text, drops them and stops a build in progress; inactive until the next start.
    void wipe();
    // Whether the build started last has gone through every item.
    [[nodiscard]] bool isBuilt() const { return active_ && queue_.empty() && queued_; }
    // The number of items whose text is kept.
    [[nodiscard]] qsizetype size() const { return entries_.size(); }

    // The item's searchable text, kept or read now (and then kept); nullptr when the item cannot be read. The
    // text stays valid until the index changes; it is not to be copied (a copy would survive the wipe).
    [[nodiscard]] const QString* textFor(const ManagedObjectPtr& item);
    // The searchable texts of a candidate list, copied one after the other into one buffer, with what a search
    // asks of each candidate beside them: a keystroke then reads memory in order instead of one allocation per
    // item, which matters once the texts of every item no longer fit the processor's caches.
    class ListTexts {
    public:
        // The category of a candidate not looked up yet.
        static constexpr quint32 kUnread = 0xFFFFFFFF;

        [[nodiscard]] size_t size() const { return candidates_.size(); }
        // Whether the candidate has a kept text; one without is matched on its own.
        [[nodiscard]] bool hasText(size_t i) const { return candidates_[i].hasText; }
        [[nodiscard]] QStringView text(size_t i) const {
            return {chars() + starts_[i], qsizetype(starts_[i + 1] - starts_[i])};
        }
        // The candidate's store, numbered in order of first appearance in the list (see store()).
        [[nodiscard]] quint32 storeOf(size_t i) const { return candidates_[i].store; }
        [[nodiscard]] size_t storeCount() const { return stores_.size(); }
        [[nodiscard]] ManagedObjectContext* store(quint32 number) const { return stores_[number]; }
        // The candidate's category within its store, numbered: read from `item` (the candidate) the first time it
        // is asked for and kept while these texts are. The numbers run from 0 to categoryCount() - 1.
        [[nodiscard]] quint32 categoryOf(size_t i, const ManagedObjectPtr& item);
        [[nodiscard]] size_t categoryCount() const { return categories_.size(); }
        // The identifier of the category numbered `number`.
        [[nodiscard]] const QString& categoryId(quint32 number) const { return categories_[number].second; }

    private:
        friend class SearchIndex;
        struct Candidate {
            quint32 category = kUnread;
            quint32 store : 31 = 0;
            quint32 hasText : 1 = 0;
        };
        [[nodiscard]] const char16_t* chars() const { return reinterpret_cast<const char16_t*>(buffer_.data()); }
        // Adds the next candidate with its text (none: matched on its own) and its store's number.
        void add(const QString* text, quint32 store);

        SecureBytes buffer_; // the texts in UTF-16, overwritten when dropped
        size_t used_ = 0;    // characters of the buffer in use
        std::vector<quint32> starts_{0};
        std::vector<Candidate> candidates_;
        std::vector<ManagedObjectContext*> stores_;
        std::vector<std::pair<quint32, QString>> categories_;
        QHash<std::pair<quint32, QString>, quint32> categoryNumbers_;
        const EntityDescription* itemEntity_ = nullptr; // where the category column was looked up
        int categoryColumn_ = -1;
    };
    // The texts of each of `items`, in their order, as textFor() answers them. Asked again for the same list (the
    // same QList, not a changed copy) while the index kept the same texts, nothing was saved into the items'
    // stores and none of them holds an unsaved change, it answers at once without looking at any item: a search
    // asks for its candidates' texts at every keystroke. The answer stays valid until the next call or a wipe.
    [[nodiscard]] ListTexts& textsFor(const QList<ManagedObjectPtr>& items);
    // Drops what is kept for the items with these identifiers; they are read again when next needed.
    void forgetItems(const QStringList& itemIds);

signals:
    // The build went through every item.
    void built();

private:
    SearchIndex() = default;
    // Follows log in and lock of the current authentication object (tests may replace it).
    void follow();
    void observe();
    void buildSlice(quint64 run);
    void scheduleSlice();
    void dropAll();
    static void overwrite(QString& text);
    // Whether the texts answered last by textsFor() still hold for `items`.
    [[nodiscard]] bool keptTextsHoldFor(const QList<ManagedObjectPtr>& items) const;
    // An entry was added or dropped: kept text pointers may have moved.
    void changed() { ++epoch_; }

    struct Entry {
        std::weak_ptr<ManagedObject> item;
        QString itemId;
        QVariant modified; // the item's modification date when its text was read
        QString text;
        quint64 generation = 0;   // saves its store had seen when the text was read (or last found current)
        bool readAsSaved = false; // the record had no unsaved change when its text was read
    };
    bool active_ = false;
    bool queued_ = false; // the list of items to build was read
    quint64 run_ = 0;     // a new start or a wipe ends the slices of the previous run
    std::vector<std::weak_ptr<ManagedObject>> queue_;
    QHash<const ManagedObject*, Entry> entries_;
    QMultiHash<QString, const ManagedObject*> byItemId_;
    quint64 epoch_ = 0; // moves with every entry added or dropped
    // What textsFor() answered last, and for which list: the list is held, so that its data cannot be another
    // list's while it is compared with the next one.
    struct KeptTexts {
        QList<ManagedObjectPtr> items;
        ListTexts texts;
        std::vector<std::pair<std::weak_ptr<ManagedObjectContext>, quint64>> stores; // with their generation then
        quint64 epoch = 0;
        bool reusable = false;
    };
    KeptTexts kept_;
    NotificationCenter* center_ = nullptr;
    const EntityDescription* itemEntity_ = nullptr; // where the modification date column was looked up
    int modifiedColumn_ = -1;
    QPointer<AuthenticationManagement> authentication_;
    std::vector<NotificationObserver> observers_;
};
