#pragma once

#include <QString>

// An item directory read as a plain file: "i_" followed by the item's identifier.
namespace ItemFileRepresentation {

// The last path component has at least four characters and begins with "i_" (the identifier is not checked).
[[nodiscard]] bool isItem(const QString& path);

} // namespace ItemFileRepresentation
