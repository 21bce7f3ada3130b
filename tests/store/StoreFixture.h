#pragma once

#include "common/TestSupport.h"
#include "store/AuthenticationManagement.h"
#include "store/CategoryPasswordController.h"
#include "store/ContextManagement.h"
#include "store/ContextObjectFactory.h"
#include "store/DataKeyFactory.h"
#include "store/MasterKeyManagement.h"
#include "store/ShellServices.h"
#include "store/StoreServices.h"
#include "store/SyncServices.h"

#include <gtest/gtest.h>

#include <memory>

// A private home with fresh registries for each test of the stores.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() { resetShared(); }
    ~StoreFixture() override { resetShared(); }

    static void resetShared() {
        ContextManagement::resetSharedInstance();
        ContextObjectFactory::resetSharedInstance();
        AuthenticationManagement::resetSharedInstance();
        MasterKeyManagement::resetSharedInstance();
        DataKeyFactory::resetSharedInstance();
        CategoryPasswordController::setCurrentCategoryProvider(nullptr);
        StoreServices::setInstance(nullptr);
        ShellServices::setInstance(nullptr);
        SyncServices::setInstance(nullptr);
    }

    std::unique_ptr<testsupport::ScopedHome> home_ = std::make_unique<testsupport::ScopedHome>();
};
