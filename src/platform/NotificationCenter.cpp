#include "platform/NotificationCenter.h"

#include "platform/OperationQueue.h"

#include <QMutex>
#include <QPointer>

#include <map>

namespace {
QMutex defaultMutex;
std::unique_ptr<NotificationCenter> defaultInstance;
} // namespace

NotificationObserver::NotificationObserver(NotificationCenter* center, quint64 id) : center_(center), id_(id) {}

NotificationObserver::NotificationObserver(NotificationObserver&& other) noexcept
    : center_(other.center_), id_(other.id_) {
    other.center_ = nullptr;
    other.id_ = 0;
}

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& other) noexcept {
    if (this != &other) {
        reset();
        center_ = other.center_;
        id_ = other.id_;
        other.center_ = nullptr;
        other.id_ = 0;
    }
    return *this;
}

NotificationObserver::~NotificationObserver() {
    reset();
}

void NotificationObserver::reset() {
    if (center_ && id_ != 0)
        center_->removeObserver(id_);
    center_ = nullptr;
    id_ = 0;
}

struct NotificationCenter::Private {
    struct Entry {
        QString name;
        QVariant filter;
        std::shared_ptr<Handler> handler;
        QPointer<QObject> context;
        bool hasContext = false;
    };
    QMutex mutex;
    quint64 nextId = 1;
    std::map<quint64, Entry> observers;
};

NotificationCenter::NotificationCenter() : d(std::make_unique<Private>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    QMutexLocker lock(&defaultMutex);
    if (!defaultInstance)
        defaultInstance = std::make_unique<NotificationCenter>();
    return *defaultInstance;
}

void NotificationCenter::setDefaultCenter(std::unique_ptr<NotificationCenter> center) {
    QMutexLocker lock(&defaultMutex);
    defaultInstance = std::move(center);
}

NotificationObserver NotificationCenter::addObserver(const QString& name, Handler handler,
                                                     const QVariant& objectFilter, QObject* context) {
    QMutexLocker lock(&d->mutex);
    const quint64 id = d->nextId++;
    d->observers.emplace(id, Private::Entry{name, objectFilter, std::make_shared<Handler>(std::move(handler)),
                                            QPointer<QObject>(context), context != nullptr});
    return NotificationObserver(this, id);
}

void NotificationCenter::removeObserver(quint64 id) {
    QMutexLocker lock(&d->mutex);
    d->observers.erase(id);
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification& notification) {
    if (!MainQueue::isMainThread()) {
        QPointer<NotificationCenter> self(this);
        MainQueue::async([self, notification] {
            if (self)
                self->post(notification);
        });
        return;
    }
    std::vector<std::pair<quint64, std::shared_ptr<Handler>>> targets;
    {
        QMutexLocker lock(&d->mutex);
        for (auto it = d->observers.begin(); it != d->observers.end();) {
            const Private::Entry& entry = it->second;
            if (entry.hasContext && !entry.context) {
                it = d->observers.erase(it);
                continue;
            }
            if ((entry.name.isEmpty() || entry.name == notification.name) &&
                (!entry.filter.isValid() || entry.filter == notification.object))
                targets.emplace_back(it->first, entry.handler);
            ++it;
        }
    }
    for (const auto& [id, handler] : targets) {
        {
            // An observer removed by an earlier handler of this same post is not called.
            QMutexLocker lock(&d->mutex);
            if (d->observers.find(id) == d->observers.end())
                continue;
        }
        (*handler)(notification);
    }
}
