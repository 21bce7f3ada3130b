#include "platform/OperationQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <deque>

struct OperationQueue::Private : std::enable_shared_from_this<OperationQueue::Private> {
    QString name;
    int maxConcurrent = 1;
    QThreadPool pool;
    mutable QMutex mutex;
    QWaitCondition idle;
    std::deque<std::function<void()>> pending;
    int running = 0;
    bool suspended = false;

    // Starts queued work while there is room; called with the mutex held.
    void startMoreLocked() {
        while (!suspended && running < maxConcurrent && !pending.empty()) {
            std::function<void()> work = std::move(pending.front());
            pending.pop_front();
            ++running;
            std::weak_ptr<Private> weak = weak_from_this();
            pool.start([weak, work = std::move(work)] {
                work();
                if (auto self = weak.lock()) {
                    QMutexLocker lock(&self->mutex);
                    --self->running;
                    self->startMoreLocked();
                    self->idle.wakeAll();
                }
            });
        }
    }
};

OperationQueue::OperationQueue(const QString& name, int maxConcurrentOperationCount, QObject* parent)
    : QObject(parent), d(std::make_shared<Private>()) {
    d->name = name;
    d->maxConcurrent = qMax(1, maxConcurrentOperationCount);
    d->pool.setMaxThreadCount(d->maxConcurrent);
    d->pool.setObjectName(name);
}

OperationQueue::~OperationQueue() {
    cancelAllOperations();
    d->pool.waitForDone();
}

QString OperationQueue::name() const {
    return d->name;
}

int OperationQueue::maxConcurrentOperationCount() const {
    return d->maxConcurrent;
}

void OperationQueue::addOperation(std::function<void()> work) {
    QMutexLocker lock(&d->mutex);
    d->pending.push_back(std::move(work));
    d->startMoreLocked();
}

void OperationQueue::addOperation(std::function<void()> work, std::function<void()> completion) {
    addOperation([work = std::move(work), completion = std::move(completion)] {
        work();
        if (completion)
            MainQueue::async(completion);
    });
}

void OperationQueue::setSuspended(bool suspended) {
    QMutexLocker lock(&d->mutex);
    d->suspended = suspended;
    d->startMoreLocked();
}

bool OperationQueue::isSuspended() const {
    QMutexLocker lock(&d->mutex);
    return d->suspended;
}

void OperationQueue::cancelAllOperations() {
    QMutexLocker lock(&d->mutex);
    d->pending.clear();
    d->idle.wakeAll();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    QMutexLocker lock(&d->mutex);
    while (d->running > 0 || (!d->suspended && !d->pending.empty()))
        d->idle.wait(&d->mutex);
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
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void sync(const std::function<void()>& work) {
    if (isMainThread()) {
        work();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

} // namespace MainQueue
