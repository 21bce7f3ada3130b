#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Giving a finished file its public name. The file is synced to disk first, then renamed once: a reader of the
// name sees either the old file or the complete new one, never a partial or empty file, and nothing is copied
// under the name (a rename that fails leaves the name as it was).
namespace FilePublish {

// Writes the file's content through to the disk.
[[nodiscard]] bool syncFile(const QString& path, QString* error = nullptr);

// Renames `from` to `to` on the same file system. With `replace`, a file at `to` is replaced in the same step (it
// stays whole until then); without it, a file at `to` makes the call fail and stays untouched. The folder is synced
// afterwards. `crossDevice` is set when the two lie on different file systems (nothing was changed then).
[[nodiscard]] bool renameFile(const QString& from, const QString& to, bool replace, QString* error = nullptr,
                              bool* crossDevice = nullptr);

// Tests stand in for the system's rename: the function answers 0 or an errno value.
using RenameFunction = std::function<int(const QByteArray& from, const QByteArray& to, bool replace)>;
void setRenameForTesting(RenameFunction rename);

} // namespace FilePublish
