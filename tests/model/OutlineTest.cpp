/*
 * Exercises the outline of categories: how a section orders, moves, sizes and deletes its
 * categories, how the built-in smart views are made, and how the current category is remembered
 * and restored. The tests change categories through sections, the smart view factory or the
 * context itself, then read the result back from fresh lists, the user defaults and the files on
 * disk. The current category manager and the model services are shared by the whole process, so
 * the fixture replaces them before each test and clears them afterwards. A last test, which needs
 * no store, checks how search results are ranked.
 */
#include "ModelFixture.h"

#include "model/categories/CurrentCategoryManager.h"
#include "model/categories/SearchItem.h"
#include "model/categories/SmartViewFactory.h"
#include "model/outline/SectionCategoryDataSource.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/services/ModelServices.h"
#include "store/upgrades/UpgradeManager.h"

#include <QSignalSpy>

namespace {

using Section = SectionCategoryInteractionController;

// Sections, smart views and the current category over an open local store; the category files written are counted.
class OutlineTest : public ModelFixture {
protected:
    // Notes the identifier of each category whose file is to be written, then lets the base class
    // do the real work, so the files still reach the disk. It does not own the list it writes to,
    // which must outlive it.
    struct CountingServices : ModelServices {
        QStringList* written;
        explicit CountingServices(QStringList* out) : written(out) {}
        bool saveCatFile(const std::shared_ptr<ContextObject>& store, const ManagedObjectPtr& category) override {
            *written << category->stringValue(QStringLiteral("categoryId"));
            return ModelServices::saveCatFile(store, category);
        }
    };

    void SetUp() override {
        ModelFixture::SetUp();
        ASSERT_TRUE(ContextManagement::sharedInstance().managedObjectContextForType(
            ContextObjectFactory::fileContextSmartViews(), true));
        // Drops any manager left by an earlier test, with the category it held.
        CurrentCategoryManager::setSharedInstance(nullptr);
        // The services keep a bare pointer to filesWritten_, a member of this fixture; TearDown
        // therefore has to uninstall them before the fixture is destroyed.
        ModelServices::setInstance(std::make_shared<CountingServices>(&filesWritten_));
    }
    void TearDown() override {
        ModelServices::setInstance(nullptr);
        CurrentCategoryManager::setSharedInstance(nullptr);
    }

    static QList<double> ordersOf(const QList<CatICPtr>& categories) {
        QList<double> orders;
        for (const CatICPtr& category : categories)
            orders << category->catOrder();
        return orders;
    }
    // A category without an identifier gives an empty string, so positions still match those of
    // the given list.
    static QStringList idsOf(const QList<CatICPtr>& categories) {
        QStringList ids;
        for (const CatICPtr& category : categories)
            ids << category->catID().value_or(QString());
        return ids;
    }
    // Deletes through the context, passing by both the section and the current category manager,
    // to imitate a category that has vanished since it was remembered.
    void deleteCategory(const CatICPtr& category) {
        moc_->deleteObject(category->coreDataCategory());
        save();
    }
    UserDefaults& defaults() { return UserDefaults::sharedInstance(); }

    QStringList filesWritten_;
};

// Orders are traced through the whole test, so each step depends on the one before it. They start
// as 0, 0, 4, 6 and are repaired to 1, 2, 4, 6 when the section lists its categories.
TEST_F(OutlineTest, UserCategoriesComeInRepairedOrderAndMoveBetweenNeighbours) {
    makeCategory("A", 0);
    makeCategory("B", 0);
    makeCategory("C", 4);
    makeCategory("D", 6);
    const Section local(Section::CatSectionLocalName);
    EXPECT_EQ(ordersOf(local.categorieICs()), (QList<double>{1, 2, 4, 6}));
    EXPECT_EQ(local.categoryICCount(), 4);
    EXPECT_EQ(local.totalNumberOfCard(), 0);

    // Moving the first category down by one places it after the second (the two repaired ones may come in either
    // order: equal orders fall back to the random identifiers).
    const std::optional<QString> firstName = local.categorieICs().first()->localizedName();
    ASSERT_TRUE(local.moveCategoryICFromIndex(0, 1));
    const QList<CatICPtr> moved = local.categorieICs();
    EXPECT_EQ(moved[1]->localizedName(), firstName);
    // Halfway between its new neighbours: (2 + 4) / 2 = 3. The orders are now 2, 3, 4, 6.
    EXPECT_EQ(moved[1]->catOrder(), 3.0);
    // The list has been counting since SetUp, so neither the four new categories nor the repair of
    // their orders went through saveCatFile; the move wrote one file.
    EXPECT_EQ(filesWritten_.size(), 1);
    // Moving the last to the top puts it halfway between zero and the first (B, 2).
    ASSERT_TRUE(local.moveCategoryICFromIndex(3, 0));
    EXPECT_EQ(local.categorieICs().first()->localizedName(), QStringLiteral("D"));
    EXPECT_EQ(local.categorieICs().first()->catOrder(), 1.0);
    // Four categories have the indexes 0 to 3, so 4 is refused.
    EXPECT_FALSE(local.moveCategoryICFromIndex(4, 0));

    // The closest category is the one before, as the last one shows; the first has none before it
    // and gets the one after.
    const QList<CatICPtr> now = local.categorieICs();
    EXPECT_TRUE(local.closestCategoryFromCategoryIC(now[3])->isEqual(now[2].get()));
    EXPECT_TRUE(local.closestCategoryFromCategoryIC(now[0])->isEqual(now[1].get()));

    const CatICPtr created = local.createNewCategory();
    ASSERT_TRUE(created);
    // A new category goes to the end: the orders were 1, 2, 3, 4, so it gets 4 + 1 = 5.
    EXPECT_EQ(created->catOrder(), 5.0);
    EXPECT_EQ(Section(Section::CatSectionNotFound).createNewCategory(), nullptr);

    // Moving up into the middle and down past the last: after the last means up to the largest order plus 1.
    QList<CatICPtr> before = local.categorieICs();
    // The category with order 4 moves between those with 1 and 2, so its new order must lie
    // strictly between these two.
    ASSERT_TRUE(local.moveCategoryICFromIndex(3, 1));
    EXPECT_TRUE(local.categorieICs()[1]->isEqual(before[3].get()));
    EXPECT_GT(local.categorieICs()[1]->catOrder(), before[0]->catOrder());
    EXPECT_LT(local.categorieICs()[1]->catOrder(), before[1]->catOrder());
    // Read again because the move changed the positions; the largest order is taken before the
    // next move changes the list once more.
    before = local.categorieICs();
    const double largest = before.last()->catOrder();
    ASSERT_TRUE(local.moveCategoryICFromIndex(0, static_cast<int>(before.size()) - 1));
    EXPECT_TRUE(local.categorieICs().last()->isEqual(before.first().get()));
    // The largest order is 5, and the place after it counts as 6, so the moved category gets 5.5.
    EXPECT_EQ(local.categorieICs().last()->catOrder(), largest + 0.5);
}

TEST_F(OutlineTest, SectionSizeAndDeletionOfItsOwnCategories) {
    const CatICPtr empty = makeCategory("Empty", 1);
    const CatICPtr full = makeCategory("Full", 2);
    const ItemICPtr item = makeWebAccount(full);
    // The item's information and the category's own file are saved first, so that the full
    // category has a size to measure.
    ASSERT_TRUE(item && item->saveFileInfo() && full->saveCatFile());
    const Section local(Section::CatSectionLocalName);
    EXPECT_EQ(empty->fileSize(), 0);
    EXPECT_GT(full->fileSize(), 0);
    // The empty category adds nothing, so the section's total equals the size of the full one.
    EXPECT_EQ(local.fileSize(), full->fileSize());
    EXPECT_EQ(local.localizedTotalSize(), FileInformation::formatSize(full->fileSize()));
    EXPECT_EQ(Section(Section::CatSectionNotFound).fileSize(), 0);

    // A category the section does not hold (here one of the templates store) is left alone.
    const QList<CatICPtr> templates = Section(Section::CatSectionConfigDB).categorieICs();
    ASSERT_FALSE(templates.isEmpty());
    EXPECT_FALSE(local.deleteCategoryIC(templates.first()));
    EXPECT_EQ(Section(Section::CatSectionConfigDB).categoryICCount(), templates.size());
    EXPECT_FALSE(local.deleteCategoryIC(nullptr));

    // The path is worked out while the category still exists, since its identifier is needed to
    // check that the file is gone.
    const QString info = FileStructure::URLForCategoryInfo(full->catID().value_or(QString()), *local_);
    ASSERT_TRUE(QFileInfo::exists(info));
    EXPECT_TRUE(local.deleteCategoryIC(full));
    EXPECT_EQ(idsOf(local.categorieICs()), QStringList{empty->catID().value_or(QString())});
    // The deletion saves the context itself; the caller has nothing left to save.
    EXPECT_FALSE(moc_->hasChanges());
    EXPECT_FALSE(QFileInfo::exists(info));
}

// Covers a first run, a second run that must change nothing, and a view made separately.
TEST_F(OutlineTest, BuiltInSmartViewsAreMadeOnceWithFixedIds) {
    SmartViewFactory::upgradeHardCodedSmartViewsToDynamicSmartViewsIfNecessary();
    EXPECT_TRUE(defaults().boolForKey(UpgradeManager::smartViewsUpgrade));
    const QList<CatICPtr> views = Section(Section::CatSectionSearchViews).categorieICs();
    ASSERT_EQ(views.size(), 4);
    EXPECT_EQ(idsOf(views).mid(0, 2), (QStringList{"FAVORITECAT", "ALLCARDS"}));
    // Favorites has order 0.5 and so comes before the view with order 1.
    EXPECT_EQ(ordersOf(views), (QList<double>{0.5, 1, 2, 3}));
    const struct {
        int type;
        QString name;
        QString search;
    } expected[] = {
        {3, "Favorites", "favorite:yes"}, {2, "All", "*"}, {6, "PDFs", "kind:pdf"}, {6, "Pictures", "kind:picture"}};
    // The two saved searches share type 6, so only their names and search texts tell them apart.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(views[i]->smartViewType(), expected[i].type);
        EXPECT_EQ(views[i]->localizedName(), expected[i].name);
        EXPECT_TRUE(views[i]->isSmartView());
        EXPECT_EQ(views[i]->coreDataCategory()->stringValue("search_text"), expected[i].search);
    }
    // The saved searches have fresh identifiers, and every view wrote its information file.
    EXPECT_TRUE(CryptoHelper::isUUIDString(views[2]->catID().value_or(QString())));
    EXPECT_NE(views[2]->catID(), views[3]->catID());
    EXPECT_EQ(filesWritten_.size(), 4);
    for (const CatICPtr& view : views.mid(2)) {
        EXPECT_TRUE(QFileInfo::exists(FileStructure::URLForCategoryInfo(
            view->coreDataCategory()->stringValue("categoryId"), *ContextObjectFactory::fileContextSmartViews())));
    }

    // A second run must leave the four views as they are instead of adding four more.
    SmartViewFactory::upgradeHardCodedSmartViewsToDynamicSmartViewsIfNecessary();
    EXPECT_EQ(Section(Section::CatSectionSearchViews).categoryICCount(), 4);

    // This view is not among the four built-in ones, so making it brings the section to five.
    const CatICPtr scan = SmartViewFactory::createSmartViewScancard();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->coreDataCategory()->stringValue("search_text"), QStringLiteral("kind:scancard"));
    EXPECT_EQ(Section(Section::CatSectionSearchViews).categoryICCount(), 5);
}

// Walks down the fall-backs one at a time, removing at each step what the previous one relied on:
// the remembered category, then the rest of its section, then the smart views.
TEST_F(OutlineTest, CurrentCategoryIsRestoredWithItsFallBacks) {
    CurrentCategoryManager& manager = CurrentCategoryManager::sharedInstance();
    EXPECT_EQ(manager.viewMode(), 0);
    const CatICPtr first = makeCategory("First", 1);
    const CatICPtr second = makeCategory("Second", 2);

    // First start: the local section's first category, both remembered.
    manager.restoreLastCurrentState();
    EXPECT_TRUE(manager.currentCategoryIC()->isEqual(first.get()));
    EXPECT_EQ(manager.currentSectionIC()->sectionKey(), Section::CatSectionLocalName);
    EXPECT_EQ(defaults().stringForKey("CategoryIdLastOpen"), first->catID());
    EXPECT_EQ(defaults().stringForKey("CatSectionLastOpen"), Section::CatSectionLocalName);

    // The remembered one comes back; once deleted, the section's first category takes its place.
    manager.setCurrentCategoryIC(second);
    // Makes the manager forget what it holds, so that the next read has to restore from the user
    // defaults as a new start would.
    manager.resetCache();
    EXPECT_TRUE(manager.currentCategoryIC()->isEqual(second.get()));
    deleteCategory(second);
    manager.resetCache();
    EXPECT_TRUE(manager.currentCategoryIC()->isEqual(first.get()));

    // A remembered section without categories gives way to the first visible section that has one.
    SmartViewFactory::createSmartViewFavorite();
    deleteCategory(first);
    manager.resetCache();
    EXPECT_EQ(manager.currentCategoryIC()->catID(), QStringLiteral("FAVORITECAT"));
    EXPECT_EQ(manager.currentSectionIC()->sectionKey(), Section::CatSectionSearchViews);

    // Nothing left at all: the placeholder in "CatSectionNotFound", and no remembered category.
    const auto smartViews = ContextManagement::sharedInstance().userSmartViewsManagedObjectContext();
    // The smart views live in a context of their own, so they are deleted and saved there and not
    // through moc_.
    for (const CatICPtr& view : Section(Section::CatSectionSearchViews).categorieICs())
        smartViews->deleteObject(view->coreDataCategory());
    ASSERT_NE(smartViews->save(), ManagedObjectContext::SaveResult::Failed);
    manager.resetCache();
    // The manager still returns an object here, not null. The absence of a category shows in its
    // null coreDataCategory() and its missing name.
    ASSERT_TRUE(manager.currentCategoryIC());
    EXPECT_EQ(manager.currentCategoryIC()->coreDataCategory(), nullptr);
    EXPECT_FALSE(manager.currentCategoryIC()->localizedName().has_value());
    EXPECT_EQ(manager.currentSectionIC()->sectionKey(), Section::CatSectionNotFound);
    EXPECT_FALSE(defaults().contains("CategoryIdLastOpen"));
}

// The real and the decoy safe keep their last place under separate keys, the decoy's ending in
// "Fake", so using one must not disturb the other.
TEST_F(OutlineTest, TheDecoySafeRemembersItsOwnPlace) {
    const CatICPtr real = makeCategory("Real", 1);
    CurrentCategoryManager& manager = CurrentCategoryManager::sharedInstance();
    CurrentCategoryManager::setCurrentCategoryICInSectionIC(real,
                                                            std::make_shared<Section>(Section::CatSectionLocalName));
    ContextManagement::sharedInstance().setFakeSafeState(true);
    EXPECT_EQ(CurrentCategoryManager::defaultCatSection(), Section::CatSectionFakeName);
    // Built directly in the decoy store's context, because makeCategory puts its categories into
    // the real local store.
    const CatICPtr decoy = CategoryInteractionController::CatICNewinMoc(
        ContextManagement::sharedInstance().managedObjectContextForType(ContextObjectFactory::fileContextFake(), true),
        1);
    ASSERT_TRUE(decoy);
    CurrentCategoryManager::setCurrentCategoryICInSectionIC(decoy,
                                                            std::make_shared<Section>(Section::CatSectionFakeName));
    EXPECT_EQ(defaults().stringForKey("CategoryIdLastOpenFake"), decoy->catID());
    EXPECT_EQ(defaults().stringForKey("CatSectionLastOpenFake"), Section::CatSectionFakeName);
    // The real safe's entries still hold what was stored before the switch.
    EXPECT_EQ(defaults().stringForKey("CategoryIdLastOpen"), real->catID());
    EXPECT_EQ(defaults().stringForKey("CatSectionLastOpen"), Section::CatSectionLocalName);

    ContextManagement::sharedInstance().setFakeSafeState(false);
    // The spy is created after the earlier selections, so it counts just the call below. That call
    // clears category and section together and must signal once, not twice.
    QSignalSpy changed(&manager, &CurrentCategoryManager::currentCategoryICChanged);
    CurrentCategoryManager::setCurrentCategoryICInSectionIC(nullptr, nullptr);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(manager.currentCategoryIC()->coreDataCategory(), nullptr);
    EXPECT_EQ(manager.currentSectionIC()->sectionKey(), Section::CatSectionNotFound);
    EXPECT_FALSE(defaults().contains("CategoryIdLastOpen"));
    // Unlike the category's key, which is removed, the section's key stays and holds the "not
    // found" section.
    EXPECT_EQ(defaults().stringForKey("CatSectionLastOpen"), Section::CatSectionNotFound);

    manager.setViewMode(2);
    EXPECT_EQ(defaults().integerForKey("BVDisplayMode"), 2);
    // Works from the cleared state above: the local store holds a single category, so that one is
    // selected.
    manager.selectTheFirstCatICInLocalContext();
    EXPECT_TRUE(manager.currentCategoryIC()->isEqual(real.get()));
}

// Each entry is a count of matched words and a count of matches. Words weigh more: {2, 1} comes
// before {1, 10} although it has fewer matches.
TEST(SearchItemTest, MoreMatchedWordsComeFirstAndTiesKeepTheirOrder) {
    const struct {
        qint64 words;
        qint64 matches;
    } found[] = {{1, 9}, {2, 1}, {1, 9}, {2, 3}, {1, 10}};
    // One list keeps the order of finding, the other the ranking. Shared pointers compare by
    // address, so the two equal {1, 9} entries, 0 and 2, can still be told apart in the check
    // below.
    QList<std::shared_ptr<SearchItem>> inserted;
    QList<std::shared_ptr<SearchItem>> results;
    for (const auto& f : found) {
        inserted << SearchItem::initWithItemIC(nullptr, f.words, f.matches);
        SearchItem::insertResult(results, inserted.last());
    }
    // By words, then by matches; the two equal results keep the order in which they were found.
    EXPECT_EQ(results,
              (QList<std::shared_ptr<SearchItem>>{inserted[3], inserted[1], inserted[4], inserted[0], inserted[2]}));
    // A result without an item is described with an empty title.
    EXPECT_EQ(results[3]->description(), QStringLiteral("Title : , foundKeyWordsCount: 1, matchingCount: 9"));
}

} // namespace
