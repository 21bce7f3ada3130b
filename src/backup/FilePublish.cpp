/*
 * Puts a finished file under its public name with direct system calls and turns their errno codes
 * into sentences. Callers run syncFile() before renameFile(), since otherwise a crash could leave
 * the new name on incomplete content.
 */
#include "backup/FilePublish.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace FilePublish {

namespace {

// Empty unless a test has set it; renameFile() then uses systemRename().
RenameFunction& renameOverride() {
    static RenameFunction function;
    return function;
}

// Answers 0 or the errno value itself, the same convention as a test's replacement function.
int systemRename(const QByteArray& from, const QByteArray& to, bool replace) {
    if (replace)
        return std::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two codes mean that the flag is not supported here. Others, such as EEXIST, are final
    // answers and must not lead to the link.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: a hard link fails the same way on an existing name.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

bool syncPath(const QByteArray& path, int flags) {
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    // The descriptor is closed even after a failed sync, and a failing close counts as a failure
    // too.
    return ::close(fd) == 0 && synced;
}

bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

} // namespace

bool syncFile(const QString& path, QString* error) {
    if (syncPath(QFile::encodeName(path), O_RDONLY))
        return true;
    return fail(error, QStringLiteral("%1 could not be written to the disk: %2")
                           .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(errno))));
}

bool renameFile(const QString& from, const QString& to, bool replace, QString* error, bool* crossDevice) {
    if (crossDevice)
        *crossDevice = false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // Both ways give one code, so the handling of EXDEV and EEXIST below can be tested without a
    // second file system.
    const int code =
        renameOverride() ? renameOverride()(source, target, replace) : systemRename(source, target, replace);
    if (code != 0) {
        if (crossDevice)
            *crossDevice = code == EXDEV;
        return fail(error, code == EEXIST
                               ? QStringLiteral("A file named %1 already exists.").arg(QFileInfo(to).fileName())
                               : QStringLiteral("%1 could not be given its name: %2")
                                     .arg(QFileInfo(to).fileName(), QString::fromLocal8Bit(std::strerror(code))));
    }
    // The new name itself must survive a crash too.
    (void)syncPath(QFile::encodeName(QFileInfo(to).path()), O_RDONLY | O_DIRECTORY);
    return true;
}

void setRenameForTesting(RenameFunction rename) {
    // Passing an empty function brings the system's rename back.
    renameOverride() = std::move(rename);
}

} // namespace FilePublish
