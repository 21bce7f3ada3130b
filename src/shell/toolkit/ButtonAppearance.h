#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;

// Titles of buttons: nil-safe text and the two title styles (a "done" title in the accent blue, a regular one in
// the text colour), both 13 points, centred.
class ButtonAppearance {
public:
    enum Style { DoneStyle = 0, RegularStyle = 1 };

    // A null text shows an empty title.
    static void setTextValue(QAbstractButton* button, const QString& text);
    static void doneTextStyleWithText(QAbstractButton* button, const QString& text);
    static void regularTextStyleWithText(QAbstractButton* button, const QString& text);
    // Any other style changes nothing.
    static void setButtonTitle(QAbstractButton* button, const QString& text, int style);
    // Keeps the title's font (bold stays bold) and changes its colour only.
    static void setButtonTitleColor(QAbstractButton* button, const QColor& color);

private:
    static void applyStyle(QAbstractButton* button, const QString& text, const QColor& color);
};
