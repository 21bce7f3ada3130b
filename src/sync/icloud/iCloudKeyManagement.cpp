/*
 * Links the iCloud container to a folder through a CloudAccountManager and answers what is known
 * of it. identityToken() and lookUpContainer() ask the linked account at each call, while
 * iCloudPath() and ubiquityToken() return what setICloudPath() last recorded. The two can differ
 * until a caller looks the container up and records the result again. The mutex guards only the
 * recorded pair.
 */
#include "sync/icloud/iCloudKeyManagement.h"

#include "sync/cloud/CloudAccountManager.h"
#include "sync/cloud/CloudFileSystem.h"

#include "store/crypto/MasterKeyManagement.h"
#include "store/resources/BuiltInSettings.h"

iCloudKeyManagement::iCloudKeyManagement(UserDefaults* settings, const QString& protectedRoot,
                                         std::shared_ptr<SyncExecutor> executor)
    : container_(std::make_unique<CloudAccountManager>(settings, QStringLiteral("iCloudContainerFolder"), protectedRoot,
                                                       std::move(executor))) {
    container_->restore();
}

iCloudKeyManagement::~iCloudKeyManagement() = default;

bool iCloudKeyManagement::chooseContainer(const QString& folder, QString* error) {
    return container_->link(folder, error);
}

void iCloudKeyManagement::forgetContainer() {
    container_->unlink();
    // Without this the recorded path and token would go on describing the folder just unlinked.
    setICloudPath({}, {});
}

std::shared_ptr<CloudFileSystem> iCloudKeyManagement::containerFileSystem() const {
    return container_->fileSystem();
}

QByteArray iCloudKeyManagement::identityToken() const {
    const std::optional<CloudMarker::Content> account = container_->linkedAccount();
    return account ? account->accountId.toUtf8() : QByteArray();
}

QString iCloudKeyManagement::lookUpContainer() const {
    const std::shared_ptr<CloudFileSystem> fileSystem = container_->fileSystem();
    // A folder that is chosen but not available gives an empty path, the same answer as no folder
    // at all.
    return fileSystem && fileSystem->isAvailable() ? fileSystem->root() : QString();
}

void iCloudKeyManagement::setICloudPath(const QString& path, const QByteArray& token) {
    // Path and token change under one lock, but the getters read them one at a time.
    QMutexLocker lock(&mutex_);
    path_ = path;
    token_ = token;
}

QString iCloudKeyManagement::iCloudPath() const {
    QMutexLocker lock(&mutex_);
    return path_;
}

QByteArray iCloudKeyManagement::ubiquityToken() const {
    QMutexLocker lock(&mutex_);
    return token_;
}

QString iCloudKeyManagement::generateiCloudMasterKeyWithPassword(const QString& password, const QString& passwordType) {
    // The password type enters the result only through its iteration count.
    return MasterKeyManagement::DEPRECATED_outPutWithSalt(BuiltInSettings::cloudKeySalt(),
                                                          iterationsNbForPasswordType(passwordType), password);
}

int iCloudKeyManagement::iterationsNbForPasswordType(const QString& passwordType) {
    return MasterKeyManagement::iterationsNbForPasswordType(passwordType);
}
