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

class NotificationCenter;

// Keeps an observation alive; destroying (or reset()ing) it removes the observer. Move-only.
class NotificationObserver {
public:
    NotificationObserver() = default;
    NotificationObserver(NotificationCenter* center, quint64 id);
    NotificationObserver(NotificationObserver&& other) noexcept;
    NotificationObserver& operator=(NotificationObserver&& other) noexcept;
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;
    ~NotificationObserver();

    void reset();
    [[nodiscard]] bool isActive() const { return id_ != 0; }

private:
    NotificationCenter* center_ = nullptr;
    quint64 id_ = 0;
};

// Named notifications between subsystems. Delivery always happens on the main thread, whatever thread posts:
// a post from the main thread is delivered synchronously, a post from another thread is queued to the main
// thread. An observer removed before delivery is not called.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter() override;

    static NotificationCenter& defaultCenter();
    // Replaces the default centre (tests); nullptr restores a fresh one.
    static void setDefaultCenter(std::unique_ptr<NotificationCenter> center);

    // Observes `name` (empty: every name). `objectFilter`, when valid, must equal the posted object.
    // When `context` is given, the observation also ends when that QObject is destroyed.
    [[nodiscard]] NotificationObserver addObserver(const QString& name, Handler handler,
                                                   const QVariant& objectFilter = {}, QObject* context = nullptr);
    void removeObserver(quint64 id);

    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});
    void post(const Notification& notification);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
