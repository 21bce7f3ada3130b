/*
 * Runs the category upgrades on the default store and checks the records, their category-info
 * files and the flags that mark an upgrade as done. One upgrade raises the order numbers by 1000,
 * the other replaces names and descriptions by their translations. Each test adds categories and
 * saves them before it calls the upgrade, then compares the record with the file read back from
 * disk. An upgrade must save its own changes, so the context is expected to have none left.
 */
#include "StoreFixture.h"

#include "platform/UserDefaults.h"
#include "store/resources/BundleResources.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/crypto/CryptoHelper.h"
#include "store/files/FileStructure.h"
#include "store/resources/LocaleManager.h"
#include "store/records/ManagedObject.h"
#include "store/records/ManagedObjectContext.h"
#include "store/upgrades/UpgradeManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Holds the default store and a temporary resource folder for a translation table. SetUp asks for
// the store's object context first, because the helpers insert, save and delete through moc().
class CategoryUpgradeTest : public StoreFixture {
protected:
    void SetUp() override {
        store = ContextObjectFactory::fileContextDefault();
        ASSERT_TRUE(ContextManagement::sharedInstance().managedObjectContextForType(store, true));
    }
    void TearDown() override {
        // The base fixture does not reset these two. Left alone, the German manager and a path
        // into the deleted temporary folder would carry over into the next test.
        LocaleManager::resetSharedManager();
        BundleResources::setResourceDirectory(QString());
    }

    // Without a name the category gets only an identifier and an order, and a description passed
    // along is ignored.
    ManagedObjectPtr addCategory(double order, const QString& name = QString(), const QString& description = {}) {
        ManagedObjectPtr category = store->moc()->insertNewObject("CATEGORY");
        EXPECT_TRUE(category->setValue("categoryId", CryptoHelper::getUUID()));
        EXPECT_TRUE(category->setValue("ORDER", order));
        if (!name.isEmpty()) {
            EXPECT_TRUE(category->setValue("NAME", name));
            EXPECT_TRUE(category->setValue("DESC", description));
        }
        return category;
    }
    // A failed assertion in here ends only this helper, not the calling test, though the test is
    // still marked as failed.
    void save() { ASSERT_NE(store->moc()->save(), ManagedObjectContext::SaveResult::Failed); }
    // A missing or unreadable file gives an empty map, so a test fails on the compared value and
    // not on an empty optional.
    QVariantMap fileOf(const ManagedObjectPtr& category) const {
        return FileStructure::readDict(FileStructure::URLForCategoryInfo(category->stringValue("categoryId"), *store))
            .value_or(QVariantMap());
    }
    // A German "categories" table that knows one name and one description.
    void useGermanTable() {
        ASSERT_TRUE(resources.isValid());
        ASSERT_TRUE(QDir().mkpath(resources.filePath("strings/de")));
        QFile file(resources.filePath("strings/de/categories.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"Credit Cards": "Kreditkarten", "Cards you carry": "Karten, die Sie tragen"})");
        file.close();
        // The table is complete and closed before the folder is announced and the manager created.
        // The manager's language, de, matches the folder strings/de.
        BundleResources::setResourceDirectory(resources.path());
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("de_DE"), QStringLiteral("de")));
    }

    ContextObjectPtr store;
    QTemporaryDir resources;
};

// The lowest order decides for the whole store: below 1000, every category moves up by 1000,
// otherwise none does. In the last case 999.5 counts as 999, so 2000 moves along to 3000; rounding
// to 1000 would have left both in place.
TEST_F(CategoryUpgradeTest, OrdersMoveBehindTheOtherStoresOnlyWhenTheFirstIsBelow1000) {
    struct Case {
        const char* name;
        std::vector<double> orders;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"below 1000", {0.5, 2, 999}, {1000.5, 1002, 1999}},
        {"first already moved", {1000, 1001.5}, {1000, 1001.5}},
        {"order 999.5 reads as 999", {999.5, 2000}, {1999.5, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one store, so the categories of the previous case are removed first;
        // otherwise they would take part in finding the lowest order.
        const auto previous = ContextManagement::categoryInManagedContext(store->moc());
        ASSERT_TRUE(previous);
        for (const ManagedObjectPtr& old : *previous)
            store->moc()->deleteObject(old);
        QList<ManagedObjectPtr> categories;
        for (double order : c.orders)
            categories << addCategory(order);
        save();
        ASSERT_TRUE(UpgradeManager::raiseCategoryOrdersOfStore(store));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_DOUBLE_EQ(categories[int(i)]->doubleValue("ORDER"), c.expected[i]);
            // The second case moves nothing, so no file is expected from the upgrade and only the
            // record is compared.
            if (c.expected[i] != c.orders[i]) { // a moved category is saved with its file
                EXPECT_DOUBLE_EQ(fileOf(categories[int(i)]).value("ORDER").toDouble(), c.expected[i]);
            }
        }
        EXPECT_FALSE(store->moc()->hasChanges());
    }
}

TEST_F(CategoryUpgradeTest, TheOrderUpgradeRunsOnceAndSetsItsFlagWithICloudOff) {
    const ManagedObjectPtr category = addCategory(3);
    save();
    UpgradeManager::upgradeCategoriesUserOrderForTheDropboxVersion();
    // The flag is set even though no category moved. Had the default store been included, the
    // order would now be 1003.
    EXPECT_TRUE(UserDefaults::sharedInstance().boolForKey("sectionsUpgradeForDropbox", false));
    EXPECT_DOUBLE_EQ(category->doubleValue("ORDER"), 3); // only the iCloud store's categories move
}

TEST_F(CategoryUpgradeTest, NamesBecomeTheirTranslationsAndUnknownOnesAreKept) {
    useGermanTable();
    const ManagedObjectPtr known = addCategory(1, "Credit Cards", "Cards you carry");
    // Neither text is in the table, so both must come through unchanged.
    const ManagedObjectPtr own = addCategory(2, "My bikes", "Locks and frames");
    save();

    UpgradeManager::upgradeCategoriesNameToTranslatedOnes();
    EXPECT_TRUE(UserDefaults::sharedInstance().boolForKey("categoryNameUpgrade", false));
    EXPECT_EQ(known->stringValue("NAME"), "Kreditkarten");
    EXPECT_EQ(known->stringValue("DESC"), "Karten, die Sie tragen");
    EXPECT_EQ(own->stringValue("NAME"), "My bikes");
    EXPECT_EQ(own->stringValue("DESC"), "Locks and frames");
    // The new name has to reach the category's file as well as the record.
    EXPECT_EQ(fileOf(known).value("NAME"), "Kreditkarten");
    EXPECT_FALSE(store->moc()->hasChanges());

    // Once only: a renamed category keeps the name its user gave it afterwards.
    ASSERT_TRUE(known->setValue("NAME", "Credit Cards"));
    save();
    UpgradeManager::upgradeCategoriesNameToTranslatedOnes();
    EXPECT_EQ(known->stringValue("NAME"), "Credit Cards");
}

} // namespace
