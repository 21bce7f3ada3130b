/*
 * Brings up a complete private home before each test of the model: locale, templates store, local
 * store, password, log in and device data key, in that order. Derived fixtures call its SetUp
 * first and then work through moc_, the open context of local_. The helpers build on one another:
 * makeCategory puts a category in moc_, and makeWebAccount copies a template found by templateIC
 * into such a category and saves.
 */
#pragma once

#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/resources/BundleResources.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/resources/LocaleManager.h"
#include "store/records/ManagedObjectContext.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/services/ShellServices.h"
#include "store/StoreFixture.h"
#include "store/services/StoreServices.h"
#include "store/services/SyncServices.h"

#include <gtest/gtest.h>

#include <memory>

// A private home with the shipped templates store, an open local store and an open safe (this device's data key
// loaded), fresh for each test of the model.
class ModelFixture : public StoreFixture {
protected:
    // ITEM_ID of the template that makeWebAccount looks up in the templates store.
    static inline const QString kWebAccount = QStringLiteral("A2C4C5CB-CCA2-48F9-8031-14CC112C350F");
    static inline const QString kPasscode = QStringLiteral("correct horse");

    // Undoes the shared locale manager set in SetUp, so a later test does not inherit US and
    // English. Being in the destructor, it also runs when a derived TearDown does not call the
    // base one.
    ~ModelFixture() override { LocaleManager::resetSharedManager(); }

    void SetUp() override {
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
        LocaleManager::updateCategoriesLocalization();
        ContextManagement& registry = ContextManagement::sharedInstance();
        const QString templates = BundleResources::pathForResource(QStringLiteral("QuiVernHD.sqlite"));
        ASSERT_FALSE(templates.isEmpty()) << "the resources were not built (target quivern_resources)";
        // The path must be registered before the next line asks for the templates context.
        registry.setBundledConfigDatabase(templates, QStringLiteral("test"));
        ASSERT_TRUE(registry.configManagedObjectContext());
        local_ = ContextObjectFactory::fileContextDefault();
        moc_ = registry.managedObjectContextForType(local_, true);
        ASSERT_TRUE(moc_);
        auto main = PasswordClass::mainPassword();
        // The order matters: the password has to exist before the log in below, and the log in
        // comes before the device's data key is asked for.
        ASSERT_TRUE(main->setPasswordForTheFirstTime(kPasscode, PasswordClass::LongPassword, QStringLiteral("Pet?"),
                                                     QStringLiteral("Rex"), QStringLiteral("Town?"),
                                                     QStringLiteral("Lyon")));
        ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));
        ASSERT_TRUE(DataKeyFactory::sharedInstance().getDataKeyForDevice(CryptoHelper::getDeviceID()));
    }

    // A saved category of the local store.
    CatICPtr makeCategory(const QString& name, double order = 1.0) {
        CatICPtr category = CategoryInteractionController::CatICNewinMoc(moc_, order);
        category->setName(name);
        EXPECT_TRUE(category->commitChangesWithChangeNotification(false));
        return category;
    }

    // Gives null when the fetch fails and when the identifier matches no template or more than
    // one, so a caller never gets an arbitrary pick.
    [[nodiscard]] static ItemICPtr templateIC(const QString& id) {
        const auto config = ContextManagement::sharedInstance().configManagedObjectContext();
        const auto found = config->executeFetchRequest(
            FetchRequest{QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("ITEM_ID"), id), {}});
        return found && found->size() == 1 ? ItemInterationController::ItemInterationControllerWithItem(found->first())
                                           : nullptr;
    }

    // A new web account in the category, its changes saved.
    ItemICPtr makeWebAccount(const CatICPtr& category) {
        ItemICPtr item =
            ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC(kWebAccount));
        // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; hence the null check that follows.
        EXPECT_TRUE(item);
        if (item) {
            item->setItemInNormalState();
            save();
        }
        return item;
    }

    // Any result other than Failed passes.
    void save() { EXPECT_NE(moc_->save(), ManagedObjectContext::SaveResult::Failed); }

    ContextObjectPtr local_;
    std::shared_ptr<ManagedObjectContext> moc_;
};
