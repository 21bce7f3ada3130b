#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

// One notification: a name, an optional object (the sender or a payload such as a URL) and a user info map.
struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Keeps an observation alive; destroying (or reset()ing) it removes the observer. Move-only. A token may outlive
// its centre: it then does nothing.
class NotificationObserver {
public:
    NotificationObserver() = default;
    NotificationObserver(NotificationObserver&& other) noexcept;
    NotificationObserver& operator=(NotificationObserver&& other) noexcept;
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;
    ~NotificationObserver();

    void reset();
    [[nodiscard]] bool isActive() const { return id_ != 0; }

private:
    friend class NotificationCenter;
    struct Registry;
    NotificationObserver(std::weak_ptr<Registry> registry, quint64 id);

    std::weak_ptr<Registry> registry_;
    quint64 id_ = 0;
};

// Named notifications between subsystems. Delivery always happens on the main thread, whatever thread posts: a
// post from the main thread is delivered before post() returns, a post from another thread is queued to the main
// thread. Each observer that matches when the notification is posted is called exactly once, unless it is removed
// (its token destroyed or reset, or its context object destroyed) before its turn comes. Observers may be added
// and removed from any thread; a handler runs without any lock of the centre held, so it may post, add or remove.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter() override;

    static NotificationCenter& defaultCenter();
    // Replaces the default centre (tests); nullptr makes the next defaultCenter() build a fresh one.
    static void setDefaultCenter(std::unique_ptr<NotificationCenter> center);

    // Observes `name` (empty: every name). `objectFilter`, when valid, must equal the posted object (QObject
    // pointers compare by identity). When `context` is given, the observation also ends when that QObject is
    // destroyed; it should live on the main thread, where handlers run.
    [[nodiscard]] NotificationObserver addObserver(const QString& name, Handler handler,
                                                   const QVariant& objectFilter = {}, QObject* context = nullptr);

    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});
    void post(const Notification& notification);

private:
    std::shared_ptr<NotificationObserver::Registry> registry_;
};
