#pragma once

#include "store/records/ManagedObject.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class CategoryInteractionController;
class ItemInterationController;

// The items a search text finds. The candidates of the chosen scope are matched by the record store
// (ContextManagement::itemsMatchingSearchString) against the texts it keeps folded in memory, most relevant first;
// the text is only ever compared in memory and never becomes part of a query. The controllers of the results are
// kept while a search lasts, so that each keystroke reuses those of the previous one. Main thread only.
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

    // The controllers of the records, in their order: the same controller for a record while the search lasts.
    [[nodiscard]] QList<ItemPtr> controllersFor(const QList<ManagedObjectPtr>& records);
    // Controllers already shown are reused rather than made again.
    void keep(const QList<ItemPtr>& items);
    // allCandidates(), read once while the search lasts and the items do not change.
    [[nodiscard]] const QList<ManagedObjectPtr>& keptAllCandidates();
    // Items changed: the candidates are read again at the next keystroke.
    void candidatesChanged() {
        allCandidates_.clear();
        allCandidatesRead_ = false;
    }
    // The search ended: the kept controllers and candidates go.
    void forget() {
        controllers_.clear();
        candidatesChanged();
    }

private:
    QHash<const ManagedObject*, ItemPtr> controllers_;
    QList<ManagedObjectPtr> allCandidates_;
    bool allCandidatesRead_ = false;
};
