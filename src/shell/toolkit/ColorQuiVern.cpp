/*
 * Builds a QColor from integer components, clamping all four before construction.
 */
#include "shell/toolkit/ColorQuiVern.h"

QColor ColorQuiVern::colorWithIntegerRed(int red, int green, int blue, int alpha) {
    return QColor(integerForColor(red), integerForColor(green), integerForColor(blue), integerForColor(alpha));
}
