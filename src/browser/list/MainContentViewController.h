#pragma once

#include "browser/cards/CardViewPrototype.h"
#include "platform/NotificationCenter.h"
#include "shell/door/DoorContainedViewController.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CategoryInteractionController;
class ChangePasswordWorkFlow;
class PasswordClassObject;
class DoorContainerController;
class EmptyViewControllerOverlay;
class ItemInterationController;
class ItemListCommands;
class ItemListModel;
class OrderingModel;
class QItemSelectionModel;
class QListView;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeView;
class SearchBar;
class SearchController;
class ItemSearch;
class TextureView;
class ThumbnailCardDelegate;

// The right side of the main window: the items of the current category as a grid of cards, a list or an extended
// list (one model, one selection shared by the three), sorted as the user chose, with a pane for the selected
// item's detail below. A category with its own passcode stays behind its own door until the passcode is given.
//
// The detail panel learns the selection from selectedItemChanged(): it carries the one selected item's controller,
// or nothing when no item or several are selected; it places its view in detailPane().
class MainContentViewController : public QWidget, public DoorContainedViewController, public CardViewPrototypeDelegate {
    Q_OBJECT
public:
    using ItemPtr = std::shared_ptr<ItemInterationController>;
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;

    // The detail pane keeps this much of the split's height when the split is tall enough.
    static constexpr int DetailMinimumHeight = 378;

    explicit MainContentViewController(QWidget* parent = nullptr);
    ~MainContentViewController() override;

    void setCategory(const CategoryPtr& category);
    [[nodiscard]] const CategoryPtr& category() const { return category_; }

    // Applies CurrentCategoryManager::viewMode(); a value outside 0-2 keeps the mode shown.
    void updateDisplayMode();
    [[nodiscard]] int shownMode() const { return shownMode_; }

    [[nodiscard]] QList<ItemPtr> selectedItems() const;
    [[nodiscard]] ItemPtr currentSelectedItem() const;
    void selectItems(const QList<ItemPtr>& items);
    void deselectAll();
    void selectAll();
    // Asks for confirmation, then deletes the selected items as one batch (nothing without a selection).
    void deleteSelectedItems();

    [[nodiscard]] ItemListModel* model() const { return model_; }
    [[nodiscard]] QItemSelectionModel* selectionModel() const { return selection_; }
    [[nodiscard]] OrderingModel* orderingModel() const { return ordering_; }
    [[nodiscard]] DoorContainerController* door() const { return door_; }
    [[nodiscard]] QListView* gridView() const { return grid_; }
    [[nodiscard]] QTreeView* listView() const { return list_; }
    [[nodiscard]] QTreeView* extendedListView() const { return extended_; }
    [[nodiscard]] QToolButton* orderMenuButton() const { return orderButton_; }
    [[nodiscard]] EmptyViewControllerOverlay* overlay() const { return overlay_; }
    [[nodiscard]] TextureView* detailPane() const { return detailPane_; }
    // Copy, paste, share, CSV, preview, export, and the drags and drops of the list.
    [[nodiscard]] ItemListCommands* commands() const { return commands_; }

    // Where the divider may sit: never lower than the detail minimum above the bottom, and never above the top
    // when the split is shorter than that minimum.
    [[nodiscard]] static int constrainDividerPosition(int proposed, int splitHeight);

    // ---- Search (MainContentViewControllerSearch.cpp) ----
    // Applies a search text to the list: a text shows the search bar and the items it finds, most relevant first;
    // "" ends the search and shows the category's items again. Every change of the current search text comes here.
    void setSearchingCriteria(const QString& text, bool showBar = true);
    [[nodiscard]] bool isSearchActive() const;
    [[nodiscard]] SearchBar* searchBar() const { return mySearchBar_; }
    [[nodiscard]] const SearchController& searchController() const { return *search_; }
    // Actions of the search bar: the two scope buttons (the state the click left them in) and the save button.
    void allCategoriesButtonPressed(bool on);
    void currentCategoryButtonPressed(bool on);
    void saveSearchButtonSearch();
    // Whether the sort headers of the list modes are offered (never while results or a saved search are shown).
    [[nodiscard]] bool sortingHeadersShown() const { return sortingHeadersShown_; }

    // The category door's side.
    void doorAuthenticateWithPassword(DoorContainerController* door, const QString& password) override;
    [[nodiscard]] QString doorPasswordType(DoorContainerController* door) override;
    [[nodiscard]] bool doorNeedChangePasswordCapability() override { return true; }
    void doorChangePasswordRequiered() override;
    // The door's "Reset Passcode": the reset workflow of the category passcode (its security questions).
    void doorResetPasswordPressed() override;
    void doorSetupPasswordPressed() override;
    [[nodiscard]] bool doorMustOpenOnPasswordTypeChange(const QVariant& passwordObject) override;

    // The grid's cards (MainContentViewControllerCards.cpp): columns fill the width, the action buttons show on
    // hover, a right click selects the card it hits, a card's "Delete" deletes the selection after confirmation.
    [[nodiscard]] CardViewPrototype* cardPrototype() const { return cardPrototype_; }
    [[nodiscard]] double cardViewPrototypeMarginWidth(CardViewPrototype* cell) override;
    [[nodiscard]] double cardViewPrototypeMarginHeight(CardViewPrototype* cell) override;
    [[nodiscard]] bool shouldAllowActionButtons(CardViewPrototype*) override { return true; }
    void cardViewPrototypeDoubleClick(CardViewPrototype*, const QModelIndex&) override {}
    void cardViewPrototypeSimpleClick(CardViewPrototype*, const QModelIndex&) override {}
    void cardViewPrototypeRightClick(CardViewPrototype* cell, const QModelIndex& card) override;
    void cardViewPrototypeShouldDelete(CardViewPrototype* cell, const QModelIndex& card) override;

signals:
    void selectedItemChanged(const std::shared_ptr<ItemInterationController>& item);
    // Every selection change, with all the selected items (empty when none).
    void selectedItemsChanged(const QList<std::shared_ptr<ItemInterationController>>& items);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QList<int> selectedRows() const;
    void buildOrderMenu();
    void refreshOrderMenu();
    void applySort();
    void layoutGrid();
    void selectionDidChange();
    void refreshOverlay();
    void refreshDoor();
    void headerClicked(int column);
    void scrollToSelection();
    void selectNewObject(const QVariant& object);
    void runDeleteBatch(const QList<ItemPtr>& items);
    void runCategoryPasscodeWorkflow(std::unique_ptr<ChangePasswordWorkFlow> (*make)(
        std::shared_ptr<PasswordClassObject>, std::function<void(bool)>));
    void deleteItemsNow(const QList<ItemPtr>& items);
    // Opens the detail pane below the items with a slide, or closes it (MainContentViewControllerCards.cpp).
    void presentDetailPane(bool show);
    void initSearchBar();
    // Answers false when the text was handed on to the "All" view instead of being applied here.
    [[nodiscard]] bool predicateForSearch(const QString& text, bool showBar);
    void showSearchBar();
    void hideSearchBar();
    void adaptSearchBarForCurrentCategoryType();
    void removeSortingHeaders();
    void addSortingHeaders();
    void searchWillChangeCategory(const CategoryPtr& category);
    [[nodiscard]] bool fallBackToAllView(const QString& text);

    CategoryPtr category_;
    ItemListModel* model_ = nullptr;
    QItemSelectionModel* selection_ = nullptr;
    OrderingModel* ordering_ = nullptr;
    DoorContainerController* door_ = nullptr;
    QWidget* content_ = nullptr;
    QSplitter* splitView_ = nullptr;
    QStackedWidget* modes_ = nullptr;
    QListView* grid_ = nullptr;
    ThumbnailCardDelegate* cardDelegate_ = nullptr;
    CardViewPrototype* cardPrototype_ = nullptr;
    QTreeView* list_ = nullptr;
    QTreeView* extended_ = nullptr;
    QWidget* headerBox_ = nullptr;
    QToolButton* orderButton_ = nullptr;
    QMenu* orderMenu_ = nullptr;
    EmptyViewControllerOverlay* overlay_ = nullptr;
    TextureView* detailPane_ = nullptr;
    ItemListCommands* commands_ = nullptr;
    int shownMode_ = -1;
    SearchBar* mySearchBar_ = nullptr;
    std::unique_ptr<SearchController> search_;
    std::unique_ptr<ItemSearch> itemSearch_;
    bool sortingHeadersShown_ = true;
    QString fellBackFor_;             // the text that last moved the list to the "All" view
    bool clearingSearchText_ = false; // a change of category is emptying the search text
    ItemPtr keyAwaitedFor_;           // the selected item shown without detail until its data key comes in
    std::vector<NotificationObserver> observers_;
};
