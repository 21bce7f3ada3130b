#include "browser/outline/CategoryCellView.h"

#include "browser/outline/CategoryOutlineModel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

CategoryCellView::CategoryCellView(QObject* parent) : QStyledItemDelegate(parent) {}

CategoryCellView::Badge CategoryCellView::badgeFor(const QString& badgeText) {
    if (badgeText == QStringLiteral("--")) {
        return Badge::Lock;
    }
    bool number = false;
    const qlonglong count = badgeText.toLongLong(&number);
    return number && count > 0 ? Badge::Count : Badge::None;
}

QSize CategoryCellView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool section = index.data(CategoryOutlineModel::IsSectionRole).toBool();
    return {option.rect.width(), section ? SectionHeight : CategoryHeight};
}

void CategoryCellView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.data(CategoryOutlineModel::IsSectionRole).toBool()) {
        QFont font = option.font;
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() - 1);
        painter->setFont(font);
        painter->setPen(QColor(110, 118, 130));
        painter->drawText(row.adjusted(10, 0, -8, 0), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(text, Qt::ElideRight, row.width() - 18));
        painter->restore();
        return;
    }
    if (selected) {
        painter->fillRect(row, option.palette.color(QPalette::Highlight));
    }
    const QColor ink = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
    int x = row.x() + 8;
    if (!icon.isNull()) {
        const QRect iconRect(x, row.y() + (row.height() - 20) / 2, 20, 20);
        painter->drawImage(iconRect, icon.scaled(iconRect.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    x += 28;
    const QString badge = index.data(CategoryOutlineModel::BadgeTextRole).toString();
    const int badgeSpace = badgeFor(badge) == Badge::None ? 0 : 44;
    painter->setFont(option.font);
    painter->setPen(ink);
    const QRect textRect(x, row.y(), row.right() - x - badgeSpace - 4, row.height());
    // Category names are user text: drawn as plain text, never interpreted.
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    drawBadge(painter, row, badge, selected);
    painter->restore();
}

void CategoryCellView::drawBadge(QPainter* painter, const QRect& row, const QString& text, bool selected) {
    const Badge kind = badgeFor(text);
    if (kind == Badge::None) {
        return;
    }
    const QColor fill = selected ? QColor(255, 255, 255, 210) : QColor(150, 160, 175);
    const QColor ink = selected ? QColor(60, 70, 85) : QColor(Qt::white);
    if (kind == Badge::Lock) {
        // A small padlock: shackle arc over a rounded body.
        const QPointF c(row.right() - 22, row.center().y() + 2);
        painter->setPen(QPen(fill, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawArc(QRectF(c.x() - 5, c.y() - 11, 10, 12), 0, 180 * 16);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(c.x() - 7, c.y() - 4, 14, 10), 2, 2);
        return;
    }
    QFont font = painter->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() - 1.5);
    const QFontMetrics metrics(font);
    const int width = qMax(24, metrics.horizontalAdvance(text) + 12);
    const QRectF pill(row.right() - 8 - width, row.center().y() - 9, width, 18);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(pill, 9, 9);
    painter->setFont(font);
    painter->setPen(ink);
    painter->drawText(pill, Qt::AlignCenter, text);
}
