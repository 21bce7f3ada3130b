/*
 * Paints a centred row of circles, the first filled_ of them solid, and schedules a repaint
 * whenever setFilled stores a new count.
 */
#include "shell/keypads/EntryDots.h"

#include <QPainter>

namespace {
constexpr int kDot = 12;
constexpr int kGap = 14;
} // namespace

EntryDots::EntryDots(int length, QWidget* parent) : QWidget(parent), length_(length) {
    setObjectName(QStringLiteral("entryDots"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void EntryDots::setFilled(int count) {
    filled_ = qBound(0, count, length_);
    update();
}

QSize EntryDots::sizeHint() const {
    return QSize(length_ * kDot + (length_ - 1) * kGap, kDot + 4);
}

void EntryDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Gaps lie only between dots, so a length of 4 gives 4 * 12 + 3 * 14 = 90 pixels.
    const int total = length_ * kDot + (length_ - 1) * kGap;
    const QColor ink = palette().color(QPalette::WindowText);
    int x = (width() - total) / 2;
    for (int i = 0; i < length_; ++i, x += kDot + kGap) {
        painter.setPen(QPen(ink, 1.5));
        painter.setBrush(i < filled_ ? QBrush(ink) : Qt::NoBrush);
        // Insetting by half the 1.5 pen width keeps the outline inside the dot.
        painter.drawEllipse(QRectF(x + 0.75, (height() - kDot) / 2.0 + 0.75, kDot - 1.5, kDot - 1.5));
    }
}
