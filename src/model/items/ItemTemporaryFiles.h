#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Clear copies of an item's documents and card for previews, printing, drags and exports. They live only in the
// per-user temporary directory of mode 0700 ("TEMP_UNENCRYPTED"), one folder per item id, under a name made from
// the last component of the document's file name or the title (a name such as "../../x" stays inside). They are
// removed after use and when the safe locks.
class ItemTemporaryFiles {
public:
    // What an export really did.
    struct ExportResult {
        enum Outcome { Exported, AlreadyExported, Failed };
        Outcome outcome = Failed;
        QString path;    // where the document is now (exported or found), "" on failure
        QString message; // why it failed
    };

    // "TEMP_UNENCRYPTED/<item id>"; "" unless the id has the UUID form.
    [[nodiscard]] static QString temporaryDirectory(const QString& itemId);
    // A single safe path component from a file name or a title: its last component, without control characters,
    // never "", "." or "..".
    [[nodiscard]] static QString sanitizedFileName(const QString& name);
    // A document's copy is named after its file name, a card's after the title with ".png".
    [[nodiscard]] static QString temporaryPath(const QString& itemId, const QString& name, bool isDocument);

    // Writes the clear bytes to the temporary path (mode 0600, atomically) unless a copy at least as new as
    // `itemModified` is already there; the path, or none when nothing could be written.
    [[nodiscard]] static std::optional<QString> writeClearCopy(const QString& itemId, const QString& name,
                                                               bool isDocument, const QByteArray& clearBytes,
                                                               const QDateTime& itemModified = QDateTime());
    // Decrypts an item's stored file in memory and writes its clear copy; none when the key is missing or the file
    // is damaged (nothing is written then).
    [[nodiscard]] static std::optional<QString> fileNotEncryptedOnDisk(const QString& itemId, const QString& name,
                                                                       const QString& encryptedPath,
                                                                       const QString& deviceId,
                                                                       const QDateTime& itemModified = QDateTime());
    // A package (a folder kept as a zip archive): the archive is decrypted in memory, unpacked inside the item's
    // temporary folder (entries that would land outside are refused) and the package folder ends at the temporary
    // path of its name; the folder's path, or none when the archive is damaged or holds no such folder.
    [[nodiscard]] static std::optional<QString> packageNotEncryptedOnDisk(const QString& itemId, const QString& name,
                                                                          const QString& encryptedPath,
                                                                          const QString& deviceId,
                                                                          const QDateTime& itemModified = QDateTime());
    // Removes the item's temporary folder.
    static void clearFileNotEncryptedOnDiskIfNecessary(const QString& itemId);
    // The safe locked or the application quits: every clear copy goes.
    static void clearAllFilesNotEncryptedOnDisk();

    // The title (its last component, as sanitizedFileName) followed by ".jpg"; "card.jpg" without a title.
    [[nodiscard]] static QString fileNameForCardExportInMail(const QString& title);

    // Moves the clear copy into the directory under its own name; when that name is taken by another file,
    // "<item id>-<name>", then "<item id>-<name> 2", ... A file with the same content already there counts as
    // exported (the copy stays). Failures are reported and leave the clear copy where it was.
    [[nodiscard]] static ExportResult exportFileWithURL(const QString& file, const QString& directory,
                                                        const QString& itemId);
};
