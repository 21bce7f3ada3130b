/*
 * Owns the one StoreServices object, created on first request under a mutex. instance() hands out
 * a plain reference, so setInstance() must run before anyone keeps one: it destroys the previous
 * object.
 */
#include "store/StoreServices.h"

#include <QMutex>

namespace {
QMutex servicesMutex;
std::unique_ptr<StoreServices> installed;
} // namespace

StoreServices& StoreServices::instance() {
    QMutexLocker lock(&servicesMutex);
    if (!installed)
        installed = std::make_unique<StoreServices>();
    return *installed;
}

void StoreServices::setInstance(std::unique_ptr<StoreServices> services) {
    QMutexLocker lock(&servicesMutex);
    installed = std::move(services);
}
