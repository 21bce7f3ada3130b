/*
 * Puts the shared objects that shell tests reach through static accessors into a known state
 * around each test. The constructor first installs the clock and locale and clears the shared
 * instances, then goes through manager() to attach the recording presenter and the main window, so
 * both land on the instance the test will use.
 */
#pragma once

#include "QtPrinters.h"
#include "RecordingPresenter.h"

#include "shell/logic/StoreRekeyer.h"
#include "shell/logic/WindowManager.h"

#include "platform/Clock.h"
#include "platform/Motion.h"
#include "platform/NotificationCenter.h"
#include "store/StoreFixture.h"
#include "store/resources/LocaleManager.h"

#include <memory>

// A private home, a hand-driven clock, animations off and a fresh window manager that records what it shows.
class ShellFixture : public StoreFixture {
protected:
    ShellFixture() {
        Motion::setEnabled(false);
        Clock::setShared(clock_);
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
        NotificationCenter::setDefaultCenter(nullptr);
        WindowManager::setSharedInstance(nullptr);
        StoreRekeyer::setSharedInstance(nullptr);
        manager().setPresenter(presenter_);
        mainWindow_.setObjectName(QStringLiteral("main"));
        manager().setMainWindow(&mainWindow_, &mainWindow_);
    }
    // Runs before the members are destroyed, so the shared window manager is replaced while
    // mainWindow_ still exists.
    ~ShellFixture() override {
        WindowManager::setSharedInstance(nullptr);
        StoreRekeyer::setSharedInstance(nullptr);
        Clock::setShared(nullptr);
        LocaleManager::resetSharedManager();
        Motion::setEnabled(true);
    }

    static WindowManager& manager() { return WindowManager::sharedInstance(); }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingPresenter> presenter_ = std::make_shared<RecordingPresenter>();
    QObject mainWindow_;
};
