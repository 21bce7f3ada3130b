/*
 * Checks the upgrades and default contents that the installed store services bring to a store.
 * SetUp puts the local store in a known "upgrade due" state, and each test then triggers one entry
 * point: a log in, an upgrade run in the decoy safe, or the filling and opening of a store. The
 * outcome is read back from the user defaults, the upgrade state of the store and the thumbnail
 * indicator.
 */
#include "ModelFixture.h"

#include "model/services/ModelStoreServices.h"
#include "model/pictures/ThumbnailCardManager.h"
#include "platform/UserDefaults.h"
#include "store/upgrades/UpgradeManager.h"

namespace {

// The application's store services over an open local store: what a log in, an opening and a new store run.
class ModelStoreServicesTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        ModelStoreServices::install();
        ASSERT_TRUE(dynamic_cast<ModelStoreServices*>(&StoreServices::instance()));
        ASSERT_TRUE(ContextManagement::sharedInstance().managedObjectContextForType(
            ContextObjectFactory::fileContextSmartViews(), true));
        // Records the item encryption upgrade as not done, so that a test which finds it done
        // knows its own call did it.
        ASSERT_TRUE(UpgradeManager::savePropertyOfContext(local_, {{UpgradeManager::CryptoV3Upgrade, false}}));
        // Starts with no thumbnail regeneration pending; otherwise the first test could pass
        // without the upgrade having asked for one.
        ThumbnailCardManager::updatedIndicatorToRegenerateCacheForContext(local_->name());
    }
    [[nodiscard]] static bool flag(const QString& key) { return UserDefaults::sharedInstance().boolForKey(key, false); }
};

TEST_F(ModelStoreServicesTest, ALogInRunsTheUpgradesThatNeedTheKeys) {
    // The base SetUp logged in before the services were installed, so this is the first log in
    // that reaches them.
    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));
    for (const QString& key : {UpgradeManager::smartViewsUpgrade, UpgradeManager::sectionsUpgradeForDropbox,
                               UpgradeManager::categoryNameUpgrade})
        EXPECT_TRUE(flag(key)) << key.toStdString();
    EXPECT_FALSE(UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(local_, false));
    // The re-encrypted store's pictures are made again at the next unlock.
    EXPECT_TRUE(ThumbnailCardManager::cacheNeedToBeRegeneratedForContext(local_->name()));
    EXPECT_GT(ContextManagement::categoryCountInManagedContext(ContextObjectFactory::fileContextSmartViews()->moc()),
              0);
}

TEST_F(ModelStoreServicesTest, TheDecoySafeLeavesTheRealItemsDue) {
    // The decoy state covers just the upgrade run and is switched off again before the checks,
    // which ask about the real store.
    ContextManagement::sharedInstance().setFakeSafeState(true);
    StoreServices::instance().runUpgradesAfterLogIn();
    ContextManagement::sharedInstance().setFakeSafeState(false);
    EXPECT_TRUE(UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(local_, false));
    EXPECT_FALSE(ThumbnailCardManager::cacheNeedToBeRegeneratedForContext(local_->name()));
}

TEST_F(ModelStoreServicesTest, ANewStoreGetsTheDefaultCategoriesAndAnOpenedOneItsUpgrades) {
    const ContextObjectPtr decoy = ContextObjectFactory::fileContextFake();
    const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(decoy, true);
    ASSERT_TRUE(moc);
    // The store must start empty, since a filled one would be left alone.
    ASSERT_EQ(ContextManagement::categoryCountInManagedContext(moc), 0);
    StoreServices::instance().fillWithDefaultCategories(decoy);
    const qint64 filled = ContextManagement::categoryCountInManagedContext(moc);
    EXPECT_GT(filled, 0);
    StoreServices::instance().fillWithDefaultCategories(decoy); // a store with categories is left as it is
    EXPECT_EQ(ContextManagement::categoryCountInManagedContext(moc), filled);

    // Called directly, without another log in: the upgrade that SetUp made due is done by this
    // call alone.
    StoreServices::instance().runUpgradesAfterOpening(local_);
    EXPECT_FALSE(UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(local_, false));
}

} // namespace
