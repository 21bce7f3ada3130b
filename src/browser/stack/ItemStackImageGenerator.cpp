#include "browser/stack/ItemStackImageGenerator.h"

#include "model/items/ItemInterationController.h"
#include "model/pictures/ItemPictures.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>

#include <algorithm>

namespace {

// Draws a picture inside a frame, scaled down to fit with its proportions kept and centred.
void drawFitted(QPainter& painter, const QImage& image, const QRectF& frame) {
    if (image.isNull())
        return;
    const QSizeF fitted = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.drawImage(target, image);
}

// The fanned stack at its own size: the last card at the back, the first in front and straight.
QImage stackView(const QList<QImage>& cards) {
    using G = ItemStackImageGenerator;
    QImage stack(G::kStackSize, QImage::Format_ARGB32_Premultiplied);
    stack.fill(Qt::transparent);
    QPainter painter(&stack);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF(10, 20), QSizeF(G::kCardSize));
    // Angles of the cards from the back to the front; a turn to the left on screen is a negative angle here.
    const QList<double> angles =
        cards.size() == 2 ? QList<double>{G::kFanAngle, 0.0} : QList<double>{-G::kFanAngle, G::kFanAngle, 0.0};
    for (int i = 0; i < cards.size(); ++i) {
        const QImage& card = cards.at(cards.size() - 1 - i);
        painter.save();
        painter.translate(frame.center());
        painter.rotate(angles.at(i));
        painter.translate(-frame.center());
        drawFitted(painter, card, frame);
        painter.restore();
    }
    return stack;
}

} // namespace

QImage ItemStackImageGenerator::protectedItemPreview(ItemInterationController& item) {
    if (item.hasFileDocument())
        return ItemPictures::generateProtectedDocumentPreview(item.docType(), item.fileName().value_or(QString()));
    return item.generateProtectedCardFullSizeMac();
}

QImage ItemStackImageGenerator::generateImageStack(const QList<QImage>& cards) {
    if (cards.isEmpty())
        return {};
    const QList<QImage> shown = cards.mid(0, 3);
    const QImage content = shown.size() == 1 ? shown.first() : stackView(shown);
    QImage image(kImageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawFitted(painter, content, QRectF(QPointF(0, 0), QSizeF(kImageSize)));
    return image;
}

QImage ItemStackImageGenerator::generateImageStackWihItemICs(const QList<ItemPtr>& items) {
    QList<QImage> cards;
    for (const ItemPtr& item : items.mid(0, 3)) {
        if (item)
            cards.append(protectedItemPreview(*item));
    }
    return generateImageStack(cards);
}

std::optional<QString> ItemStackImageGenerator::base64ForImage(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    // JPEG has no transparency: the picture is laid on white rather than on black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPG"))
        return std::nullopt;
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> ItemStackImageGenerator::base64StackImageForItemICs(const QList<ItemPtr>& items) {
    return base64ForImage(generateImageStackWihItemICs(items));
}

std::optional<QString> ItemStackImageGenerator::htmlBase64ImageLineForItemICs(const QList<ItemPtr>& items) {
    const std::optional<QString> base64 = base64StackImageForItemICs(items);
    if (!base64)
        return std::nullopt;
    return QStringLiteral("<img src=\"data:image/jpg;base64,%1\"/>").arg(*base64);
}
