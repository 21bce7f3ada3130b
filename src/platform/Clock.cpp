/*
 * Tells the time and runs one-shot delayed tasks, either on Qt timers or on a time moved by hand.
 * One shared clock sits behind a mutex, built as a system clock on first use or after a reset to
 * null. Both kinds forget a task before running it, so cancelling it from inside finds nothing.
 */
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QTimer>

#include <limits>

namespace {

QMutex& sharedMutex() {
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<Clock>& sharedClock() {
    static std::shared_ptr<Clock> clock;
    return clock;
}

} // namespace

std::shared_ptr<Clock> Clock::shared() {
    QMutexLocker lock(&sharedMutex());
    if (!sharedClock())
        sharedClock() = std::make_shared<SystemClock>();
    return sharedClock();
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
    QMutexLocker lock(&sharedMutex());
    sharedClock() = std::move(clock);
}

struct SystemClock::Private {
    TaskId nextId = 1;
    QHash<TaskId, QPointer<QTimer>> timers;
};

SystemClock::SystemClock() : d(std::make_unique<Private>()) {}

SystemClock::~SystemClock() {
    for (const QPointer<QTimer>& timer : std::as_const(d->timers))
        delete timer.data();
}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

Clock::TaskId SystemClock::schedule(qint64 delayMs, QObject* context, std::function<void()> task) {
    const TaskId id = d->nextId++;
    auto* timer = new QTimer(context ? context : QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, task = std::move(task)] {
        d->timers.remove(id);
        // The timer is still emitting its signal and the running task lives in its connection, so
        // the deletion has to wait for the event loop.
        timer->deleteLater();
        task();
    });
    d->timers.insert(id, timer);
    timer->start(static_cast<int>(qBound<qint64>(qint64(0), delayMs, qint64(std::numeric_limits<int>::max()))));
    return id;
}

void SystemClock::cancel(TaskId id) {
    const QPointer<QTimer> timer = d->timers.take(id);
    delete timer.data();
}

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}

Clock::TaskId ManualClock::schedule(qint64 delayMs, QObject* context, std::function<void()> task) {
    const TaskId id = nextId_++;
    tasks_.emplace(id, Task{now_.addMSecs(qMax<qint64>(0, delayMs)), context != nullptr, context, std::move(task)});
    return id;
}

void ManualClock::cancel(TaskId id) {
    tasks_.erase(id);
}

void ManualClock::advance(qint64 ms) {
    const QDateTime target = now_.addMSecs(qMax<qint64>(0, ms));
    for (;;) {
        auto next = tasks_.end();
        // Ids ascend in the map and the comparison is strict, so of two tasks due at the same
        // moment the one scheduled first wins.
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
            if (it->second.due <= target && (next == tasks_.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == tasks_.end())
            break;
        // Taken out before it runs, because a task may schedule or cancel others; the next pass
        // searches afresh. With advance(100), a task due at 30 that schedules another 50 ahead
        // gets that one run at 80.
        Task task = std::move(next->second);
        tasks_.erase(next);
        if (task.due > now_)
            now_ = task.due;
        if (task.hasContext && !task.context)
            continue;
        task.run();
    }
    now_ = target;
}
