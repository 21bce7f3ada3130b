/*
 * Exercises how posts reach observers. A post made on the main thread calls the handlers before it
 * returns, while one made on a worker is queued until the main thread processes events. Several
 * tests use that gap to drop an observer, its context or the whole centre before delivery. An
 * observer stays registered through the token that addObserver returns, so tests keep the token in
 * a variable even when they never read it again.
 */
#include "common/TestSupport.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs `work` on a thread of its own and waits for it: whatever it posts is queued to the main thread.
void onWorkerThread(const std::function<void()>& work) {
    // Joining before returning lets the work capture the caller's locals by reference, and means
    // the post has already been made when the caller goes on.
    std::thread worker(work);
    worker.join();
}

struct Calls {
    int count = 0;
    // Can only go from true to false, so a single call on another thread stays visible. It is also
    // true when no call came, so it proves something only together with the count.
    bool allOnMainThread = true;
    Notification last;

    NotificationCenter::Handler handler() {
        // Captures a raw pointer to this object, so it has to stay in place for as long as the
        // observer can still be called.
        return [this](const Notification& notification) {
            ++count;
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            last = notification;
        };
    }
};

} // namespace

TEST(NotificationCenter, PostFromWorkerThreadArrivesOnceOnTheMainThread) {
    NotificationCenter center;
    Calls calls;
    const NotificationObserver token = center.addObserver(Notifications::changeOnItem, calls.handler());
    const QVariantMap userInfo{{Notifications::Key::catList, QStringList{QStringLiteral("C1")}},
                               {Notifications::Key::itemChangeType, Notifications::ItemChangeType::itemChangeUpdate}};

    onWorkerThread([&] { center.post(Notifications::changeOnItem, {}, userInfo); });
    EXPECT_EQ(calls.count, 0); // queued, not delivered on the worker
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls.count > 0; }));
    // Goes on processing events after the first call, so that a second delivery of the same post
    // would show up in the count.
    testsupport::processEventsFor(20ms);

    EXPECT_EQ(calls.count, 1);
    EXPECT_TRUE(calls.allOnMainThread);
    EXPECT_EQ(calls.last.name, Notifications::changeOnItem);
    EXPECT_EQ(calls.last.userInfo, userInfo);
}

TEST(NotificationCenter, PostOnTheMainThreadIsDeliveredBeforePostReturns) {
    NotificationCenter center;
    Calls calls;
    const NotificationObserver token = center.addObserver(Notifications::REFRESH_DB, calls.handler());
    // No event processing follows: the count can be 1 on the next line only if the handler ran
    // inside this call.
    center.post(Notifications::REFRESH_DB);
    EXPECT_EQ(calls.count, 1);
}

TEST(NotificationCenter, ObserverGoneBeforeQueuedDeliveryIsNotCalled) {
    enum class Removal { DestroyToken, ResetToken, DestroyContext };
    // Each way of removal gets a fresh centre and fresh counters, so one round cannot affect the
    // next.
    for (const Removal removal : {Removal::DestroyToken, Removal::ResetToken, Removal::DestroyContext}) {
        SCOPED_TRACE(static_cast<int>(removal));
        NotificationCenter center;
        Calls removed;
        Calls kept;
        auto context = std::make_unique<QObject>();
        // Held in an optional so that the token can be destroyed in mid-test, while its variable
        // stays in scope.
        std::optional<NotificationObserver> token =
            center.addObserver(Notifications::StatusItemChanged, removed.handler(), {},
                               removal == Removal::DestroyContext ? context.get() : nullptr);
        // This observer stays registered for the same name. Once it has been called, the queued
        // post has been handled, so a count of zero for the other one means it was skipped and not
        // merely late.
        const NotificationObserver keptToken = center.addObserver(Notifications::StatusItemChanged, kept.handler());

        onWorkerThread([&] { center.post(Notifications::StatusItemChanged); });
        switch (removal) {
        case Removal::DestroyToken:
            token.reset();
            break;
        case Removal::ResetToken:
            // The arrow calls the token's own reset and leaves the token object alive to be
            // queried, whereas the dot in the case above empties the optional and destroys the
            // token.
            token->reset();
            EXPECT_FALSE(token->isActive());
            break;
        case Removal::DestroyContext:
            context.reset();
            break;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return kept.count > 0; }));
        EXPECT_EQ(removed.count, 0);
    }
}

TEST(NotificationCenter, NameAndObjectFiltersSelectTheObservers) {
    QTimer sender; // any class derived from QObject
    QObject other;
    QObject* senderAsQObject = &sender;
    // Holds the same address as senderAsQObject but under the type QTimer*, so a match needs more
    // than two variants of equal type.
    const QVariant senderStoredAsDerived = QVariant::fromValue(&sender);
    struct Case {
        const char* label;
        QString observedName;
        QVariant filter;
        QString postedName;
        QVariant postedObject;
        bool delivered;
    };
    // The first row posts 42 to an observer without a filter and expects a call. The row that
    // filters on text but posts no object expects none: a missing object does not satisfy a
    // filter.
    const std::vector<Case> cases{
        {"same name, no filter", Notifications::REFRESH_DB, {}, Notifications::REFRESH_DB, QVariant(42), true},
        {"other name", Notifications::REFRESH_DB, {}, Notifications::FORCE_REFRESH_VIEW, {}, false},
        {"every name", QString(), {}, Notifications::openQuickLook, {}, true},
        {"equal text filter", Notifications::showPreferences, QStringLiteral("sync"), Notifications::showPreferences,
         QStringLiteral("sync"), true},
        {"other text", Notifications::showPreferences, QStringLiteral("sync"), Notifications::showPreferences,
         QStringLiteral("backup"), false},
        {"filter but no object posted",
         Notifications::showPreferences,
         QStringLiteral("sync"),
         Notifications::showPreferences,
         {},
         false},
        {"same sender", Notifications::REFRESH_DB, QVariant::fromValue(senderAsQObject), Notifications::REFRESH_DB,
         senderStoredAsDerived, true},
        {"other sender", Notifications::REFRESH_DB, QVariant::fromValue(senderAsQObject), Notifications::REFRESH_DB,
         QVariant::fromValue(&other), false},
        {"sender filter, text posted", Notifications::REFRESH_DB, QVariant::fromValue(senderAsQObject),
         Notifications::REFRESH_DB, QStringLiteral("x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NotificationCenter center;
        Calls calls;
        const NotificationObserver token = center.addObserver(c.observedName, calls.handler(), c.filter);
        // Runs on the main thread, so delivery is over when this returns and the count needs no
        // waiting.
        center.post(c.postedName, c.postedObject);
        EXPECT_EQ(calls.count, c.delivered ? 1 : 0);
    }
}

TEST(NotificationCenter, HandlersMayRemoveAndAddObserversDuringDelivery) {
    NotificationCenter center;
    Calls later;
    Calls added;
    std::optional<NotificationObserver> laterToken;
    std::optional<NotificationObserver> addedToken;
    const NotificationObserver first = center.addObserver(Notifications::changeOnCategory, [&](const Notification&) {
        // Removes the second observer while the post that would also reach it is still being
        // delivered. On the second post the optional is already empty and this does nothing.
        laterToken.reset();
        // Without this check the second post would replace the added observer with one that has
        // again joined too late, and its count would stay at 0.
        if (!addedToken)
            addedToken = center.addObserver(Notifications::changeOnCategory, added.handler());
    });
    laterToken = center.addObserver(Notifications::changeOnCategory, later.handler());

    center.post(Notifications::changeOnCategory);
    EXPECT_EQ(later.count, 0);
    EXPECT_EQ(added.count, 0); // joined after the post
    center.post(Notifications::changeOnCategory);
    EXPECT_EQ(added.count, 1);
}

TEST(NotificationCenter, TokensAndQueuedPostsOutliveTheirCentre) {
    // Declared outside the block so that it outlives both the centre and the counters that its
    // handler points to.
    NotificationObserver token;
    {
        auto center = std::make_unique<NotificationCenter>();
        Calls calls;
        token = center->addObserver(Notifications::lockTheApplication, calls.handler());
        onWorkerThread([&] { center->post(Notifications::lockTheApplication); });
        // The post is still queued here, since no events have been processed since the worker made
        // it.
        center.reset();
        testsupport::processEventsFor(20ms); // the queued delivery finds no centre
        EXPECT_EQ(calls.count, 0);
    }
    token.reset(); // nothing to remove from
    EXPECT_FALSE(token.isActive());
}

TEST(NotificationCenter, ObserversAddedAndRemovedFromManyThreadsEachGetEveryPost) {
    NotificationCenter center;
    constexpr int threads = 4;
    constexpr int observersPerThread = 50;
    std::atomic<int> delivered{0};
    // Sized in advance so that threads never grow the vector and each writes only its own slots:
    // thread 2 at i = 3 uses 2 * 50 + 3 = 103.
    std::vector<NotificationObserver> kept(threads * observersPerThread);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // The short-lived token ends with each pass of this loop, long before the post, so its
            // handler reports a failure if it is ever called.
            for (int i = 0; i < observersPerThread; ++i) {
                // A short-lived observer next to each kept one: add/remove churn while others add.
                NotificationObserver churn =
                    center.addObserver(Notifications::FORCE_REFRESH_VIEW, [](const Notification&) { ADD_FAILURE(); });
                kept[t * observersPerThread + i] = center.addObserver(
                    Notifications::FORCE_REFRESH_VIEW, [&delivered](const Notification&) { ++delivered; });
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // Posted once all workers have been joined, so each kept observer is registered and should be
    // called once: 4 * 50 = 200.
    center.post(Notifications::FORCE_REFRESH_VIEW);
    EXPECT_EQ(delivered.load(), threads * observersPerThread);
}

TEST(NotificationCenter, DefaultCenterCanBeReplaced) {
    auto replacement = std::make_unique<NotificationCenter>();
    // Taken before the move, which leaves the unique pointer empty and nothing to compare with.
    NotificationCenter* expected = replacement.get();
    NotificationCenter::setDefaultCenter(std::move(replacement));
    EXPECT_EQ(&NotificationCenter::defaultCenter(), expected);
    Calls calls;
    const NotificationObserver token =
        NotificationCenter::defaultCenter().addObserver(Notifications::lockTheApplication, calls.handler());

    NotificationCenter::setDefaultCenter(nullptr); // a fresh centre from now on, without the old observers
    // The token is still in scope, so a count of zero comes from the change of centre and not from
    // a removed observer.
    NotificationCenter::defaultCenter().post(Notifications::lockTheApplication);
    EXPECT_EQ(calls.count, 0);
}
