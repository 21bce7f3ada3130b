/*
 * Checks when, where and how often a delayed block runs, and what its cancel handle does to it.
 * Blocks are delivered by the main thread's event loop, so each test schedules first and then
 * processes events for the run to happen.
 */
#include "common/TestSupport.h"

#include "store/util/Block.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {
// In seconds, so 50 ms; the wait of 150 ms leaves a slow machine some slack.
constexpr double delay = 0.05;
const auto pastTheDelay = 150ms;
} // namespace

TEST(Block, CancelHandleFollowsItsSteps) {
    enum Step { Cancel, RunNow, WaitPastDelay };
    const struct {
        const char* name;
        QList<Step> steps;
        int runs;
    } cases[] = {
        {"left alone, runs once at the delay", {WaitPastDelay}, 1},
        {"cancelled before the delay, never runs", {Cancel, WaitPastDelay}, 0},
        {"cancelled twice, still nothing", {Cancel, Cancel, WaitPastDelay, RunNow}, 0},
        {"run now, and again at the delay", {RunNow, WaitPastDelay}, 2},
        {"run now, then cancelled", {RunNow, Cancel, WaitPastDelay}, 1},
        {"cancelled after it ran, no further effect", {WaitPastDelay, Cancel, Cancel, RunNow}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        const Block::CancelHandle handle = Block::performBlockBV([&runs] { ++runs; }, delay);
        for (Step step : c.steps) {
            if (step == WaitPastDelay)
                testsupport::processEventsFor(pastTheDelay);
            else
                handle(step == Cancel);
        }
        // Catches a late run in cases whose last step is not a wait.
        testsupport::processEventsFor(pastTheDelay);
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(Block, ObjectFormPassesTheReceiverAndSkipsItOnceDestroyed) {
    QObject kept;
    QObject* seen = nullptr;
    (void)Block::performBlockBV(
        &kept, [&seen](QObject* receiver) { seen = receiver; }, 0.01);

    auto gone = std::make_unique<QObject>();
    bool ranForGone = false;
    (void)Block::performBlockBV(
        gone.get(), [&ranForGone](QObject*) { ranForGone = true; }, 0.01);
    // Destroyed before any event is processed, so the delayed run is still pending at this point.
    gone.reset();

    EXPECT_TRUE(testsupport::waitUntil([&] { return seen == &kept; }));
    testsupport::processEventsFor(50ms);
    EXPECT_FALSE(ranForGone);
}

TEST(Block, RunsOnTheMainThreadWhateverThreadSchedules) {
    QThread* const mainThread = QCoreApplication::instance()->thread();
    std::atomic<QThread*> delayedOn{nullptr};
    std::atomic<QThread*> queuedOn{nullptr};
    std::atomic_bool returnedBeforeRunning{false};
    std::thread worker([&] {
        (void)Block::performBlockBV([&] { delayedOn = QThread::currentThread(); }, 0.01);
        Block::performBlockBVOnMainThread([&] { queuedOn = QThread::currentThread(); });
        // The main thread is blocked in join() and cannot run the block yet, so a null here is
        // certain. A call that waited for the main thread would deadlock instead.
        returnedBeforeRunning = queuedOn.load() == nullptr;
    });
    worker.join();
    EXPECT_TRUE(returnedBeforeRunning);
    EXPECT_TRUE(testsupport::waitUntil([&] { return delayedOn.load() && queuedOn.load(); }));
    EXPECT_EQ(delayedOn.load(), mainThread);
    EXPECT_EQ(queuedOn.load(), mainThread);
}
