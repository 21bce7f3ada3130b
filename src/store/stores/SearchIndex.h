#pragma once

#include "platform/NotificationCenter.h"
#include "store/records/ManagedObject.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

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
    // textFor() of each of `items`, in their order. Asked again for the same list (the same QList, not a changed
    // copy) while the index kept the same texts, nothing was saved into the items' stores and none of them holds
    // an unsaved change, it answers at once without looking at any item: a search asks for its candidates' texts
    // at every keystroke. The pointers stay valid until the index changes.
    [[nodiscard]] const std::vector<const QString*>& textsFor(const QList<ManagedObjectPtr>& items);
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
        std::vector<const QString*> texts;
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
