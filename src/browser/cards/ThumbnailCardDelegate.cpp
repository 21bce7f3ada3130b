/*
 * Computes where a card, its buttons and its title lie in a grid cell, and paints them there. The
 * rectangle functions are the single source of that geometry: painting, the title editor and the
 * prototype's hit testing use them, so a change moves what is seen and what can be clicked
 * together. Painting goes from the picture to the selection ring, then the buttons, then the
 * title, so that the buttons stay on top of the ring. The margins are pushed in from outside and
 * must match the grid's cell size.
 */
#include "browser/cards/ThumbnailCardDelegate.h"

#include "browser/cards/CardViewPrototype.h"
#include "browser/list/ItemListModel.h"
#include "model/items/ItemInterationController.h"
#include "model/text/iconFont.h"
#include "shell/toolkit/ColorQuiVern.h"

#include <QPainter>
#include <QPainterPath>

ThumbnailCardDelegate::ThumbnailCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int ThumbnailCardDelegate::columnsForWidth(int width) {
    // Integer division drops a partial column: 659 gives 2 columns and 660 gives 3, while 100
    // would give 0 and is raised to 1.
    return qMax(1, width / ColumnWidth);
}

double ThumbnailCardDelegate::marginWidthForWidth(int width) {
    // A width of 700 has 3 columns of about 233.3, leaving a margin of about 16.7 on each side. In
    // a column narrower than the card the result would be negative, so it is held at 0.
    const double column = double(width) / columnsForWidth(width);
    return qMax(0.0, (column - CardWidth) / 2.0);
}

ThumbnailCardDelegate::Ring ThumbnailCardDelegate::ringFor(const QRectF& face, int style) {
    // The ratio comes from the width the face was really drawn at, so the ring follows a picture
    // that was fitted smaller than the card.
    return ThumbnailCardView::ringFor(face, MacCardView::ratioForWidth(face.width()), style);
}

QRectF ThumbnailCardDelegate::cardRect(const QRect& cell) const {
    // The card is centred from the cell's real width rather than from the stored margin, so it
    // stays in the middle when rounding makes the two differ. Vertically it hangs from the top
    // margin, which leaves the title strip below.
    return QRectF(cell.x() + (cell.width() - CardWidth) / 2.0, cell.y() + marginHeight_, CardWidth, CardHeight);
}

QRectF ThumbnailCardDelegate::favoriteButtonRect(const QRect& cell) const {
    const QRectF card = cardRect(cell);
    // In a cell 220 wide at x 0, the card spans 10 to 210 and this button starts at 184; the
    // action button starts at 14.
    return QRectF(card.right() - ButtonSize - 4, card.top() + 4, ButtonSize, ButtonSize);
}

QRectF ThumbnailCardDelegate::actionButtonRect(const QRect& cell) const {
    const QRectF card = cardRect(cell);
    return QRectF(card.left() + 4, card.top() + 4, ButtonSize, ButtonSize);
}

QSize ThumbnailCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {int(CardWidth + 2 * marginWidth_), int(CardHeight + 2 * marginHeight_ + TitleHeight)};
}

void ThumbnailCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = cardRect(option.rect);
    // The picture comes ready from the model (made once per item), so painting never reads the item's data.
    const QImage picture = index.data(ItemListModel::CardPictureRole).value<QImage>();
    QRectF face = card;
    if (!picture.isNull()) {
        // The model's picture is passed as the shadow layer with no face, so the radius of 0 has
        // no effect here. The returned rectangle is where the picture really landed, and the ring
        // needs it.
        face = MacCardView::paintCard(*painter, card, picture, {}, 0);
    } else {
        // Until the model has a picture, a plain grey frame fills the card's place.
        painter->setPen(QColor(200, 200, 200));
        painter->setBrush(QColor(245, 245, 245));
        painter->drawRoundedRect(card, 6, 6);
    }
    if (option.state & QStyle::State_Selected) {
        // The item is fetched for selected cards only, and one without an item gets the ring of
        // style 0.
        const auto item = index.data(ItemListModel::ItemRole).value<ItemListModel::ItemPtr>();
        ThumbnailCardView::drawFocusRing(*painter, ringFor(face, item ? item->macCardStyle() : 0));
    }
    paintButtons(painter, option, index);
    QRectF title(option.rect.x() + 4, card.bottom() + 4, option.rect.width() - 8, TitleHeight);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    // An item not in step with the cloud has the glyph of its state before its title, the two centred together.
    const QString syncGlyph = index.data(ItemListModel::SyncStatusGlyphRole).toString();
    // Without the icon font the glyph is left out, and the title keeps the full width.
    const std::optional<QFont> glyphFont = syncGlyph.isEmpty() ? std::nullopt : iconFont::iconFontAtSize(10);
    const qreal glyphWidth = glyphFont ? 16 : 0;
    // The text is shortened to what the glyph leaves: in a cell 220 wide that is 212, or 196 with
    // a glyph.
    const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                       int(title.width() - glyphWidth));
    if (glyphFont) {
        // Glyph and text are centred as one block. A text 100 wide makes a block of 116, so the
        // glyph starts 58 left of the centre and the text follows 16 later.
        const qreal used = glyphWidth + option.fontMetrics.horizontalAdvance(text);
        const QRectF glyph(title.center().x() - used / 2, title.top(), glyphWidth, option.fontMetrics.height());
        painter->setFont(*glyphFont);
        painter->drawText(glyph, Qt::AlignLeft | Qt::AlignVCenter, syncGlyph);
        painter->setFont(option.font);
        title = QRectF(glyph.right(), title.top(), used - glyphWidth, title.height());
    }
    // Titles are drawn as plain text whatever they hold.
    painter->drawText(title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
}

void ThumbnailCardDelegate::paintButtons(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    const bool favourite = index.data(ItemListModel::FavoriteRole).toBool();
    const bool showFavorite = prototype_ ? prototype_->mustFavoriteButtonBeVisible(index) : favourite;
    const bool showAction = prototype_ && prototype_->actionButtonVisible(index);
    const auto disc = [painter](const QRectF& rect) {
        painter->setPen(QPen(QColor(0, 0, 0, 40), 1));
        painter->setBrush(QColor(255, 255, 255, 225));
        // The half-unit inset keeps the outline, 1 wide, inside the button's rectangle.
        painter->drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    };
    QFont glyphFont = option.font;
    glyphFont.setPointSizeF(glyphFont.pointSizeF() + 2);
    // The larger font stays set on the painter, so paint() has to choose the title's font after
    // this call.
    painter->setFont(glyphFont);
    if (showFavorite) {
        const QRectF button = favoriteButtonRect(option.rect);
        disc(button);
        // A filled star for a favourite; an outline offering to make it one while hovered.
        painter->setPen(favourite ? ColorQuiVern::yellowSelectionColor().darker(125) : QColor(120, 120, 120));
        painter->drawText(button, Qt::AlignCenter, favourite ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    }
    if (showAction) {
        const QRectF button = actionButtonRect(option.rect);
        disc(button);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(90, 90, 90));
        const QPointF centre = button.center();
        // Three dots, 5 apart, with the middle one on the button's centre.
        for (int dot = -1; dot <= 1; ++dot) {
            painter->drawEllipse(QPointF(centre.x() + dot * 5, centre.y()), 1.6, 1.6);
        }
    }
}

void ThumbnailCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const {
    const QRectF card = cardRect(option.rect);
    // The editor covers the painted title with the same side gaps of 4, but starts 2 below the
    // card instead of 4. With the default margins, in a cell at y 0, the card ends at 136 and the
    // editor runs from 138 to 160, inside the 168 of the cell.
    editor->setGeometry(QRect(option.rect.x() + 4, int(card.bottom()) + 2, option.rect.width() - 8, TitleHeight));
}
