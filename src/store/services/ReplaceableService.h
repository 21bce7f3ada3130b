#pragma once

#include <QMutex>

#include <memory>

// The current implementation of a service interface that another part of the program installs later: the
// default implementation until then, replaceable at any time (tests, start-up). Holders of the returned pointer
// keep their implementation alive even when it is replaced meanwhile.
template <typename Service> class ReplaceableService {
public:
    [[nodiscard]] static std::shared_ptr<Service> instance() {
        QMutexLocker lock(&mutex());
        if (!current())
            current() = std::make_shared<Service>();
        return current();
    }
    // nullptr restores the default implementation.
    static void setInstance(std::shared_ptr<Service> service) {
        QMutexLocker lock(&mutex());
        current() = std::move(service);
    }

private:
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static std::shared_ptr<Service>& current() {
        static std::shared_ptr<Service> service;
        return service;
    }
};
