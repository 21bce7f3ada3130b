#include "WatchFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The fixture on its own, so that a test can look at what its teardown leaves behind.
struct OneWatchedTest : WatchFixture {
    void TestBody() override {}
    using WatchFixture::openLocal;
};

// Work a test leaves running on its store's file queue is finished when the fixture is gone: it cannot run into
// the next test, which swaps the shared file coordinator and registries.
TEST(WatchFixtureTest, TeardownWaitsForTheWorkOnTheStoresFileQueue) {
    const auto finished = std::make_shared<std::atomic<bool>>(false);
    const auto started = std::make_shared<std::atomic<bool>>(false);
    {
        OneWatchedTest fixture;
        const ContextObjectPtr store = fixture.openLocal();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->addOperationBlockInFileAccessQueue([started, finished] {
            *started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            *finished = true;
        }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return started->load(); }));
    }
    EXPECT_TRUE(finished->load());
}

} // namespace
