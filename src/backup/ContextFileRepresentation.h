#pragma once

#include <QString>
#include <QStringList>

// A store directory read as plain files: its "RootUserDocument" tree of category and item directories.
namespace ContextFileRepresentation {

// The directory followed by "RootUserDocument", whether it exists or not.
[[nodiscard]] QString rootFileStructure(const QString& path);
// Whether rootFileStructure() exists.
[[nodiscard]] bool isContext(const QString& path);
// The entries of the tree that pass CategoryFileRepresentation::isCategory, in listing order.
[[nodiscard]] QStringList categoriesFileRepresentation(const QString& path);
// The item directories of all those categories; 0 without a tree.
[[nodiscard]] qint64 itemCount(const QString& path);

} // namespace ContextFileRepresentation
