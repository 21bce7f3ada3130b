/*
 * Paints a pop-up button by hand: an optional bezel, then icon, elided title and arrow. The bezel
 * is a picture of a hidden, checked child button, rendered into this widget's painter at its
 * current size. setBordered and the pressed state decide whether the bezel appears.
 */
#include "shell/toolkit/RQRecessedPopUpButtonCell.h"

#include "model/text/iconFont.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>

RQRecessedPopUpButtonCell::RQRecessedPopUpButtonCell(QWidget* parent) : QToolButton(parent) {
    recessedButton_ = new QToolButton(this);
    recessedButton_->setObjectName(QStringLiteral("recessedButton"));
    // This property is what the scope bar's style sheet matches to give the button its recessed
    // look; a child button inherits that sheet from the bar.
    recessedButton_->setProperty("scopeRecessed", true);
    recessedButton_->setGeometry(0, 0, 30, 20);
    recessedButton_->setCheckable(true);
    recessedButton_->setChecked(true);
    recessedButton_->setFont(iconFont::iconFontAtSize(13).value_or(font()));
    recessedButton_->hide();
}

void RQRecessedPopUpButtonCell::setBordered(bool bordered) {
    if (bordered == bordered_)
        return;
    bordered_ = bordered;
    update();
}

void RQRecessedPopUpButtonCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (bordered_ || isDown())
        drawBezelWithFrame(painter, rect());
    drawTitleWithFrame(painter, rect());
}

void RQRecessedPopUpButtonCell::drawBezelWithFrame(QPainter& painter, const QRect& frame) {
    recessedButton_->resize(frame.size());
    // The shift moves the child's picture to the frame's corner, and the restore afterwards keeps
    // it from moving the title too.
    painter.save();
    painter.translate(frame.topLeft());
    recessedButton_->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.restore();
}

void RQRecessedPopUpButtonCell::drawTitleWithFrame(QPainter& painter, const QRect& frame) {
    // One point lower than a released button would draw it.
    const QRect content = frame.adjusted(6, 1, -14, 1);
    int x = content.left();
    if (!icon().isNull()) {
        const QSize size = iconSize().boundedTo(QSize(16, 16));
        const QPixmap pixmap = icon().pixmap(size, devicePixelRatioF());
        painter.drawPixmap(x, content.top() + (content.height() - size.height()) / 2, pixmap);
        x += size.width() + 4;
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.setFont(font());
    // QRect::right() is the last pixel inside, hence the + 1. In a frame 100 wide starting at 0
    // the content runs from 6 to 85, which leaves 80 pixels for text, or 60 after a 16 pixel icon
    // and its gap of 4.
    const QRect textRect(x, content.top(), content.right() - x + 1, content.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    // The pop-up's arrow at the right end.
    const QPointF tip(frame.right() - 7.5, frame.center().y() + 3.0);
    // The arrow spans from 11 to 4 pixels left of the frame's right edge, inside the 14 pixels
    // withheld from the title.
    QPainterPath arrow;
    arrow.moveTo(tip.x() - 3.5, tip.y() - 3.5);
    arrow.lineTo(tip);
    arrow.lineTo(tip.x() + 3.5, tip.y() - 3.5);
    painter.setPen(QPen(palette().color(QPalette::ButtonText), 1.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
}
