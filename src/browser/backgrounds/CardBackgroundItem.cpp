/*
 * Draws one background tile and turns mouse and keyboard input into a single clicked signal. The
 * tile doesn't select itself on a click; its owner answers the signal by setting the selected
 * state, which triggers a repaint. The miniature is loaded once at construction, and painting uses
 * that copy.
 */
#include "browser/backgrounds/CardBackgroundItem.h"

#include "store/files/iOSMacImage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The ring's width, also used as its distance from the card. Tile size and painting both derive
// from it and must change together.
constexpr int kRing = 3;
constexpr qreal kCornerRadius = 8.0;

} // namespace

// The miniature is read from the entry, so the entry member has to stay declared before it.
CardBackgroundItem::CardBackgroundItem(const QVariantMap& entry, QWidget* parent)
    : QWidget(parent), entry_(entry), miniature_(image()) {
    setObjectName(QStringLiteral("cardBackgroundItem"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(fileName());
    setFixedSize(sizeHint());
}

CardBackgroundItem::~CardBackgroundItem() = default;

QImage CardBackgroundItem::image() const {
    return iOSMacImage::imageNamed(entry_.value(QStringLiteral("miniature")).toString());
}

void CardBackgroundItem::setSelected(bool selected) {
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    update();
}

QSize CardBackgroundItem::itemSize() {
    // Each side gets 3 + 2 = 5 pixels, so a 128 by 81 miniature makes a tile of 138 by 91, and
    // selecting it never changes the layout.
    return kMiniatureSize + QSize(2 * (kRing + 2), 2 * (kRing + 2));
}

void CardBackgroundItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = QRectF(rect()).adjusted(kRing + 2, kRing + 2, -(kRing + 2), -(kRing + 2));
    QPainterPath rounded;
    rounded.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.save();
    painter.setClipPath(rounded);
    if (miniature_.isNull())
        painter.fillRect(card, palette().color(QPalette::Mid));
    else
        painter.drawImage(card, miniature_);
    // The clip is lifted before the outline is drawn, since it would cut off the outer half of the
    // line.
    painter.restore();
    painter.setPen(QPen(palette().color(QPalette::Dark), 1));
    painter.drawPath(rounded);
    if (isSelected_ || hasFocus()) {
        const QColor ring = palette().color(QPalette::Highlight);
        // Selection draws the full ring; keyboard focus alone gets a lighter line one pixel wide,
        // so the two can be told apart.
        painter.setPen(QPen(isSelected_ ? ring : ring.lighter(150), isSelected_ ? kRing : 1));
        painter.drawRoundedRect(card.adjusted(-kRing, -kRing, kRing, kRing), kCornerRadius + kRing,
                                kCornerRadius + kRing);
    }
}

void CardBackgroundItem::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the tile cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void CardBackgroundItem::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    // Other keys go to the base class, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
}
