/*
 * Drives the shared StoreRekeyer through whole rounds against fake stores and checks what it
 * remembers between them. useStores() sets which targets it finds, failing picks those that answer
 * false, and asked records who was called. runRound() starts a round, waits for finished and
 * returns the failed names. A failed store stays pending until a later retry succeeds or no longer
 * finds it among the targets.
 */
#include "ShellFixture.h"

#include "common/TestSupport.h"

#include <QThreadPool>

namespace {

class StoreRekeyerTest : public ShellFixture {
protected:
    // Stores that answer from a worker thread, as the stores' file queues do.
    void useStores(const QStringList& names) {
        StoreRekeyer::sharedInstance().setTargetSource([this, names] {
            QList<StoreRekeyer::Target> targets;
            for (const QString& name : names) {
                targets << StoreRekeyer::Target{name, [this, name](std::function<void(bool)> done) {
                                                    asked << name;
                                                    // Decided before the worker starts, so the pool
                                                    // thread touches only its own copies and not the
                                                    // fixture's lists.
                                                    const bool ok = !failing.contains(name);
                                                    QThreadPool::globalInstance()->start([done, ok] { done(ok); });
                                                }};
            }
            return targets;
        });
    }
    QStringList runRound(const std::function<void()>& start) {
        QStringList failed;
        bool done = false;
        // Connected before start() so that a round which finishes during the call is not missed.
        auto connection =
            QObject::connect(&StoreRekeyer::sharedInstance(), &StoreRekeyer::finished, [&](const QStringList& f) {
                failed = f;
                done = true;
            });
        start();
        EXPECT_TRUE(testsupport::waitUntil([&done] { return done; }));
        // The handler writes to this function's locals by reference, so it must be gone before
        // they are, also after a timed-out wait.
        QObject::disconnect(connection);
        return failed;
    }

    QStringList asked;
    QStringList failing;
};

TEST_F(StoreRekeyerTest, FailuresAreReportedOnceAndTriedAgainAtTheNextUnlock) {
    useStores({QStringLiteral("Family"), QStringLiteral("Work"), QStringLiteral("Travel")});
    failing = {QStringLiteral("Work")};
    EXPECT_EQ(runRound([] { StoreRekeyer::sharedInstance().rekeyWatchedStores(); }), QStringList{"Work"});
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(StoreRekeyer::pendingStores(), QStringList{"Work"});
    EXPECT_TRUE(presenter_->log.contains(QStringLiteral("alert:Synchronized safes not updated[OK]")));

    // The next unlock tries only the store that failed.
    asked.clear();
    failing.clear();
    presenter_->log.clear();
    EXPECT_TRUE(runRound([] { StoreRekeyer::sharedInstance().retryPending(); }).isEmpty());
    EXPECT_EQ(asked, QStringList{"Work"});
    EXPECT_TRUE(StoreRekeyer::pendingStores().isEmpty());
    EXPECT_TRUE(presenter_->log.isEmpty());
}

TEST_F(StoreRekeyerTest, PendingStoreThatIsNoLongerWatchedIsForgotten) {
    useStores({QStringLiteral("Work")});
    failing = {QStringLiteral("Work")};
    (void)runRound([] { StoreRekeyer::sharedInstance().rekeyWatchedStores(); });
    // Work is still pending while the new source offers no targets, so the retry has nobody to ask
    // and drops the name without reporting a failure.
    useStores({});
    asked.clear();
    EXPECT_TRUE(runRound([] { StoreRekeyer::sharedInstance().retryPending(); }).isEmpty());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(StoreRekeyer::pendingStores().isEmpty());
}

} // namespace
