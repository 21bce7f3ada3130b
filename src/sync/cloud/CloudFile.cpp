#include "sync/cloud/CloudFile.h"

#include "sync/cloud/CloudFileSystem.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::unique_ptr<QFile> CloudFile::openForReading(qint64 limit, CloudError* error) const {
    const std::shared_ptr<CloudFileSystem> fileSystem = fileSystem_.lock();
    if (!open_ || !fileSystem) {
        CloudError::fail(error, CloudError::Other, QStringLiteral("%1 is closed").arg(cloudPath_));
        return nullptr;
    }
    const std::optional<CloudPath::Resolved> resolved = fileSystem->resolveAvailable(cloudPath_, error);
    if (!resolved)
        return nullptr;
    if (!resolved->exists || resolved->isFolder) {
        CloudError::fail(error, CloudError::NotExist, QStringLiteral("%1 does not exist").arg(cloudPath_));
        return nullptr;
    }
    // A link put in its place since the path was resolved is not followed.
    const int fd = ::open(QFile::encodeName(resolved->absolute).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        CloudError::fail(error, CloudError::Other, QStringLiteral("%1 cannot be read").arg(cloudPath_));
        return nullptr;
    }
    if (qint64(st.st_size) > limit) {
        ::close(fd);
        CloudError::fail(error, CloudError::TooLarge,
                         QStringLiteral("%1 holds %2 bytes, more than the %3 accepted")
                             .arg(cloudPath_)
                             .arg(qint64(st.st_size))
                             .arg(limit));
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        CloudError::fail(error, CloudError::Other, file->errorString());
        return nullptr;
    }
    return file;
}

std::optional<QByteArray> CloudFile::readContent(qint64 limit, CloudError* error) const {
    const std::unique_ptr<QFile> file = openForReading(limit, error);
    if (!file)
        return std::nullopt;
    // The file may have grown since its size was checked: no more than the limit is read.
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const qint64 count = file->read(buffer, sizeof buffer);
        if (count < 0) {
            CloudError::fail(error, CloudError::Other, file->errorString());
            return std::nullopt;
        }
        if (count == 0)
            return content;
        content.append(buffer, count);
        if (content.size() > limit) {
            CloudError::fail(error, CloudError::TooLarge,
                             QStringLiteral("%1 grew past the size accepted").arg(cloudPath_));
            return std::nullopt;
        }
    }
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
