/*
 * Copies, moves and removes files and folder trees, giving a bool and an optional message. A move
 * is a single rename where the file system allows it, and a copy followed by a removal between
 * file systems. The copy walks the tree recursively and stops at the first failure, after which
 * the partial target is removed.
 */
#include "store/files/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

bool copyTree(const QString& from, const QString& to, QString* error) {
    const QFileInfo source(from);
    // Copying a link would copy whatever it points to, any file of the user included: links are refused.
    if (source.isSymLink())
        return fail(error, QStringLiteral("%1 is a link and is not copied.").arg(from));
    if (source.isDir()) {
        // mkdir fails for a folder that already exists, and QFile::copy below refuses an existing
        // file, so nothing is merged or overwritten.
        if (!QDir().mkdir(to))
            return fail(error, QStringLiteral("The folder %1 cannot be created.").arg(to));
        QFile::setPermissions(to, source.permissions());
        const QFileInfoList entries =
            QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            if (!copyTree(entry.filePath(), to + QLatin1Char('/') + entry.fileName(), error))
                return false;
        }
        return true;
    }
    QFile file(from);
    if (!file.copy(to))
        return fail(error, QStringLiteral("%1 cannot be copied to %2: %3").arg(from, to, file.errorString()));
    return true;
}

} // namespace

bool FileOperations::exists(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool FileOperations::remove(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (!exists(path))
        return true;
    // A link to a folder is removed as a link; removeRecursively is kept for real folders, so the
    // link's target keeps its content.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    if (exists(path))
        return fail(error, QStringLiteral("%1 could not be removed.").arg(path));
    return true;
}

bool FileOperations::copyWithoutReplacing(const QString& from, const QString& to, QString* error) {
    if (!exists(from))
        return fail(error, QStringLiteral("Nothing exists at %1.").arg(from));
    if (exists(to))
        return fail(error, QStringLiteral("Something already exists at %1.").arg(to));
    if (!copyTree(from, to, error)) {
        // Called without `error`, so the message of the failed copy is kept.
        remove(to);
        return false;
    }
    return true;
}

bool FileOperations::moveWithoutReplacing(const QString& from, const QString& to, QString* error) {
    if (!exists(from))
        return fail(error, QStringLiteral("Nothing exists at %1.").arg(from));
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // The kernel checks and renames in one step, so a target that appears at the last moment is
    // not replaced.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Saved at once: the calls that follow may change errno.
    const int code = errno;
    if (code == EEXIST)
        return fail(error, QStringLiteral("Something already exists at %1.").arg(to));
    if (code == EINVAL && !exists(to)) {
        // A file system without the no-replace flag: check, then rename.
        if (::rename(source.constData(), target.constData()) == 0)
            return true;
        return fail(
            error,
            QStringLiteral("%1 cannot be moved to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // EXDEV means that source and target lie on different file systems, where a rename is
    // impossible and only a copy helps.
    if (code != EXDEV)
        return fail(
            error,
            QStringLiteral("%1 cannot be moved to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(code))));
    if (!copyWithoutReplacing(from, to, error))
        return false;
    // The content is complete at the target: a source that cannot be removed entirely is kept with it.
    return remove(from, error);
}
