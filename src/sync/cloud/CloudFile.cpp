/*
 * Gives access to one file of the cloud folder while its path stays reserved in the file system's
 * set of open paths. Each read opens a fresh descriptor through openAgain() and checks what it got
 * before handing it over; writing is passed on to CloudFileSystem, and close() gives the path
 * back. The file system is held weakly and locked for each operation, so an open file does not
 * keep it alive.
 */
#include "sync/cloud/CloudFile.h"

#include "sync/cloud/CloudFileSystem.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CloudFile::CloudFile(std::weak_ptr<CloudFileSystem> fileSystem, QString cloudPath, QString absolute, QString key,
                     bool existed, QString firstMissing)
    : fileSystem_(std::move(fileSystem)), cloudPath_(std::move(cloudPath)), absolute_(std::move(absolute)),
      firstMissing_(std::move(firstMissing)), key_(std::move(key)), existed_(existed) {}

CloudFile::~CloudFile() {
    close();
}

void CloudFile::close() {
    if (!open_)
        return;
    // Cleared so that a second close does nothing: by then the path may be open through another
    // CloudFile, whose reservation release() would drop.
    open_ = false;
    if (const std::shared_ptr<CloudFileSystem> fileSystem = fileSystem_.lock())
        fileSystem->release(key_);
}

int CloudFile::openAgain(int flags, CloudError* error) const {
    const std::shared_ptr<CloudFileSystem> fileSystem = fileSystem_.lock();
    if (!fileSystem || fileSystem->isShutDown()) {
        CloudError::fail(error, CloudError::Unavailable, QStringLiteral("The cloud folder was unlinked"));
        return -1;
    }
    // The path was resolved and the folder found available as the file was opened, moments ago: a lookup of the same
    // place that refuses links keeps every guarantee of resolving it again.
    int fd = CloudPath::openRefusingLinks(QFile::encodeName(absolute_), flags);
    if (fd >= 0)
        return fd;
    // Resolving anew also repeats the check that the folder still holds the account. A folder at
    // this path is not ruled out here; openForReading() does that on the descriptor.
    const std::optional<CloudPath::Resolved> resolved = fileSystem->resolveAvailable(cloudPath_, error);
    if (!resolved)
        return -1;
    if (!resolved->exists) {
        CloudError::fail(error, CloudError::NotExist, QStringLiteral("%1 does not exist").arg(cloudPath_));
        return -1;
    }
    // A link put in its place since the path was resolved is not followed.
    fd = ::open(QFile::encodeName(resolved->absolute).constData(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        CloudError::fail(error, CloudError::Other, QStringLiteral("%1 cannot be read").arg(cloudPath_));
    return fd;
}

std::unique_ptr<QFile> CloudFile::openForReading(qint64 limit, CloudError* error, CloudEntryInfo* entry) const {
    if (!open_) {
        CloudError::fail(error, CloudError::Other, QStringLiteral("%1 is closed").arg(cloudPath_));
        return nullptr;
    }
    // Not blocking: a special file put in its place must not hold the opening up.
    const int fd = openAgain(O_RDONLY | O_NONBLOCK, error);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // Checked on the descriptor, not the path, so the file examined is the one read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // A folder in the file's place counts as the file being gone. After a failed fstat `st` is
        // still zeroed, which leads to the other branch.
        if (S_ISDIR(st.st_mode))
            CloudError::fail(error, CloudError::NotExist, QStringLiteral("%1 does not exist").arg(cloudPath_));
        else
            CloudError::fail(error, CloudError::Other, QStringLiteral("%1 cannot be read").arg(cloudPath_));
        return nullptr;
    }
    // A file of exactly `limit` bytes passes.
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
    // Once opened, the QFile owns the descriptor and closes it; when open() fails it still has to
    // be closed here.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        CloudError::fail(error, CloudError::Other, file->errorString());
        return nullptr;
    }
    // entryOf() gives nothing only for what is neither file nor folder, ruled out above, so
    // value() cannot throw.
    if (entry)
        *entry = CloudFileSystem::entryOf(cloudPath_, st).value();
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
        // Checked after each piece, so at most one buffer beyond the limit is held. With a limit
        // of 100, a file of 90 bytes at opening that yields 150 here ends as TooLarge instead of
        // being cut to 100.
        if (content.size() > limit) {
            CloudError::fail(error, CloudError::TooLarge,
                             QStringLiteral("%1 grew past the size accepted").arg(cloudPath_));
            return std::nullopt;
        }
    }
}

bool CloudFile::writeFromLocalFile(const QString& localPath, CloudError* error, CloudEntryInfo* entry) {
    const std::shared_ptr<CloudFileSystem> fileSystem = fileSystem_.lock();
    if (!open_ || !fileSystem)
        return CloudError::fail(error, CloudError::Other, QStringLiteral("%1 is closed").arg(cloudPath_));
    return fileSystem->writeFromLocalFile(*this, localPath, error, entry);
}

std::optional<CloudEntryInfo> CloudFile::info(CloudError* error) const {
    const std::shared_ptr<CloudFileSystem> fileSystem = fileSystem_.lock();
    if (!fileSystem) {
        CloudError::fail(error, CloudError::Unavailable, QStringLiteral("The cloud folder was unlinked"));
        return std::nullopt;
    }
    // `open_` is not asked, so a closed file can still be looked at. After a shutdown the quick
    // look is skipped and fileInfo() reports the folder unavailable.
    if (!fileSystem->isShutDown()) {
        // O_PATH needs no permission to read the file itself; only its state is wanted.
        const int fd = CloudPath::openRefusingLinks(QFile::encodeName(absolute_), O_PATH);
        struct stat st {};
        const bool statted = fd >= 0 && ::fstat(fd, &st) == 0;
        if (fd >= 0)
            ::close(fd);
        if (statted && S_ISREG(st.st_mode))
            return CloudFileSystem::entryOf(cloudPath_, st);
    }
    return fileSystem->fileInfo(cloudPath_, error);
}
