#include "ModelFixture.h"

#include "model/categories/CurrentCategoryManager.h"
#include "model/services/ModelServicesProvider.h"

#include <gtest/gtest.h>

namespace {

class ModelServicesProviderAnswersTest : public ModelFixture {
protected:
    ~ModelServicesProviderAnswersTest() override { CurrentCategoryManager::setSharedInstance(nullptr); }
    ModelServicesProvider provider_;
};

// The store layer ranks search results by the current category: only one the user has open counts.
TEST_F(ModelServicesProviderAnswersTest, CurrentCategoryCountsOnlyWhileOpen) {
    EXPECT_EQ(provider_.currentCategoryID(), QString());
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    provider_.setCurrentCategory(bank->coreDataCategory());
    ASSERT_TRUE(CurrentCategoryManager::sharedInstance().currentCategoryIC());
    EXPECT_EQ(CurrentCategoryManager::sharedInstance().currentCategoryIC()->catID(), bank->catID());
    EXPECT_EQ(provider_.currentCategoryID(), bank->catID().value_or(QString()));

    // A category with its own passcode counts only once that passcode was given.
    (void)bank->coreDataCategory()->setValue(QStringLiteral("IS_MASTER_CODE_PROTECTED"), true);
    const CatICPtr& current = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    current->setInternalIsLoggued(false);
    EXPECT_EQ(provider_.currentCategoryID(), QString());
    current->setInternalIsLoggued(true);
    EXPECT_EQ(provider_.currentCategoryID(), bank->catID().value_or(QString()));

    provider_.setCurrentCategory(nullptr); // nothing to select: the current one stays
    EXPECT_EQ(provider_.currentCategoryID(), bank->catID().value_or(QString()));
}

} // namespace
