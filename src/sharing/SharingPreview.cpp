/*
 * Paints three overlapping cards and a padlock, then encodes the image in memory as JPEG and
 * Base64. It takes no input.
 */
#include "sharing/SharingPreview.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace SharingPreview {

QByteArray genericStackJpegBase64() {
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter's life before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fills[] = {QColor(0xc9, 0xd6, 0xe8), QColor(0x9d, 0xb7, 0xdc), QColor(0x00, 0x67, 0xdd)};
        for (int i = 0; i < 3; ++i) {
            QPainterPath card;
            // Each card covers part of the one before. The last spans x 72 to 200 and y 52 to 136,
            // inside the 240 by 160 image.
            card.addRoundedRect(QRectF(40 + i * 16, 24 + i * 14, 128, 84), 10, 10);
            painter.fillPath(card, fills[i]);
            painter.setPen(QPen(Qt::white, 2));
            painter.drawPath(card);
        }
        // A padlock on the front card.
        painter.setPen(QPen(Qt::white, 5));
        // Angles count in sixteenths of a degree, so this is the upper half circle. Its ends lie
        // at y 77, where the padlock's body begins.
        painter.drawArc(QRectF(119, 64, 26, 26), 0, 180 * 16);
        painter.fillRect(QRectF(112, 77, 40, 30), Qt::white);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return jpeg.toBase64();
}

} // namespace SharingPreview
