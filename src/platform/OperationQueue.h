#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// A named queue of work run on worker threads, at most maxConcurrentOperationCount at once.
// Suspending stops queued work from starting (running work finishes); resuming starts it again.
class OperationQueue : public QObject {
    Q_OBJECT
public:
    explicit OperationQueue(const QString& name, int maxConcurrentOperationCount = 1, QObject* parent = nullptr);
    ~OperationQueue() override; // cancels queued work and waits for running work

    [[nodiscard]] QString name() const;
    [[nodiscard]] int maxConcurrentOperationCount() const;

    void addOperation(std::function<void()> work);
    // Runs `work` on the queue, then `completion` on the main thread (not when the work was cancelled).
    void addOperation(std::function<void()> work, std::function<void()> completion);

    void setSuspended(bool suspended);
    [[nodiscard]] bool isSuspended() const;
    // Drops every operation not yet started.
    void cancelAllOperations();
    // Waits for running and queued work (does not start suspended work).
    void waitUntilAllOperationsAreFinished();
    [[nodiscard]] int operationCount() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

// The main queue: work for the main thread's event loop.
namespace MainQueue {
// Queues `work` on the main thread and returns at once.
void async(std::function<void()> work);
// Runs `work` on the main thread and waits for it (runs it at once when already on the main thread).
void sync(const std::function<void()>& work);
[[nodiscard]] bool isMainThread();
} // namespace MainQueue
