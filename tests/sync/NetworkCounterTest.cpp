/*
 * Drives the network activity counter of the fixture's sync manager and checks its value together
 * with the notifications it posts. Two observers turn a show or hide notification into one letter
 * of a shared string, so a sequence of calls is compared with a sequence of letters. The fixture's
 * shared-store flag decides whether a raise counts. The last test raises from a worker thread and
 * expects the change only once the main thread has run.
 */
#include "SyncFixture.h"

#include "sync/icloud/iCloudSynchronisationManager.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

#include <QThread>

namespace {

class NetworkCounterTest : public SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        for (const QString& name :
             {Notifications::NotificationShowMacNetworkIndicator, Notifications::NotificationHideMacNetworkIndicator}) {
            observers_.push_back(NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
                posted_ += QLatin1Char(n.name == Notifications::NotificationShowMacNetworkIndicator ? 'S' : 'H');
            }));
        }
    }
    iCloudSynchronisationManager& counter() { return sync_->syncManager(); }

    std::vector<NotificationObserver> observers_;
    QString posted_;
};

// Calls are "+" (raise) and "-" (lower); every call posts "S" (shown) or "H" (hidden).
TEST_F(NetworkCounterTest, CounterNeverGoesBelowZeroAndNeedsASharedStoreToRise) {
    const struct {
        const char* calls;
        bool sharedStore;
        qint64 counter;
        const char* posted;
    } cases[] = {
        {"++-", true, 1, "SSS"}, {"-", true, 0, "H"},    {"--+", true, 1, "HHS"},
        {"+", false, 0, "H"},    {"++", false, 0, "HH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        // The rows share one counter, so it is brought to zero first. That reset posts letters
        // too, so the string is cleared after it, not before.
        counter().removeNetworkActivityIndicatorTotally();
        posted_.clear();
        sharedStoreOpen_ = c.sharedStore;
        for (const char* call = c.calls; *call; ++call)
            counter().setNetworkActivityIndicatorVisible(*call == '+');
        EXPECT_EQ(counter().numberCallToSetVisible(), c.counter);
        EXPECT_EQ(posted_, QString::fromLatin1(c.posted));
    }

    // With a shared store open a raise counts, and removing totally lowers it to zero.
    sharedStoreOpen_ = true;
    for (int i = 0; i < 3; ++i)
        counter().setNetworkActivityIndicatorVisible(true);
    posted_.clear();
    counter().removeNetworkActivityIndicatorTotally();
    EXPECT_EQ(counter().numberCallToSetVisible(), 0);
    // One letter per step down from 3: S at 2, S at 1, H at 0.
    EXPECT_EQ(posted_, QStringLiteral("SSH"));
}

TEST_F(NetworkCounterTest, CallsFromOtherThreadsTakeEffectOnTheMainThread) {
    QThread* worker = QThread::create([this] { counter().setNetworkActivityIndicatorVisible(true); });
    worker->start();
    // Waiting here blocks the main thread without running its events, so the worker's change
    // cannot have been applied at the next check.
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    EXPECT_EQ(counter().numberCallToSetVisible(), 0) << "not yet: the change waits for the main thread";
    ASSERT_TRUE(testsupport::waitUntil([&] { return counter().numberCallToSetVisible() == 1; }));
    EXPECT_EQ(posted_, QStringLiteral("S"));
}

} // namespace
