#pragma once

#include <QFont>
#include <QString>

// Named fonts with a fallback: a family the system does not have gives the system font of the same size, so a
// caller always gets a font.
namespace FontUtils {

[[nodiscard]] QFont fontCustomWithName(const QString& name, double pointSize);

[[nodiscard]] QFont icomoonWithSize(double pointSize);
[[nodiscard]] QFont lucidaGrandeWithSize(double pointSize);
[[nodiscard]] QFont lucidaGrandeBoldWithSize(double pointSize);
[[nodiscard]] QFont myriadWithSize(double pointSize);
[[nodiscard]] QFont myriadBoldWithSize(double pointSize);
[[nodiscard]] QFont myriadBoldCondensedWithSize(double pointSize);
[[nodiscard]] QFont myriadBoldCondensedItalicWithSize(double pointSize);
[[nodiscard]] QFont myriadCondensedWithSize(double pointSize);
[[nodiscard]] QFont myriadCondensedItalicWithSize(double pointSize);
[[nodiscard]] QFont myriadItalicWithSize(double pointSize);
[[nodiscard]] QFont myriadSemiboldWithSize(double pointSize);
[[nodiscard]] QFont myriadSemiboldItalicWithSize(double pointSize);
[[nodiscard]] QFont helveticaWithSize(double pointSize);
[[nodiscard]] QFont helveticaLightWithSize(double pointSize);
[[nodiscard]] QFont helveticaLightObliqueWithSize(double pointSize);
[[nodiscard]] QFont helveticaObliqueWithSize(double pointSize);
[[nodiscard]] QFont helveticaBoldWithSize(double pointSize);
[[nodiscard]] QFont helveticaBoldObliqueWithSize(double pointSize);

} // namespace FontUtils
