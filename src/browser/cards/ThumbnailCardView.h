#pragma once

#include "browser/cards/MacCardView.h"

// A card picture of the item grid: the base card with a yellow ring around its face while selected. The ring is
// 8 wide at the reference width, with corners rounded like the card's (radius 20) for rounded cards and square
// otherwise, all scaled with the card.
class ThumbnailCardView : public MacCardView {
    Q_OBJECT
public:
    explicit ThumbnailCardView(QWidget* parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return isSelected_; }

    struct Ring {
        QRectF rect;
        double radius = 0;
        double width = 0;
    };
    // The ring around a face placed at `face`, for a card of that ratio and style.
    [[nodiscard]] static Ring ringFor(const QRectF& face, double ratio, int style);
    static void drawFocusRing(QPainter& painter, const Ring& ring);
    [[nodiscard]] Ring focusRing() const { return ringFor(imagePlaceHolderFrame(), imageRatio(), style()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isSelected_ = false;
};
