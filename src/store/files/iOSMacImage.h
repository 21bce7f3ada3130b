#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

// The image operations the rest of the program uses, so that nothing else decodes, scales or encodes pictures by
// itself. A null QImage stands for "no image".
class iOSMacImage {
public:
    // Decoded pictures larger than this many pixels are refused (a hostile file could otherwise claim gigabytes).
    static constexpr qint64 maximumPixelCount = 64LL * 1024 * 1024;

    // The application image of that name, with or without its extension ("IconCategory_Box.png" and
    // "IconCategory_Box" find the same image); null for an empty or unknown name.
    [[nodiscard]] static QImage imageNamed(const QString& name);
    // The picture in the data, or null when the data is not a picture or is larger than maximumPixelCount.
    [[nodiscard]] static QImage imageWithData(const QByteArray& data);
    [[nodiscard]] static QImage imageRetinaDisplayWithData(const QByteArray& data) { return imageWithData(data); }

    // A picture of `size` into which `draw` paints (a widget passes its render() here): the way views are turned
    // into pictures without this layer knowing about widgets.
    [[nodiscard]] static QImage captureView(const QSize& size, const std::function<void(QPainter&)>& draw);

    // `second` drawn over `first`, within the first's bounds: centred, scaled down proportionally when larger.
    // No first image: null (and a log line); no second image: the first alone.
    [[nodiscard]] static QImage combineImage(const QImage& first, const QImage& second);
    // The image scaled to fit inside `size`, keeping its proportions.
    [[nodiscard]] static QImage resizeImage(const QImage& image, const QSize& size);

    // The image encoded as `format` ("png", "jpeg") with a compression factor from 0 to 1 (the JPEG quality);
    // empty for a null image or a failed encoding.
    [[nodiscard]] static QByteArray dataFromImage(const QImage& image, const char* format, double compression);
    [[nodiscard]] static QByteArray imagePNGRepresentation(const QImage& image);
    [[nodiscard]] static QByteArray imageJPGRepresentation(const QImage& image, double compression);
};
