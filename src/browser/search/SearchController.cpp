/*
 * Decides, without any widget, which search buttons are on, enabled or visible. adaptToCategory()
 * sets the starting state for a kind of category, and the two click methods change it from there,
 * relying on the kind it stored. They answer whether the click selected a scope; the new state is
 * then read through buttons().
 */
#include "browser/search/SearchController.h"

namespace {

// Compared with the smart view type in kindOf(), and only for categories that are smart views.
constexpr int kAllView = 2;

} // namespace

SearchController::CategoryKind SearchController::kindOf(bool doubleProtected, bool smartView, int smartViewType) {
    // Protection is tested first, so a double protected smart view is still treated as protected.
    if (doubleProtected) {
        return CategoryKind::DoubleProtected;
    }
    if (smartView && smartViewType == kAllView) {
        return CategoryKind::AllView;
    }
    return smartView ? CategoryKind::OtherSmartView : CategoryKind::Ordinary;
}

void SearchController::reset() {
    // The kind goes back along with the buttons, since currentCategoryClicked() decides about
    // saving by it.
    buttons_ = Buttons{};
    kind_ = CategoryKind::Ordinary;
    searchActive_ = false;
}

void SearchController::adaptToCategory(CategoryKind kind) {
    kind_ = kind;
    switch (kind) {
    case CategoryKind::DoubleProtected:
        // Only the category itself can be searched: its items never mix with the others.
        buttons_.allEnabled = false;
        buttons_.currentVisible = true;
        buttons_.allOn = false;
        buttons_.currentOn = true;
        break;
    case CategoryKind::AllView:
        buttons_.allEnabled = true;
        buttons_.currentVisible = false;
        buttons_.allOn = true;
        buttons_.currentOn = false;
        break;
    case CategoryKind::Ordinary:
    case CategoryKind::OtherSmartView:
        buttons_.allEnabled = true;
        buttons_.currentVisible = true;
        buttons_.allOn = true;
        buttons_.currentOn = false;
        break;
    }
    const bool smartView = kind == CategoryKind::AllView || kind == CategoryKind::OtherSmartView;
    // Uses allOn as just set above: a smart view starts with it on, so saving is offered, while a
    // double protected category never offers it.
    buttons_.saveVisible = !(kind == CategoryKind::DoubleProtected || (smartView && !buttons_.allOn));
    buttons_.saveEnabled = buttons_.saveVisible;
}

bool SearchController::allCategoriesClicked(bool nowOn) {
    if (!buttons_.allEnabled) {
        return false;
    }
    // Clicking the scope that is on would switch it off and leave none selected, so it stays on
    // and false tells that nothing changed.
    if (!nowOn) {
        buttons_.allOn = true;
        return false;
    }
    buttons_.allOn = true;
    buttons_.currentOn = false;
    buttons_.saveVisible = true;
    buttons_.saveEnabled = true;
    return true;
}

bool SearchController::currentCategoryClicked(bool nowOn) {
    if (!buttons_.currentVisible) {
        return false;
    }
    if (!nowOn) {
        buttons_.currentOn = true;
        return false;
    }
    buttons_.currentOn = true;
    buttons_.allOn = false;
    // In a smart view, saving is offered only for the search over all categories. Other kinds keep
    // the save state they had, so a double protected category stays without it.
    if (kind_ == CategoryKind::AllView || kind_ == CategoryKind::OtherSmartView) {
        buttons_.saveVisible = false;
        buttons_.saveEnabled = false;
    }
    return true;
}

SearchController::Fallback SearchController::fallbackFor(bool categoryHasItems, CategoryKind kind, bool allViewExists,
                                                         bool fellBackAlready) {
    if (categoryHasItems) {
        return Fallback::None;
    }
    // An empty ordinary category answers ShowAllView the first time; asked again with
    // fellBackAlready set, it answers Stop, so the fallback cannot loop.
    if (kind == CategoryKind::AllView || !allViewExists || fellBackAlready) {
        return Fallback::Stop;
    }
    return Fallback::ShowAllView;
}
