/*
 * Maps paths between the cloud folder and the linked store, and holds the tables that uploads and
 * observers share. Lookups refuse links inside the store, so that a cloud path cannot lead out of
 * it. The store, the statuses, the observers and the guard counts each have their own mutex, and
 * no method here holds two of them at once.
 */
#include "sync/dropbox/DbxPathService.h"

#include "sync/SyncContext.h"
#include "sync/cloud/CloudAccountManager.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/cloud/CloudPath.h"
#include "sync/dropbox/DbxFileInfo.h"

#include "store/stores/ContextObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

DbxPathService::DbxPathService(SyncContext& sync) : sync_(sync) {}

std::shared_ptr<ContextObject> DbxPathService::context() const {
    QMutexLocker lock(&contextMutex_);
    return context_;
}

std::shared_ptr<ContextObject> DbxPathService::mappingStore() {
    std::shared_ptr<ContextObject> store = sync_.linkedDropboxStore();
    // The linked store is fetched before locking, so the mutex covers only the assignment.
    QMutexLocker lock(&contextMutex_);
    context_ = store;
    return store;
}

std::optional<QString> DbxPathService::localPathForCloudPath(const QString& storeDirectory, const QString& cloudPath) {
    if (storeDirectory.isEmpty())
        return std::nullopt;
    const QString formatted = DbxFileInfo::formatPath(cloudPath);
    if (!CloudPath::isChecked(formatted))
        return std::nullopt;
    const QString directory = QDir::cleanPath(storeDirectory);
    // A formatted path of one character is the root: with the store at /s, "/" gives /s, and
    // /i_7/icon gives /s/i_7/icon.
    return formatted.size() == 1 ? directory : directory + formatted;
}

QString DbxPathService::cloudPathForLocalPath(const QString& storeDirectory, const QString& path) {
    const QString directory = QDir::cleanPath(storeDirectory);
    if (directory.isEmpty() || !CloudPath::isAtOrBelow(path, directory))
        return path;
    const QString relative = path.mid(directory.size());
    return relative.isEmpty() ? QStringLiteral("/") : relative;
}

std::shared_ptr<LiveLocalFileInfo> DbxPathService::findByPath(const QString& cloudPath, struct stat* found) {
    const std::shared_ptr<ContextObject> store = mappingStore();
    if (!store)
        return nullptr;
    const std::optional<QString> local = localPathForCloudPath(store->directoryPath(), cloudPath);
    if (!local)
        return nullptr;
    // Every step must be a plain folder and the end a plain file or folder: a link on the way could lead out of
    // the store. One lookup refusing links answers when none lies anywhere on the path; a link above the store's
    // folder, which is allowed, sends it through the walk below.
    const int fd = CloudPath::openRefusingLinks(QFile::encodeName(*local), O_PATH);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        return nullptr;
    // The type is read from the open descriptor, so it belongs to the very entry the lookup
    // reached. `found` is written only when the entry is accepted.
    if (fd >= 0) {
        struct stat st {};
        const bool plain = ::fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
        ::close(fd);
        if (plain && found)
            *found = st;
        return plain ? LiveLocalFileInfo::initWithFilePath(*local) : nullptr;
    }
    const QString directory = QDir::cleanPath(store->directoryPath());
    QString walked = directory;
    const QStringList parts = local->mid(directory.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Starting at -1 checks the store's folder itself before its parts. For /s/i_7/icon the steps
    // are /s, /s/i_7 and /s/i_7/icon, and only the last may be a regular file. For the root there
    // are no parts, so -1 is also the last step.
    for (qsizetype i = -1; i < parts.size(); ++i) {
        if (i >= 0)
            walked += QLatin1Char('/') + parts.at(i);
        struct stat st {};
        if (::lstat(QFile::encodeName(walked).constData(), &st) != 0)
            return nullptr;
        const bool last = i == parts.size() - 1;
        if (!S_ISDIR(st.st_mode) && !(last && S_ISREG(st.st_mode)))
            return nullptr;
        if (last && found)
            *found = st;
    }
    return LiveLocalFileInfo::initWithFilePath(*local);
}

QList<std::shared_ptr<LiveLocalFileInfo>> DbxPathService::findExistingforParentPath(const QString& cloudPath) {
    QList<std::shared_ptr<LiveLocalFileInfo>> entries;
    const std::shared_ptr<LiveLocalFileInfo> folder = findByPath(cloudPath);
    if (!folder || !folder->isDirectory())
        return entries;
    const QStringList names =
        QDir(folder->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder->path() + QLatin1Char('/') + name;
        struct stat st {};
        // lstat does not follow links, so links, sockets and other special entries are left out of
        // the result.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            entries << LiveLocalFileInfo::initWithFilePath(path);
    }
    return entries;
}

void DbxPathService::setStatusValue(int value, const QString& key) {
    QMutexLocker lock(&statusMutex_);
    statusOfDropboxFile_.insert(key, value);
}

// Presence and value are separate: the "first" marker is stored as 0 and must still be found.
std::optional<int> DbxPathService::getStatusValueForKey(const QString& key) const {
    QMutexLocker lock(&statusMutex_);
    const auto it = statusOfDropboxFile_.constFind(key);
    if (it == statusOfDropboxFile_.cend())
        return std::nullopt;
    return *it;
}

void DbxPathService::removeStatusValueForKey(const QString& key) {
    QMutexLocker lock(&statusMutex_);
    statusOfDropboxFile_.remove(key);
}

void DbxPathService::removeAllStatus() {
    QMutexLocker lock(&statusMutex_);
    statusOfDropboxFile_.clear();
}

QHash<QString, int> DbxPathService::statusTable() const {
    QMutexLocker lock(&statusMutex_);
    return statusOfDropboxFile_;
}

// Keys are folded here and in getObserverForPath; both must do it the same way, or a registered
// observer would not be found.
void DbxPathService::setObserver(ObserverHandle observer, const QString& cloudPath) {
    QMutexLocker lock(&observerMutex_);
    observerRegisteredInDropbox_.insert(CloudPath::folded(cloudPath), std::move(observer));
}

DbxPathService::ObserverHandle DbxPathService::getObserverForPath(const QString& cloudPath) const {
    QMutexLocker lock(&observerMutex_);
    return observerRegisteredInDropbox_.value(CloudPath::folded(cloudPath));
}

// The table is emptied under the lock, but the client is called after it is released, so a client
// call that comes back into the registry cannot deadlock. The local copy keeps the observers alive
// until they are removed.
void DbxPathService::removeAllObserver() {
    QHash<QString, ObserverHandle> registered;
    {
        QMutexLocker lock(&observerMutex_);
        registered.swap(observerRegisteredInDropbox_);
    }
    const std::shared_ptr<CloudFileSystem> fileSystem = sync_.accounts().currentFileSystem();
    if (!fileSystem)
        return;
    for (const ObserverHandle& observer : std::as_const(registered))
        fileSystem->removeObserver(observer.get());
}

// Starts a count of two calls to ignore. While some are left, another change does not refill it.
void DbxPathService::fileHasBeenRemodified(const QString& localPath) {
    QMutexLocker lock(&guardMutex_);
    if (!remodifiedFile_.contains(localPath))
        remodifiedFile_.insert(localPath, 2);
}

// Asking changes the state: after one fileHasBeenRemodified the answers are true, true, then
// false, as the count goes from 2 to 1 and is then erased.
bool DbxPathService::isFileRemodified(const QString& localPath) {
    QMutexLocker lock(&guardMutex_);
    const auto it = remodifiedFile_.find(localPath);
    if (it == remodifiedFile_.end())
        return false;
    if (*it == 1)
        remodifiedFile_.erase(it);
    else
        --*it;
    return true;
}

bool DbxPathService::isItemDocument(const QString& path) {
    const QString name = path.section(QLatin1Char('/'), -1);
    return name == QLatin1String("item-info.plist") || name == QLatin1String("icon") || name == QLatin1String("file") ||
           name == QLatin1String("file2");
}

// For /s/i_7/icon the folder is i_7 and the id is 7. The first two characters are cut without
// checking what they are, and a path with no parent folder gives an empty id.
QString DbxPathService::itemIdForPath(const QString& path) {
    return path.section(QLatin1Char('/'), -2, -2).mid(2);
}
