#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

// Time for logic that tests must drive: the current time and one-shot tasks on the main thread. The application
// uses the system clock; tests install a ManualClock and move time forward by hand, so no rule waits on real time.
class Clock {
public:
    using TaskId = quint64;

    virtual ~Clock() = default;

    [[nodiscard]] virtual QDateTime now() const = 0;
    // Runs `task` once, `delayMs` from now, on the main thread; never when `context` (when given) is destroyed
    // first or the task is cancelled. A delay of 0 still runs later, never inside this call.
    virtual TaskId schedule(qint64 delayMs, QObject* context, std::function<void()> task) = 0;
    virtual void cancel(TaskId id) = 0;

    // The clock the application's classes use unless they are given one.
    static std::shared_ptr<Clock> shared();
    // nullptr restores the system clock.
    static void setShared(std::shared_ptr<Clock> clock);
};

// The real clock: QTimer single shots.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    [[nodiscard]] QDateTime now() const override;
    TaskId schedule(qint64 delayMs, QObject* context, std::function<void()> task) override;
    void cancel(TaskId id) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A clock that stands still until advance() moves it; due tasks run inside advance(), in the order they are due
// (tasks of the same time in the order they were scheduled).
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));

    [[nodiscard]] QDateTime now() const override { return now_; }
    TaskId schedule(qint64 delayMs, QObject* context, std::function<void()> task) override;
    void cancel(TaskId id) override;

    // Moves time forward by `ms`, running every task that falls due on the way (also those scheduled meanwhile).
    void advance(qint64 ms);
    [[nodiscard]] int pendingTasks() const { return static_cast<int>(tasks_.size()); }

private:
    struct Task {
        QDateTime due;
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void()> run;
    };
    QDateTime now_;
    TaskId nextId_ = 1;
    std::map<TaskId, Task> tasks_;
};
