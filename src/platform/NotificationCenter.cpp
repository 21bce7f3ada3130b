/*
 * Keeps observers in a mutex-guarded map and delivers a notification in two steps: collect the ids
 * that match, then look each id up again just before its call. On the main thread both steps run
 * inside post(); on another thread the second one travels through MainQueue with a weak reference
 * to the registry. Tokens hold the same kind of weak reference plus an id, so the token and the
 * centre may be destroyed in either order.
 */
#include "platform/NotificationCenter.h"

#include "platform/OperationQueue.h"
#include "platform/SharedInstance.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>

#include <map>
#include <vector>

namespace {
SharedInstance<NotificationCenter> defaultInstance;
} // namespace

// The observers of one centre. Shared with the tokens (weakly) and with deliveries queued from other threads, so
// that neither touches a centre that is gone.
struct NotificationObserver::Registry {
    struct Entry {
        QString name;
        QVariant filter;
        std::shared_ptr<NotificationCenter::Handler> handler;
        QPointer<QObject> context;
        // Tells an observer added without a context from one whose context was destroyed; the
        // QPointer is null in both cases.
        bool hasContext = false;

        [[nodiscard]] bool alive() const { return !hasContext || !context.isNull(); }
    };

    QMutex mutex;
    // Starts at 1 because a token uses 0 for "holds nothing". Ids grow with each observer, so the
    // order of the map is the order of adding.
    quint64 nextId = 1;
    std::map<quint64, Entry> observers;

    void remove(quint64 id) {
        QMutexLocker lock(&mutex);
        observers.erase(id);
    }

    // The observers that the notification reaches, in the order they were added.
    std::vector<quint64> matching(const Notification& notification) {
        std::vector<quint64> ids;
        QMutexLocker lock(&mutex);
        for (auto it = observers.begin(); it != observers.end();) {
            const Entry& entry = it->second;
            if (!entry.alive()) {
                // Observers whose context is gone are cleared out here, during a post. erase()
                // already returns the next position, so the loop must not advance again.
                it = observers.erase(it);
                continue;
            }
            if ((entry.name.isEmpty() || entry.name == notification.name) &&
                (!entry.filter.isValid() || entry.filter == notification.object))
                ids.push_back(it->first);
            ++it;
        }
        return ids;
    }

    // Calls each observer that is still registered when its turn comes (a handler may remove later ones).
    void deliver(const Notification& notification, const std::vector<quint64>& ids) {
        for (const quint64 id : ids) {
            std::shared_ptr<NotificationCenter::Handler> handler;
            {
                QMutexLocker lock(&mutex);
                const auto it = observers.find(id);
                if (it == observers.end() || !it->second.alive())
                    continue;
                // This shared copy keeps the handler alive once the lock is released, even if the
                // handler removes its own observer while it runs.
                handler = it->second.handler;
            }
            // An observer may have been added with an empty function, and calling that would
            // throw.
            if (*handler)
                (*handler)(notification);
        }
    }
};

NotificationObserver::NotificationObserver(std::weak_ptr<Registry> registry, quint64 id)
    : registry_(std::move(registry)), id_(id) {}

NotificationObserver::NotificationObserver(NotificationObserver&& other) noexcept
    : registry_(std::move(other.registry_)), id_(other.id_) {
    // Without this the moved-from token would still report isActive().
    other.id_ = 0;
}

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& other) noexcept {
    if (this != &other) {
        // The observation held so far ends before the other one is taken over.
        reset();
        registry_ = std::move(other.registry_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

NotificationObserver::~NotificationObserver() {
    reset();
}

void NotificationObserver::reset() {
    if (id_ != 0) {
        if (const auto registry = registry_.lock())
            registry->remove(id_);
    }
    registry_.reset();
    id_ = 0;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<NotificationObserver::Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    return defaultInstance.get();
}

void NotificationCenter::setDefaultCenter(std::unique_ptr<NotificationCenter> center) {
    defaultInstance.set(std::move(center));
}

NotificationObserver NotificationCenter::addObserver(const QString& name, Handler handler, const QVariant& objectFilter,
                                                     QObject* context) {
    QMutexLocker lock(&registry_->mutex);
    const quint64 id = registry_->nextId++;
    registry_->observers.emplace(
        id, NotificationObserver::Registry::Entry{name, objectFilter, std::make_shared<Handler>(std::move(handler)),
                                                  QPointer<QObject>(context), context != nullptr});
    return NotificationObserver(registry_, id);
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification& notification) {
    // The recipients are fixed here, so an observer that a handler adds during delivery does not
    // receive this notification.
    std::vector<quint64> ids = registry_->matching(notification);
    if (ids.empty())
        return;
    // Without an application object there is no main loop to queue to: the caller's thread is the main one.
    if (MainQueue::isMainThread() || !QCoreApplication::instance()) {
        registry_->deliver(notification, ids);
        return;
    }
    // The queued work must not keep the registry alive: if the centre is destroyed before the main
    // loop gets to it, the delivery is dropped.
    std::weak_ptr<NotificationObserver::Registry> registry = registry_;
    MainQueue::async([registry, notification, ids = std::move(ids)] {
        if (const auto alive = registry.lock())
            alive->deliver(notification, ids);
    });
}
