#pragma once

#include "model/ModelFixture.h"

#include "model/categories/CurrentCategoryManager.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "store/crypto/CryptoHelper.h"

// The model fixture with a fresh current-category state per test, and the helpers the browser tests share.
class BrowserFixture : public ModelFixture {
protected:
    void SetUp() override {
        CurrentCategoryManager::setSharedInstance(nullptr);
        ModelFixture::SetUp();
    }
    void TearDown() override { CurrentCategoryManager::setSharedInstance(nullptr); }

    // A saved category with a passcode of its own (the long-password kind).
    CatICPtr makeProtectedCategory(const QString& name, const QString& passcode, double order = 2.0) {
        CatICPtr category = makeCategory(name, order);
        category->setDoubleProtected(true);
        category->setEncryptedAttribute(QStringLiteral("ENC_PASSWORD"), CryptoHelper::md5(passcode));
        EXPECT_TRUE(category->commitChangesWithChangeNotification(false));
        return category;
    }

    // The category becomes the current one, in the local section of the outline.
    static void makeCurrent(const CatICPtr& category) {
        CurrentCategoryManager::setCurrentCategoryICInSectionIC(
            category, std::make_shared<SectionCategoryInteractionController>(
                          SectionCategoryInteractionController::CatSectionLocalName));
    }

    // A web account with that title and user order.
    ItemICPtr makeItem(const CatICPtr& category, const QString& title, double order = 0) {
        ItemICPtr item = makeWebAccount(category);
        if (item) {
            (void)item->setTitle(title);
            if (order != 0) {
                item->setOrder(order);
            }
            (void)item->commitChangesWithChangeNotification(false);
        }
        return item;
    }
};
