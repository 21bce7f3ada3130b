#include "store/crypto/BackgroundDerivation.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

TEST(BackgroundDerivationTest, KeysComeFromKeptThreadsOfLowestPriority) {
    // Four at once take every kept thread; later derivations run on the same threads, none is started.
    std::set<std::thread::id> firstThreads;
    std::set<std::thread::id> laterThreads;
    std::set<int> priorities;
    std::mutex mutex;
    const auto round = [&](std::set<std::thread::id>& threads) {
        std::condition_variable allRunning;
        int running = 0;
        std::vector<std::shared_future<int>> keys;
        for (int job = 0; job < 4; ++job) {
            keys.push_back(deriveKeyInBackground([&, job] {
                std::unique_lock lock(mutex);
                threads.insert(std::this_thread::get_id());
                priorities.insert(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
                ++running;
                allRunning.notify_all();
                allRunning.wait(lock, [&] { return running >= 4; });
                return job * 10;
            }));
        }
        for (int job = 0; job < 4; ++job)
            EXPECT_EQ(keys[size_t(job)].get(), job * 10);
    };
    round(firstThreads);
    round(laterThreads);
    EXPECT_EQ(firstThreads.size(), 4u);
    EXPECT_EQ(laterThreads, firstThreads);
    EXPECT_EQ(priorities, std::set<int>{19});
    EXPECT_EQ(firstThreads.count(std::this_thread::get_id()), 0u);
}

TEST(BackgroundDerivationTest, AFailedOrDroppedDerivationLeavesTheOthersTheirKeys) {
    std::shared_future<int> failed = deriveKeyInBackground([]() -> int { throw std::runtime_error("no key"); });
    {
        // Nobody waits for this one: dropping it neither blocks nor loses the next.
        std::shared_future<int> dropped = deriveKeyInBackground([] { return 1; });
    }
    std::shared_future<int> next = deriveKeyInBackground([] { return 2; });
    EXPECT_THROW((void)failed.get(), std::runtime_error);
    EXPECT_EQ(next.get(), 2);
}

} // namespace
