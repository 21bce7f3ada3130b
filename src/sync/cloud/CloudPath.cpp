#include "sync/cloud/CloudPath.h"

#include <QDir>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

const QString CloudPath::markerName = QStringLiteral(".qvcloud");
const QString CloudPath::temporaryPrefix = QStringLiteral(".qvtmp-");

namespace {

bool refuse(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return false;
}

bool checkComponent(QStringView component, QString* why) {
    if (component.isEmpty())
        return refuse(why, QStringLiteral("empty path component"));
    if (component == u"." || component == u"..")
        return refuse(why, QStringLiteral("relative path component"));
    if (component.contains(QChar(u'\0')) || component.contains(QLatin1Char('\\')))
        return refuse(why, QStringLiteral("forbidden character in path component"));
    return true;
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString listedTwin(const QString& folder, const QString& wanted) {
    for (const QString& entry : entriesOf(folder)) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

// Whether the kernel can resolve a whole path refusing links on the way; cleared at the first call that says no.
std::atomic<bool> kernelRefusesLinks{true};

// The entry at `absolute` when every component exists under exactly its name and none is a link, found by one lookup
// of the whole path; nothing otherwise (missing, a link, a letter-case twin, a special file or no kernel support),
// and the caller walks the path component by component, which gives the same answer in those cases and says why.
// `missing` tells whether the lookup failed only because a component is not there.
std::optional<struct stat> wholePathEntry(const QByteArray& absolute, bool* missing) {
    const int fd = CloudPath::openRefusingLinks(absolute, O_PATH);
    *missing = fd < 0 && errno == ENOENT;
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statted || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
        return std::nullopt;
    return st;
}

} // namespace

bool CloudPath::isChecked(QStringView path, QString* why) {
    if (!path.startsWith(QLatin1Char('/')))
        return refuse(why, QStringLiteral("path does not begin with /"));
    if (path.size() == 1)
        return true;
    qsizetype start = 1;
    for (;;) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), start);
        if (!checkComponent(path.mid(start, slash < 0 ? -1 : slash - start), why))
            return false;
        if (slash < 0)
            return true;
        start = slash + 1;
    }
}

std::optional<QStringList> CloudPath::components(const QString& path, QString* why) {
    if (!isChecked(path, why))
        return std::nullopt;
    if (path.size() == 1)
        return QStringList();
    return path.mid(1).split(QLatin1Char('/'));
}

bool CloudPath::readEntries(int fd,
                            const std::function<void(const char* name, unsigned char type, quint64 inode)>& each) {
    // Whole buffers per call: a folder of a thousand items is read in a few calls.
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t count = ::getdents64(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0;
        for (ssize_t at = 0; at < count;) {
            const auto* found = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += found->d_reclen;
            const char* const raw = found->d_name;
            if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
                continue;
            each(raw, found->d_type, quint64(found->d_ino));
        }
    }
}

int CloudPath::openRefusingLinks(const QByteArray& absolute, int flags) {
#ifdef SYS_openat2
    if (kernelRefusesLinks.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = quint64(flags | O_NOFOLLOW | O_CLOEXEC);
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        int fd = -1;
        do
            fd = int(::syscall(SYS_openat2, AT_FDCWD, absolute.constData(), &how, sizeof how));
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        kernelRefusesLinks.store(false, std::memory_order_relaxed);
    }
#else
    Q_UNUSED(absolute);
    Q_UNUSED(flags);
#endif
    errno = ENOSYS;
    return -1;
}

QString CloudPath::join(const QStringList& components) {
    return QLatin1Char('/') + components.join(QLatin1Char('/'));
}

QString CloudPath::folded(const QString& text) {
    QString result = text;
    QChar* lowered = nullptr;
    const char16_t* source = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = source[i];
        if (c >= 0x80)
            return text.toLower();
        if (c >= u'A' && c <= u'Z') {
            if (!lowered)
                lowered = result.data();
            lowered[i] = QChar(char16_t(c + (u'a' - u'A')));
        }
    }
    return result;
}

bool CloudPath::isPrivateName(const QString& name) {
    return name == markerName || name.startsWith(temporaryPrefix);
}

QString CloudPath::FolderIndex::twinOf(const QString& folder, const QString& name) {
    QMutexLocker lock(&mutex_);
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
        QHash<QString, QString> names;
        // Listed by name, so that of several twins the same one is found as by a listing.
        const QStringList entries = entriesOf(folder);
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
            names.insert(folded(*entry), *entry);
        it = folders_.insert(folder, names);
    }
    return it->value(folded(name));
}

void CloudPath::FolderIndex::noteAdded(const QString& folder, const QString& name) {
    QMutexLocker lock(&mutex_);
    const auto it = folders_.find(folder);
    if (it != folders_.end() && !it->contains(folded(name)))
        it->insert(folded(name), name);
}

void CloudPath::FolderIndex::noteMade(const QString& folder) {
    QMutexLocker lock(&mutex_);
    if (!folders_.contains(folder))
        folders_.insert(folder, {});
}

void CloudPath::FolderIndex::noteRemoved(const QString& folder, const QString& name) {
    QMutexLocker lock(&mutex_);
    const QString gone = folder + QLatin1Char('/') + name;
    // What lay below a removed folder is gone with it.
    folders_.removeIf([&](const auto& entry) { return CloudPath::isAtOrBelow(entry.key(), gone); });
    const auto it = folders_.find(folder);
    if (it != folders_.end() && it->value(folded(name)) == name)
        it->remove(folded(name));
}

void CloudPath::FolderIndex::clear() {
    QMutexLocker lock(&mutex_);
    folders_.clear();
}

namespace {

// The root as given when it is already in its clean form (the usual case: the client cleans it once), so that a
// resolve does not clean it again.
QString cleanRoot(const QString& root) {
    if (root.size() > 1 && !root.endsWith(QLatin1Char('/')) && !root.contains(QLatin1String("//")) &&
        !root.contains(QLatin1String("/./")) && !root.contains(QLatin1String("/../")) &&
        !root.endsWith(QLatin1String("/.")) && !root.endsWith(QLatin1String("/..")))
        return root;
    return QDir::cleanPath(root);
}

void appendComponent(QString& path, QStringView component) {
    path += QLatin1Char('/');
    path += component;
}

} // namespace

std::optional<CloudPath::Resolved> CloudPath::resolve(const QString& root, const QString& path, QString* why,
                                                      FolderIndex* index) {
    if (!isChecked(path, why))
        return std::nullopt;
    Resolved result;
    result.absolute = cleanRoot(root);
    if (path.size() > 1) {
        // The components are checked (no "..", ".", empty or "\\"), so with no link on the way the whole path
        // lies below the root: one lookup answers for the common case of a path that is there as written.
        const QString whole = result.absolute + path;
        bool missing = false;
        if (const std::optional<struct stat> entry = wholePathEntry(QFile::encodeName(whole), &missing)) {
            result.absolute = whole;
            result.cloudPath = path;
            result.firstMissing = path;
            result.exists = true;
            result.isFolder = S_ISDIR(entry->st_mode);
            result.size = qint64(entry->st_size);
            result.modifiedSeconds = qint64(entry->st_mtim.tv_sec);
            return result;
        }
        // A new entry in a folder that is there as written (the common case of a file about to be written): the folder
        // in one lookup refusing links, and the name, missing as written, looked for in another letter case.
        const qsizetype slash = whole.lastIndexOf(QLatin1Char('/'));
        if (missing && slash > result.absolute.size()) {
            const QString folder = whole.left(slash);
            const int fd = openRefusingLinks(QFile::encodeName(folder), O_PATH | O_DIRECTORY);
            if (fd >= 0) {
                ::close(fd);
                const QString name = whole.mid(slash + 1);
                if ((index ? index->twinOf(folder, name) : listedTwin(folder, name)).isEmpty()) {
                    result.absolute = whole;
                    result.cloudPath = path;
                    result.firstMissing = path;
                    return result;
                }
            }
        }
    }
    result.absolute.reserve(result.absolute.size() + path.size());
    result.cloudPath.reserve(path.size());
    bool exists = true;
    bool isFolder = true;
    struct stat st {};
    qsizetype start = 1;
    while (start < path.size()) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), start);
        const QStringView wanted = QStringView(path).mid(start, slash < 0 ? -1 : slash - start);
        start = slash < 0 ? path.size() : slash + 1;
        if (!exists) {
            appendComponent(result.absolute, wanted);
            appendComponent(result.cloudPath, wanted);
            continue;
        }
        if (!isFolder) {
            refuse(why, QStringLiteral("a file lies where a folder is expected"));
            return std::nullopt;
        }
        const qsizetype folderLength = result.absolute.size();
        appendComponent(result.absolute, wanted);
        if (::lstat(QFile::encodeName(result.absolute).constData(), &st) != 0) {
            // No exact entry: a name that differs only in letter case is the same file for peers.
            const QString folder = result.absolute.left(folderLength);
            const QString name =
                index ? index->twinOf(folder, wanted.toString()) : listedTwin(folder, wanted.toString());
            if (name.isEmpty()) {
                exists = false;
                appendComponent(result.cloudPath, wanted);
                result.firstMissing = result.cloudPath;
                continue;
            }
            result.absolute.truncate(folderLength);
            appendComponent(result.absolute, name);
            if (::lstat(QFile::encodeName(result.absolute).constData(), &st) != 0) {
                refuse(why, QStringLiteral("entry vanished while resolving"));
                return std::nullopt;
            }
            appendComponent(result.cloudPath, name);
        } else {
            appendComponent(result.cloudPath, wanted);
        }
        if (S_ISLNK(st.st_mode)) {
            refuse(why, QStringLiteral("symbolic link in path"));
            return std::nullopt;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            refuse(why, QStringLiteral("special file in path"));
            return std::nullopt;
        }
        isFolder = S_ISDIR(st.st_mode);
    }
    if (result.cloudPath.isEmpty())
        result.cloudPath = QStringLiteral("/");
    result.exists = exists;
    if (exists) {
        result.firstMissing = result.cloudPath;
        result.size = qint64(st.st_size);
        result.modifiedSeconds = qint64(st.st_mtim.tv_sec);
    }
    result.isFolder = exists && isFolder;
    return result;
}
