/*
 * Collects the folders of files written without a sync and makes them durable with one call.
 * noteWritten() adds to a set; flush() hands the sorted set to a replaceable function, by default
 * syncFileSystems(), and empties it only on success. One mutex guards both the set and the
 * function.
 */
#include "sync/WriteBatch.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

WriteBatch::WriteBatch() : flush_(&WriteBatch::syncFileSystems) {}

void WriteBatch::noteWritten(const QString& filePath) {
    // Only the folder is kept: /c/a/x and /c/a/y leave the single entry /c/a.
    const QString folder = QFileInfo(filePath).absolutePath();
    QMutexLocker lock(&mutex_);
    folders_.insert(folder);
}

bool WriteBatch::hasPending() const {
    QMutexLocker lock(&mutex_);
    return !folders_.isEmpty();
}

void WriteBatch::setFlush(Flush flush) {
    QMutexLocker lock(&mutex_);
    flush_ = std::move(flush);
}

bool WriteBatch::flush(QString* error) {
    // Held throughout, so that a write noted meanwhile waits for the next flush instead of being taken for flushed.
    QMutexLocker lock(&mutex_);
    if (folders_.isEmpty())
        return true;
    QStringList folders(folders_.cbegin(), folders_.cend());
    folders.sort();
    // Runs with the mutex held, which is not recursive: a flush function that called back into
    // this batch would deadlock.
    if (!flush_(folders, error))
        return false;
    folders_.clear();
    return true;
}

bool WriteBatch::syncFileSystems(const QStringList& folders, QString* error) {
    std::set<dev_t> synced;
    for (const QString& folder : folders) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;
            if (error)
                *error = QStringLiteral("%1 cannot be opened to make its files last: %2")
                             .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        struct stat st {};
        int result = ::fstat(fd, &st);
        // insert().second is true only for a device not seen yet: with /a and /b on one file
        // system, /b costs an open and an fstat but no second syncfs.
        if (result == 0 && synced.insert(st.st_dev).second)
            result = ::syncfs(fd);
        // Kept before close(), which may overwrite errno.
        const int code = errno;
        ::close(fd);
        if (result != 0) {
            if (error)
                *error = QStringLiteral("The files written in %1 did not reach the disk: %2")
                             .arg(folder, QString::fromLocal8Bit(std::strerror(code)));
            return false;
        }
    }
    return true;
}
