#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Zip archives: written with deflate, optionally under the traditional zip password cipher, and read back with
// every entry checked before anything lands on disk. One object either writes one archive or reads one.
//
// Reading treats the archive as outside input: an archive holding an entry with an absolute name, a ".." step,
// a NUL in its name or a symbolic link is refused as a whole, and every entry's size and CRC are verified.
class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // --- writing ---
    // Creates a new archive at `path` (replacing nothing: an existing file makes it fail), readable by its owner
    // only. With a password every entry added is encrypted with it.
    [[nodiscard]] bool createZipFile(const QString& path, const QString& password = QString());
    [[nodiscard]] bool addDataToZip(const QByteArray& data, const QString& entryName,
                                    const QDateTime& modified = QDateTime::currentDateTime());
    // Adds a file under `entryName`, dated with its modification time.
    [[nodiscard]] bool addFileToZip(const QString& filePath, const QString& entryName);
    // Adds every file of `directory` that is not hidden, recursively, under `folder` + "/" + its relative path,
    // in listing order; files whose extension is in `filterExtensions` are left out. `cancel` is asked first
    // and before each entry (true: nothing more is added, the result is false); after each file `progress`, when given,
    // receives the size done so far divided by `totalSize` on the main queue. Directories reached through symbolic
    // links are not descended into. A file that cannot be added makes the result false: the archive would not be
    // complete.
    [[nodiscard]] bool addContentOfDirectory(const QString& directory, const QString& folder,
                                             const QStringList& filterExtensions, const std::function<bool()>& cancel,
                                             const std::function<void(double)>& progress, qint64 doneSize,
                                             qint64 totalSize);
    // Writes the central directory. An archive that is not closed is not a valid archive.
    [[nodiscard]] bool closeZipFile();

    // --- reading ---
    // Bounds on what an archive may hold, checked against its directory before anything is extracted (and while
    // extracting: an entry that inflates past its announced size fails). An entry of 2 GiB or more is refused:
    // nothing this program writes into an archive is that large. The entries to extract must also fit in the free
    // space of the target folder, less `reserveBytes`.
    struct Limits {
        Limits(qint64 entries = 200000, qint64 entrySize = (qint64(2) << 30) - 1, qint64 total = qint64(32) << 30)
            : maxEntries(entries), maxEntrySize(entrySize), maxTotalSize(total) {}
        qint64 maxEntries;
        qint64 maxEntrySize;
        qint64 maxTotalSize;
        qint64 reserveBytes = qint64(64) << 20;
        // How far an entry may unpack beyond its packed size: at most `maxExpansion` times it plus
        // `expansionAllowance`, and all entries together at most that many times the archive's size plus the
        // allowance. 0 leaves it open. Archives of encrypted files barely compress, so a far larger declared size
        // is a damaged entry or one made to fill the disk.
        double maxExpansion = 0;
        qint64 expansionAllowance = qint64(4) << 20;
        // The free bytes of a folder; unset, the file system is asked.
        std::function<qint64(const QString& directory)> availableBytes;

        // Whether one entry of `size` bytes, packed into `packedSize` bytes (-1: not packed yet), is within bounds.
        [[nodiscard]] bool acceptsEntry(qint64 size, qint64 packedSize = -1) const;
        // Whether `entries` entries of `size` bytes in all, in an archive of `archiveSize` bytes (-1: not written
        // yet), are within bounds.
        [[nodiscard]] bool acceptsArchive(qint64 entries, qint64 size, qint64 archiveSize = -1) const;
    };
    void setLimits(const Limits& limits);
    // When set, unzipFileTo() extracts only the entries whose name (a backslash read as "/") passes it; the others
    // are left out. Unsafe names refuse the archive as a whole all the same.
    void setEntryNameFilter(std::function<bool(const QString& name)> accept);

    // Asked before each entry and between chunks while extracting: true stops the extraction (cancelled() then
    // tells it from a failure). The progress block receives the bytes extracted so far and the total to extract.
    void setCancel(std::function<bool()> cancel);
    void setProgress(std::function<void(qint64 done, qint64 total)> progress);
    [[nodiscard]] bool cancelled() const;
    // The last failure came from an entry that the password does not decrypt.
    [[nodiscard]] bool passwordRejected() const;

    [[nodiscard]] bool unzipOpenFile(const QString& path, const QString& password = QString());
    // The checks unzipFileTo() makes of the opened archive's directory before it writes anything (names, links,
    // sizes, counts and expansion against the limits), without extracting: a writer runs them on what it wrote.
    [[nodiscard]] bool checkEntries();
    // The entry names of the opened archive, in archive order (names that are not valid UTF-8 are read as
    // Latin-1; a backslash is read as "/"). A name may appear more than once.
    [[nodiscard]] QStringList entryNames() const;
    // Checks every entry name, then extracts every entry under `directory` (created when missing). Of two entries
    // with the same name only the later one is extracted. Without `overwrite` an existing file makes it fail. False,
    // with lastError(), on a refused entry, a wrong password, a damaged entry or a write failure.
    [[nodiscard]] bool unzipFileTo(const QString& directory, bool overwrite);
    // The content of one entry (the later one of a repeated name), or nothing (see lastError()); an entry that
    // declares more than `maxSize` bytes (when given) is not read.
    [[nodiscard]] std::optional<QByteArray> dataOfEntry(const QString& entryName, qint64 maxSize = -1);
    void unzipCloseFile();

    // Whether a name may be written into or extracted from an archive: relative, without "..", NUL or an empty
    // step ("a/" names a directory).
    [[nodiscard]] static bool isSafeEntryName(const QString& name);

    // What the last failure was, and the entry it concerns (empty when it concerns the archive as a whole).
    enum class Failure {
        None,
        NotAnArchive,
        UnsafeName,
        Link,
        EntryTooLarge,
        Expanded,
        TooManyEntries,
        TooLargeInTotal,
        NoRoom,
        Unsupported,
        WrongPassword,
        Damaged,
        Unreadable,
        WriteFailed,
        Cancelled,
        Other,
    };
    [[nodiscard]] Failure failure() const;
    [[nodiscard]] QString failedEntry() const;
    // The message of the last failure: technical, it names entries and paths (for logs and reports).
    [[nodiscard]] QString lastError() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
