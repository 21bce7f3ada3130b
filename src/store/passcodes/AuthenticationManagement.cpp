/*
 * Turns a passcode into the keys of an unlocked safe and takes them away again.
 * authentificateForContext() derives a master key, loads the data key with it and, on success,
 * hands keys to the other holders and restarts the queues; logOut() clears the keys and pauses the
 * queues. The master key held by MasterKeyManagement answers isAuthenticated(), while the recorded
 * keys file path answers for a given store.
 */
#include "store/passcodes/AuthenticationManagement.h"

#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/services/StoreServices.h"

#include <QMutex>

namespace {
// Guards the pointer, not the object: a reference from sharedInstance() outlives the lock and
// dangles once resetSharedInstance() has run.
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
    return MasterKeyManagement::sharedInstance().hasMasterKey();
}

// Apart from the configuration store, the answer is the same for whichever store is asked, even a
// null one: the path recorded at login must still be the current keys file. The empty path left by
// logOut() never matches.
bool AuthenticationManagement::isAuthenticatedForContext(const ContextObjectPtr& store) {
    if (store && store->name() == ContextObjectFactory::configName())
        return true;
    const QString path = sharedInstance().keyFilePath();
    return !path.isEmpty() && path == DataKeyFactory::sharedInstance().fileCurrentAppKeys();
}

bool AuthenticationManagement::authenticateWithMainPassword(const QString& password) {
    return authentificateForContext(ContextObjectFactory::fileContextDefault(), password);
}

bool AuthenticationManagement::authenticateWithFakePassword(const QString& password) {
    return authentificateForContext(ContextObjectFactory::fileContextFake(), password);
}

bool AuthenticationManagement::authentificateForContext(const ContextObjectPtr& store, const QString& password) {
    StoreServices& services = StoreServices::instance();
    services.upgradeKeysFileBeforeLogIn(store, password);

    const std::optional<SecureBytes> masterKey =
        MasterKeyManagement::generateKeyDataWithPassword(password, PasswordClass::mainPassword()->passwordType());
    if (!masterKey)
        return false;
    DataKeyFactory& dataKeys = DataKeyFactory::sharedInstance();
    const QString keyFile = dataKeys.fileCurrentAppKeys();
    // Deriving a key does not settle whether the passcode is accepted; loading the data key with
    // it does. On failure neither the path nor the master key is set here.
    const bool loaded = dataKeys.loadDataKeyAtPath(keyFile, masterKey->view());
    if (loaded) {
        AuthenticationManagement& self = sharedInstance();
        self.setKeyFilePath(keyFile);
        // The key just derived is the main passcode's master key: held as it is rather than derived again.
        MasterKeyManagement::sharedInstance().setMasterKey(masterKey->clone());
        ContextManagement& registry = ContextManagement::sharedInstance();
        // The stores get their master keys before their queues restart, so that resumed work finds
        // the keys in place.
        registry.loadAllContextsMasterKeyWithUserPassword(password);
        registry.restartAllContextsOperationQueue();
        services.restartICloudOperationQueue();
        // Generated now, while the passcode is at hand, as it is not stored here; logOut() removes
        // them again.
        ContextObjectFactory::generateTempMasterKeyAndSaltForContextName(ContextObjectFactory::dropboxPrefix(),
                                                                         password);
        ContextObjectFactory::generateTempMasterKeyAndSaltForContextName(ContextObjectFactory::iCloudPrefix(),
                                                                         password);
        services.runUpgradesAfterLogIn();
    }
    // Sent after a failed load too, but not when the derivation failed and returned early.
    sharedInstance().triggerChangeValueForKey(QStringLiteral("isAuthenticated"));
    return loaded;
}

bool AuthenticationManagement::logOut() {
    AuthenticationManagement& self = sharedInstance();
    // Cleared first, so isAuthenticatedForContext() already refuses every store but the
    // configuration one while the keys are being unloaded.
    self.setKeyFilePath(QString());
    (void)MasterKeyManagement::sharedInstance().unloadMasterKeyFromMemory();
    ContextManagement& registry = ContextManagement::sharedInstance();
    registry.unloadAllContextsMasterKey();
    DataKeyFactory::sharedInstance().removeDataKeyFromMemory();
    self.isLoggued_ = false;
    registry.pauseAllContextsOperationQueue();
    StoreServices::instance().pauseICloudOperationQueue();
    ContextObjectFactory::removeAllTempMasterKeyAndSalt();
    // Must follow the unloading of the master key, because the signal carries the state read at
    // this moment.
    self.triggerChangeValueForKey(QStringLiteral("isAuthenticated"));
    return true;
}

QString AuthenticationManagement::keyFilePath() const {
    std::lock_guard lock(mutex_);
    return keyFilePath_;
}

void AuthenticationManagement::setKeyFilePath(const QString& path) {
    std::lock_guard lock(mutex_);
    keyFilePath_ = path;
}

// Other keys are ignored. No lock is held while emitting, so a directly connected slot may call
// keyFilePath().
void AuthenticationManagement::triggerChangeValueForKey(const QString& key) {
    if (key == QLatin1String("isAuthenticated"))
        emit isAuthenticatedChanged(isAuthenticated());
}
