// The item list's search: the search bar, the application of a search text, its scope and the request to save it.
#include "browser/list/MainContentViewController.h"

#include "browser/list/ItemListModel.h"
#include "browser/search/ItemSearch.h"
#include "browser/search/SearchBar.h"
#include "browser/search/SearchController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "shell/sheets/CreditsWindowController.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>

namespace {

const QString kCreateNewSmartView = QStringLiteral("CreateNewSmartView");

// No category counts as an ordinary one, so callers need no null check of their own.
SearchController::CategoryKind kindOf(const MainContentViewController::CategoryPtr& category) {
    if (!category) {
        return SearchController::CategoryKind::Ordinary;
    }
    return SearchController::kindOf(category->isDoubleProtected(), category->isSmartView(), category->smartViewType());
}

bool isSavedSearch(const MainContentViewController::CategoryPtr& category) {
    return category && category->smartViewType() == CategoryInteractionController::SavedSearch;
}

// The first smart view of every item in the smart-view store; nothing when it has none.
MainContentViewController::CategoryPtr allItemsView() {
    ContextManagement& registry = ContextManagement::sharedInstance();
    const QList<ManagedObjectPtr> views = registry.categoryInContextFile(ContextObjectFactory::fileContextSmartViews())
                                              .value_or(QList<ManagedObjectPtr>());
    // A store that gives no list leaves this loop empty, and the answer is then null, just as when
    // no view matches.
    for (const ManagedObjectPtr& record : views) {
        const auto view = CategoryInteractionController::CategoryInteractionControllerWithCat(record);
        if (view && view->smartViewType() == CategoryInteractionController::AllItems) {
            return view;
        }
    }
    return nullptr;
}

} // namespace

// Needs the bar and the model to exist already, and must run before any other search method, since
// those use search_ and itemSearch_ unchecked.
void MainContentViewController::initSearchBar() {
    search_ = std::make_unique<SearchController>();
    itemSearch_ = std::make_unique<ItemSearch>();
    search_->reset();
    mySearchBar_->showState(*search_, QString());
    connect(mySearchBar_, &SearchBar::allCategoriesClicked, this,
            &MainContentViewController::allCategoriesButtonPressed);
    connect(mySearchBar_, &SearchBar::currentCategoryClicked, this,
            &MainContentViewController::currentCategoryButtonPressed);
    connect(mySearchBar_, &SearchBar::saveClicked, this, &MainContentViewController::saveSearchButtonSearch);
    // The kept candidates are reported as changed before the text is applied again, so that the
    // new run does not rest on the old ones.
    connect(model_, &ItemListModel::searchNeeded, this, [this] {
        itemSearch_->candidatesChanged();
        setSearchingCriteria(CurrentCategoryManager::sharedInstance().currentSearchingCriteria(), true);
    });
    CurrentCategoryManager& manager = CurrentCategoryManager::sharedInstance();
    connect(&manager, &CurrentCategoryManager::currentSearchingCriteriaChanged, this, [this] {
        // While searchWillChangeCategory() empties the text, this signal must not start the ""
        // path, which would reload the list in the middle of the change.
        if (!clearingSearchText_) {
            setSearchingCriteria(CurrentCategoryManager::sharedInstance().currentSearchingCriteria(), true);
        }
    });
    // A text set before the connection above was made sends no signal here, so it is applied by
    // hand.
    if (!manager.currentSearchingCriteria().isEmpty()) {
        setSearchingCriteria(manager.currentSearchingCriteria(), true);
    }
}

bool MainContentViewController::isSearchActive() const {
    return search_->isSearchActive();
}

void MainContentViewController::setSearchingCriteria(const QString& text, bool showBar) {
    if (!predicateForSearch(text, showBar)) {
        return; // applied again in the "All" view, which did what follows
    }
    (void)CreditsWindowController::showIfCreditsPhrase(text);
}

// Runs in three stages: "" ends the search, a first text switches search mode on, and then the
// fallback decides between an empty list, a move to the "All" view and a real match. False is
// answered only after such a move.
bool MainContentViewController::predicateForSearch(const QString& text, bool showBar) {
    if (text.isEmpty()) {
        // Rows are cleared and candidates dropped only if a search was running; the reload further
        // down happens either way.
        if (search_->isSearchActive()) {
            hideSearchBar();
            search_->setSearchActive(false);
            model_->setSearchActive(false);
            model_->clear();
            itemSearch_->forget();
        }
        fellBackFor_.clear();
        if (isSavedSearch(category_)) {
            removeSortingHeaders();
        } else {
            addSortingHeaders();
        }
        model_->reload();
        return true;
    }
    // Only the text that starts a search opens the bar; later texts go straight to matching. With
    // showBar false the search runs with the bar left as it is.
    if (!search_->isSearchActive()) {
        if (showBar) {
            showSearchBar();
        }
        search_->setSearchActive(true);
        model_->setSearchActive(true);
    }

    const bool hasItems = itemSearch_->keptCategoryHasItems(category_);
    // The smart-view store is read only when the category holds nothing, as the view is of no use
    // otherwise.
    const CategoryPtr allView = hasItems ? nullptr : allItemsView();
    // The last argument tells whether this same text has already moved the list, so that a repeat
    // can be told from a first attempt.
    switch (SearchController::fallbackFor(hasItems, kindOf(category_), allView != nullptr, fellBackFor_ == text)) {
    case SearchController::Fallback::Stop:
        // The category holds nothing: the list shows nothing either, whatever it showed before.
        model_->showItemsInGivenOrder({});
        return true;
    case SearchController::Fallback::ShowAllView:
        fellBackFor_ = text;
        // The answer is turned round: a move made gives false, because the text was handed on, and
        // no view to move to gives true.
        return !fallBackToAllView(text);
    case SearchController::Fallback::None:
        fellBackFor_.clear();
        break;
    }

    // The matches are places in this list, so recordsAt() must be given the same list that
    // matchingPlaces() searched.
    const QList<ManagedObjectPtr> candidates =
        search_->searchesAllCategories() ? itemSearch_->keptAllCandidates() : ItemSearch::categoryCandidates(category_);
    // The rows hold the results' records; the list makes a controller only for the rows that are read.
    const QList<ManagedObjectPtr> results =
        itemSearch_->recordsAt(candidates, ItemSearch::matchingPlaces(text, candidates));
    removeSortingHeaders();
    model_->showDistinctRecordsInGivenOrder(results);
    return true;
}

bool MainContentViewController::fallBackToAllView(const QString& text) {
    const CategoryPtr allView = allItemsView();
    if (!allView) {
        return false;
    }
    // Category and section are set before the notification is posted, so that its receivers
    // already find the new ones.
    CurrentCategoryManager& manager = CurrentCategoryManager::sharedInstance();
    manager.setCurrentCategoryIC(allView);
    manager.setCurrentSectionIC(
        SectionCategoryInteractionController::SectionCategoryInteractionControllerWithSectionKey(
            SectionCategoryInteractionController::CatSectionSearchViews));
    // The outline selects the view, which this list then shows; a list without an outline shows it itself.
    NotificationCenter::defaultCenter().post(Notifications::RefreshRootContentController);
    // If the outline has already brought this list to the view, setting it a second time is
    // skipped.
    if (!category_ || !category_->isEqual(allView.get())) {
        setCategory(allView);
    }
    // Showing another category emptied the search text: it is given back, so that the search field still shows
    // it and the text is applied again in the "All" view.
    fellBackFor_ = text;
    // fellBackFor_ has to be set before this call: the change signal leads back into
    // predicateForSearch(), which compares the two texts.
    manager.setCurrentSearchingCriteria(text);
    return true;
}

// Ends the search without the "" path of predicateForSearch(), so no reload happens here. The
// headers follow the category passed in, not category_.
void MainContentViewController::searchWillChangeCategory(const CategoryPtr& category) {
    fellBackFor_.clear();
    if (search_->isSearchActive()) {
        hideSearchBar();
        search_->setSearchActive(false);
        model_->setSearchActive(false);
        itemSearch_->forget();
    }
    if (isSavedSearch(category)) {
        removeSortingHeaders();
    } else {
        addSortingHeaders();
    }
    // Another category ends the search; the new category's items are shown by the change itself.
    CurrentCategoryManager& manager = CurrentCategoryManager::sharedInstance();
    if (!manager.currentSearchingCriteria().isEmpty()) {
        // The flag covers just this one call, whose signal is delivered while it is set.
        clearingSearchText_ = true;
        manager.setCurrentSearchingCriteria(QString());
        clearingSearchText_ = false;
    }
}

void MainContentViewController::showSearchBar() {
    // The scope and the category name are brought up to date before the bar slides into sight.
    adaptSearchBarForCurrentCategoryType();
    mySearchBar_->slide(true);
}

void MainContentViewController::hideSearchBar() {
    mySearchBar_->slide(false);
    search_->barHidden();
    // The button's own text is passed back in, so its label stays while the rest of the state is
    // redrawn.
    mySearchBar_->showState(*search_, mySearchBar_->currentCategorySearchButton()->text());
}

void MainContentViewController::adaptSearchBarForCurrentCategoryType() {
    search_->adaptToCategory(kindOf(category_));
    // A missing category or one without a name gives an empty label.
    mySearchBar_->showState(*search_, category_ ? category_->localizedName().value_or(QString()) : QString());
}

void MainContentViewController::allCategoriesButtonPressed(bool on) {
    // The controller decides whether the click calls for a new run; the bar is redrawn in both
    // cases, so the buttons match the scope in force.
    const bool again = search_->allCategoriesClicked(on);
    mySearchBar_->showState(*search_, mySearchBar_->currentCategorySearchButton()->text());
    if (again) {
        setSearchingCriteria(CurrentCategoryManager::sharedInstance().currentSearchingCriteria(), true);
    }
}

void MainContentViewController::currentCategoryButtonPressed(bool on) {
    // Works like the other scope button: redraw first, then apply the current text again if asked
    // to.
    const bool again = search_->currentCategoryClicked(on);
    mySearchBar_->showState(*search_, mySearchBar_->currentCategorySearchButton()->text());
    if (again) {
        setSearchingCriteria(CurrentCategoryManager::sharedInstance().currentSearchingCriteria(), true);
    }
}

void MainContentViewController::saveSearchButtonSearch() {
    // Nothing is saved here: the notification only carries whether the saved search is to be
    // limited to the current category.
    NotificationCenter::defaultCenter().post(kCreateNewSmartView, QVariant(search_->saveLimitedToCurrentCategory()));
}

void MainContentViewController::removeSortingHeaders() {
    sortingHeadersShown_ = false;
    extended_->setHeaderHidden(true);
    headerBox_->setVisible(false);
}

void MainContentViewController::addSortingHeaders() {
    sortingHeadersShown_ = true;
    extended_->setHeaderHidden(false);
    // The header box belongs to mode 1 alone, so in modes 0 and 2 it stays hidden even though
    // sorting is offered. The extended list's header is part of its view and needs no such test.
    headerBox_->setVisible(shownMode_ == 1);
}
