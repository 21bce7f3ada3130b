#pragma once

#include "store/records/ManagedObject.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CategoryInteractionController;
class ItemInterationController;
class ItemListModel;

// The items a search text finds. The candidates of the chosen scope are matched by the record store
// (ContextManagement::itemsMatchingSearchString) against the texts it keeps folded in memory, most relevant first;
// the text is only ever compared in memory and never becomes part of a query. The list shows the results' records
// (recordsAt) and makes controllers only for the rows it reads; the item ids of the candidates are read once while
// a search lasts. controllersFor()/controllersAt() answer controllers instead, kept while the search lasts. Main
// thread only.
class ItemSearch {
public:
    using ItemPtr = std::shared_ptr<ItemInterationController>;
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;

    // Candidates for a search over all categories: the open user stores' items, sorted by their saved order.
    [[nodiscard]] static QList<ManagedObjectPtr> allCandidates();
    // The items of the category as its list shows them (those a saved search finds with its own text).
    [[nodiscard]] static QList<ManagedObjectPtr> categoryCandidates(const CategoryPtr& category);
    // Whether the category shows any item at all.
    [[nodiscard]] static bool categoryHasItems(const CategoryPtr& category);
    // The candidates that match the text, most relevant first.
    [[nodiscard]] static QList<ManagedObjectPtr> matching(const QString& text,
                                                          const QList<ManagedObjectPtr>& candidates);
    // matching() as the places of the results in `candidates`.
    [[nodiscard]] static std::vector<qsizetype> matchingPlaces(const QString& text,
                                                               const QList<ManagedObjectPtr>& candidates);

    // The controllers of the records, in their order: the same controller for a record while the search lasts.
    // A record whose item id came earlier in the list is left out. The same records as the last time (a keystroke
    // that finds what the previous one found) give the same list back without looking at each record.
    [[nodiscard]] QList<ItemPtr> controllersFor(const QList<ManagedObjectPtr>& records);
    // controllersFor() of the candidates at `places` (places in `candidates`, as the search answers them). While
    // the same candidate list is searched again (the same QList, not a changed copy), each candidate's controller
    // is found by its place instead of being looked up.
    [[nodiscard]] QList<ItemPtr> controllersAt(const QList<ManagedObjectPtr>& candidates,
                                               const std::vector<qsizetype>& places);
    // The records at `places` in `candidates`, in that order, each item id once (the first, most relevant record
    // of an id). No controller is made: the list makes them for the rows it shows. The ids of the candidates are
    // read once while the same candidate list is searched again.
    [[nodiscard]] QList<ManagedObjectPtr> recordsAt(const QList<ManagedObjectPtr>& candidates,
                                                    const std::vector<qsizetype>& places);
    // Whether a record can be read (it belongs to a store and was not deleted).
    [[nodiscard]] static bool isReadable(const ManagedObjectPtr& record) {
        return record && record->managedObjectContext() && !record->isDeleted();
    }
    // The item id of a record, as its controller answers it: empty when it cannot be read.
    [[nodiscard]] static QString itemIdOf(const ManagedObjectPtr& record);
    // Where an attribute sits among the columns of records of one kind, found once rather than per record.
    struct ColumnOf {
        const EntityDescription* entity = nullptr;
        int index = -1;
    };
    // The record's value of the attribute (a list reads one attribute of thousands of records).
    [[nodiscard]] static QVariant valueOf(const ManagedObject& record, const QString& attribute, ColumnOf& column);
    // Controllers already shown are reused rather than made again.
    void keep(const QList<ItemPtr>& items);
    // keep() for the rows shown when the search starts: later rows all come from controllersFor().
    void keepOnce(const ItemListModel& shown);
    // allCandidates(), read once while the search lasts and the items do not change.
    [[nodiscard]] const QList<ManagedObjectPtr>& keptAllCandidates();
    // categoryHasItems(), asked once while the search lasts and the items do not change.
    [[nodiscard]] bool keptCategoryHasItems(const CategoryPtr& category);
    // Items changed: the candidates are read again at the next keystroke.
    void candidatesChanged() {
        allCandidates_.clear();
        allCandidatesRead_ = false;
        lastRecords_.clear();
        lastItems_.clear();
        hasItemsOf_.reset();
        placed_.clear();
        byPlace_.clear();
        idAtPlace_.clear();
        lastPlaces_.clear();
        lastRecordPlaces_.clear();
        lastRecordsFound_.clear();
    }
    // The search ended: the kept controllers and candidates go.
    void forget() {
        controllers_.clear();
        numberOfId_.clear();
        lastListed_.clear();
        candidatesChanged();
    }

private:
    struct Kept {
        ItemPtr item;
        qsizetype idNumber = 0; // the same for every record of an id
    };
    // Keeps the controller and id of an item, and numbers its id.
    void remember(Kept& kept, ItemPtr item);
    // The number of an item id, given when it is first met.
    [[nodiscard]] qsizetype numberOfId(const QString& id);
    // Follows the candidate list by place; true when it was followed already (the same list, not a changed copy).
    bool placeCandidates(const QList<ManagedObjectPtr>& candidates);
    // The kept controller of the record, made when there is none; nullptr when none can be made.
    [[nodiscard]] const Kept* keptFor(const ManagedObjectPtr& record);
    // Whether this is the first time the id is listed in the current call; marks it listed.
    [[nodiscard]] bool firstListing(qsizetype idNumber);
    void startListing();

    QHash<const ManagedObject*, Kept> controllers_;
    // Item ids numbered as they are first met, so that results are checked for repeated ids without hashing an id
    // at every keystroke.
    QHash<QString, qsizetype> numberOfId_;
    std::vector<quint32> lastListed_; // per id number: the call of controllersFor() that last listed it
    quint32 listing_ = 0;
    QList<ManagedObjectPtr> allCandidates_;
    bool allCandidatesRead_ = false;
    QList<ManagedObjectPtr> lastRecords_; // what controllersFor() was last asked for
    QList<ItemPtr> lastItems_;            // and what it answered
    std::optional<std::pair<const CategoryInteractionController*, bool>> hasItemsOf_;
    QList<ManagedObjectPtr> placed_;           // the candidates byPlace_ follows (held, so that its data stays theirs)
    std::vector<Kept> byPlace_;                // per place in placed_: its kept controller, once asked for
    std::vector<qsizetype> lastPlaces_;        // what controllersAt() was last asked for (its items: lastItems_)
    std::vector<qsizetype> idAtPlace_;         // per place in placed_: the number of its item id, -1 until read
    std::vector<qsizetype> lastRecordPlaces_;  // what recordsAt() was last asked for
    QList<ManagedObjectPtr> lastRecordsFound_; // and what it answered
};
