#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// A named queue of work run on worker threads, at most maxConcurrentOperationCount at once, started in the order
// added. Suspending stops queued work from starting (running work finishes); resuming starts it again.
// Destroying the queue drops the work not yet started and does not wait: work already running finishes on its
// thread (and its completion still runs), so a queue may be dropped from the main thread while its work waits for
// the main thread. An operation with a completion always hears how it ended, exactly once: whoever waits on it
// (a chain of steps, a caller holding resources) is never left hanging by a cancel.
class OperationQueue : public QObject {
    Q_OBJECT
public:
    explicit OperationQueue(const QString& name, int maxConcurrentOperationCount = 1, QObject* parent = nullptr);
    ~OperationQueue() override;

    [[nodiscard]] QString name() const;
    [[nodiscard]] int maxConcurrentOperationCount() const;

    void addOperation(std::function<void()> work);
    // Runs `work` on the queue, then `completion(true)` on the main thread. When the operation is dropped before
    // it started (cancelled, or its queue destroyed) its work never runs and `completion(false)` runs on the main
    // thread instead. The completion runs once either way (not at all when there is no application object).
    void addOperation(std::function<void()> work, std::function<void(bool ran)> completion);

    void setSuspended(bool suspended);
    [[nodiscard]] bool isSuspended() const;
    // Drops every operation not yet started; each one's completion runs with false. Running work is not
    // interrupted.
    void cancelAllOperations();
    // Waits for the running work and, unless the queue is suspended, for the queued work. Called from one of the
    // queue's own operations it waits only for the other running ones.
    void waitUntilAllOperationsAreFinished();
    // Operations running or waiting to start.
    [[nodiscard]] int operationCount() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

// The main queue: work for the main thread's event loop.
namespace MainQueue {
// Queues `work` on the main thread and returns at once. Without an application object the work is dropped.
void async(std::function<void()> work);
// Runs `work` on the main thread and waits for it (runs it at once when already on the main thread, or when there
// is no application object and so no main loop).
void sync(const std::function<void()>& work);
[[nodiscard]] bool isMainThread();
} // namespace MainQueue
