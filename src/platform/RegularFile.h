#pragma once

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

// Reads files that come from outside (a synchronised folder, a peer): only a regular file is read, never the file
// a symbolic link points to, and never more than the caller's limit.
namespace RegularFile {

inline constexpr qint64 unlimited = std::numeric_limits<qint64>::max();

// The whole content; nothing, with a message naming the path, when the path is a link, not a regular file,
// larger than `maxBytes` or unreadable.
[[nodiscard]] std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error = nullptr);

} // namespace RegularFile
