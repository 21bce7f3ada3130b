/*
 * A palette of fixed colours, built by one factory that clamps its components and returns the
 * QColor by value, so callers share no state.
 */
#pragma once

#include <QColor>

// The application's colour palette (components on the 0-255 scale, all opaque).
class ColorQuiVern {
public:
    [[nodiscard]] static QColor colorWithIntegerRed(int red, int green, int blue, int alpha = 255);
    // Values outside the scale move to its nearer end: 300 becomes 255 and -5 becomes 0, so QColor
    // is not handed a component it would reject.
    [[nodiscard]] static int integerForColor(int component) { return qBound(0, component, 255); }

    [[nodiscard]] static QColor yellowSelectionColor() { return colorWithIntegerRed(255, 222, 0); }
    [[nodiscard]] static QColor darkBlueGradient() { return colorWithIntegerRed(32, 94, 193); }
    [[nodiscard]] static QColor lightBlueGradient() { return colorWithIntegerRed(91, 146, 234); }
    [[nodiscard]] static QColor greenForOKColor() { return colorWithIntegerRed(17, 134, 17); }
    [[nodiscard]] static QColor redForBadColor() { return colorWithIntegerRed(180, 0, 0); }
    [[nodiscard]] static QColor quiVernDefaultBlue() { return colorWithIntegerRed(54, 129, 189); }
    [[nodiscard]] static QColor quiVernDisableGray() { return colorWithIntegerRed(220, 220, 220); }
};
