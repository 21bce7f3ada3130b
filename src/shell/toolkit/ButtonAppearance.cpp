/*
 * Sets the text, font and colour of button titles. The two named styles pick a palette colour and
 * meet in applyStyle(), which sets the font and then uses the public text and colour setters; a
 * null button is ignored throughout.
 */
#include "shell/toolkit/ButtonAppearance.h"

#include <QAbstractButton>
#include <QApplication>

void ButtonAppearance::setTextValue(QAbstractButton* button, const QString& text) {
    if (button)
        button->setText(text.isNull() ? QString() : text);
}

void ButtonAppearance::applyStyle(QAbstractButton* button, const QString& text, const QColor& color) {
    if (!button)
        return;
    // Starts from the application's font for this kind of widget, so bold or italic set on the
    // button earlier is dropped.
    QFont font = QApplication::font(button);
    font.setPointSizeF(13.0);
    button->setFont(font);
    setTextValue(button, text);
    setButtonTitleColor(button, color);
}

void ButtonAppearance::doneTextStyleWithText(QAbstractButton* button, const QString& text) {
    // The palette is read before applyStyle() can check the button, hence the test here; the
    // invalid colour is never used.
    applyStyle(button, text, button ? button->palette().color(QPalette::Link) : QColor());
}

void ButtonAppearance::regularTextStyleWithText(QAbstractButton* button, const QString& text) {
    applyStyle(button, text, button ? button->palette().color(QPalette::ButtonText) : QColor());
}

void ButtonAppearance::setButtonTitle(QAbstractButton* button, const QString& text, int style) {
    if (style == DoneStyle)
        doneTextStyleWithText(button, text);
    else if (style == RegularStyle)
        regularTextStyleWithText(button, text);
}

void ButtonAppearance::setButtonTitleColor(QAbstractButton* button, const QColor& color) {
    // An invalid colour leaves the present one in place.
    if (!button || !color.isValid())
        return;
    // Works on a copy of the button's palette so that its other roles survive.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::WindowText, color);
    button->setPalette(palette);
}
