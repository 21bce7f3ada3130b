/*
 * Holds the process-wide bridge between the stores and synchronisation, and the answers given
 * while no synchronisation is running. The instance is created on first use under a mutex and
 * handed out as a shared pointer, so a caller can finish with a bridge that is replaced meanwhile.
 * Defaults that take blocks still run the one that applies, so no caller is left waiting.
 */
#include "store/services/SyncBridge.h"

#include "store/crypto/MasterKeyManagement.h"
#include "store/resources/BuiltInSettings.h"

#include <QFileInfo>
#include <QMutex>

namespace {
QMutex instanceMutex;
std::shared_ptr<SyncBridge> current;
} // namespace

LocalFileInfo LocalFileInfo::initWithFilePath(const QString& path) {
    const QFileInfo file(path);
    LocalFileInfo info;
    info.path = path;
    // A missing file keeps its path, with a null date, size 0 and isDirectory false.
    if (file.exists()) {
        info.lastModified = file.lastModified();
        info.isDirectory = file.isDir();
        // Directories count as 0 bytes, because QFileInfo's size for them depends on the file
        // system.
        info.size = info.isDirectory ? 0 : file.size();
    }
    return info;
}

std::shared_ptr<SyncBridge> SyncBridge::instance() {
    QMutexLocker lock(&instanceMutex);
    if (!current)
        current = std::make_shared<SyncBridge>();
    return current;
}

void SyncBridge::setInstance(std::shared_ptr<SyncBridge> bridge) {
    // Declared before the lock so that it is destroyed after the unlock: the old bridge's
    // destructor may then call instance() without a deadlock.
    std::shared_ptr<SyncBridge> previous;
    QMutexLocker lock(&instanceMutex);
    previous = std::move(current);
    current = std::move(bridge);
}

SyncBridge::RemoteLookup SyncBridge::dropboxFileInfoForPath(const QString& remotePath, QString* error) {
    (void)remotePath;
    // The text is optional; Failed is returned with or without it, and not NotFound, because
    // nothing was looked up.
    if (error)
        *error = QStringLiteral("No Dropbox account is linked");
    return RemoteLookup::Failed;
}

void SyncBridge::notifySystem(const std::shared_ptr<ContextObject>& store, int side, int kind,
                              const LocalFileInfo& info) {
    (void)store;
    (void)side;
    (void)kind;
    (void)info;
}

void SyncBridge::forceSync(const std::shared_ptr<ContextObject>& store, bool keepAll) {
    (void)store;
    (void)keepAll;
}

void SyncBridge::startiCloud(const std::function<void()>& success, const std::function<void()>& failure) {
    (void)success;
    if (failure)
        failure();
}

void SyncBridge::startiCloudSynchronizationWithPreviousiCloudUbiquityToken(const QByteArray& previousToken) {
    (void)previousToken;
}

void SyncBridge::fileHasBeenDeletedAtURL(const QString& path) {
    (void)path;
}

void SyncBridge::resetiCloudContent(const std::function<void()>& completion) {
    if (completion)
        completion();
}

bool SyncBridge::pushKeyFileIntoICloud(const QString& path, const QByteArray& encryptedKey, const QString& deviceId,
                                       const QString& deviceType, const QString& deviceDesc,
                                       const QString& deviceUserInterface) {
    (void)path, (void)encryptedKey, (void)deviceId, (void)deviceType, (void)deviceDesc, (void)deviceUserInterface;
    return false;
}

// Needs no cloud account: the text depends only on the password, the built-in salt and the round
// count chosen by the password type.
QString SyncBridge::generateiCloudMasterKeyWithPassword(const QString& password, const QString& passwordType) const {
    return MasterKeyManagement::DEPRECATED_outPutWithSalt(
        BuiltInSettings::cloudKeySalt(), MasterKeyManagement::iterationsNbForPasswordType(passwordType), password);
}
