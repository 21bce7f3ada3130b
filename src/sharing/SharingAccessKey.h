#pragma once

#include <QString>

// The six-digit access key of a share.
namespace SharingAccessKey {

// Six digits, each drawn uniformly from the system's random source; leading zeros stay.
[[nodiscard]] QString generate();
// Exactly six ASCII digits.
[[nodiscard]] bool isValid(const QString& key);
// "123 456": a blank after the third digit, as the result view shows it.
[[nodiscard]] QString display(const QString& key);

} // namespace SharingAccessKey
