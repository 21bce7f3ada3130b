#include "platform/OperationQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <deque>

namespace {

// Every queue shares one pool; each queue keeps its own limit. The pool is large because store queues run up to
// 100 operations at once and their work mostly waits (file coordination, the main thread).
constexpr int maximumThreads = 512;

QThreadPool* workerPool() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool; // never destroyed: work may still run while the program exits
        created->setMaxThreadCount(maximumThreads);
        created->setObjectName(QStringLiteral("OperationQueue workers"));
        return created;
    }();
    return pool;
}

} // namespace

struct OperationQueue::Private : std::enable_shared_from_this<OperationQueue::Private> {
    struct Operation {
        std::function<void()> work;
        std::function<void(bool)> completion;
    };

    QString name;
    int maxConcurrent = 1;
    mutable QMutex mutex;
    QWaitCondition changed;
    std::deque<Operation> pending;
    int running = 0;
    bool suspended = false;

    static thread_local const Private* current; // the queue whose operation this thread runs

    // Starts queued work while there is room; called with the mutex held.
    void startMoreLocked() {
        while (!suspended && running < maxConcurrent && !pending.empty()) {
            Operation operation = std::move(pending.front());
            pending.pop_front();
            ++running;
            workerPool()->start(
                [self = shared_from_this(), operation = std::move(operation)]() mutable { self->run(operation); });
        }
    }

    void run(Operation& operation) {
        struct Finish {
            Private* queue;
            ~Finish() {
                current = nullptr;
                QMutexLocker lock(&queue->mutex);
                --queue->running;
                queue->startMoreLocked();
                queue->changed.wakeAll();
            }
        } finish{this};
        current = this;
        if (operation.work)
            operation.work();
        if (operation.completion)
            MainQueue::async([completion = std::move(operation.completion)] { completion(true); });
    }
};

thread_local const OperationQueue::Private* OperationQueue::Private::current = nullptr;

OperationQueue::OperationQueue(const QString& name, int maxConcurrentOperationCount, QObject* parent)
    : QObject(parent), d(std::make_shared<Private>()) {
    d->name = name;
    d->maxConcurrent = qMax(1, maxConcurrentOperationCount);
    setObjectName(name);
}

OperationQueue::~OperationQueue() {
    cancelAllOperations();
}

QString OperationQueue::name() const {
    return d->name;
}

int OperationQueue::maxConcurrentOperationCount() const {
    return d->maxConcurrent;
}

void OperationQueue::addOperation(std::function<void()> work) {
    addOperation(std::move(work), {});
}

void OperationQueue::addOperation(std::function<void()> work, std::function<void(bool)> completion) {
    QMutexLocker lock(&d->mutex);
    d->pending.push_back(Private::Operation{std::move(work), std::move(completion)});
    d->startMoreLocked();
}

void OperationQueue::setSuspended(bool suspended) {
    QMutexLocker lock(&d->mutex);
    d->suspended = suspended;
    d->startMoreLocked();
    d->changed.wakeAll();
}

bool OperationQueue::isSuspended() const {
    QMutexLocker lock(&d->mutex);
    return d->suspended;
}

void OperationQueue::cancelAllOperations() {
    std::deque<Private::Operation> dropped;
    {
        QMutexLocker lock(&d->mutex);
        dropped.swap(d->pending);
        d->changed.wakeAll();
    }
    // Outside the lock: captured objects may do anything when they go. Each completion is told its work will never
    // run, so whatever waits on it can end and let go of what it holds.
    for (Private::Operation& operation : dropped) {
        operation.work = nullptr;
        if (operation.completion)
            MainQueue::async([completion = std::move(operation.completion)] { completion(false); });
    }
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    QMutexLocker lock(&d->mutex);
    if (Private::current == d.get()) {
        while (d->running > 1)
            d->changed.wait(&d->mutex);
        return;
    }
    while (d->running > 0 || (!d->suspended && !d->pending.empty()))
        d->changed.wait(&d->mutex);
}

int OperationQueue::operationCount() const {
    QMutexLocker lock(&d->mutex);
    return d->running + static_cast<int>(d->pending.size());
}

namespace MainQueue {

bool isMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void async(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void sync(const std::function<void()>& work) {
    if (!work)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || isMainThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

} // namespace MainQueue
