#pragma once

#include <QString>

// The raw file-system steps under the file operations of the safe, each all or nothing and none reporting: the
// callers decide what to report.
class FileOperations {
public:
    // Moves a file or directory; fails when anything exists at the target (never replaces it). Across file
    // systems the content is copied, then the source removed; a copy that cannot be completed is removed again.
    [[nodiscard]] static bool moveWithoutReplacing(const QString& from, const QString& to, QString* error = nullptr);
    // Copies a file or a directory tree; fails when anything exists at the target or when the source is or holds
    // a symbolic link. A copy that cannot be completed is removed again.
    [[nodiscard]] static bool copyWithoutReplacing(const QString& from, const QString& to, QString* error = nullptr);
    // Removes a file, a link or a directory with its content; true when nothing is left at the path.
    static bool remove(const QString& path, QString* error = nullptr);
    // Whether anything, a dangling link included, exists at the path.
    [[nodiscard]] static bool exists(const QString& path);
};
