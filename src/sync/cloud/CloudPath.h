#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Paths inside a cloud folder. They come from outside (anyone who can write to the folder, or a peer's file
// names), so every one is checked before it names a file: it begins with "/", and no component is empty, ".",
// "..", or holds NUL or "\". Resolution follows no symbolic link and accepts only folders and regular files, so a
// result always lies inside the folder.
class CloudPath {
public:
    // The components of a checked path ("/" gives none); nothing for a refused path, with the reason in `why`.
    [[nodiscard]] static std::optional<QStringList> components(const QString& path, QString* why = nullptr);
    // Whether the path passes the same checks as `components`, without splitting it (the reason in `why`).
    [[nodiscard]] static bool isChecked(QStringView path, QString* why = nullptr);
    // "/" followed by the components joined with "/".
    [[nodiscard]] static QString join(const QStringList& components);
    // Opens an absolute path as open(2) with `flags` would, but refusing a symbolic link anywhere on the way or at
    // its end, in one call. -1 with errno set otherwise; ENOSYS where the kernel cannot refuse links on the way, and
    // the caller then resolves component by component.
    [[nodiscard]] static int openRefusingLinks(const QByteArray& absolute, int flags);
    // Hands each entry of the folder open at `fd` ("." and ".." left out) to `each` with its type and inode as the
    // listing gives them; false with errno set when the folder cannot be read.
    [[nodiscard]] static bool
    readEntries(int fd, const std::function<void(const char* name, unsigned char type, quint64 inode)>& each);

    struct Resolved {
        QString absolute;  // the file on disk (or where it would be created)
        QString cloudPath; // the path with the letter case found on disk for the parts that exist
        bool exists = false;
        bool isFolder = false;
        // Of an existing file: its size and modification time (seconds) as the lookup found them.
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
        // The cloud path of the first component that was not found (the path itself when every component was).
        QString firstMissing;
    };
    // Resolves the path under `root`, each component to the entry on disk of the same name or, when there is none,
    // to one whose name differs only in letter case. Nothing (with the reason) for a refused path or when a symbolic
    // link, a special file or a file in place of a folder lies on the way.
    // The entries of folders by their lower-case names, read once and then kept, so that looking for a letter-case
    // twin does not list a large folder again for every path. Its owner clears it whenever the folder may have
    // changed outside and tells it of its own changes.
    class FolderIndex {
    public:
        // The name on disk of the entry of `folder` that is `name` in another letter case; empty when none is.
        [[nodiscard]] QString twinOf(const QString& folder, const QString& name);
        void noteAdded(const QString& folder, const QString& name);
        // A folder the owner has just made, empty therefore: its entries are known without listing it.
        void noteMade(const QString& folder);
        void noteRemoved(const QString& folder, const QString& name);
        void clear();

    private:
        QMutex mutex_;
        QHash<QString, QHash<QString, QString>> folders_;
    };
    // With an index, the twins are looked up there instead of by listing the folder.
    [[nodiscard]] static std::optional<Resolved> resolve(const QString& root, const QString& path,
                                                         QString* why = nullptr, FolderIndex* index = nullptr);

    // Whether `candidate` is `path` or lies below it ("/"-separated, compared as given).
    [[nodiscard]] static bool isAtOrBelow(const QString& candidate, const QString& path) {
        return candidate == path || candidate.startsWith(path + QLatin1Char('/'));
    }
    // The path in lower case, as `QString::toLower` gives it: peers compare names without regard to case. Plain
    // ASCII, which nearly every path is, is lowered directly; anything else goes through the full case mapping.
    [[nodiscard]] static QString folded(const QString& text);
    // Names the client keeps for itself at the folder's root or beside files it writes; never listed.
    [[nodiscard]] static bool isPrivateName(const QString& name);
    static const QString markerName;
    static const QString temporaryPrefix;
};
