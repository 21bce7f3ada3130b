/*
 * Exercises the operation queue and the main-thread helpers. Work runs on worker threads and
 * completions run on the main thread, so a test must process events before it can see a
 * completion. Blocker holds operations at a gate, which lets a test suspend, cancel or destroy the
 * queue while some work is certainly running and the rest is certainly queued. The usual order is
 * to add work, wait until it has started, act on the queue, then open the gate.
 */
#include "common/TestSupport.h"

#include "platform/OperationQueue.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

bool onMainThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Work that blocks until released, counting how many run at the same time.
struct Blocker {
    // Starts without permits, so each operation blocks until the test releases one for it.
    QSemaphore gate;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> current{0};
    std::atomic<int> peak{0};

    std::function<void()> work() {
        return [this] {
            const int now = ++current;
            int seen = peak.load();
            // Raises the peak unless another thread has already stored a higher one. A failed
            // exchange reloads seen: with now = 2 and seen = 1, finding 3 there ends the loop and
            // keeps the 3.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            // Counted only after the peak is stored, so a test that sees this number also finds
            // the peak up to date.
            ++started;
            gate.acquire();
            // Lowered before the operation ends and frees its place, so a successor starting right
            // away cannot push the peak above the limit.
            --current;
            ++finished;
        };
    }
};

} // namespace

TEST(OperationQueue, SuspendedQueueStartsNothingUntilResumedAndLetsRunningWorkFinish) {
    OperationQueue queue(QStringLiteral("TestFileAccess"), 100);
    Blocker running;
    queue.addOperation(running.work());
    // Suspending earlier could hold this operation back as well, and then nothing would be running
    // to finish.
    ASSERT_TRUE(testsupport::waitUntil([&] { return running.started == 1; }));

    queue.setSuspended(true);
    std::atomic<int> queued{0};
    for (int i = 0; i < 3; ++i)
        queue.addOperation([&queued] { ++queued; });
    // Has to come before the wait, which would otherwise block on work still standing at the gate.
    running.gate.release();
    queue.waitUntilAllOperationsAreFinished(); // returns once the running work is done; the queued work waits

    EXPECT_EQ(running.finished, 1);
    EXPECT_EQ(queued, 0);
    // Operations held back by the suspension still count, although the wait above did not wait for
    // them.
    EXPECT_EQ(queue.operationCount(), 3);
    EXPECT_TRUE(queue.isSuspended());

    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queued, 3);
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, NeverRunsMoreThanItsLimitAtOnce) {
    for (const int limit : {1, 3, 100}) {
        SCOPED_TRACE(limit);
        OperationQueue queue(QStringLiteral("limited"), limit);
        Blocker blocker;
        // Five more than may run. With a limit of 3, 8 are added, 3 start and 5 stay queued, and
        // operationCount reports all 8.
        const int total = limit + 5;
        for (int i = 0; i < total; ++i)
            queue.addOperation(blocker.work());
        ASSERT_TRUE(testsupport::waitUntil([&] { return blocker.started == limit; }));
        // Leaves time for an operation beyond the limit to start, which the next check would
        // catch.
        testsupport::processEventsFor(20ms);
        EXPECT_EQ(blocker.started, limit);
        EXPECT_EQ(queue.operationCount(), total);

        // One permit for each operation, so those that start later pass the gate without another
        // release.
        blocker.gate.release(total);
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(blocker.finished, total);
        EXPECT_EQ(blocker.peak, limit);
    }
}

TEST(OperationQueue, StartsWorkInTheOrderAdded) {
    // No limit is given, and the vector below is filled without a lock, so the test holds only if
    // the default runs one operation at a time.
    OperationQueue queue(QStringLiteral("serial"));
    std::vector<int> order;
    for (int i = 0; i < 20; ++i)
        queue.addOperation([&order, i] { order.push_back(i); });
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_EQ(order.size(), 20u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(OperationQueue, CompletionRunsOnTheMainThreadAfterItsWork) {
    OperationQueue queue(QStringLiteral("completions"), 4);
    std::atomic<bool> workDone{false};
    // The flags start at the opposite of the expected values, so a callback that never ran cannot
    // pass.
    bool workOnMainThread = true;
    bool completionOnMainThread = false;
    bool workDoneBeforeCompletion = false;
    int completions = 0;
    queue.addOperation(
        [&] {
            workOnMainThread = onMainThread();
            workDone = true;
        },
        [&](bool ran) {
            ++completions;
            completionOnMainThread = onMainThread();
            workDoneBeforeCompletion = workDone && ran;
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return completions > 0; }));
    testsupport::processEventsFor(10ms);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(workOnMainThread);
    EXPECT_TRUE(completionOnMainThread);
    EXPECT_TRUE(workDoneBeforeCompletion);
}

// A dropped operation's completion still runs, once, on the main thread and hears that its work never ran: a
// chain of steps waiting on it ends instead of waiting for ever with what it holds.
TEST(OperationQueue, CancelDropsQueuedWorkAndTellsItsCompletionsButLetsRunningWorkFinish) {
    OperationQueue queue(QStringLiteral("cancelled"), 1);
    Blocker running;
    std::vector<bool> runningCompletions;
    queue.addOperation(running.work(), [&](bool ran) { runningCompletions.push_back(ran); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return running.started == 1; }));
    std::atomic<int> queuedRuns{0};
    std::vector<bool> queuedCompletions;
    bool allOnMainThread = true;
    // The work and completion of each queued operation hold copies. After the local pointer is
    // reset, the weak one expires only when all of those copies are gone.
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldWatch = held;
    for (int i = 0; i < 3; ++i)
        queue.addOperation([&queuedRuns, held] { ++queuedRuns; },
                           [&, held](bool ran) {
                               queuedCompletions.push_back(ran);
                               allOnMainThread = allOnMainThread && onMainThread();
                           });
    held.reset();

    queue.cancelAllOperations();
    // Only the running operation is left. The dropped ones leave the count at once, before their
    // completions have been waited for.
    EXPECT_EQ(queue.operationCount(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return queuedCompletions.size() == 3; }));
    EXPECT_EQ(queuedCompletions, std::vector<bool>(3, false));
    EXPECT_TRUE(allOnMainThread);
    EXPECT_TRUE(heldWatch.expired()) << "a dropped operation lets go of what its work and completion captured";
    EXPECT_TRUE(runningCompletions.empty()) << "running work is not interrupted";

    running.gate.release();
    queue.waitUntilAllOperationsAreFinished();
    // Waiting on the queue covers the work only; the completion may still be on its way to the
    // main thread, so it needs a wait of its own.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !runningCompletions.empty(); }));
    testsupport::processEventsFor(10ms);
    EXPECT_EQ(queuedRuns, 0);
    EXPECT_EQ(queuedCompletions.size(), 3u) << "each completion runs once";
    EXPECT_EQ(runningCompletions, std::vector<bool>{true});

    queue.addOperation([&queuedRuns] { ++queuedRuns; }); // the queue goes on after a cancel
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queuedRuns, 1);
}

TEST(OperationQueue, DestroyingTheQueueDropsQueuedWorkAndLetsRunningWorkFinish) {
    auto queue = std::make_unique<OperationQueue>(QStringLiteral("dropped"), 1);
    // With a limit of 1, this operation keeps the next one queued until the gate opens.
    Blocker running;
    std::vector<bool> completions;
    queue->addOperation(running.work(), [&](bool ran) { completions.push_back(ran); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return running.started == 1; }));
    std::atomic<int> queuedRuns{0};
    queue->addOperation([&queuedRuns] { ++queuedRuns; }, [&](bool ran) { completions.push_back(ran); });

    queue.reset(); // returns at once although work runs
    // The gate is still closed, so the one completion that can arrive here belongs to the queued
    // operation.
    ASSERT_TRUE(testsupport::waitUntil([&] { return completions.size() == 1; }));
    EXPECT_EQ(completions, std::vector<bool>{false}) << "the dropped operation is told first";
    running.gate.release();
    // The running operation still reports its completion although the queue object no longer
    // exists.
    ASSERT_TRUE(testsupport::waitUntil([&] { return completions.size() == 2; }));
    testsupport::processEventsFor(10ms);
    EXPECT_EQ(running.finished, 1);
    EXPECT_EQ(queuedRuns, 0);
    EXPECT_EQ(completions, (std::vector<bool>{false, true}));
}

TEST(OperationQueue, DestroyingTheQueueDoesNotWaitForWorkThatWaitsForTheMainThread) {
    auto queue = std::make_unique<OperationQueue>(QStringLiteral("waits for main"), 1);
    std::atomic<bool> started{false};
    std::atomic<bool> ranOnMain{false};
    queue->addOperation([&] {
        started = true;
        // Blocks the worker until the main thread runs the inner function. If destroying the queue
        // waited for this worker, each thread would wait for the other and neither could go on.
        MainQueue::sync([&] { ranOnMain = onMainThread(); });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return started.load(); }));
    queue.reset();
    // The main thread processes events again here, which lets the blocked worker finish.
    EXPECT_TRUE(testsupport::waitUntil([&] { return ranOnMain.load(); }));
}

TEST(OperationQueue, WaitingFromOneOfItsOwnOperationsDoesNotDeadlock) {
    OperationQueue queue(QStringLiteral("self wait"), 1);
    std::atomic<int> runs{0};
    queue.addOperation([&] {
        queue.addOperation([&runs] { ++runs; });
        // The limit is 1 and this operation takes the only place, so the wait has to return while
        // the inner one is still queued.
        queue.waitUntilAllOperationsAreFinished(); // the queued one cannot start before this one ends
        ++runs;
    });
    // Called from outside the queue, so it also covers the operation added by the running one: one
    // increment from each gives 2.
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(runs, 2);
}

TEST(MainQueue, AsyncAndSyncFromAWorkerRunOnTheMainThread) {
    std::atomic<bool> syncOnMain{false};
    std::atomic<bool> asyncOnMain{false};
    std::atomic<bool> asyncRan{false};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        MainQueue::async([&] {
            asyncOnMain = onMainThread();
            asyncRan = true;
        });
        MainQueue::sync([&] { syncOnMain = onMainThread(); });
        EXPECT_TRUE(syncOnMain); // sync returns only after the work ran
        workerDone = true;
    });
    // Events must be processed before the join. Joining first would block the main thread while
    // the worker's sync waits for it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return workerDone.load() && asyncRan.load(); }));
    worker.join();
    EXPECT_TRUE(asyncOnMain);
    EXPECT_TRUE(MainQueue::isMainThread());

    bool inline_ = false;
    // Queuing this and waiting would hang, because the main thread would be waiting for itself.
    MainQueue::sync([&] { inline_ = true; }); // already on the main thread: runs at once
    EXPECT_TRUE(inline_);
}
