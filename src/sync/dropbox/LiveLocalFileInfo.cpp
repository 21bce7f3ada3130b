/*
 * Answers each query with a fresh lstat; size and date pass through one conversion, so values
 * taken from a path and from an existing stat result can be compared.
 */
#include "sync/dropbox/LiveLocalFileInfo.h"

#include <QFile>

#include <sys/stat.h>

namespace {

bool statPath(const QString& path, struct stat& st) {
    // lstat describes a symbolic link itself, so a link to a folder is not reported as a folder.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

bool LiveLocalFileInfo::isDirectory() const {
    struct stat st {};
    return statPath(path_, st) && S_ISDIR(st.st_mode);
}

QDateTime LiveLocalFileInfo::lastModified() const {
    return sizeAndModified().second;
}

qint64 LiveLocalFileInfo::size() const {
    return sizeAndModified().first;
}

std::pair<qint64, QDateTime> LiveLocalFileInfo::sizeAndModified() const {
    struct stat st {};
    if (!statPath(path_, st))
        return {0, QDateTime()};
    return sizeAndModifiedOf(st);
}

std::pair<qint64, QDateTime> LiveLocalFileInfo::sizeAndModifiedOf(const struct stat& st) {
    // A folder's size is given as 0, and the time is cut to whole milliseconds: 5 s and 1999999 ns
    // become 5001.
    return {S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size),
            QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC)};
}
