#pragma once

#include "shell/SetUpWizardDriver.h"

#include "app/Application.h"
#include "browser/BrowserServicesProvider.h"
#include "model/categories/CurrentCategoryManager.h"
#include "platform/AppActivity.h"
#include "platform/Clock.h"
#include "platform/Motion.h"
#include "platform/NotificationCenter.h"
#include "shell/logic/KeypadHandOver.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"
#include "shell/services/BrowserServices.h"
#include "store/StoreFixture.h"
#include "store/resources/LocaleManager.h"

#include <memory>

// The whole application on a private home, built by its own composition root, with a hand-driven clock and no
// animations. What the application installed goes with the test, so the tests after it build their own.
class WholeAppFixture : public StoreFixture {
protected:
    WholeAppFixture() {
        Motion::setEnabled(false);
        Clock::setShared(clock_);
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
        NotificationCenter::setDefaultCenter(nullptr);
        WindowManager::setSharedInstance(nullptr);
    }
    ~WholeAppFixture() override {
        app_.reset();
        WindowManager::setSharedInstance(nullptr);
        BrowserServices::setInstance(nullptr);
        CurrentCategoryManager::setSharedInstance(nullptr);
        AppActivity::setShared(nullptr);
        Clock::setShared(nullptr);
        LocaleManager::resetSharedManager();
        Motion::setEnabled(true);
    }

    static WindowManager& manager() { return WindowManager::sharedInstance(); }
    MainWindowController* window() const { return app_->mainWindow(); }
    static BrowserServicesProvider* browser() {
        return dynamic_cast<BrowserServicesProvider*>(BrowserServices::instance().get());
    }
    static void settle() { setupwizard::settle(); }
    // Lets a keypad entry through.
    void handOver() {
        clock_->advance(KeypadHandOver::kDelayMs);
        settle();
    }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    std::unique_ptr<Application> app_ = std::make_unique<Application>();
};
