#pragma once

#include "browser/cards/ThumbnailCardView.h"

#include <QPointer>
#include <QStyledItemDelegate>

class CardViewPrototype;

// Draws one grid card as a ThumbnailCardView would: the item's card picture from the model, a yellow ring around
// it while selected (rounded for rounded cards, scaled with the card), the favourite button and the action button
// as the grid's CardViewPrototype decides (without one, the favourite marker of favourites only) and the title
// under it as plain text. Editing the title in place uses a line edit over the title strip.
class ThumbnailCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int CardWidth = 200;
    static constexpr int CardHeight = 126;
    static constexpr int TitleHeight = 22;
    static constexpr int MarginHeight = 10;
    static constexpr int ColumnWidth = 220;
    static constexpr int ButtonSize = 22;

    explicit ThumbnailCardDelegate(QObject* parent = nullptr);

    // Columns for a grid of that width: at least one, even below one column's width.
    [[nodiscard]] static int columnsForWidth(int width);
    // The horizontal margin on each side of a card so that the columns fill the width.
    [[nodiscard]] static double marginWidthForWidth(int width);

    using Ring = ThumbnailCardView::Ring;
    // The ring's rectangle and corner radius for a card face drawn in `face`, style 1 being rounded.
    [[nodiscard]] static Ring ringFor(const QRectF& face, int style);

    void setMarginWidth(double margin) { marginWidth_ = margin; }
    void setMarginHeight(double margin) { marginHeight_ = margin; }
    void setPrototype(CardViewPrototype* prototype) { prototype_ = prototype; }

    // Where the card and its two buttons sit in a cell.
    [[nodiscard]] QRectF cardRect(const QRect& cell) const;
    [[nodiscard]] QRectF favoriteButtonRect(const QRect& cell) const;
    [[nodiscard]] QRectF actionButtonRect(const QRect& cell) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    void paintButtons(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    double marginWidth_ = 10;
    double marginHeight_ = MarginHeight;
    QPointer<CardViewPrototype> prototype_;
};
