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
    // Creates a new archive at `path` (replacing nothing: an existing file makes it fail). With a password every
    // entry added is encrypted with it.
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
        // The free bytes of a folder; unset, the file system is asked.
        std::function<qint64(const QString& directory)> availableBytes;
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
    // The entry names of the opened archive, in archive order (names that are not valid UTF-8 are read as
    // Latin-1; a backslash is read as "/"). A name may appear more than once.
    [[nodiscard]] QStringList entryNames() const;
    // Checks every entry name, then extracts every entry under `directory` (created when missing). Of two entries
    // with the same name only the later one is extracted. Without `overwrite` an existing file makes it fail. False,
    // with lastError(), on a refused entry, a wrong password, a damaged entry or a write failure.
    [[nodiscard]] bool unzipFileTo(const QString& directory, bool overwrite);
    // The content of one entry (the later one of a repeated name), or nothing (see lastError()).
    [[nodiscard]] std::optional<QByteArray> dataOfEntry(const QString& entryName);
    void unzipCloseFile();

    // Whether a name may be written into or extracted from an archive: relative, without "..", NUL or an empty
    // step ("a/" names a directory).
    [[nodiscard]] static bool isSafeEntryName(const QString& name);

    [[nodiscard]] QString lastError() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
