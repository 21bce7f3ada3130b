/*
 * Cuts an image into a 3 x 3 grid along its insets and paints the parts stretched into a target.
 * drawInRect paints them directly, while draw composes them into a picture that it reuses until
 * the target size changes. The slices are built on first use under a mutex; the kept picture has
 * no lock, so draw calls on one object must not overlap.
 */
#include "shell/toolkit/XKImage.h"

#include <QPainter>

XKImage::XKImage(const QImage& image, const XKEdgeInsets& insets)
    : image_(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)), insets_(insets) {}

XKImage XKImage::stretchableImageWithLeftCapWidth(const QImage& image, double leftCapWidth, double topCapHeight) {
    // The mutex member makes the class neither copyable nor movable; returning a temporary works
    // because C++17 builds it directly in the caller's object.
    return XKImage(image, XKEdgeInsets{topCapHeight, leftCapWidth, topCapHeight, leftCapWidth});
}

XKImage XKImage::stretchableImageWithEdgeInsets(const QImage& image, const XKEdgeInsets& insets) {
    return XKImage(image, insets);
}

QList<QImage> XKImage::sliceImages() {
    QMutexLocker lock(&mutex_);
    // Once filled, the list holds nine entries, empty images included, so drawNinePart can index
    // it without a check.
    if (!slices_.isEmpty())
        return slices_;
    const double w = image_.width();
    const double h = image_.height();
    const double t = insets_.top;
    const double l = insets_.left;
    const double b = insets_.bottom;
    const double r = insets_.right;
    // A 30 x 20 image with side insets of 10 and top and bottom insets of 5 has a 10 x 10 centre
    // at (10, 5).
    const QRectF rects[9] = {
        {0, 0, l, t},         {l, 0, w - l - r, t},         {w - r, 0, r, t},
        {0, t, l, h - t - b}, {l, t, w - l - r, h - t - b}, {w - r, t, r, h - t - b},
        {0, h - b, l, b},     {l, h - b, w - l - r, b},     {w - r, h - b, r, b},
    };
    for (const QRectF& rect : rects)
        slices_ << sliceFromRect(rect);
    return slices_;
}

QImage XKImage::sliceFromRect(const QRectF& rect) const {
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    QImage slice(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    // A side below half a pixel rounds to 0 and gives a null image, which cannot be painted on.
    if (slice.isNull())
        return {};
    slice.fill(Qt::transparent);
    QPainter painter(&slice);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(QPointF(0, 0), rect.size()), image_, rect);
    return slice;
}

void XKImage::drawNinePart(QPainter& painter, const QRectF& rect) {
    const QList<QImage> slices = sliceImages();
    const double l = insets_.left;
    const double r = insets_.right;
    const double t = insets_.top;
    const double b = insets_.bottom;
    const double xs[3] = {rect.left(), rect.left() + l, rect.right() - r};
    // The middle takes what the fixed bands leave: 100 wide with bands of 10 gives 10, 80, 10. At
    // 15 wide the middle is negative and gets skipped, and the outer columns overlap.
    const double ws[3] = {l, rect.width() - l - r, r};
    const double ys[3] = {rect.top(), rect.top() + t, rect.bottom() - b};
    const double hs[3] = {t, rect.height() - t - b, b};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QImage& slice = slices.at(row * 3 + column);
            if (slice.isNull() || ws[column] <= 0 || hs[row] <= 0)
                continue;
            painter.drawImage(QRectF(xs[column], ys[row], ws[column], hs[row]), slice);
        }
    }
}

void XKImage::drawInRect(QPainter& painter, const QRectF& rect) {
    drawNinePart(painter, rect);
}

void XKImage::draw(QPainter& painter, const QRectF& rect) {
    const QSize size = rect.size().toSize();
    // Sizes are compared after rounding, so widths of 99.8 and 100.2 share one picture.
    if (size != cachedImageSize_ || cachedImage_.isNull()) {
        cachedImageSize_ = size;
        cachedImage_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (cachedImage_.isNull())
            return;
        cachedImage_.fill(Qt::transparent);
        QPainter cache(&cachedImage_);
        drawNinePart(cache, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    painter.drawImage(rect.topLeft(), cachedImage_);
}
