#pragma once

#include <QString>

// A package (a document that is a folder) kept as one file: a zip archive without password whose entries all lie
// under one top folder named after the package.
class PackageDocument {
public:
    // The top folder's name for a package name: blanks become "_" and diacritics are removed
    // ("My Résumé.pages" gives "My_Resume.pages"). Other characters stay as they are.
    [[nodiscard]] static QString folderName(const QString& packageName);

    // Zips `directory` into a new archive at `archivePath` (deflate, no password): every file that is not hidden,
    // under folderName(directory's name) + "/" + its relative path, dated with its modification time. On failure
    // nothing is left at `archivePath` and `error` says why.
    [[nodiscard]] static bool zipDirectory(const QString& directory, const QString& archivePath,
                                           QString* error = nullptr);

    // Extracts the archive into `directory`, replacing files of the same names; an archive with an entry that
    // would land outside `directory` is refused before anything is written.
    [[nodiscard]] static bool unzipDocument(const QString& archivePath, const QString& directory,
                                            QString* error = nullptr);
};
