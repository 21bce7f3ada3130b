#pragma once

#include <QRectF>
#include <QString>

#include <functional>

// Small text operations shared across the model: address fix-up, rectangles written as text and the card-layout
// frame conversion, case- and accent-insensitive tests, masked and truncated texts, occurrence counts.
namespace StringUtil {

// Folds a text for comparisons that ignore case, accents and character width: compatibility decomposition,
// combining marks dropped, then lower-cased. Every insensitive comparison of the model goes through it.
[[nodiscard]] QString foldForSearch(const QString& text);

// An address the browser may open: http, https and ftp only. A text without a scheme gets "https://" in front
// ("ftp://" when it begins with "ftp"); an address with any other scheme (javascript:, file:, data:, ...) gives "".
[[nodiscard]] QString makeUsableUrl(const QString& text);

// The translation of "ON" or "OFF" from the main string table.
[[nodiscard]] QString stringFromBOOL(bool flag);

// "{{x,y},{w,h}}" with each number truncated toward zero.
[[nodiscard]] QString stringFromCGRect(const QRectF& rect);
// Braces dropped, split at ","; four parts give (x, y, w, h) read as integers, anything else the zero rectangle.
[[nodiscard]] QRectF CGRectFromString(const QString& text);
// A card-layout frame (540 x 340 space, origin top left) converted to the desktop card (247 high, origin bottom
// left), each value truncated toward zero.
[[nodiscard]] QRectF CGRectFromStringiOStoMacOS(const QString& text);

// NO for a null or empty prefix/suffix.
[[nodiscard]] bool startWith(const QString& text, const QString& prefix);
[[nodiscard]] bool endWith(const QString& text, const QString& suffix);
// NO for a null needle, YES for "", else the insensitive containment test.
[[nodiscard]] bool contain(const QString& text, const QString& needle);

[[nodiscard]] QString stringByAllowingOnlyCharactersInSet(const QString& text,
                                                          const std::function<bool(QChar)>& allowed);
// One bullet (U+2022) per UTF-16 unit.
[[nodiscard]] QString securedText(const QString& text);
[[nodiscard]] QString truncateMiddleFromNbChar(const QString& text, int n);
[[nodiscard]] QString lowercaseFirstLetter(const QString& text);
[[nodiscard]] QString uppercaseFirstLetter(const QString& text);
// Non-overlapping occurrences of the needle, ignoring case and accents; 0 for an empty needle.
[[nodiscard]] int numberOfOccurrencesOfString(const QString& text, const QString& needle);

} // namespace StringUtil
