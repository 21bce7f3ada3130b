#pragma once

#include <QStyledItemDelegate>

// Draws one grid card: the item's card picture from the model, a yellow ring around it while selected (rounded
// for rounded cards, scaled with the card), the favourite star and the title under it as plain text. Editing
// the title in place uses a line edit over the title strip.
class ThumbnailCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int CardWidth = 200;
    static constexpr int CardHeight = 126;
    static constexpr int TitleHeight = 22;
    static constexpr int MarginHeight = 10;
    static constexpr int ColumnWidth = 220;

    explicit ThumbnailCardDelegate(QObject* parent = nullptr);

    // Columns for a grid of that width: at least one, even below one column's width.
    [[nodiscard]] static int columnsForWidth(int width);
    // The horizontal margin on each side of a card so that the columns fill the width.
    [[nodiscard]] static double marginWidthForWidth(int width);

    // The ring's rectangle and corner radius for a card face drawn in `face`, style 1 being rounded.
    struct Ring {
        QRectF rect;
        double radius = 0;
        double width = 0;
    };
    [[nodiscard]] static Ring ringFor(const QRectF& face, int style);

    void setMarginWidth(double margin) { marginWidth_ = margin; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    [[nodiscard]] QRectF cardRect(const QRect& cell) const;
    double marginWidth_ = 10;
};
