#include "BrowserFixture.h"

#include "browser/BrowserServicesProvider.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "browser/outline/RootContentController.h"
#include "browser/search/ItemSearch.h"
#include "browser/search/SearchBar.h"
#include "browser/search/SearchController.h"
#include "model/categories/SmartViewFactory.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "model/services/ModelServicesProvider.h"
#include "platform/Motion.h"
#include "platform/NotificationCenter.h"
#include "shell/main/ToolbarSearchField.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

using Kind = SearchController::CategoryKind;

// ---- The search bar's rules, without widgets -------------------------------------------------------------------

// Each kind of shown category sets the scope buttons and the save button its own way.
TEST(SearchControllerTest, ScopeTablePerCategoryKind) {
    struct Case {
        Kind kind;
        bool allEnabled, allOn, currentVisible, currentOn, saveVisible;
    };
    const Case cases[] = {
        {Kind::Ordinary, true, true, true, false, true},
        {Kind::DoubleProtected, false, false, true, true, false},
        {Kind::AllView, true, true, false, false, true},
        {Kind::OtherSmartView, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SearchController search;
        search.reset();
        // A previous category's scope never leaks into the next one.
        search.adaptToCategory(Kind::DoubleProtected);
        search.adaptToCategory(c.kind);
        const auto& b = search.buttons();
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(b.allEnabled, c.allEnabled);
        EXPECT_EQ(b.allOn, c.allOn);
        EXPECT_EQ(b.currentVisible, c.currentVisible);
        EXPECT_EQ(b.currentOn, c.currentOn);
        EXPECT_EQ(b.saveVisible, c.saveVisible);
        EXPECT_EQ(b.saveEnabled, c.saveVisible);
        EXPECT_NE(b.allOn, b.currentOn);
    }
    EXPECT_EQ(SearchController::kindOf(true, false, 0), Kind::DoubleProtected);
    EXPECT_EQ(SearchController::kindOf(false, true, 2), Kind::AllView);
    EXPECT_EQ(SearchController::kindOf(false, true, 6), Kind::OtherSmartView);
    EXPECT_EQ(SearchController::kindOf(false, false, 0), Kind::Ordinary);
}

// Clicks on the scope buttons: a click on the button that is on keeps it on and searches nothing again; the
// current-category scope hides the save button in a smart view only; "All" brings it back.
TEST(SearchControllerTest, ScopeClicks) {
    struct Case {
        Kind kind;
        bool clickAll; // else the current-category button
        bool nowOn;    // the state the click left the button in
        bool again, allOn, saveVisible;
    };
    const Case cases[] = {
        {Kind::Ordinary, true, false, false, true, true},           // "All" was on: stays on
        {Kind::Ordinary, false, true, true, false, true},           // current scope in a category: save stays
        {Kind::OtherSmartView, false, true, true, false, false},    // current scope in a smart view: no save
        {Kind::DoubleProtected, true, true, false, false, false},   // "All" is disabled there
        {Kind::DoubleProtected, false, false, false, false, false}, // current was on: stays on
    };
    for (const Case& c : cases) {
        SearchController search;
        search.adaptToCategory(c.kind);
        const bool again = c.clickAll ? search.allCategoriesClicked(c.nowOn) : search.currentCategoryClicked(c.nowOn);
        SCOPED_TRACE(testing::Message() << int(c.kind) << " all:" << c.clickAll << " on:" << c.nowOn);
        EXPECT_EQ(again, c.again);
        EXPECT_EQ(search.buttons().allOn, c.allOn);
        EXPECT_NE(search.buttons().allOn, search.buttons().currentOn);
        EXPECT_EQ(search.buttons().saveVisible, c.saveVisible);
        EXPECT_EQ(search.saveLimitedToCurrentCategory(), !c.allOn);
    }
    // Back to "All" in a smart view offers the save again.
    SearchController search;
    search.adaptToCategory(Kind::OtherSmartView);
    ASSERT_TRUE(search.currentCategoryClicked(true));
    ASSERT_TRUE(search.allCategoriesClicked(true));
    EXPECT_TRUE(search.buttons().saveVisible);
    EXPECT_TRUE(search.buttons().saveEnabled);
    search.barHidden();
    EXPECT_FALSE(search.buttons().saveEnabled);
    EXPECT_TRUE(search.searchesAllCategories()); // the scope survives the bar going away
}

TEST(SearchControllerTest, FallbackTable) {
    using F = SearchController::Fallback;
    struct Case {
        bool hasItems;
        Kind kind;
        bool allViewExists, fellBackAlready;
        F expected;
    };
    const Case cases[] = {
        {true, Kind::Ordinary, true, false, F::None},
        {false, Kind::Ordinary, true, false, F::ShowAllView},
        {false, Kind::OtherSmartView, true, false, F::ShowAllView},
        {false, Kind::AllView, true, false, F::Stop},   // the empty "All" view: nowhere else to go
        {false, Kind::Ordinary, false, false, F::Stop}, // no "All" view in the store
        {false, Kind::Ordinary, true, true, F::Stop},   // once per text: never a loop
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchController::fallbackFor(c.hasItems, c.kind, c.allViewExists, c.fellBackAlready), c.expected);
    }
    EXPECT_FALSE(SearchController::sortingHeadersShown(true, false));
    EXPECT_FALSE(SearchController::sortingHeadersShown(false, true));
    EXPECT_TRUE(SearchController::sortingHeadersShown(false, false));
}

// ---- The search in the item list -------------------------------------------------------------------------------

// Two records of one item id (a copy not yet merged) show once, where the first of them ranks; the same
// controller answers for a record at every keystroke, also when a keystroke finds what the previous one found.
using ItemSearchRecordsTest = BrowserFixture;

TEST_F(ItemSearchRecordsTest, AnIdIsListedOnce) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    const ItemICPtr a = makeItem(bank, QStringLiteral("A"), 1);
    const ItemICPtr b = makeItem(bank, QStringLiteral("B"), 2);
    const ItemICPtr copy = makeItem(bank, QStringLiteral("A copy"), 3);
    (void)copy->dbItem()->setValue(QStringLiteral("ITEM_ID"), a->itemID());
    const ManagedObjectPtr ra = a->dbItem();
    const ManagedObjectPtr rb = b->dbItem();
    const ManagedObjectPtr rcopy = copy->dbItem();

    ItemSearch search;
    const QList<ItemICPtr> first = search.controllersFor({rcopy, rb, ra});
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first.at(0)->dbItem(), rcopy);
    EXPECT_EQ(first.at(1)->dbItem(), rb);
    EXPECT_EQ(search.controllersFor({rcopy, rb, ra}), first);
    const QList<ItemICPtr> second = search.controllersFor({ra, rb, rcopy});
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second.at(0)->dbItem(), ra);
    EXPECT_EQ(second.at(1), first.at(1));
    search.forget();
    EXPECT_NE(search.controllersFor({rb}).first(), first.at(1));
}

// Results given as places in the candidate list: the same controllers as for the records, an id listed once, and a
// changed candidate list (or a call by records in between) never answered from what was kept for another.
TEST_F(ItemSearchRecordsTest, ResultsByPlaceMatchResultsByRecord) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    const ItemICPtr a = makeItem(bank, QStringLiteral("A"), 1);
    const ItemICPtr b = makeItem(bank, QStringLiteral("B"), 2);
    const ItemICPtr copy = makeItem(bank, QStringLiteral("A copy"), 3);
    (void)copy->dbItem()->setValue(QStringLiteral("ITEM_ID"), a->itemID());
    QList<ManagedObjectPtr> candidates{a->dbItem(), b->dbItem(), copy->dbItem()};

    ItemSearch search;
    const QList<ItemICPtr> byRecord = search.controllersFor({copy->dbItem(), b->dbItem(), a->dbItem()});
    EXPECT_EQ(search.controllersAt(candidates, {2, 1, 0}), byRecord);
    EXPECT_EQ(search.controllersAt(candidates, {2, 1, 0}), byRecord); // the same places again
    const QList<ItemICPtr> reordered = search.controllersAt(candidates, {1, 0});
    ASSERT_EQ(reordered.size(), 2);
    EXPECT_EQ(reordered.at(0), byRecord.at(1));
    EXPECT_EQ(reordered.at(1)->dbItem(), a->dbItem());
    EXPECT_EQ(search.controllersFor({b->dbItem()}), QList<ItemICPtr>{byRecord.at(1)});
    EXPECT_EQ(search.controllersAt(candidates, {1, 0}), reordered);

    candidates[0] = b->dbItem(); // another list now: place 0 is b's record
    candidates[1] = a->dbItem();
    const QList<ItemICPtr> changed = search.controllersAt(candidates, {1, 0});
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(0)->dbItem(), a->dbItem());
    EXPECT_EQ(changed.at(1), byRecord.at(1));
    EXPECT_TRUE(search.controllersAt(candidates, {}).isEmpty());
}

class ItemSearchTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        Motion::setEnabled(false);
        // The model's answers to the store, as the application installs them (current category, folding).
        ModelServicesProvider::install();
        ASSERT_TRUE(ContextManagement::sharedInstance().managedObjectContextForType(
            ContextObjectFactory::fileContextSmartViews(), true));
        CategoryPasswordController::setCurrentCategoryProvider(
            [] { return CurrentCategoryManager::sharedInstance().currentCategoryIC(); });
        bank_ = makeCategory(QStringLiteral("Bank"), 1);
        mail_ = makeCategory(QStringLiteral("Mail"), 2);
        makeItem(bank_, QStringLiteral("Bank account"), 1);
        makeItem(bank_, QStringLiteral("Mail at the bank"), 2);
        makeItem(mail_, QStringLiteral("Inbox"), 3);
        makeItem(mail_, QStringLiteral("Bank newsletter"), 4);
        list_ = std::make_unique<MainContentViewController>();
        list_->resize(900, 600);
        list_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
    }
    void TearDown() override {
        list_.reset();
        ModelServices::setInstance(nullptr);
        Motion::setEnabled(true);
        BrowserFixture::TearDown();
    }
    void show(const CatICPtr& category,
              const QString& section = SectionCategoryInteractionController::CatSectionLocalName) {
        CurrentCategoryManager::setCurrentCategoryICInSectionIC(
            category, std::make_shared<SectionCategoryInteractionController>(section));
        list_->setCategory(category);
    }
    // The text as the search field hands it over; the bar's layout settles as it would on screen.
    static void type(const QString& text) {
        CurrentCategoryManager::sharedInstance().setCurrentSearchingCriteria(text);
        QCoreApplication::processEvents();
    }
    QStringList titles() const {
        QStringList shown;
        for (const ItemICPtr& item : list_->model()->items()) {
            shown.append(item->title().value_or(QString()));
        }
        return shown;
    }
    static QStringList sorted(QStringList list) {
        list.sort();
        return list;
    }
    SearchBar* bar() const { return list_->searchBar(); }
    // A saved search in the smart-view store, as the editor stores it.
    static CatICPtr makeSavedSearch(const QString& name, const QString& text) {
        const CatICPtr view = CategoryInteractionController::CatICNewinMoc(
            ContextManagement::sharedInstance().userSmartViewsManagedObjectContext(), 10);
        view->setName(name);
        const ManagedObjectPtr& record = view->coreDataCategory();
        (void)record->setValue(QStringLiteral("is_smartview"), true);
        (void)record->setValue(QStringLiteral("smartview_type"), int(CategoryInteractionController::SavedSearch));
        (void)record->setValue(QStringLiteral("search_text"), text);
        EXPECT_TRUE(view->commitChangesWithChangeNotification(false));
        return CategoryInteractionController::CategoryInteractionControllerWithCat(record);
    }

    CatICPtr bank_;
    CatICPtr mail_;
    std::unique_ptr<MainContentViewController> list_;
};

// A text searches every category by default, shows the bar and takes the sort headers away; the current-category
// scope keeps to the shown category; clicking the scope that is on searches nothing again; clearing the text
// brings the category's items, the headers and the hidden bar back.
TEST_F(ItemSearchTest, ScopesAndClearing) {
    CurrentCategoryManager::sharedInstance().setViewMode(2);
    show(bank_);
    ASSERT_EQ(titles().size(), 2);
    EXPECT_FALSE(list_->isSearchActive());
    EXPECT_FALSE(bar()->isShown());

    type(QStringLiteral("bank"));
    EXPECT_TRUE(list_->isSearchActive());
    EXPECT_TRUE(bar()->isShown());
    EXPECT_EQ(sorted(titles()), sorted({QStringLiteral("Bank account"), QStringLiteral("Mail at the bank"),
                                        QStringLiteral("Bank newsletter")}));
    EXPECT_FALSE(list_->sortingHeadersShown());
    EXPECT_TRUE(list_->extendedListView()->isHeaderHidden());
    EXPECT_TRUE(bar()->allCategoriesSearchButton()->isChecked());
    EXPECT_EQ(bar()->currentCategorySearchButton()->text(), QStringLiteral("Bank"));
    EXPECT_TRUE(bar()->saveButton()->isEnabled());

    QTest::mouseClick(bar()->currentCategorySearchButton(), Qt::LeftButton);
    EXPECT_TRUE(bar()->currentCategorySearchButton()->isChecked());
    EXPECT_FALSE(bar()->allCategoriesSearchButton()->isChecked());
    EXPECT_EQ(sorted(titles()), sorted({QStringLiteral("Bank account"), QStringLiteral("Mail at the bank")}));

    QSignalSpy resets(list_->model(), &QAbstractItemModel::modelReset);
    QTest::mouseClick(bar()->currentCategorySearchButton(), Qt::LeftButton);
    EXPECT_TRUE(bar()->currentCategorySearchButton()->isChecked());
    EXPECT_FALSE(bar()->allCategoriesSearchButton()->isChecked());
    EXPECT_TRUE(resets.isEmpty());

    QTest::mouseClick(bar()->allCategoriesSearchButton(), Qt::LeftButton);
    EXPECT_EQ(titles().size(), 3);

    type(QString());
    EXPECT_FALSE(list_->isSearchActive());
    EXPECT_FALSE(bar()->isShown());
    EXPECT_FALSE(bar()->saveButton()->isEnabled());
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Bank account"), QStringLiteral("Mail at the bank")}));
    EXPECT_TRUE(list_->sortingHeadersShown());
    EXPECT_FALSE(list_->extendedListView()->isHeaderHidden());
}

// The bar of each kind of category as the user sees it: which scope is on, what can be clicked, whether a save
// is offered.
TEST_F(ItemSearchTest, ScopeTableThroughTheBar) {
    const CatICPtr all = SmartViewFactory::createSmartViewAll();
    const CatICPtr favorites = SmartViewFactory::createSmartViewFavorite();
    const CatICPtr saved = makeSavedSearch(QStringLiteral("Banks"), QStringLiteral("bank"));
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"), 3);
    makeItem(vault, QStringLiteral("Bank code"), 1);
    // Favourites with an item, or the text would move the list to "All".
    const ItemICPtr starred = makeItem(mail_, QStringLiteral("Starred"), 6);
    ASSERT_TRUE(starred->setFavorite(true));
    ASSERT_TRUE(starred->commitChangesWithChangeNotification(false));
    struct Case {
        CatICPtr category;
        QString section;
        bool allEnabled, allOn, currentVisible, saveVisible;
        int results;
    };
    const QString local = SectionCategoryInteractionController::CatSectionLocalName;
    const QString views = SectionCategoryInteractionController::CatSectionSearchViews;
    const Case cases[] = {
        {bank_, local, true, true, true, true, 3},
        {vault, local, false, false, true, false, 1}, // only its own items, and they show while it is open
        {all, views, true, true, false, true, 3},
        {favorites, views, true, true, true, true, 3},
        {saved, views, true, true, true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category->localizedName().value_or(QString()).toStdString());
        show(c.category, c.section);
        if (c.category == vault) {
            ASSERT_TRUE(vault->authenticatePassword(QStringLiteral("1234")));
            list_->model()->reload();
        }
        type(QStringLiteral("bank"));
        EXPECT_EQ(bar()->allCategoriesSearchButton()->isEnabled(), c.allEnabled);
        EXPECT_EQ(bar()->allCategoriesSearchButton()->isChecked(), c.allOn);
        EXPECT_EQ(bar()->currentCategorySearchButton()->isChecked(), !c.allOn);
        EXPECT_EQ(bar()->currentCategorySearchButton()->isVisibleTo(bar()), c.currentVisible);
        EXPECT_EQ(bar()->saveButton()->isVisibleTo(bar()), c.saveVisible);
        EXPECT_EQ(bar()->saveButton()->isEnabled(), c.saveVisible);
        EXPECT_EQ(titles().size(), c.results);
        type(QString());
    }
}

// A locked category with its own passcode shows no result, whatever its items hold, and none of its items shows in
// a search of every category made elsewhere.
TEST_F(ItemSearchTest, LockedCategoryShowsNoResults) {
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"), 3);
    makeItem(vault, QStringLiteral("Bank code"), 1);
    vault->logOut();
    show(vault);
    type(QStringLiteral("bank"));
    EXPECT_TRUE(list_->isSearchActive());
    EXPECT_TRUE(titles().isEmpty());
    type(QString());

    show(bank_);
    type(QStringLiteral("bank"));
    EXPECT_FALSE(titles().contains(QStringLiteral("Bank code")));
}

// A text typed in an empty category moves the list to the "All" view once and shows the results there; the search
// text stays what the user typed. In the empty "All" view the bar shows and the list stays empty; without an "All"
// view the list stays where it is.
TEST_F(ItemSearchTest, OneFallBackPerText) {
    const CatICPtr travel = makeCategory(QStringLiteral("Travel"), 3);
    show(travel);
    type(QStringLiteral("bank"));
    EXPECT_EQ(list_->category(), travel); // no "All" view in the store yet
    EXPECT_TRUE(titles().isEmpty());
    type(QString());

    // The application's road: the outline selects the "All" view, which the list then shows.
    list_.reset();
    const CatICPtr all = SmartViewFactory::createSmartViewAll();
    BrowserServicesProvider services;
    QWidget window;
    std::unique_ptr<QWidget> outlinePane(services.makeCategoryOutline(&window));
    std::unique_ptr<QWidget> listPane(services.makeItemList(&window));
    ToolbarSearchField field(&window);
    MainContentViewController* list = services.itemList();
    makeCurrent(travel);
    services.reloadData();
    ASSERT_EQ(list->category()->catID(), travel->catID());

    int moves = 0;
    QObject::connect(services.outline(), &RootContentController::categoryDidChange, &window, [&moves] { ++moves; });
    QTest::keyClicks(&field, QStringLiteral("bank"));
    auto& manager = CurrentCategoryManager::sharedInstance();
    EXPECT_EQ(list->category()->smartViewType(), int(CategoryInteractionController::AllItems));
    EXPECT_EQ(manager.currentCategoryIC()->smartViewType(), int(CategoryInteractionController::AllItems));
    EXPECT_EQ(manager.currentSectionIC()->sectionKey(), SectionCategoryInteractionController::CatSectionSearchViews);
    EXPECT_EQ(services.outline()->currentSelectedCategory()->smartViewType(),
              int(CategoryInteractionController::AllItems));
    EXPECT_EQ(moves, 1); // the first keystroke moved the list; the next ones searched in "All"
    EXPECT_EQ(manager.currentSearchingCriteria(), QStringLiteral("bank"));
    EXPECT_EQ(field.text(), QStringLiteral("bank"));
    EXPECT_TRUE(list->isSearchActive());
    EXPECT_EQ(list->model()->rowCount(), 3);

    // Everything deleted: the empty "All" view keeps the bar and shows nothing.
    field.clear();
    for (const ItemICPtr& item : list->model()->items()) {
        ASSERT_TRUE(item->deleteItem());
        ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
    }
    QTest::keyClicks(&field, QStringLiteral("x"));
    EXPECT_EQ(list->category()->smartViewType(), int(CategoryInteractionController::AllItems));
    EXPECT_TRUE(list->isSearchActive());
    EXPECT_TRUE(list->searchBar()->isShown());
    EXPECT_EQ(list->model()->rowCount(), 0);
}

// A saved search shows what its own text finds, most relevant first and without sort headers; a search inside it
// and its end keep the headers away. Saving asks for a saved search limited to the shown category only when that
// scope is on.
TEST_F(ItemSearchTest, SavedSearchShowAndSaveRequest) {
    const CatICPtr saved = makeSavedSearch(QStringLiteral("Bank mail"), QStringLiteral("bank mail"));
    CurrentCategoryManager::sharedInstance().setViewMode(2);
    show(saved, SectionCategoryInteractionController::CatSectionSearchViews);
    const QStringList shown = titles();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.first(), QStringLiteral("Mail at the bank")); // both words
    EXPECT_FALSE(list_->sortingHeadersShown());
    EXPECT_TRUE(list_->extendedListView()->isHeaderHidden());
    type(QStringLiteral("inbox"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Inbox")});
    type(QString());
    EXPECT_EQ(titles(), shown);
    EXPECT_FALSE(list_->sortingHeadersShown());

    QVariantList requests;
    const NotificationObserver observer = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("CreateNewSmartView"), [&](const Notification& note) { requests.append(note.object); });
    show(bank_);
    type(QStringLiteral("bank"));
    QTest::mouseClick(bar()->saveButton(), Qt::LeftButton);
    QTest::mouseClick(bar()->currentCategorySearchButton(), Qt::LeftButton);
    QTest::mouseClick(bar()->saveButton(), Qt::LeftButton);
    EXPECT_EQ(requests, (QVariantList{false, true}));
    // In a smart view the current-category scope offers no save.
    show(saved, SectionCategoryInteractionController::CatSectionSearchViews);
    type(QStringLiteral("bank"));
    QTest::mouseClick(bar()->currentCategorySearchButton(), Qt::LeftButton);
    EXPECT_FALSE(bar()->saveButton()->isVisibleTo(bar()));
}

// Texts that would mean something to a query language are plain text here: they find the items that hold them
// literally and change nothing in the store.
TEST_F(ItemSearchTest, QueryMetacharactersAreHarmless) {
    const CatICPtr odd = makeCategory(QStringLiteral("Odd"), 3);
    makeItem(odd, QStringLiteral("100% sure"), 1);
    makeItem(odd, QStringLiteral("under_score"), 2);
    makeItem(odd, QStringLiteral("O'Brien"), 3);
    makeItem(odd, QStringLiteral("Back\\slash"), 4);
    show(odd);
    struct Case {
        QString text;
        QStringList found;
    };
    const Case cases[] = {
        {QStringLiteral("%"), {QStringLiteral("100% sure")}},
        {QStringLiteral("_"), {QStringLiteral("under_score")}},
        {QStringLiteral("'"), {QStringLiteral("O'Brien")}},
        {QStringLiteral("\\"), {QStringLiteral("Back\\slash")}},
        {QStringLiteral("');DROP"), {}},
        {QStringLiteral("\";--"), {}},
        {QStringLiteral("1=1"), {}},
        {QStringLiteral("*/"), {}},
        {QStringLiteral("[a-z]"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        type(c.text);
        EXPECT_EQ(sorted(titles()), sorted(c.found));
        type(QString());
    }
    EXPECT_EQ(odd->itemCount(), 4);
    EXPECT_EQ(bank_->itemCount(), 2);
}

// A change of items while a search is shown finds the results again instead of bringing the category back; a
// change of category ends the search and empties the text.
TEST_F(ItemSearchTest, ChangesWhileSearching) {
    show(bank_);
    type(QStringLiteral("newsletter"));
    ASSERT_EQ(titles(), QStringList{QStringLiteral("Bank newsletter")});
    makeItem(mail_, QStringLiteral("Second newsletter"), 5);
    list_->model()->reload();
    EXPECT_EQ(sorted(titles()), sorted({QStringLiteral("Bank newsletter"), QStringLiteral("Second newsletter")}));

    show(mail_);
    EXPECT_FALSE(list_->isSearchActive());
    EXPECT_TRUE(CurrentCategoryManager::sharedInstance().currentSearchingCriteria().isEmpty());
    EXPECT_EQ(list_->model()->rowCount(), 3);
}

} // namespace
