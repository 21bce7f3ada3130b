/*
 * Checks two clocks that run scheduled tasks: the manual one when the test advances it, the system
 * one from the event loop.
 */
#include "platform/Clock.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

TEST(ManualClockTest, RunsDueTasksInTimeOrderAndSkipsCancelledOrOrphaned) {
    ManualClock clock;
    const QDateTime start = clock.now();
    QStringList ran;
    auto* context = new QObject;
    clock.schedule(300, nullptr, [&] { ran << QStringLiteral("c"); });
    clock.schedule(100, nullptr, [&] {
        ran << QStringLiteral("a");
        // Scheduled while advancing and due before the target: runs in this advance too.
        clock.schedule(50, nullptr, [&] { ran << QStringLiteral("a+50"); });
    });
    const Clock::TaskId cancelled = clock.schedule(120, nullptr, [&] { ran << QStringLiteral("cancelled"); });
    clock.schedule(200, context, [&] { ran << QStringLiteral("orphan"); });
    clock.schedule(100, nullptr, [&] { ran << QStringLiteral("b"); });
    clock.cancel(cancelled);
    // Deleting the context drops its task, due at 200 and so inside the advance below.
    delete context;

    clock.advance(0);
    EXPECT_TRUE(ran.isEmpty());
    // "a" and "b" are both due at 100 and run in the order of scheduling; "a+50" falls due at 100
    // + 50 = 150.
    clock.advance(250);
    EXPECT_EQ(ran, (QStringList{"a", "b", "a+50"}));
    EXPECT_EQ(clock.now(), start.addMSecs(250));
    // Reaches 250 + 50 = 300, exactly when "c" is due: the bound is inclusive.
    clock.advance(50);
    EXPECT_EQ(ran.last(), QStringLiteral("c"));
    EXPECT_EQ(clock.pendingTasks(), 0);
}

TEST(SystemClockTest, RunsATaskLaterNeverInsideSchedule) {
    SystemClock clock;
    bool ran = false;
    clock.schedule(0, nullptr, [&ran] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(testsupport::waitUntil([&ran] { return ran; }));
    bool cancelledRan = false;
    // Cancelled before the event loop gets a turn.
    clock.cancel(clock.schedule(1, nullptr, [&cancelledRan] { cancelledRan = true; }));
    testsupport::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(cancelledRan);
}

} // namespace
