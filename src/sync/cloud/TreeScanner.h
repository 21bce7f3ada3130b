#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Finds what changed in a folder tree since the last look by comparing two readings of it. A reading keeps, for
// every folder and regular file below the root (symbolic links, special files and the client's private names are
// left out), its type, size, modification and change times in nanoseconds and its inode, so that an edit within
// the same second or a file replaced by a rename is still seen. Not thread-safe: its owner serialises the calls.
class TreeScanner {
public:
    struct Entry {
        bool folder = false;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 inode = 0;
        bool operator==(const Entry&) const = default;
    };
    // Keyed by the path below the root: "/" followed by the names on disk.
    using Snapshot = QHash<QString, Entry>;

    explicit TreeScanner(QString root);

    [[nodiscard]] QString root() const { return root_; }
    // The tree as it is now; nothing when the root is missing or is not a folder.
    [[nodiscard]] std::optional<Snapshot> read() const;
    // Reads the tree and answers the paths that appeared, disappeared or changed since the last scan, sorted; the
    // first scan only takes the reading. Nothing when the root is unavailable: the last reading is kept, so nothing
    // looks deleted while the folder is away.
    [[nodiscard]] std::optional<QStringList> scan();
    // Takes a reading made by read() as the last one and answers what changed since the one before (nothing on the
    // first); scan() is read() followed by this.
    [[nodiscard]] QStringList take(Snapshot now);
    [[nodiscard]] bool isPrimed() const { return primed_; }
    // Takes the present state of `path` and everything below it into the last reading, so that the next scan does
    // not report a change the owner made itself.
    void absorb(const QString& path);
    // The last reading taken (empty before the first scan).
    [[nodiscard]] const Snapshot& lastReading() const { return last_; }

    [[nodiscard]] static QStringList diff(const Snapshot& before, const Snapshot& after);
    // The paths of `before` that `after` no longer has.
    [[nodiscard]] static QStringList removed(const Snapshot& before, const Snapshot& after);

private:
    void readInto(const QString& relative, Snapshot& out) const;

    QString root_;
    Snapshot last_;
    bool primed_ = false;
};
