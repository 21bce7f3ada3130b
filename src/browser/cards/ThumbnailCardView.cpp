/*
 * Paints the base card first and then, while the selection flag is set, strokes a ring over it.
 * setSelected only stores the flag and schedules a repaint. The ring's geometry comes from a
 * static function kept apart from the drawing, so it can be computed without a widget or a
 * painter.
 */
#include "browser/cards/ThumbnailCardView.h"

#include "shell/toolkit/ColorQuiVern.h"

#include <QPainter>

ThumbnailCardView::ThumbnailCardView(QWidget* parent) : MacCardView(parent) {}

void ThumbnailCardView::setSelected(bool selected) {
    isSelected_ = selected;
    update();
}

ThumbnailCardView::Ring ThumbnailCardView::ringFor(const QRectF& face, double ratio, int style) {
    Ring ring;
    ring.width = 8 * ratio;
    ring.radius = style == CornerRadiusStyle ? 20 * ratio : 0;
    // A pen is centred on its path, so the path lies half a width outside the face and the ring's
    // inner edge meets the face's edge: at ratio 0.5 the ring is 4 wide and the rectangle grows by
    // 2 on each side.
    const double half = ring.width / 2;
    ring.rect = face.adjusted(-half, -half, half, half);
    return ring;
}

void ThumbnailCardView::drawFocusRing(QPainter& painter, const Ring& ring) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Never thinner than a hairline that can still be seen on a small card.
    painter.setPen(QPen(ColorQuiVern::yellowSelectionColor(), qMax(2.0, ring.width)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring.rect, ring.radius, ring.radius);
    painter.restore();
}

void ThumbnailCardView::paintEvent(QPaintEvent* event) {
    MacCardView::paintEvent(event);
    if (isSelected_) {
        QPainter painter(this);
        drawFocusRing(painter, focusRing());
    }
}
