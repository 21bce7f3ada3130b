#include "browser/cards/ThumbnailCardDelegate.h"

#include "browser/list/ItemListModel.h"
#include "model/items/ItemInterationController.h"
#include "shell/toolkit/ColorQuiVern.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr double kReferenceWidth = 540.0;
} // namespace

ThumbnailCardDelegate::ThumbnailCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int ThumbnailCardDelegate::columnsForWidth(int width) {
    return qMax(1, width / ColumnWidth);
}

double ThumbnailCardDelegate::marginWidthForWidth(int width) {
    const double column = double(width) / columnsForWidth(width);
    return qMax(0.0, (column - CardWidth) / 2.0);
}

ThumbnailCardDelegate::Ring ThumbnailCardDelegate::ringFor(const QRectF& face, int style) {
    const double ratio = face.width() / kReferenceWidth;
    Ring ring;
    ring.width = 8 * ratio;
    ring.radius = style == 1 ? 20 * ratio : 0;
    const double half = ring.width / 2;
    ring.rect = face.adjusted(-half, -half, half, half);
    return ring;
}

QRectF ThumbnailCardDelegate::cardRect(const QRect& cell) const {
    return QRectF(cell.x() + (cell.width() - CardWidth) / 2.0, cell.y() + MarginHeight, CardWidth, CardHeight);
}

QSize ThumbnailCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {int(CardWidth + 2 * marginWidth_), CardHeight + 2 * MarginHeight + TitleHeight};
}

void ThumbnailCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = cardRect(option.rect);
    const QImage picture = index.data(ItemListModel::CardPictureRole).value<QImage>();
    QRectF face = card;
    if (!picture.isNull()) {
        const QSizeF fitted = QSizeF(picture.size()).scaled(card.size(), Qt::KeepAspectRatio);
        face = QRectF(card.center().x() - fitted.width() / 2, card.center().y() - fitted.height() / 2, fitted.width(),
                      fitted.height());
        painter->drawImage(face, picture);
    } else {
        painter->setPen(QColor(200, 200, 200));
        painter->setBrush(QColor(245, 245, 245));
        painter->drawRoundedRect(card, 6, 6);
    }
    if (option.state & QStyle::State_Selected) {
        const auto item = index.data(ItemListModel::ItemRole).value<ItemListModel::ItemPtr>();
        const Ring ring = ringFor(face, item ? item->macCardStyle() : 0);
        QPen pen(ColorQuiVern::yellowSelectionColor(), qMax(2.0, ring.width));
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(ring.rect, ring.radius, ring.radius);
    }
    if (index.data(ItemListModel::FavoriteRole).toBool()) {
        painter->setPen(ColorQuiVern::yellowSelectionColor().darker(120));
        QFont star = option.font;
        star.setPointSizeF(star.pointSizeF() + 3);
        painter->setFont(star);
        painter->drawText(QRectF(face.right() - 24, face.top() + 2, 22, 22), Qt::AlignCenter, QStringLiteral("\u2605"));
    }
    const QRectF title(option.rect.x() + 4, card.bottom() + 4, option.rect.width() - 8, TitleHeight);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString text =
        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(title.width()));
    // Titles are drawn as plain text whatever they hold.
    painter->drawText(title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
}

void ThumbnailCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const {
    const QRectF card = cardRect(option.rect);
    editor->setGeometry(QRect(option.rect.x() + 4, int(card.bottom()) + 2, option.rect.width() - 8, TitleHeight));
}
