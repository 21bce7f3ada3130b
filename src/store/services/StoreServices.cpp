/*
 * Keeps the installed StoreServices object and answers the default synchronisation questions by
 * forwarding them to SyncServices. The current SyncServices instance is fetched again on each call
 * and nothing is cached here, so an implementation installed later is used from the next call on.
 */
#include "store/services/StoreServices.h"

#include "platform/SharedInstance.h"
#include "store/services/SyncServices.h"

namespace {
SharedInstance<StoreServices> installed;
} // namespace

StoreServices& StoreServices::instance() {
    return installed.get();
}

// Ownership moves to the holder. A reference obtained from instance() before this call still
// refers to the previous object, so callers ask for the instance each time instead of keeping it.
void StoreServices::setInstance(std::unique_ptr<StoreServices> services) {
    installed.set(std::move(services));
}

// The synchronisation questions have one implementation, in SyncServices; these only pass them on.

QByteArray StoreServices::currentUbiquityToken() const {
    return SyncServices::instance()->currentUbiquityToken();
}

QString StoreServices::lookUpICloudContainer() const {
    return SyncServices::instance()->lookUpICloudContainer();
}

void StoreServices::recordICloudContainer(const QString& path, const QByteArray& token) {
    SyncServices::instance()->recordICloudContainer(path, token);
}

QString StoreServices::linkedDropboxUserName() const {
    return SyncServices::instance()->linkedUserName();
}

void StoreServices::restartICloudOperationQueue() {
    SyncServices::instance()->restartICloudOperationQueue();
}

void StoreServices::pauseICloudOperationQueue() {
    SyncServices::instance()->pauseICloudOperationQueue();
}

void StoreServices::deactivateICloud() {
    SyncServices::instance()->deactivateICloud();
}

bool StoreServices::isLinkedToDropbox() const {
    return SyncServices::instance()->isAppCurrentlyLinkedToDropbox();
}

void StoreServices::unlinkDropboxAccount() {
    SyncServices::instance()->unlinkCurrentLinkedAccount();
}
