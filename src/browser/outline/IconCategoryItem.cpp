/*
 * Draws one icon centred on a rounded card and turns a left click or an activating key into
 * clicked(). The item doesn't select itself: its owner calls setSelected(), which triggers a
 * repaint with the ring. The picture is loaded once at construction and reused for each paint.
 */
#include "browser/outline/IconCategoryItem.h"

#include "store/files/iOSMacImage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kRing = 3;
// Room around the card for the ring: it is drawn 2 pixels outside the card with a 3 pixel pen, so
// it reaches 3.5 pixels out, within this margin of 5.
constexpr int kMargin = kRing + 2;
constexpr qreal kCornerRadius = 9.0;
constexpr int kIconInset = 8;

} // namespace

// icon_ is loaded through fileName_, so fileName_ must stay declared before it in the class.
IconCategoryItem::IconCategoryItem(const QString& iconFileName, QWidget* parent)
    : QWidget(parent), fileName_(iconFileName), icon_(image()) {
    setObjectName(QStringLiteral("iconCategoryItem"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

IconCategoryItem::~IconCategoryItem() = default;

QImage IconCategoryItem::image() const {
    return iOSMacImage::imageNamed(fileName_);
}

void IconCategoryItem::setSelected(bool selected) {
    // The chooser sets the state on all its items at each selection; only those that change are
    // repainted.
    if (selected == isSelected_) {
        return;
    }
    isSelected_ = selected;
    update();
}

QSize IconCategoryItem::itemSize() {
    return {kCardSide + 2 * kMargin, kCardSide + 2 * kMargin};
}

void IconCategoryItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    QPainterPath rounded;
    rounded.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(rounded, palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(rounded);
    if (!icon_.isNull()) {
        const QRectF area = card.adjusted(kIconInset, kIconInset, -kIconInset, -kIconInset);
        // The icon keeps its proportions inside a 36 pixel square: one of 72 by 36 is drawn 36 by
        // 18, centred.
        const QSizeF size = QSizeF(icon_.size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.drawImage(target, icon_);
    }
    if (isSelected_ || hasFocus()) {
        const QColor ring = palette().color(QPalette::Highlight);
        // Selection wins over focus: a selected item gets the thick ring, a merely focused one a
        // thin, lighter line.
        painter.setPen(QPen(isSelected_ ? ring : ring.lighter(150), isSelected_ ? kRing : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(-kRing + 1, -kRing + 1, kRing - 1, kRing - 1), kCornerRadius + 2,
                                kCornerRadius + 2);
    }
}

void IconCategoryItem::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the item emits nothing, so a press can be abandoned by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void IconCategoryItem::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
