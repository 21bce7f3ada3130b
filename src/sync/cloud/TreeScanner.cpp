#include "sync/cloud/TreeScanner.h"

#include "sync/cloud/CloudPath.h"

#include <QDir>
#include <QFile>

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
// entry is looked up inside its folder by name, never by a whole path again, and a folder's own type and inode come
// from the listing: folders hold no size or times of their own in a reading.
void readFolder(int fd, const QString& relative, TreeScanner::Snapshot& out) {
    DIR* const folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return;
    }
    const int folderFd = ::dirfd(folder);
    while (const struct dirent* found = ::readdir(folder)) {
        const char* const raw = found->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        const QString name = QFile::decodeName(raw);
        if (CloudPath::isPrivateName(name))
            continue;
        std::optional<TreeScanner::Entry> entry;
        if (found->d_type == DT_DIR) {
            entry = TreeScanner::Entry{true, 0, 0, 0, quint64(found->d_ino)};
        } else {
            struct stat st {};
            if (::fstatat(folderFd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0)
                entry = entryOf(st);
        }
        if (!entry)
            continue;
        const QString path = relative + QLatin1Char('/') + name;
        if (entry->folder) {
            // Not followed if it was swapped for a link since it was listed.
            const int below = ::openat(folderFd, raw, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below < 0)
                continue;
            out.insert(path, *entry);
            readFolder(below, path, out);
        } else {
            out.insert(path, *entry);
        }
    }
    ::closedir(folder);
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
