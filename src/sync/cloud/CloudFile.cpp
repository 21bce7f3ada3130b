#include "sync/cloud/CloudFile.h"

#include "sync/cloud/CloudFileSystem.h"

#include <QFile>

CloudFile::CloudFile(std::weak_ptr<CloudFileSystem> fileSystem, QString cloudPath, QString key)
    : fileSystem_(std::move(fileSystem)), cloudPath_(std::move(cloudPath)), key_(std::move(key)) {}

CloudFile::~CloudFile() {
    close();
}

void CloudFile::close() {
    if (!open_)
        return;
    open_ = false;
    if (const std::shared_ptr<CloudFileSystem> fileSystem = fileSystem_.lock())
        fileSystem->release(key_);
}

std::optional<QByteArray> CloudFile::readContent(CloudError* error) const {
    const std::shared_ptr<CloudFileSystem> fileSystem = fileSystem_.lock();
    if (!open_ || !fileSystem) {
        CloudError::fail(error, CloudError::Other, QStringLiteral("%1 is closed").arg(cloudPath_));
        return std::nullopt;
    }
    const std::optional<CloudPath::Resolved> resolved = fileSystem->resolveAvailable(cloudPath_, error);
    if (!resolved)
        return std::nullopt;
    if (!resolved->exists || resolved->isFolder) {
        CloudError::fail(error, CloudError::NotExist, QStringLiteral("%1 does not exist").arg(cloudPath_));
        return std::nullopt;
    }
    QFile file(resolved->absolute);
    if (!file.open(QIODevice::ReadOnly)) {
        CloudError::fail(error, CloudError::Other, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

bool CloudFile::writeFromLocalFile(const QString& localPath, CloudError* error) {
    const std::shared_ptr<CloudFileSystem> fileSystem = fileSystem_.lock();
    if (!open_ || !fileSystem)
        return CloudError::fail(error, CloudError::Other, QStringLiteral("%1 is closed").arg(cloudPath_));
    return fileSystem->writeFromLocalFile(cloudPath_, localPath, error);
}

std::optional<CloudEntryInfo> CloudFile::info(CloudError* error) const {
    const std::shared_ptr<CloudFileSystem> fileSystem = fileSystem_.lock();
    if (!fileSystem) {
        CloudError::fail(error, CloudError::Unavailable, QStringLiteral("The cloud folder was unlinked"));
        return std::nullopt;
    }
    return fileSystem->fileInfo(cloudPath_, error);
}
