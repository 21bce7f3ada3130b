/*
 * Paints a push button in two passes: the style draws the bevel from an option stripped of text
 * and icon, then the title is drawn over it in the icon font. The background style picks the
 * title's colour, and setting it schedules a repaint.
 */
#include "shell/toolkit/CustomRecessButton.h"

#include "model/text/iconFont.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

CustomRecessButton::CustomRecessButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
}

void CustomRecessButton::setBackgroundStyle(BackgroundStyle style) {
    bckStyle_ = style;
    update();
}

QColor CustomRecessButton::textColorForBackgroundStyle(BackgroundStyle style) {
    return style == BackgroundStyle::Dark ? QColor(Qt::white) : QColor(Qt::black);
}

CustomRecessButton::Title CustomRecessButton::attributedStringWithText(const QString& text, BackgroundStyle style,
                                                                       int width) const {
    Title title;
    title.font = iconFont::iconFontAtSize(font().pointSizeF()).value_or(font());
    title.color = textColorForBackgroundStyle(style);
    // The text is measured in the font it will be drawn with, and a negative width counts as zero.
    title.text = QFontMetrics(title.font).elidedText(text, Qt::ElideMiddle, qMax(0, width));
    return title;
}

void CustomRecessButton::paintEvent(QPaintEvent*) {
    // The bevel as a plain button draws it, then the title rebuilt for the row's style.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Without this the style would draw its own title and icon beneath the one painted below.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const Title title = attributedStringWithText(text(), bckStyle_, room.width());
    painter.setFont(title.font);
    painter.setPen(title.color);
    painter.drawText(room, Qt::AlignCenter | Qt::TextSingleLine, title.text);
}
