#pragma once

// The item list's search as plain state, without widgets: which scope buttons of the search bar are shown, enabled
// and on, whether the save button is offered, whether a search is applied, and the decisions taken from them (the
// sorting headers, the fall-back to the "All" view, what a save asks for). The list's widgets only mirror it.
class SearchController {
public:
    // What the shown category is, as far as the search bar cares.
    enum class CategoryKind {
        Ordinary,        // a category of the user, or a smart view other than "All"
        DoubleProtected, // a category with its own passcode
        AllView,         // the smart view of every item
        OtherSmartView,  // favourites, conflicts, saved searches...
    };
    [[nodiscard]] static CategoryKind kindOf(bool doubleProtected, bool smartView, int smartViewType);

    struct Buttons {
        bool allEnabled = true;
        bool allOn = true;
        bool currentVisible = true;
        bool currentOn = false;
        bool saveVisible = true;
        bool saveEnabled = false;
    };
    [[nodiscard]] const Buttons& buttons() const { return buttons_; }

    // The bar as it is first laid out: scope every category, save disabled, no search.
    void reset();
    // Picks which scope and save buttons a category of this kind offers.
    void adaptToCategory(CategoryKind kind);
    // The bar slid away: the save button is disabled; the scope is kept.
    void barHidden() { buttons_.saveEnabled = false; }

    // A click on a two-state scope button; `nowOn` is the state the click left it in. A click that turned the
    // button off turns it on again and changes nothing else. Answers whether the search text is to be applied
    // again.
    [[nodiscard]] bool allCategoriesClicked(bool nowOn);
    [[nodiscard]] bool currentCategoryClicked(bool nowOn);

    [[nodiscard]] bool searchesAllCategories() const { return buttons_.allOn; }
    // What a save asks for: a saved search limited to the shown category, or one over every category.
    [[nodiscard]] bool saveLimitedToCurrentCategory() const { return buttons_.currentOn; }

    [[nodiscard]] bool isSearchActive() const { return searchActive_; }
    void setSearchActive(bool active) { searchActive_ = active; }

    // Results and saved searches are shown in their order of relevance: no headers to sort them again.
    [[nodiscard]] static bool sortingHeadersShown(bool searchActive, bool shownIsSavedSearch) {
        return !searchActive && !shownIsSavedSearch;
    }

    // What happens when a text finds the shown category without any item.
    enum class Fallback {
        None,        // the category has items: search them
        Stop,        // nothing to show and nowhere to go
        ShowAllView, // make the "All" view current and apply the text there
    };
    // `fellBackAlready`: this text already moved the list once; a second move would only loop.
    [[nodiscard]] static Fallback fallbackFor(bool categoryHasItems, CategoryKind kind, bool allViewExists,
                                              bool fellBackAlready);

private:
    Buttons buttons_;
    CategoryKind kind_ = CategoryKind::Ordinary;
    bool searchActive_ = false;
};
