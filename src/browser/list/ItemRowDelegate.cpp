/*
 * Draws the title cell as picture, elided title and optional state glyph, and places the title
 * editor beside the picture. paint lets the style draw the cell without its text first, then adds
 * its own parts on top, giving the title whatever width is left. The picture size and row height
 * constants tie the painting, the size hint and the editor together, so a change to one of them
 * affects all three.
 */
#include "browser/list/ItemRowDelegate.h"

#include "browser/list/ItemListModel.h"
#include "model/text/iconFont.h"

#include <QApplication>
#include <QPainter>

ItemRowDelegate::ItemRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize ItemRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width() + PictureSize.width() + 12, RowHeight};
}

void ItemRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // Cleared so the style does not draw the title under the one drawn below.
    base.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget); // background and selection only

    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect row = option.rect;
    const QImage picture = index.data(ItemListModel::ListPictureRole).value<QImage>();
    const QRect box(row.x() + 6, row.y() + (row.height() - PictureSize.height()) / 2, PictureSize.width(),
                    PictureSize.height());
    if (!picture.isNull()) {
        // A 114 by 60 picture fits the 57 by 36 box as 57 by 30, centred.
        const QSize fitted = picture.size().scaled(box.size(), Qt::KeepAspectRatio);
        painter->drawImage(QRect(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                                 fitted.width(), fitted.height()),
                           picture);
    }
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // In a row 200 wide starting at 0, the box ends at 62, so the text starts at 72 and is 123
    // wide.
    QRect text(box.right() + 10, row.y(), row.right() - box.right() - 14, row.height());
    // An item still on its way to or from the cloud, or in conflict, shows the glyph of that state at the right.
    const QString syncGlyph = index.data(ItemListModel::SyncStatusGlyphRole).toString();
    if (!syncGlyph.isEmpty()) {
        if (const std::optional<QFont> glyphFont = iconFont::iconFontAtSize(11)) {
            const QRect glyphBox(row.right() - SyncGlyphWidth - 12, row.y(), SyncGlyphWidth, row.height());
            painter->save();
            painter->setFont(*glyphFont);
            painter->drawText(glyphBox, Qt::AlignCenter, syncGlyph);
            painter->restore();
            // Shortened before the title is elided, so the title ends ahead of the glyph; in the
            // same row the text now ends at 167.
            text.setRight(glyphBox.left() - 4);
        }
    }
    // User titles are plain text.
    painter->drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    painter->restore();
}

void ItemRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const {
    // Covers the text area only; a row 44 high gives an editor 28 high.
    editor->setGeometry(option.rect.adjusted(PictureSize.width() + 12, 8, -4, -8));
}
