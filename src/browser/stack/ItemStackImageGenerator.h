#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class ItemInterationController;

// A small picture of the items being shared: up to three masked cards fanned out, the first item on top and
// straight, always 280 x 200; and its JPEG bytes as Base64 text for the share record. No clear value is drawn:
// a card shows bullets, a document item the generic picture of its kind.
class ItemStackImageGenerator {
public:
    using ItemPtr = std::shared_ptr<ItemInterationController>;

    static constexpr QSize kImageSize{280, 200};
    static constexpr QSize kStackSize{412, 287};
    static constexpr QSize kCardSize{392, 247};
    static constexpr double kFanAngle = 6.3;

    // The picture of the items; null for no item.
    [[nodiscard]] static QImage generateImageStackWihItemICs(const QList<ItemPtr>& items);
    // The same from card pictures already made, the first on top; items after the third are not drawn.
    [[nodiscard]] static QImage generateImageStack(const QList<QImage>& cards);
    // Base64 of the JPEG of the picture, without line breaks; nothing for no item.
    [[nodiscard]] static std::optional<QString> base64StackImageForItemICs(const QList<ItemPtr>& items);
    [[nodiscard]] static std::optional<QString> base64ForImage(const QImage& image);
    // An HTML image line with the picture inline.
    [[nodiscard]] static std::optional<QString> htmlBase64ImageLineForItemICs(const QList<ItemPtr>& items);
    // The masked card of an item, or the generic picture of its document kind.
    [[nodiscard]] static QImage protectedItemPreview(ItemInterationController& item);
};
