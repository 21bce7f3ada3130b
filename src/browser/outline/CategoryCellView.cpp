/*
 * Paints the outline's category rows from the model's roles and keeps no state between calls. A
 * paint settles the right side first: the badge is drawn, its width fixes where the text must
 * stop, and contentFor then decides between one centred name and a name over a detail line. The
 * choice of badge, row content and badge colours sits in static functions that need no painter.
 * Ink, picture variant and badge colours all follow from whether the row is selected.
 */
#include "browser/outline/CategoryCellView.h"

#include "browser/outline/CategoryOutlineModel.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/text/FontUtils.h"
#include "model/text/iconFont.h"
#include "shell/toolkit/BadgeColors.h"
#include "shell/toolkit/SyncImageView.h"
#include "store/files/iOSMacImage.h"
#include "store/stores/ContextObject.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

CategoryCellView::CategoryCellView(QObject* parent) : QStyledItemDelegate(parent) {}

// The text "--" is tested first and gives the padlock; after that only a whole number above zero
// gives a count. So "12" is Count, while "0", "-3", the empty text and the model's fallback "-"
// are None.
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
    // Returns before save(), so this path owes the painter no restore().
    if (index.data(CategoryOutlineModel::IsSectionRole).toBool()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->fillRect(row, option.palette.color(QPalette::Highlight));
    }
    const QColor ink = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
    int x = row.x() + 8;
    if (!icon.isNull()) {
        const QRect iconRect(x, row.y() + (row.height() - 20) / 2, 20, 20);
        // Scaled to twice the drawn size: 40 px of picture go into 20 px of row, which keeps
        // detail on dense screens.
        painter->drawImage(iconRect, icon.scaled(iconRect.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Added with or without an icon, so names line up 36 px from the row's left edge.
    x += 28;
    // Drawn before the text because its width limits the text. It also changes the painter's font,
    // pen and brush, which is why font and pen are set again below.
    const int badgeWidth =
        drawBadge(painter, row, index.data(CategoryOutlineModel::BadgeTextRole).toString(), selected);
    // A 24 px badge begins 32 px left of the row's right edge and the text stops at 38 px, leaving
    // a gap of 6 px.
    const int right = row.right() - (badgeWidth > 0 ? badgeWidth + 14 : 6);
    // Category names and descriptions are user text: drawn as plain text, never interpreted.
    const RowContent content = contentFor(index, selected);
    painter->setFont(option.font);
    painter->setPen(ink);
    if (!content.shared) {
        const QRect largeMainText(x, row.y(), right - x, row.height());
        painter->drawText(largeMainText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(content.largeMainText, Qt::ElideRight, largeMainText.width()));
        painter->restore();
        return;
    }
    // In a 32 px row the name fills pixels 1 to 16 and sits on their bottom edge; the detail line
    // starts at pixel 17, so the two lines never overlap.
    const QRect mainText(x, row.y() + 1, right - x, row.height() / 2);
    painter->drawText(mainText, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(content.mainText, Qt::ElideRight, mainText.width()));
    int detailX = x;
    const QImage sync = iOSMacImage::imageNamed(content.syncImage);
    const int detailTop = row.y() + row.height() / 2 + 1;
    if (!sync.isNull()) {
        const QRect syncRect(detailX, detailTop + 1, 12, 12);
        painter->drawImage(syncRect, sync.scaled(syncRect.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // 12 px of picture and a gap of 4 px; without a picture the detail starts right under the
        // name.
        detailX += 16;
    }
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() - 2);
    painter->setFont(small);
    QColor faint = ink;
    faint.setAlphaF(selected ? 0.85 : 0.6);
    painter->setPen(faint);
    const QRect detail(detailX, detailTop, right - detailX, row.bottom() - detailTop);
    painter->drawText(detail, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      QFontMetrics(small).elidedText(content.detail, Qt::ElideRight, detail.width()));
    painter->restore();
}

CategoryCellView::RowContent CategoryCellView::contentFor(const QModelIndex& index, bool selectedRow) {
    RowContent content;
    const QString name = index.data(Qt::DisplayRole).toString();
    if (!index.data(CategoryOutlineModel::SharedAcrossDevicesRole).toBool()) {
        content.largeMainText = name;
        return content;
    }
    content.shared = true;
    content.mainText = name;
    content.detail = index.data(CategoryOutlineModel::DetailRole).toString();
    if (content.detail.isEmpty()) {
        const auto category = index.data(CategoryOutlineModel::CategoryRole).value<CategoryOutlineModel::CategoryPtr>();
        // A category without a store leaves the detail empty, and paint then draws no text on the
        // second line.
        if (category && category->context())
            content.detail = category->context()->displayName();
    }
    // The picture in its light form on a selected row, so it stays readable on the selection colour.
    content.syncImage = SyncImageView::imageNameFor(index.data(CategoryOutlineModel::SyncImageRole).toString(),
                                                    selectedRow ? BackgroundStyle::Dark : BackgroundStyle::Light);
    return content;
}

// A selected row counts as a dark background, the same mapping contentFor uses for the
// synchronisation picture.
CategoryCellView::BadgeInk CategoryCellView::badgeInk(bool selectedRow) {
    const BackgroundStyle style = selectedRow ? BackgroundStyle::Dark : BackgroundStyle::Light;
    return {BadgeColors::backgroundColorForBackgroundStyle(style), BadgeColors::textColorForBackgroundStyle(style)};
}

// Leaves its own font, pen and brush set on the painter, so the caller must hold a save() around
// the call.
int CategoryCellView::drawBadge(QPainter* painter, const QRect& row, const QString& text, bool selected) {
    const Badge kind = badgeFor(text);
    if (kind == Badge::None) {
        return 0;
    }
    const BadgeInk ink = badgeInk(selected);
    QFont font;
    QString shown = text;
    if (kind == Badge::Lock) {
        font = iconFont::iconFontAtSize(12).value_or(painter->font());
        shown = iconFont::stringForIconName(QStringLiteral("icon-lock"));
    } else {
        font = FontUtils::helveticaBoldWithSize(11);
        font.setBold(true);
    }
    const QFontMetrics metrics(font);
    // The text gets 12 px of padding in all, but the pill never shrinks below 24 px: a 9 px digit
    // gives 24, a 20 px number gives 32.
    const int width = qMax(24, metrics.horizontalAdvance(shown) + 12);
    const QRectF pill(row.right() - 8 - width, row.center().y() - 8, width, 17);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ink.fill);
    painter->drawRoundedRect(pill, 6.5, 6.5);
    painter->setFont(font);
    painter->setPen(ink.text);
    painter->drawText(pill, Qt::AlignCenter, shown);
    return width;
}
