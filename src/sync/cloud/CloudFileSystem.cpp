#include "sync/cloud/CloudFileSystem.h"

#include "sync/SyncExecutor.h"
#include "sync/WriteBatch.h"
#include "sync/cloud/CloudFile.h"
#include "sync/cloud/CloudMarker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    [[nodiscard]] bool closeChecked() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool failFromErrno(CloudError* error, const QString& what) {
    const int code = errno;
    const CloudError::Code kind = (code == ENOSPC || code == EDQUOT) ? CloudError::SpaceFull : CloudError::Other;
    return CloudError::fail(error, kind,
                            QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code))));
}

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
qint64 readFully(int fd, char* data, qint64 size) {
    qint64 total = 0;
    while (total < size) {
        const ssize_t count = ::read(fd, data + total, size_t(size - total));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        total += count;
    }
    return total;
}

bool changedBefore(const struct stat& st, const struct timespec& now) {
    return st.st_ctim.tv_sec < now.tv_sec || (st.st_ctim.tv_sec == now.tv_sec && st.st_ctim.tv_nsec < now.tv_nsec);
}

CloudEntryInfo entryOf(const QString& cloudPath, bool isFolder, qint64 size, qint64 modifiedSeconds) {
    CloudEntryInfo info;
    info.path = cloudPath == QLatin1String("/") ? QString() : cloudPath;
    info.isFolder = isFolder;
    info.size = isFolder ? 0 : size;
    info.modified = QDateTime::fromSecsSinceEpoch(modifiedSeconds, Qt::UTC);
    return info;
}

std::optional<CloudEntryInfo> entryAt(const QString& absolute, const QString& cloudPath) {
    struct stat st {};
    if (::lstat(QFile::encodeName(absolute).constData(), &st) != 0)
        return std::nullopt;
    return CloudFileSystem::entryOf(cloudPath, st);
}

} // namespace

std::optional<CloudEntryInfo> CloudFileSystem::entryOf(const QString& cloudPath, const struct stat& st) {
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return std::nullopt;
    return ::entryOf(cloudPath, S_ISDIR(st.st_mode), qint64(st.st_size), qint64(st.st_mtim.tv_sec));
}

CloudFileSystem::CloudFileSystem(const QString& root, QString accountId, std::shared_ptr<SyncExecutor> executor)
    : root_(QDir::cleanPath(QFileInfo(root).absoluteFilePath())), accountId_(std::move(accountId)),
      executor_(std::move(executor)), scanner_(root_) {}

CloudFileSystem::~CloudFileSystem() = default;

bool CloudFileSystem::isAvailable(CloudError* error) const {
    if (isShutDown())
        return CloudError::fail(error, CloudError::Unavailable, QStringLiteral("The cloud folder was unlinked"));
    // Every operation asks: the marker is read again only when its file changed (another inode, size or time), so
    // that a look costs one status call instead of a read of the marker.
    struct stat st {};
    const bool present =
        ::lstat(QFile::encodeName(root_ + QLatin1Char('/') + CloudPath::markerName).constData(), &st) == 0 &&
        S_ISREG(st.st_mode);
    const MarkerStamp stamp = stampOf(present, st);
    {
        QMutexLocker lock(&mutex_);
        if (present && markerStamp_ && *markerStamp_ == stamp)
            return true;
    }
    if (!QFileInfo(root_).isDir())
        return CloudError::fail(error, CloudError::Unavailable,
                                QStringLiteral("The cloud folder %1 cannot be found").arg(root_));
    const std::optional<CloudMarker::Content> marker = CloudMarker::read(root_);
    if (!marker || marker->accountId != accountId_)
        return CloudError::fail(error, CloudError::Unavailable,
                                QStringLiteral("The cloud folder %1 no longer holds this account").arg(root_));
    QMutexLocker lock(&mutex_);
    markerStamp_ = stamp;
    return true;
}

CloudFileSystem::MarkerStamp CloudFileSystem::stampOf(bool present, const struct stat& st) {
    return {present,           st.st_dev,          st.st_ino,         qint64(st.st_size),
            st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

bool CloudFileSystem::isShutDown() const {
    QMutexLocker lock(&mutex_);
    return shutDown_;
}

void CloudFileSystem::shutDown() {
    QMutexLocker lock(&mutex_);
    shutDown_ = true;
    observers_.clear();
    sameContent_.clear();
    availabilityHandler_ = nullptr;
    scanHandler_ = nullptr;
}

bool CloudFileSystem::isFirstSyncCompleted() const {
    QMutexLocker lock(&mutex_);
    return firstSyncCompleted_;
}

std::optional<CloudPath::Resolved> CloudFileSystem::resolveAvailable(const QString& path, CloudError* error) const {
    if (!isAvailable(error))
        return std::nullopt;
    QString why;
    std::optional<CloudPath::Resolved> resolved = CloudPath::resolve(root_, path, &why, &index_);
    if (!resolved)
        CloudError::fail(error, CloudError::Other, QStringLiteral("%1: %2").arg(path, why));
    return resolved;
}

std::optional<QList<CloudEntryInfo>> CloudFileSystem::listFolder(const QString& path, CloudError* error) {
    const std::optional<CloudPath::Resolved> folder = resolveAvailable(path, error);
    if (!folder)
        return std::nullopt;
    if (!folder->exists) {
        CloudError::fail(error, CloudError::NotExist, QStringLiteral("%1 does not exist").arg(path));
        return std::nullopt;
    }
    if (!folder->isFolder) {
        CloudError::fail(error, CloudError::Other, QStringLiteral("%1 is not a folder").arg(path));
        return std::nullopt;
    }
    // Read through one descriptor of the folder, taken refusing links as it was resolved; each entry is looked up by
    // name inside it. A folder that cannot be read fails the listing instead of looking empty.
    const QByteArray absolute = QFile::encodeName(folder->absolute);
    Descriptor fd(CloudPath::openRefusingLinks(absolute, O_RDONLY | O_DIRECTORY));
    if (fd.get() < 0 && (errno == ENOSYS || errno == ELOOP))
        fd.reset(::open(absolute.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    QStringList names;
    if (fd.get() < 0 || !CloudPath::readEntries(fd.get(), [&names](const char* name, unsigned char, quint64) {
            names << QFile::decodeName(name);
        })) {
        failFromErrno(error, QStringLiteral("%1 cannot be listed").arg(path));
        return std::nullopt;
    }
    // In the order of their names, as peers and tests expect them.
    std::sort(names.begin(), names.end());
    QList<CloudEntryInfo> entries;
    const QString prefix = folder->cloudPath == QLatin1String("/") ? QString() : folder->cloudPath;
    for (const QString& name : std::as_const(names)) {
        struct stat st {};
        if (CloudPath::isPrivateName(name) ||
            ::fstatat(fd.get(), QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (std::optional<CloudEntryInfo> entry = entryOf(prefix + QLatin1Char('/') + name, st))
            entries << *entry;
    }
    return entries;
}

std::optional<CloudEntryInfo> CloudFileSystem::fileInfo(const QString& path, CloudError* error) {
    const std::optional<CloudPath::Resolved> resolved = resolveAvailable(path, error);
    if (!resolved)
        return std::nullopt;
    std::optional<CloudEntryInfo> info;
    // The lookup that resolved the path found the entry's state: the folder itself is the only one it did not look at.
    if (resolved->exists && resolved->cloudPath == QLatin1String("/"))
        info = entryAt(resolved->absolute, resolved->cloudPath);
    else if (resolved->exists)
        info = ::entryOf(resolved->cloudPath, resolved->isFolder, resolved->size, resolved->modifiedSeconds);
    if (!info)
        CloudError::fail(error, CloudError::NotExist, QStringLiteral("%1 does not exist").arg(path));
    return info;
}

bool CloudFileSystem::createFolder(const QString& path, CloudError* error) {
    QMutexLocker lock(&mutex_);
    const std::optional<CloudPath::Resolved> resolved = resolveAvailable(path, error);
    if (!resolved)
        return false;
    if (resolved->exists)
        return resolved->isFolder ||
               CloudError::fail(error, CloudError::Other, QStringLiteral("%1 is a file").arg(path));
    QString made;
    const bool done = makeFolders(resolved->firstMissing, resolved->cloudPath, &made) ||
                      failFromErrno(error, QStringLiteral("Cannot create the folder %1").arg(path));
    adoptFolders(made);
    if (done)
        announce(resolved->cloudPath, 1);
    return done;
}

std::unique_ptr<CloudFile> CloudFileSystem::createFile(const QString& path, CloudError* error) {
    return openResolved(path, false, error);
}

std::unique_ptr<CloudFile> CloudFileSystem::openFile(const QString& path, CloudError* error) {
    return openResolved(path, true, error);
}

std::unique_ptr<CloudFile> CloudFileSystem::openResolved(const QString& path, bool mustExist, CloudError* error) {
    QMutexLocker lock(&mutex_);
    const std::optional<CloudPath::Resolved> resolved = resolveAvailable(path, error);
    if (!resolved)
        return nullptr;
    if (mustExist && !resolved->exists) {
        CloudError::fail(error, CloudError::NotExist, QStringLiteral("%1 does not exist").arg(path));
        return nullptr;
    }
    if (resolved->isFolder) {
        CloudError::fail(error, CloudError::Other, QStringLiteral("%1 is a folder").arg(path));
        return nullptr;
    }
    const QString key = openKey(resolved->cloudPath);
    if (open_.contains(key)) {
        CloudError::fail(error, CloudError::AlreadyOpen, QStringLiteral("%1 is already open").arg(path));
        return nullptr;
    }
    open_.insert(key);
    return std::unique_ptr<CloudFile>(new CloudFile(weak_from_this(), resolved->cloudPath, resolved->absolute, key,
                                                    resolved->exists, resolved->firstMissing));
}

bool CloudFileSystem::deleteEntry(const QString& path, CloudError* error) {
    QMutexLocker lock(&mutex_);
    const std::optional<CloudPath::Resolved> resolved = resolveAvailable(path, error);
    if (!resolved)
        return false;
    if (!resolved->exists)
        return CloudError::fail(error, CloudError::NotExist, QStringLiteral("%1 does not exist").arg(path));
    if (resolved->cloudPath == QLatin1String("/"))
        return CloudError::fail(error, CloudError::Other, QStringLiteral("The cloud folder itself is not deleted"));
    const bool removed =
        resolved->isFolder ? QDir(resolved->absolute).removeRecursively() : QFile::remove(resolved->absolute);
    noteRemoved(resolved->cloudPath);
    scanner_.absorb(resolved->cloudPath);
    if (!removed)
        return CloudError::fail(error, CloudError::Other, QStringLiteral("Cannot delete %1").arg(path));
    announce(resolved->cloudPath, 1);
    return true;
}

bool CloudFileSystem::writeFromLocalFile(const CloudFile& file, const QString& localPath, CloudError* error,
                                         CloudEntryInfo* entry) {
    const QString& cloudPath = file.cloudPath_;
    QMutexLocker lock(&mutex_);
    if (shutDown_)
        return CloudError::fail(error, CloudError::Unavailable, QStringLiteral("The cloud folder was unlinked"));
    const Descriptor source(::open(QFile::encodeName(localPath).constData(), O_RDONLY | O_CLOEXEC));
    struct stat sourceStat {};
    if (source.get() < 0 || ::fstat(source.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
        return failFromErrno(error, QStringLiteral("Cannot read %1").arg(localPath));
    // The file was resolved as it was opened: its folder is taken again in one lookup that refuses any link on the
    // way, and everything below happens in that folder, so a folder swapped for a link since is never followed.
    // When that lookup fails (a folder still to make, a link, no kernel support) the path is resolved anew.
    QString target = file.absolute_;
    QString written = cloudPath;
    QString created = cloudPath;
    qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QByteArray openedFolder = QFile::encodeName(target.left(slash));
    Descriptor folder(CloudPath::openRefusingLinks(openedFolder, O_PATH | O_DIRECTORY));
    // Folders found missing as the file was opened (a new item's first file) are made from the first missing one
    // down, and the folder is then taken in the same lookup, without resolving the path a second time.
    if (folder.get() < 0 && errno == ENOENT && file.firstMissing_ != cloudPath) {
        if (!isAvailable(error))
            return false;
        QString made;
        if (makeFolders(file.firstMissing_, cloudPath.left(cloudPath.lastIndexOf(QLatin1Char('/'))), &made))
            folder.reset(CloudPath::openRefusingLinks(openedFolder, O_PATH | O_DIRECTORY));
        // Made, then not usable: the folders are the client's own all the same, and the path is resolved anew.
        if (folder.get() < 0)
            adoptFolders(made);
        else if (!made.isEmpty())
            created = made;
    }
    if (folder.get() < 0) {
        const std::optional<CloudPath::Resolved> resolved = resolveAvailable(cloudPath, error);
        if (!resolved)
            return false;
        if (resolved->isFolder)
            return CloudError::fail(error, CloudError::Other, QStringLiteral("%1 is a folder").arg(cloudPath));
        target = resolved->absolute;
        written = resolved->cloudPath;
        slash = target.lastIndexOf(QLatin1Char('/'));
        const QString directory = target.left(slash);
        // The folders on the way are made only when some were missing as the path was resolved.
        QString made;
        const bool madeAll =
            resolved->firstMissing == written ||
            makeFolders(resolved->firstMissing, written.left(written.lastIndexOf(QLatin1Char('/'))), &made);
        if (!madeAll) {
            const bool failed = failFromErrno(error, QStringLiteral("Cannot create the folder of %1").arg(cloudPath));
            adoptFolders(made);
            return failed;
        }
        created = made.isEmpty() ? written : made;
        const QByteArray directoryName = QFile::encodeName(directory);
        // Just resolved without a link on the way below the root; a root reached through a link, or a kernel that
        // cannot refuse links, is opened as resolved.
        folder.reset(CloudPath::openRefusingLinks(directoryName, O_PATH | O_DIRECTORY));
        if (folder.get() < 0 && (errno == ENOSYS || errno == ELOOP))
            folder.reset(::open(directoryName.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.get() < 0) {
            const bool failed = failFromErrno(error, QStringLiteral("Cannot open the folder of %1").arg(cloudPath));
            adoptFolders(made);
            return failed;
        }
    }
    noteCreated(created);
    const QByteArray name = QFile::encodeName(target.mid(slash + 1));

    const QByteArray temporaryName =
        QFile::encodeName(CloudPath::temporaryPrefix + QUuid::createUuid().toString(QUuid::Id128));
    Descriptor temporary(
        ::openat(folder.get(), temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (temporary.get() < 0) {
        const bool failed = failFromErrno(error, QStringLiteral("Cannot write %1").arg(cloudPath));
        scanner_.absorb(created);
        return failed;
    }
    bool done = true;
    char buffer[65536];
    while (done) {
        const ssize_t count = ::read(source.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            done = count == 0;
            break;
        }
        done = writeAll(temporary.get(), buffer, count);
    }
    // Peers compare modification times to the second: the copy takes the source's, without its fraction.
    const struct timespec times[2] = {{sourceStat.st_mtim.tv_sec, 0}, {sourceStat.st_mtim.tv_sec, 0}};
    // With a batch, the sync to disk waits for the batch's flush, which comes before anything records the write.
    done = done && (writeBatch_ || ::fsync(temporary.get()) == 0) && ::futimens(temporary.get(), times) == 0;
    done = temporary.closeChecked() && done;
    done = done && ::renameat(folder.get(), temporaryName.constData(), folder.get(), name.constData()) == 0;
    if (!done) {
        const bool failed = failFromErrno(error, QStringLiteral("Cannot write %1").arg(cloudPath));
        ::unlinkat(folder.get(), temporaryName.constData(), 0);
        scanner_.absorb(created);
        return failed;
    }
    if (writeBatch_)
        writeBatch_->noteWritten(target);
    noteCreated(written);
    scanner_.absorb(created);
    // Written, then stored: the two calls observers of a written file hear.
    announce(written, 2);
    if (!entry)
        return true;
    // The state of what was written, looked up by its name in the folder it was renamed in: a peer's version put in
    // its place since is not taken for it.
    struct stat st {};
    if (::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return CloudError::fail(error, CloudError::Other,
                                QStringLiteral("%1 cannot be looked at once written").arg(cloudPath));
    *entry = CloudFileSystem::entryOf(cloudPath, st).value();
    return true;
}

bool CloudFileSystem::hasSameContent(const QString& path, const QString& localPath) {
    if (isShutDown())
        return false;
    if (knownAlike(path, localPath))
        return true;
    // Reading only, to tell whether both hold the same bytes: a path that is there exactly as given is opened in one
    // lookup refusing links; any other (a letter-case twin, a link, no kernel support) is resolved first.
    QString cloudPath = path;
    int fd = CloudPath::isChecked(path)
                 ? CloudPath::openRefusingLinks(QFile::encodeName(root_ + path), O_RDONLY | O_NONBLOCK)
                 : -1;
    if (fd < 0) {
        const std::optional<CloudPath::Resolved> resolved = resolveAvailable(path, nullptr);
        if (!resolved || !resolved->exists || resolved->isFolder)
            return false;
        cloudPath = resolved->cloudPath;
        fd = ::open(QFile::encodeName(resolved->absolute).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    }
    const Descriptor cloud(fd);
    const Descriptor local(::open(QFile::encodeName(localPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (cloud.get() < 0 || local.get() < 0)
        return false;
    // Each upload is checked twice in a row (written, then stored): the stamps of the open files show whether either
    // was touched since a reading found them alike, in which case they are alike still.
    struct stat cloudStat {};
    struct stat localStat {};
    const bool stamped = ::fstat(cloud.get(), &cloudStat) == 0 && ::fstat(local.get(), &localStat) == 0 &&
                         S_ISREG(cloudStat.st_mode) && S_ISREG(localStat.st_mode);
    const std::pair<MarkerStamp, MarkerStamp> stamps{stampOf(true, cloudStat), stampOf(true, localStat)};
    // The kernel stamps changes with its coarse clock: a change in the same tick as the last one could keep the
    // stamp. A reading is remembered only once that tick is over for both files, so any later change shows.
    struct timespec now {};
    const bool settled = ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && changedBefore(cloudStat, now) &&
                         changedBefore(localStat, now);
    const QString key = CloudPath::folded(cloudPath);
    {
        QMutexLocker lock(&mutex_);
        const auto known = sameContent_.constFind(key);
        if (stamped && known != sameContent_.cend() && *known == stamps)
            return true;
        sameContent_.remove(key);
    }
    if (!stamped || cloudStat.st_size != localStat.st_size)
        return false;
    // Both hold the same number of bytes: each piece asks for one byte more than is left, so that a short piece
    // shows the end of both files without a further read.
    char cloudBytes[32768];
    char localBytes[32768];
    for (qint64 left = qint64(cloudStat.st_size);;) {
        const qint64 wanted = std::min<qint64>(sizeof cloudBytes, left + 1);
        const qint64 count = readFully(cloud.get(), cloudBytes, wanted);
        if (count < 0 || readFully(local.get(), localBytes, wanted) != count ||
            std::memcmp(cloudBytes, localBytes, size_t(count)) != 0)
            return false;
        if (count < wanted)
            break;
        left = std::max<qint64>(0, left - count);
    }
    // Remembered only when neither file changed while it was read.
    struct stat cloudAfter {};
    struct stat localAfter {};
    if (settled && ::fstat(cloud.get(), &cloudAfter) == 0 && ::fstat(local.get(), &localAfter) == 0 &&
        std::pair{stampOf(true, cloudAfter), stampOf(true, localAfter)} == stamps) {
        QMutexLocker lock(&mutex_);
        sameContent_.insert(key, stamps);
    }
    return true;
}

void CloudFileSystem::adoptFolders(const QString& made) {
    // Only what the client made is its own: a folder a peer made meanwhile shows in the next scan.
    if (made.isEmpty())
        return;
    noteCreated(made);
    scanner_.absorb(made);
}

bool CloudFileSystem::makeFolders(const QString& firstMissing, const QString& folder, QString* firstMade) {
    firstMade->clear();
    // From the first missing folder down to the last; a folder made here is empty, so the index knows its entries
    // without listing it.
    for (qsizetype end = firstMissing.size();;) {
        const QString absolute = root_ + folder.left(end);
        if (::mkdir(QFile::encodeName(absolute).constData(), 0777) == 0) {
            index_.noteMade(absolute);
            if (firstMade->isEmpty())
                *firstMade = folder.left(end);
        } else if (errno != EEXIST) {
            return false;
        }
        if (end >= folder.size())
            return true;
        end = folder.indexOf(QLatin1Char('/'), end + 1);
        if (end < 0)
            end = folder.size();
    }
}

bool CloudFileSystem::knownAlike(const QString& path, const QString& localPath) {
    std::pair<MarkerStamp, MarkerStamp> known;
    {
        QMutexLocker lock(&mutex_);
        const auto found = sameContent_.constFind(CloudPath::folded(path));
        if (found == sameContent_.cend())
            return false;
        known = *found;
    }
    // A pair read alike before: the stamps of both files tell whether either changed since, without opening them
    // for reading. The cloud file is looked up refusing links, as a reading would.
    if (!CloudPath::isChecked(path))
        return false;
    const Descriptor cloud(CloudPath::openRefusingLinks(QFile::encodeName(root_ + path), O_PATH));
    struct stat cloudStat {};
    struct stat localStat {};
    return cloud.get() >= 0 && ::fstat(cloud.get(), &cloudStat) == 0 && S_ISREG(cloudStat.st_mode) &&
           ::lstat(QFile::encodeName(localPath).constData(), &localStat) == 0 && S_ISREG(localStat.st_mode) &&
           std::pair{stampOf(true, cloudStat), stampOf(true, localStat)} == known;
}

void CloudFileSystem::noteCreated(const QString& cloudPath) {
    const qsizetype slash = cloudPath.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && cloudPath != QLatin1String("/"))
        index_.noteAdded(root_ + cloudPath.left(slash), cloudPath.mid(slash + 1));
}

void CloudFileSystem::noteRemoved(const QString& cloudPath) {
    const qsizetype slash = cloudPath.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && cloudPath != QLatin1String("/"))
        index_.noteRemoved(root_ + cloudPath.left(slash), cloudPath.mid(slash + 1));
}

void CloudFileSystem::release(const QString& key) {
    QMutexLocker lock(&mutex_);
    open_.remove(key);
}

void CloudFileSystem::addObserver(const void* owner, const QString& path, Callback callback) {
    QMutexLocker lock(&mutex_);
    const QString key = CloudPath::folded(path);
    observers_.insert(key, Observer{owner, key, false, std::move(callback), nullptr, ++observerSequence_});
}

void CloudFileSystem::addObserverForPathAndDescendants(const void* owner, const QString& path, Callback callback,
                                                       Delivery delivery) {
    QMutexLocker lock(&mutex_);
    QString key = CloudPath::folded(path);
    if (key.size() > 1 && key.endsWith(QLatin1Char('/')))
        key.chop(1);
    std::shared_ptr<std::atomic<bool>> waiting;
    if (delivery == Delivery::Batched)
        waiting = std::make_shared<std::atomic<bool>>(false);
    observers_.insert(key, Observer{owner, key, true, std::move(callback), std::move(waiting), ++observerSequence_});
}

void CloudFileSystem::removeObserver(const void* owner) {
    QMutexLocker lock(&mutex_);
    observers_.removeIf([owner](const auto& entry) { return entry.value().owner == owner; });
}

void CloudFileSystem::setAvailabilityHandler(AvailabilityHandler handler) {
    QMutexLocker lock(&mutex_);
    availabilityHandler_ = std::move(handler);
}

void CloudFileSystem::setDeletionGate(DeletionGate gate) {
    QMutexLocker lock(&mutex_);
    deletionGate_ = std::move(gate);
}

void CloudFileSystem::setWriteBatch(std::shared_ptr<WriteBatch> batch) {
    QMutexLocker lock(&mutex_);
    writeBatch_ = std::move(batch);
}

void CloudFileSystem::setScanHandler(std::function<void()> handler) {
    QMutexLocker lock(&mutex_);
    scanHandler_ = std::move(handler);
}

void CloudFileSystem::announce(const QString& path, int times) {
    const QString changed = CloudPath::folded(path);
    // The observers of the path itself, then of each folder above it up to the root (those only when they observe
    // what lies below them), called in the order they were registered.
    QList<const Observer*> matching;
    for (auto it = observers_.constFind(changed); it != observers_.cend() && it.key() == changed; ++it)
        matching << &it.value();
    QString folder = changed;
    while (folder != QLatin1String("/") && !folder.isEmpty()) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
        for (auto it = observers_.constFind(folder); it != observers_.cend() && it.key() == folder; ++it) {
            if (it->descendants)
                matching << &it.value();
        }
    }
    std::sort(matching.begin(), matching.end(),
              [](const Observer* a, const Observer* b) { return a->sequence < b->sequence; });
    for (const Observer* found : std::as_const(matching)) {
        const Observer& observer = *found;
        if (observer.waiting) {
            if (observer.waiting->exchange(true))
                continue;
            executor_->post([callback = observer.callback, waiting = observer.waiting, path] {
                waiting->store(false);
                callback(path);
            });
            continue;
        }
        for (int i = 0; i < times; ++i)
            executor_->post([callback = observer.callback, path] { callback(path); });
    }
}

void CloudFileSystem::setAvailable(bool available) {
    if (available_ == available)
        return;
    available_ = available;
    if (availabilityHandler_)
        executor_->post([handler = availabilityHandler_, available] { handler(available); });
}

bool CloudFileSystem::scanNow() {
    QMutexLocker lock(&mutex_);
    if (shutDown_)
        return false;
    // Whatever changed outside since the last look shows in the folders' listings again.
    index_.clear();
    std::optional<TreeScanner::Snapshot> now;
    if (isAvailable())
        now = scanner_.read();
    setAvailable(now.has_value());
    if (!now)
        return false;
    if (deletionGate_ && scanner_.isPrimed() && !deletionGate_(TreeScanner::removed(scanner_.lastReading(), *now)))
        return true;
    const QStringList changed = scanner_.take(std::move(*now));
    firstSyncCompleted_ = true;
    for (const QString& path : changed)
        announce(path, 1);
    if (scanHandler_)
        executor_->post(scanHandler_);
    return true;
}

QStringList CloudFileSystem::knownFolders() const {
    QMutexLocker lock(&mutex_);
    QStringList folders{root_};
    const TreeScanner::Snapshot& reading = scanner_.lastReading();
    for (auto it = reading.cbegin(); it != reading.cend(); ++it) {
        if (it->folder)
            folders << root_ + it.key();
    }
    return folders;
}
