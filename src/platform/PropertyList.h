#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Property lists <-> QVariant. Types: QString <-> string, integers (signed 64-bit) <-> integer,
// double <-> real, bool <-> boolean, QDateTime (UTC, whole seconds) <-> date, QByteArray <-> data,
// QVariantList <-> array, QVariantMap <-> dict. Reads XML and binary property lists; writes XML.
// Malformed input yields an error, never a crash.
namespace PropertyList {

[[nodiscard]] std::optional<QVariant> fromData(const QByteArray& data, QString* error = nullptr);
[[nodiscard]] std::optional<QByteArray> toXml(const QVariant& value, QString* error = nullptr);

[[nodiscard]] std::optional<QVariant> readFile(const QString& path, QString* error = nullptr);
// Atomic: the previous file is replaced only once the new content is complete.
[[nodiscard]] bool writeFile(const QString& path, const QVariant& value, QString* error = nullptr);

} // namespace PropertyList
