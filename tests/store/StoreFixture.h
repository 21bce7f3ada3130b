/*
 * Gives each test a home directory of its own and clears the process-wide registries and services
 * before and after it. State kept in statics would otherwise pass from one test to the next.
 */
#pragma once

#include "common/TestSupport.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/services/ShellServices.h"
#include "store/services/StoreServices.h"
#include "store/services/SyncServices.h"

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
        // These four take null to drop whatever provider or service a test has put in place.
        CategoryPasswordController::setCurrentCategoryProvider(nullptr);
        StoreServices::setInstance(nullptr);
        ShellServices::setInstance(nullptr);
        SyncServices::setInstance(nullptr);
    }

    // Members are built before the constructor body and destroyed after the destructor body, so
    // both calls of resetShared run while this home exists.
    std::unique_ptr<testsupport::ScopedHome> home_ = std::make_unique<testsupport::ScopedHome>();
};
