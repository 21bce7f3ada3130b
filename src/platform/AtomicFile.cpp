/*
 * Replaces a file's content in one step, so the path shows either the old content or the new. open
 * makes a temporary file in the target's folder, write appends to it, and commit syncs, closes and
 * renames it over the target. A failure before the rename leaves the target as it was, and the
 * destructor removes a temporary file that was not committed.
 */
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString describe(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

int openDirectory(const QString& directory) {
    return ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

// Replaceable pointer used for the folder's sync alone; the file's own content goes through
// ::fsync directly.
AtomicFile::FolderSync AtomicFile::folderSync = &::fsync;

AtomicFile::AtomicFile(QString path, Access access) : path_(std::move(path)), access_(access) {}

AtomicFile::~AtomicFile() {
    discard();
}

// Returns false so callers can fail and return in one statement. It does not remove the temporary
// file; that is left to discard.
bool AtomicFile::fail(const QString& what, int code) {
    failed_ = true;
    error_ = QStringLiteral("%1 cannot be written: %2 (%3)").arg(path_, what, describe(code));
    return false;
}

// Can be called repeatedly: both members are reset, so a second call does nothing.
void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(QFile::encodeName(temporary_).constData());
        temporary_.clear();
    }
}

void AtomicFile::cancel() {
    discard();
}

bool AtomicFile::open() {
    discard();
    failed_ = false;
    error_.clear();
    const QFileInfo target(path_);
    // The mode of the file being replaced is kept, as a user or a peer may have chosen it.
    struct stat existing {};
    // lstat looks at the path itself, so a symbolic link does not count as a regular file. Its
    // mode is not copied, and the rename later replaces the link, not what it points to.
    const bool replacing = ::lstat(QFile::encodeName(path_).constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t mode = access_ == Access::OwnerOnly ? mode_t(0600) : mode_t(0666);
    // O_EXCL refuses a name that already exists, so a clash just draws another random name, up to
    // 64 times. Any other error ends the attempt at once.
    for (int attempt = 0; attempt < 64 && fd_ < 0; ++attempt) {
        const QString candidate =
            target.absoluteDir().filePath(QStringLiteral(".%1.%2~tmp")
                                              .arg(target.fileName())
                                              .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = candidate;
        } else if (errno != EEXIST) {
            return fail(QStringLiteral("no new file can be made beside it"), errno);
        }
    }
    if (fd_ < 0)
        return fail(QStringLiteral("no new file can be made beside it"), EEXIST);
    // The umask narrows the mode given to open, so the wanted one is set explicitly. Under umask
    // 022, a replaced file of mode 0664 would otherwise end up 0644. Owner-only access wins over
    // the old file's mode, and a new file with the other access keeps what the umask left.
    if (access_ == Access::OwnerOnly || replacing) {
        const mode_t wanted = access_ == Access::OwnerOnly ? mode_t(0600) : (existing.st_mode & 07777);
        if (::fchmod(fd_, wanted) != 0) {
            // The code is saved first because the close and unlink in discard may change errno.
            const int code = errno;
            discard();
            return fail(QStringLiteral("its access rights cannot be set"), code);
        }
    }
    return true;
}

bool AtomicFile::write(QByteArrayView bytes) {
    // After one failure further writes are refused until open resets the flag, and commit refuses
    // too, so content with a gap cannot replace the target.
    if (fd_ < 0 || failed_) {
        failed_ = true;
        if (error_.isEmpty())
            error_ = QStringLiteral("%1 cannot be written: it is not open.").arg(path_);
        return false;
    }
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    // One call may take fewer bytes than asked: of 100 bytes with 60 written, the next round
    // starts at byte 60 with 40 left.
    while (left > 0) {
        const ssize_t written = ::write(fd_, at, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("the content is incomplete"), errno);
        }
        if (written == 0)
            return fail(QStringLiteral("the content is incomplete"), ENOSPC);
        at += written;
        left -= written;
    }
    return true;
}

bool AtomicFile::commit() {
    if (fd_ < 0 || failed_) {
        discard();
        if (error_.isEmpty())
            error_ = QStringLiteral("%1 cannot be written: it is not open.").arg(path_);
        return false;
    }
    // Set after the last write, as writing would move the time again, and before the sync.
    if (modified_) {
        const struct timespec times[2] = {{time_t(*modified_), 0}, {time_t(*modified_), 0}};
        if (::futimens(fd_, times) != 0) {
            const int code = errno;
            discard();
            return fail(QStringLiteral("its modification time cannot be set"), code);
        }
    }
    // A file system that cannot sync (EINVAL) still gets the content; any other failure means it may be lost.
    if (sync_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        const int code = errno;
        discard();
        return fail(QStringLiteral("the content did not reach the disk"), code);
    }
    const int fd = fd_;
    // Cleared before closing so that discard cannot close the same number again, when it might
    // already belong to another open file.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int code = errno;
        discard();
        return fail(QStringLiteral("the content did not reach the disk"), code);
    }
    // Works as one atomic step because the temporary file lies in the target's folder, hence on
    // the same file system.
    if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(path_).constData()) != 0) {
        const int code = errno;
        discard();
        return fail(QStringLiteral("the new content cannot replace the old"), code);
    }
    // The temporary name no longer exists, so the destructor must find nothing to unlink.
    temporary_.clear();
    if (!sync_)
        return true;
    // The rename itself lasts once the folder is synced. When that fails the new content is in place but a crash
    // may still bring the old one back: the caller hears of it, as of any other failure to make it last.
    const int directory = openDirectory(QFileInfo(path_).absolutePath());
    // A folder this process may write in but not read cannot be synced from here; that is no failure of the write.
    if (directory < 0 && errno == EACCES)
        return true;
    if (directory < 0)
        return fail(QStringLiteral("its folder cannot be opened to make the change last"), errno);
    const int synced = folderSync(directory);
    // Read before closing the folder, which may overwrite errno.
    const int code = errno;
    ::close(directory);
    if (synced != 0 && code != EINVAL && code != EROFS)
        return fail(QStringLiteral("the change may not survive a crash"), code);
    return true;
}

bool AtomicFile::writeFile(const QString& path, QByteArrayView content, QString* error, Access access) {
    AtomicFile file(path, access);
    // The chain stops at the first failure, whose message errorString still holds; the temporary
    // file goes when file leaves scope.
    const bool done = file.open() && file.write(content) && file.commit();
    if (!done && error)
        *error = file.errorString();
    return done;
}
