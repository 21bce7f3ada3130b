#pragma once

#include "shell/toolkit/BackgroundStyle.h"

#include <QColor>
#include <QPushButton>

// A flat button in a row whose title is an icon-font glyph, white on a selected (dark) row and black elsewhere,
// centred and shortened in the middle when the button is too narrow.
class CustomRecessButton : public QPushButton {
    Q_OBJECT
public:
    explicit CustomRecessButton(QWidget* parent = nullptr);

    void setBackgroundStyle(BackgroundStyle style);
    [[nodiscard]] BackgroundStyle bckStyle() const { return bckStyle_; }

    [[nodiscard]] static QColor textColorForBackgroundStyle(BackgroundStyle style);
    // The title as drawn now: the icon font at the button's point size (the button's font when the icon font
    // is missing), the colour of the row's style, the text fitted to `width`.
    struct Title {
        QString text;
        QFont font;
        QColor color;
    };
    [[nodiscard]] Title attributedStringWithText(const QString& text, BackgroundStyle style, int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BackgroundStyle bckStyle_ = BackgroundStyle::Light;
};
