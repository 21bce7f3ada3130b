#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Replaces a file as a whole. The new content goes to a fresh file beside the target, unbuffered, so that every
// write reports its own failure (a full disk, a size limit); the file is synced, closed and checked, and only then
// renamed over the target. Whatever fails, the previous file stays as it was and the partial file is removed.
//
// A link at the target is replaced by the new file, never written through.
class AtomicFile {
public:
    // Who may read the written file: the process's default (the mode of the file it replaces, else the umask's),
    // or the owner only (0600: key files, settings).
    enum class Access { Default, OwnerOnly };

    explicit AtomicFile(QString path, Access access = Access::Default);
    // A file that was not committed is discarded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    [[nodiscard]] bool open();
    // False when not every byte reached the file; the file can then only be cancelled.
    [[nodiscard]] bool write(QByteArrayView bytes);
    // Syncs, closes and renames the new file over the target, then syncs the target's folder so that the rename
    // lasts. False on any failure: before the rename the target is untouched; when only the folder's sync failed the
    // new content is in place, but the change may not survive a crash.
    [[nodiscard]] bool commit();
    void cancel();
    // Scratch files (archives unpacked into a temporary folder) skip the syncs to disk: thousands of them made a
    // restore crawl, and a crash loses nothing there. Every write and the close are still checked.
    void setSyncToDisk(bool sync) { sync_ = sync; }
    // The modification time the new file takes before it replaces the target (whole seconds; none: the time of the
    // write), so that the file never shows under its name with another time.
    void setModificationTime(qint64 secondsSinceEpoch) { modified_ = secondsSinceEpoch; }

    // How a folder is synced (fsync); tests put a failing one in its place, as real disks rarely fail on demand.
    using FolderSync = int (*)(int fd);
    static FolderSync folderSync;

    // What went wrong, with the path, in plain words.
    [[nodiscard]] QString errorString() const { return error_; }

    // open(), write() and commit() in one; `error` gets errorString() on failure.
    [[nodiscard]] static bool writeFile(const QString& path, QByteArrayView content, QString* error = nullptr,
                                        Access access = Access::Default);

private:
    bool fail(const QString& what, int code);
    void discard();

    QString path_;
    QString temporary_;
    Access access_;
    int fd_ = -1;
    bool failed_ = false;
    bool sync_ = true;
    std::optional<qint64> modified_;
    QString error_;
};
