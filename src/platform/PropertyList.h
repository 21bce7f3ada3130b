#pragma once

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Property lists <-> QVariant. Reads XML and binary property lists; writes XML.
//
// Written (QVariant type -> property-list type):
//   QString                                             -> string (UTF-8; a NUL character is refused)
//   int, uint, qint64, quint64 (up to 2^63-1), short, ushort, long, ulong, char types -> integer (signed 64-bit)
//   double, float                                       -> real
//   bool                                                -> boolean
//   QDateTime (valid)                                   -> date, in whole seconds (the fraction is dropped)
//   QDate (valid)                                       -> date, midnight UTC of that day
//   QByteArray                                          -> data
//   QVariantList, QStringList                           -> array
//   QVariantMap, QVariantHash (keys written sorted)     -> dictionary
// Dates must lie between 1932-12-13T20:45:52Z and 2069-01-19T03:14:07Z (the format's range here); a date
// outside it, an invalid or null value, an unsupported type or a nesting deeper than maxDepth is refused.
//
// Read (property-list type -> QVariant type): string -> QString, integer -> qint64, real -> double,
// boolean -> bool, date -> QDateTime (UTC, whole seconds), data -> QByteArray, array -> QVariantList,
// dictionary -> QVariantMap.
//
// Malformed, truncated or hostile input (too deep, self-referencing or exploding binary structures) gives an
// error message and no value, never a crash.
namespace PropertyList {

// Containers nested deeper than this are refused, in both directions.
inline constexpr int maxDepth = 512;

// Who may read a written file: the process's default (umask), or the owner only (mode 0600; key files,
// settings).
using FileAccess = AtomicFile::Access;

[[nodiscard]] std::optional<QVariant> fromData(const QByteArray& data, QString* error = nullptr);
[[nodiscard]] std::optional<QByteArray> toXml(const QVariant& value, QString* error = nullptr);

[[nodiscard]] std::optional<QVariant> readFile(const QString& path, QString* error = nullptr);
// Atomic: the previous file is replaced only once the new content is complete; on failure it stays as it was.
[[nodiscard]] bool writeFile(const QString& path, const QVariant& value, QString* error = nullptr,
                             FileAccess access = FileAccess::Default);

} // namespace PropertyList
