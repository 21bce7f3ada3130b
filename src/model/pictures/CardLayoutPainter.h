#pragma once

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariantMap>

class QPainter;

// Draws one card face from a card layout (the "xibStructure" of a "preview-info.plist") with field texts, on any
// paint device and at any size: background picture, value texts with their labels, picture fields. The layout space
// is the 540 x 340 card with its origin at the top left; everything scales with the target's width.
class CardLayoutPainter {
public:
    enum class Style { Rectangle = 0, Rounded = 1, Frameless = 2 };

    struct Options {
        QImage background;                   // fitted proportionally over the whole card; none leaves the card grey
        bool labelsOnDarkBackground = false; // labels (and plain values) in white instead of black
        bool whiteBoxes = false;             // a white box behind every value, black text on it
        Style style = Style::Rounded;
        bool maskSecrets = true;    // password fields show bullets, never their text
        bool protectedCard = false; // every value shows the same fixed row of bullets: nothing of the content
        QImage picture;             // for picture fields; a neutral placeholder when none
    };

    // Styles of document previews: the document's picture between a mask and a shadow layer.
    enum class PreviewStyle { NoStyle, IconStyle, PhotoBorder, VideoBorder, WhiteBook };

    // The desktop card rectangle, in points (and in pixels of the cached pictures).
    static constexpr int kCardWidth = 392;
    static constexpr int kCardHeight = 247;
    // Secret and protected values show this many bullets whatever their length.
    static constexpr int kBulletCount = 12;

    // Label colour rule of card backgrounds: white labels on a background whose name holds both "_WT_" and "_WTF_",
    // and on a card without background; black otherwise.
    [[nodiscard]] static bool labelIsOnDarkBackground(const QString& backgroundName);
    // A background whose name holds "_WTF_" or "_BKF_" needs white boxes behind its values.
    [[nodiscard]] static bool needBackgroundField(const QString& backgroundName);

    // The text a field shows: dates stored in the universal form in a readable form, secrets as bullets.
    [[nodiscard]] static QString displayText(const QString& type, const QString& value, bool maskSecrets);

    // A template's preview: per field its translated sample value ("Default Value" table), else the value view's
    // own text.
    [[nodiscard]] static QHash<QString, QString> sampleValues(const QVariantMap& layout);
    // The text a value view shows on the card, after the protection rules of the options.
    [[nodiscard]] static QString shownText(const QString& type, const QString& value, const Options& options);
    // Field name -> the text each value view of the layout shows (picture fields show none).
    [[nodiscard]] static QHash<QString, QString>
    shownTexts(const QVariantMap& layout, const QHash<QString, QString>& values, const Options& options);

    // Draws the card into `target` (its aspect should be 540:340). `values` maps field names to their texts.
    static void paint(QPainter& painter, const QRectF& target, const QVariantMap& layout,
                      const QHash<QString, QString>& values, const Options& options);
    // A new image of `width` pixels with the card drawn on a transparent ground.
    [[nodiscard]] static QImage render(int width, const QVariantMap& layout, const QHash<QString, QString>& values,
                                       const Options& options);
    // The card at the desktop card size (392 x 247).
    [[nodiscard]] static QImage renderCard(const QVariantMap& layout, const QHash<QString, QString>& values,
                                           const Options& options);
    // A card showing only a picture (error cards, chooser pictures): rounded, no fields; grey without a picture.
    [[nodiscard]] static QImage renderPictureCard(const QImage& picture, Style style = Style::Rounded);
    // A document preview at `size` (540 x 340 for the cached previews): `mask` under, `shadow` over the document
    // picture; the icon style centres the picture on a clear ground, the white book puts it in the left half.
    [[nodiscard]] static QImage renderDocumentPreview(PreviewStyle style, const QImage& document, const QImage& mask,
                                                      const QImage& shadow, const QSize& size);
};
