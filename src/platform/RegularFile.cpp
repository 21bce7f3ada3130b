#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {
namespace {

std::nullopt_t fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return std::nullopt;
}

// Closes the descriptor however the read ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error) {
    // O_NOFOLLOW refuses a link in the last place; opening and checking the same descriptor leaves no gap
    // between the check and the read.
    const Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        if (errno == ELOOP)
            return fail(error, QStringLiteral("%1 is a link and is not read.").arg(path));
        return fail(error,
                    QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(error, QStringLiteral("%1 is not a regular file and is not read.").arg(path));
    if (info.st_size > maxBytes)
        return fail(error, QStringLiteral("%1 is too large to be read (%2 bytes, at most %3).")
                               .arg(path)
                               .arg(qint64(info.st_size))
                               .arg(maxBytes));
    QByteArray content;
    content.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(
                error, QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (got == 0)
            break;
        // The file may grow while it is read: the limit holds for what is read, not for what stat said.
        if (content.size() + got > maxBytes)
            return fail(error,
                        QStringLiteral("%1 is too large to be read (more than %2 bytes).").arg(path).arg(maxBytes));
        content.append(buffer, got);
    }
    return content;
}

} // namespace RegularFile
