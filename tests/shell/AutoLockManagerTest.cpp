#include "ShellFixture.h"

#include "shell/logic/AutoLockManager.h"

#include "platform/AppActivity.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A fake activity the test drives, and a count of the lock notifications posted.
class AutoLockManagerTest : public ShellFixture {
protected:
    AutoLockManagerTest() {
        observer_ = NotificationCenter::defaultCenter().addObserver(Notifications::lockTheApplication,
                                                                    [this](const Notification&) { ++locks_; });
    }

    std::shared_ptr<AppActivity> activity_ = std::make_shared<AppActivity>();
    AutoLockManager autoLock_{activity_, clock_};
    NotificationObserver observer_;
    int locks_ = 0;
};

TEST_F(AutoLockManagerTest, LeavingLocksAfterThePeriodAndReturningCancels) {
    // Defaults: time lock on, 30 seconds.
    emit activity_->resignedActive();
    clock_->advance(29'000);
    EXPECT_EQ(locks_, 0);
    emit activity_->becameActive();
    clock_->advance(60'000);
    EXPECT_EQ(locks_, 0);
    EXPECT_FALSE(autoLock_.isCounting());

    emit activity_->resignedActive();
    clock_->advance(30'000);
    EXPECT_EQ(locks_, 1);
    // Still away: asked again every period, so a lock refused during batch work happens later.
    clock_->advance(30'000);
    EXPECT_EQ(locks_, 2);
    emit activity_->becameActive();
    clock_->advance(60'000);
    EXPECT_EQ(locks_, 2);
}

TEST_F(AutoLockManagerTest, PeriodTable) {
    struct Case {
        QVariant stored; // invalid: nothing stored
        bool timeLockOn;
        qint64 firstLockMs; // -1: never
        int shownIndex;
    };
    const Case cases[] = {
        {{}, true, 30'000, 1},   {45, true, 45'000, 6}, // outside the table: its own row, and the timer runs 45 s
        {360, true, 360'000, 3},                        // an older "5 Minutes" setting keeps its period
        {300, true, 300'000, 3}, {-1, true, -1, 6},     // negative: nothing scheduled
        {30, false, -1, 1},                             // switched off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        ASSERT_TRUE(UserDefaults::sharedInstance().setValue("idleTime", c.stored));
        autoLock_.setIsTimeAutoLockActivated(c.timeLockOn);
        locks_ = 0;
        EXPECT_EQ(autoLock_.idleTimeIndex(), c.shownIndex);
        emit activity_->resignedActive();
        if (c.firstLockMs < 0) {
            clock_->advance(3'600'000);
            EXPECT_EQ(locks_, 0);
        } else {
            clock_->advance(c.firstLockMs - 1);
            EXPECT_EQ(locks_, 0);
            clock_->advance(1);
            EXPECT_EQ(locks_, 1);
        }
        emit activity_->becameActive();
    }
}

TEST_F(AutoLockManagerTest, ImmediatelyLocksAtOnceThenRetriesEverySecond) {
    autoLock_.setIdleTimeIndex(0);
    EXPECT_EQ(UserDefaults::sharedInstance().integerForKey("idleTime", -5), 0);
    emit activity_->resignedActive();
    EXPECT_EQ(locks_, 1);
    clock_->advance(999);
    EXPECT_EQ(locks_, 1);
    clock_->advance(1);
    EXPECT_EQ(locks_, 2);
    // Never more than one pending retry, however often the application is told it left the front.
    emit activity_->resignedActive();
    EXPECT_EQ(clock_->pendingTasks(), 1);
    emit activity_->becameActive();
    EXPECT_EQ(clock_->pendingTasks(), 0);
}

TEST_F(AutoLockManagerTest, ChoosingARowStoresItsSeconds) {
    autoLock_.setIdleTimeIndex(3);
    EXPECT_EQ(UserDefaults::sharedInstance().integerForKey("idleTime"), 300);
    autoLock_.setIdleTimeIndex(42); // not a row: nothing changes
    EXPECT_EQ(UserDefaults::sharedInstance().integerForKey("idleTime"), 300);
    autoLock_.setIdleTime(90.9);
    EXPECT_EQ(UserDefaults::sharedInstance().value("idleTime"), QVariant(qint64(90)));
}

TEST_F(AutoLockManagerTest, SleepAndScreenLockFollowTheirOptions) {
    QSignalSpy now(&autoLock_, &AutoLockManager::lockNowRequested);
    QSignalSpy sleep(&autoLock_, &AutoLockManager::sleepLockRequested);
    autoLock_.setIsTimeAutoLockActivated(false);
    emit activity_->willSleep();
    emit activity_->screenLocked();
    EXPECT_EQ(sleep.count(), 1);
    EXPECT_EQ(now.count(), 1);
    autoLock_.setIsSleepAutoLockActivated(false);
    emit activity_->willSleep();
    EXPECT_EQ(sleep.count(), 1);
    autoLock_.setIsScreenSaverAutoLockActivated(false);
    emit activity_->screenLocked();
    EXPECT_EQ(now.count(), 1);
    EXPECT_EQ(locks_, 0);
}

} // namespace
