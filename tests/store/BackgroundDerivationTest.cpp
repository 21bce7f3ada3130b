#include "store/crypto/BackgroundDerivation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

TEST(BackgroundDerivationTest, KeysComeOneAtATimeFromAKeptThreadOfLowestPriority) {
    // Each derivation lasts long enough for others queued with it to overlap it if they could; none does, and a
    // later round runs on the thread of the first.
    std::set<std::thread::id> firstThreads;
    std::set<std::thread::id> laterThreads;
    std::set<int> priorities;
    std::mutex mutex;
    int running = 0;
    int mostAtOnce = 0;
    const auto round = [&](std::set<std::thread::id>& threads) {
        std::vector<std::shared_future<int>> keys;
        for (int job = 0; job < 4; ++job) {
            keys.push_back(deriveKeyInBackground([&, job] {
                {
                    std::lock_guard lock(mutex);
                    threads.insert(std::this_thread::get_id());
                    priorities.insert(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
                    mostAtOnce = std::max(mostAtOnce, ++running);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::lock_guard lock(mutex);
                --running;
                return job * 10;
            }));
        }
        for (int job = 0; job < 4; ++job)
            EXPECT_EQ(keys[size_t(job)].get(), job * 10);
    };
    round(firstThreads);
    round(laterThreads);
    EXPECT_EQ(mostAtOnce, 1);
    EXPECT_EQ(firstThreads.size(), 1u);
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
