/*
 * Runs the data upgrades at three moments, before a log in, after it and after a store has opened,
 * and fills a store with default categories. UpgradeManager decides what is due and does the work,
 * while this code sets the order and holds back what must wait. Re-encrypted items also make the
 * store's pictures due again through ThumbnailCardManager.
 */
#include "model/services/ModelStoreServices.h"

#include "model/categories/SmartViewFactory.h"
#include "model/pictures/ThumbnailCardManager.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/upgrades/UpgradeManager.h"

namespace {

// Accepts a null store, so callers can pass on what the factory gives them unchecked. The pictures
// are marked only after an upgrade that succeeded; otherwise the need is simply tested again after
// the next log in.
void reencryptItemsIfDue(const std::shared_ptr<ContextObject>& store) {
    if (!store || !UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(store, false))
        return;
    if (UpgradeManager::upgradeItemEncryptionToVersion3ForContext(store))
        ThumbnailCardManager::forceRegenerationForContext(store->name());
}

} // namespace

void ModelStoreServices::install() {
    StoreServices::setInstance(std::make_unique<ModelStoreServices>());
}

void ModelStoreServices::upgradeKeysFileBeforeLogIn(const std::shared_ptr<ContextObject>& store,
                                                    const QString& password) {
    if (UpgradeManager::needUpgradeCryptoToVersion3ForContext(store))
        (void)UpgradeManager::upgradeCryptoManagementToVersion3ForContext(store, password);
}

void ModelStoreServices::runUpgradesAfterLogIn() {
    SmartViewFactory::upgradeHardCodedSmartViewsToDynamicSmartViewsIfNecessary();
    UpgradeManager::upgradeCategoriesUserOrderForTheDropboxVersion();
    UpgradeManager::upgradeCategoriesNameToTranslatedOnes();
    // The three steps above run in the decoy safe as well; only the re-encryption below is held
    // back.
    if (ContextManagement::sharedInstance().fakeSafeState())
        return;
    reencryptItemsIfDue(ContextObjectFactory::fileContextDefault());
    // The linked store is looked up only once iCloud is known to be usable.
    if (ContextManagement::isIcloudContextAvailableForUse())
        reencryptItemsIfDue(ContextObjectFactory::currentlyLinkediCloudContext());
}

void ModelStoreServices::runUpgradesAfterOpening(const std::shared_ptr<ContextObject>& store) {
    UpgradeManager::runUpgradesAfterOpening(store);
}

void ModelStoreServices::fillWithDefaultCategories(const std::shared_ptr<ContextObject>& store) {
    if (!store)
        return;
    ContextManagement& registry = ContextManagement::sharedInstance();
    (void)registry.initDefaultCategoryFromConfigToManagedContext(registry.managedObjectContextForType(store, true));
}
