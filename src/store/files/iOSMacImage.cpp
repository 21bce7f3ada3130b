/*
 * Decodes pictures from application resources or raw bytes, paints into off-screen images, scales
 * them and encodes them. Loading by name and loading from data both end in decode(), which applies
 * the pixel limit, and combineImage() paints through captureView(). No state is kept between
 * calls; a failure comes back as a null image or an empty byte array.
 */
#include "store/files/iOSMacImage.h"

#include "platform/Log.h"
#include "store/resources/BundleResources.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace {

// Widened to 64 bits before multiplying, so that large dimensions cannot overflow an int. Exactly
// 8192 x 8192 still passes, and so does the invalid size of -1 x -1 that the reader gives for an
// unknown header size, since its product is 1.
bool tooLarge(const QSize& size) {
    return qint64(size.width()) * size.height() > iOSMacImage::maximumPixelCount;
}

QImage decode(QIODevice& device) {
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Refused before any pixel is allocated when the header tells the size; Qt's own allocation limit covers the
    // formats that do not.
    if (tooLarge(reader.size()))
        return QImage();
    QImage image;
    // The decoded size is tested as well, because an unknown header size has passed the first
    // test.
    if (!reader.read(&image) || tooLarge(image.size()))
        return QImage();
    return image;
}

} // namespace

QImage iOSMacImage::imageNamed(const QString& name) {
    if (name.isEmpty())
        return QImage();
    const QString path = BundleResources::pathForImageNamed(name);
    if (path.isEmpty())
        return QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return decode(file);
}

QImage iOSMacImage::imageWithData(const QByteArray& data) {
    if (data.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decode(buffer);
}

QImage iOSMacImage::captureView(const QSize& size, const std::function<void(QPainter&)>& draw) {
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so whatever `draw` leaves untouched would otherwise
    // show garbage.
    image.fill(Qt::transparent);
    if (draw) {
        QPainter painter(&image);
        draw(painter);
    }
    return image;
}

QImage iOSMacImage::combineImage(const QImage& first, const QImage& second) {
    if (first.isNull()) {
        QV_LOG(QStringLiteral("No image for combination !!"));
        return QImage();
    }
    return captureView(first.size(), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QPoint(0, 0), first);
        if (second.isNull())
            return;
        QSize drawn = second.size();
        if (drawn.width() > first.width() || drawn.height() > first.height())
            drawn = drawn.scaled(first.size(), Qt::KeepAspectRatio);
        // A 200 x 100 second over a 100 x 100 first is scaled to 100 x 50 and lands at (0, 25).
        const QRect target(QPoint((first.width() - drawn.width()) / 2, (first.height() - drawn.height()) / 2), drawn);
        painter.drawImage(target, second);
    });
}

QImage iOSMacImage::resizeImage(const QImage& image, const QSize& size) {
    if (image.isNull() || size.isEmpty())
        return QImage();
    // Smaller images are enlarged too: 20 x 10 into 100 x 100 gives 100 x 50.
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QByteArray iOSMacImage::dataFromImage(const QImage& image, const char* format, double compression) {
    if (image.isNull())
        return QByteArray();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // PNG keeps the writer's default, so `compression` has no effect there; for other formats 0.8
    // becomes 80 and 1.5 is capped at 100.
    if (qstrcmp(format, "png") != 0)
        writer.setQuality(qBound(0, qRound(compression * 100.0), 100));
    // JPEG has no alpha channel, so it is dropped before encoding; only the exact name "jpeg"
    // triggers this.
    const QImage source =
        qstrcmp(format, "jpeg") == 0 && image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
    if (!writer.write(source))
        return QByteArray();
    return data;
}

QByteArray iOSMacImage::imagePNGRepresentation(const QImage& image) {
    return dataFromImage(image, "png", 1.0);
}

QByteArray iOSMacImage::imageJPGRepresentation(const QImage& image, double compression) {
    return dataFromImage(image, "jpeg", compression);
}
