/*
 * Creates the shared instance on first use and deletes it on reset, both under authMutex. A
 * reference taken before a reset must not be used after it; the next sharedInstance call builds a
 * new object.
 */
#include "store/AuthenticationManagement.h"

#include <QMutex>

namespace {
QMutex authMutex;
AuthenticationManagement* sharedAuth = nullptr;
} // namespace

AuthenticationManagement& AuthenticationManagement::sharedInstance() {
    QMutexLocker lock(&authMutex);
    if (!sharedAuth)
        sharedAuth = new AuthenticationManagement();
    return *sharedAuth;
}

void AuthenticationManagement::resetSharedInstance() {
    QMutexLocker lock(&authMutex);
    delete sharedAuth;
    sharedAuth = nullptr;
}

bool AuthenticationManagement::isAuthenticated() {
    return false;
}

QString AuthenticationManagement::keyFilePath() const {
    std::lock_guard lock(mutex_);
    return keyFilePath_;
}
