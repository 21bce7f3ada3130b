#pragma once

#include "store/files/DocumentType.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QMimeData;

// Facts about one file location (a path): existence, size, dates, type identifier and document kind, directory
// listing and copy names. Stateless; callable from any thread. Failures are reported through ErrorManagement.
namespace FileInformation {

// --- existence and attributes ---
[[nodiscard]] bool fileExist(const QString& path);
// False also when the attributes cannot be read (which shows "Unexpected Error : localizedModification : ...").
[[nodiscard]] bool isDirectory(const QString& path);
[[nodiscard]] std::optional<QDateTime> modificationDate(const QString& path);
// Nothing marks a directory as excluded from backups here: true, doing nothing.
[[nodiscard]] inline bool addSkipBackupAttribute(const QString&) {
    return true;
}

// --- listing ---
// The entries of the directory (one level, full paths), hidden ones (".name") skipped; nothing when the listing
// fails, which is reported with `context`.
[[nodiscard]] std::optional<QStringList>
contentOfDirectory(const QString& path, const QString& context = QStringLiteral("contentOfDirectory"));

// The same listing without reporting a failure.
[[nodiscard]] std::optional<QStringList> listDirectory(const QString& path);

// Copies the file or directory to the target; fails when something exists there. A failure is reported with the
// context "copyItemToURL".
bool copyItemToURL(const QString& path, const QString& target);

// --- sizes ---
// 0 when nothing exists; a file's size; a directory's files summed recursively (hidden entries excluded).
[[nodiscard]] qint64 sizeInBytes(const QString& path);
[[nodiscard]] qint64 getDirectoryFileSize(const QString& directory);
// "%i bytes", "%1.1f KB", "%1.1f MB", "%1.1f GB" (thresholds at 1023, computed in single precision).
[[nodiscard]] QString formatSize(qint64 size);
[[nodiscard]] std::optional<QString> localizedSize(const QString& path);
[[nodiscard]] std::optional<QString> localizedModificationDate(const QString& path);
// Recursive file count below the path; a plain file counts as 1, a missing path as 0.
[[nodiscard]] qint64 nbFiles(const QString& path);
// Every entry below the path that is not a folder, hidden ones and links included; a missing path holds 0.
// Nothing when any folder below it cannot be listed: an unknown count is never taken for an empty tree.
[[nodiscard]] std::optional<qint64> nbFilesIncludingHidden(const QString& path);
// Removes the folder and the folders below it when the whole tree is proved to hold no file (as above). The
// folders then go one empty folder at a time, so a file that arrives meanwhile stops the removal and stays.
[[nodiscard]] bool removeEmptyFolderTree(const QString& path);

// --- cloud folders ---
// Whether the path lies in the cloud container (its last component appears in the path).
[[nodiscard]] bool isIniCloud(const QString& path);
// The synchronised folders are plain folders on disk: a file is downloaded when it exists.
[[nodiscard]] inline bool isDownloaded(const QString& path) {
    return fileExist(path);
}
[[nodiscard]] inline bool downloadFileIfNotAvailable(const QString&) {
    return true;
}

// --- comparison and names ---
// True exactly when both modification dates are known and this one is strictly earlier.
[[nodiscard]] bool isOlderThan(const QString& path, const QString& other);
// The path itself when free, else "<name> - Copy.<extension>" beside it, again until free.
[[nodiscard]] QString URLAppendedByCopyIfAlreadyExisting(const QString& path);
// The path with every occurrence of `part` replaced; nothing when the result is empty.
[[nodiscard]] std::optional<QString> replaceURLPart(const QString& path, const QString& part,
                                                    const QString& replacement);

// --- pasteboard ---
// Every location the data holds (web addresses as well as files).
[[nodiscard]] QList<QUrl> urlsFromPasteBoard(const QMimeData* pasteboard);
[[nodiscard]] bool isPasteBoardContainingItemsInformation(const QMimeData* pasteboard);

// --- type identifiers and document kinds ---
[[nodiscard]] QString UTI(const QString& path);
[[nodiscard]] QStringList imageUTI();
[[nodiscard]] QStringList PDFUTI();
[[nodiscard]] QStringList videoUTI();
[[nodiscard]] QStringList otherUTI();
// The family of kind 1, 4, 5 or 6; empty for any other kind.
[[nodiscard]] QStringList listOfUTIForDocType(int kind);
[[nodiscard]] bool utiConformToDocType(const QString& identifier, int kind);
// The supported families on this platform: images and videos.
[[nodiscard]] QStringList listOfSupportedUTI();
[[nodiscard]] bool isFileSupported(const QString& path);
// The kind of a file from its name alone (nothing is read).
[[nodiscard]] DocumentType documentType(const QString& path);
[[nodiscard]] int docType(const QString& path);

} // namespace FileInformation
