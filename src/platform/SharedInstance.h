#pragma once

#include <QMutex>

#include <memory>

// Holds the shared instance of a class: built on first use under a lock, and replaceable so that nothing global
// survives between tests. The previous instance is destroyed outside the lock.
template <typename T> class SharedInstance {
public:
    T& get() {
        QMutexLocker lock(&mutex_);
        if (!instance_)
            instance_ = std::make_unique<T>();
        return *instance_;
    }

    // nullptr makes the next get() build a fresh instance.
    void set(std::unique_ptr<T> replacement) {
        std::unique_ptr<T> previous;
        QMutexLocker lock(&mutex_);
        previous = std::move(instance_);
        instance_ = std::move(replacement);
    }

private:
    QMutex mutex_;
    std::unique_ptr<T> instance_;
};
