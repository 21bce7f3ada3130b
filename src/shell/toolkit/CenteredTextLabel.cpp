/*
 * Keeps a label's vertical alignment in step with its wrapping and its centring flag. Each setter
 * stores its value first and then calls applyAlignment(), which derives the alignment from both.
 */
#include "shell/toolkit/CenteredTextLabel.h"

#include <QEvent>

CenteredTextLabel::CenteredTextLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    applyAlignment();
}

void CenteredTextLabel::setNeedVerticalCenter(bool centre) {
    needVerticalCenter_ = centre;
    applyAlignment();
}

void CenteredTextLabel::setWrapping(bool wrap) {
    setWordWrap(wrap);
    applyAlignment();
}

QRect CenteredTextLabel::centredTitleRect(const QRect& bounds, const QRect& titleRect, int naturalHeight) {
    QRect rect = titleRect;
    // With bounds at y 10, 40 high, and a text 16 high, the top is 10 + 24 / 2 = 22. A text taller
    // than the bounds starts above them.
    rect.moveTop(bounds.y() + (bounds.height() - naturalHeight) / 2);
    return rect;
}

void CenteredTextLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyAlignment();
}

void CenteredTextLabel::applyAlignment() {
    // Only the vertical part is replaced; a horizontal alignment set by the owner is kept.
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    setAlignment(horizontal | (centresText() ? Qt::AlignVCenter : Qt::AlignTop));
}
