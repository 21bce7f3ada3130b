#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QRectF>
#include <QSize>

class QPainter;

// The fixed bands along each side of a stretchable image, in pixels.
struct XKEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

// An image that stretches like a frame: corners keep their size, edges stretch along one direction, the centre in
// both. The nine slices are cut once; the stretched picture is kept for the last size drawn and reused while the
// size stays the same.
class XKImage {
public:
    XKImage(const QImage& image, const XKEdgeInsets& insets);

    [[nodiscard]] static XKImage stretchableImageWithLeftCapWidth(const QImage& image, double leftCapWidth,
                                                                  double topCapHeight);
    [[nodiscard]] static XKImage stretchableImageWithEdgeInsets(const QImage& image, const XKEdgeInsets& insets);

    [[nodiscard]] bool isNull() const { return image_.isNull(); }
    [[nodiscard]] XKEdgeInsets stretchInsets() const { return insets_; }
    [[nodiscard]] QImage image() const { return image_; }

    // In order: top-left, top, top-right, left, centre, right, bottom-left, bottom, bottom-right. A slice of no
    // width or height is an empty image.
    [[nodiscard]] QList<QImage> sliceImages();
    // The portion of the image in `rect` (image coordinates, origin at the top left); empty for an empty rect.
    [[nodiscard]] QImage sliceFromRect(const QRectF& rect) const;

    // Paints the nine parts into `rect`.
    void drawInRect(QPainter& painter, const QRectF& rect);
    // Like drawInRect, through the picture kept for the size of `rect`.
    void draw(QPainter& painter, const QRectF& rect);
    [[nodiscard]] QImage cachedImage() const { return cachedImage_; }
    [[nodiscard]] QSize cachedImageSize() const { return cachedImageSize_; }

private:
    void drawNinePart(QPainter& painter, const QRectF& rect);

    QImage image_;
    XKEdgeInsets insets_;
    QMutex mutex_;
    QList<QImage> slices_;
    QImage cachedImage_;
    QSize cachedImageSize_;
};
