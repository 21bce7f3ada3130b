#include "sync/cloud/TreeScanner.h"

#include "sync/cloud/CloudPath.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

std::optional<TreeScanner::Entry> entryOf(const struct stat& st) {
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return std::nullopt;
    TreeScanner::Entry entry;
    entry.folder = S_ISDIR(st.st_mode);
    entry.size = entry.folder ? 0 : qint64(st.st_size);
    // A folder's own times change with every entry below it; its entries report those changes themselves.
    if (!entry.folder) {
        entry.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        entry.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    }
    entry.inode = quint64(st.st_ino);
    return entry;
}

std::optional<TreeScanner::Entry> statEntry(const QString& absolute) {
    struct stat st {};
    if (::lstat(QFile::encodeName(absolute).constData(), &st) != 0)
        return std::nullopt;
    return entryOf(st);
}

// Reads the folder open at `fd` (taken over and closed) into `out` under `relative`, and every folder below it. Each
// entry is looked up inside its folder by name, never by a whole path again; a folder is read through the descriptor
// that looked at it.
void readFolder(int fd, const QString& relative, TreeScanner::Snapshot& out) {
    // The listing is taken whole before any of its entries is looked at.
    struct Listed {
        QByteArray name;
        unsigned char type;
        ino64_t inode;
    };
    QList<Listed> names;
    // A folder that stops being readable part way is taken as far as it was read, as before.
    (void)CloudPath::readEntries(fd, [&names](const char* name, unsigned char type, quint64 inode) {
        names.append({QByteArray(name), type, ino64_t(inode)});
    });
    for (const auto& [raw, type, inode] : std::as_const(names)) {
        const QString name = QFile::decodeName(raw);
        if (CloudPath::isPrivateName(name))
            continue;
        struct stat st {};
        // A folder's type and inode come from the listing (folders keep no size or times in a reading); opening it
        // refuses a link put in its place since.
        const int below = type == DT_DIR || type == DT_UNKNOWN
                              ? ::openat(fd, raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                              : -1;
        std::optional<TreeScanner::Entry> entry;
        if (below >= 0 && type == DT_DIR)
            entry = TreeScanner::Entry{true, 0, 0, 0, quint64(inode)};
        else if (below >= 0 ? ::fstat(below, &st) == 0 : ::fstatat(fd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            entry = entryOf(st);
        if (!entry) {
            if (below >= 0)
                ::close(below);
            continue;
        }
        const QString path = relative + QLatin1Char('/') + name;
        out.insert(path, *entry);
        if (below >= 0)
            readFolder(below, path, out);
    }
    ::close(fd);
}

} // namespace

TreeScanner::TreeScanner(QString root) : root_(QDir::cleanPath(std::move(root))) {}

void TreeScanner::readInto(const QString& relative, Snapshot& out) const {
    const QString directory = relative.isEmpty() ? root_ : root_ + relative;
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        readFolder(fd, relative, out);
}

std::optional<TreeScanner::Snapshot> TreeScanner::read() const {
    const std::optional<Entry> root = statEntry(root_);
    if (!root || !root->folder)
        return std::nullopt;
    Snapshot snapshot;
    readInto(QString(), snapshot);
    return snapshot;
}

std::optional<QStringList> TreeScanner::scan() {
    std::optional<Snapshot> now = read();
    if (!now)
        return std::nullopt;
    return take(std::move(*now));
}

QStringList TreeScanner::take(Snapshot now) {
    QStringList changed;
    if (primed_)
        changed = diff(last_, now);
    last_ = std::move(now);
    primed_ = true;
    return changed;
}

QStringList TreeScanner::removed(const Snapshot& before, const Snapshot& after) {
    QStringList gone;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            gone << it.key();
    }
    return gone;
}

void TreeScanner::absorb(const QString& path) {
    if (!primed_)
        return;
    // Only a folder has entries below it to forget; a file is one entry.
    const auto previous = last_.constFind(path);
    const bool wasFolder = previous != last_.cend() && previous->folder;
    last_.remove(path);
    if (wasFolder) {
        const QString below = path + QLatin1Char('/');
        for (auto it = last_.begin(); it != last_.end();) {
            if (it.key().startsWith(below))
                it = last_.erase(it);
            else
                ++it;
        }
    }
    const std::optional<Entry> entry = statEntry(root_ + path);
    if (!entry)
        return;
    last_.insert(path, *entry);
    if (entry->folder)
        readInto(path, last_);
}

QStringList TreeScanner::diff(const Snapshot& before, const Snapshot& after) {
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.cend() || !(*old == it.value()))
            changed << it.key();
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changed << it.key();
    }
    std::sort(changed.begin(), changed.end());
    return changed;
}
