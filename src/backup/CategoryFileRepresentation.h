#pragma once

#include <QString>
#include <QStringList>

// A category directory read as plain files: "c_" followed by the category's identifier, holding its item
// directories.
namespace CategoryFileRepresentation {

// The last path component has at least four characters and begins with "c_" (the identifier is not checked).
[[nodiscard]] bool isCategory(const QString& path);
// The entries of the directory that pass ItemFileRepresentation::isItem, in listing order (hidden entries left
// out); empty when the directory cannot be listed.
[[nodiscard]] QStringList itemsFileRepresentation(const QString& path);

} // namespace CategoryFileRepresentation
