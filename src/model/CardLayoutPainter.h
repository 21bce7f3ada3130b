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
        bool maskSecrets = true; // password fields show bullets, never their text
        QImage picture;          // for picture fields; a neutral placeholder when none
    };

    // Label colour rule of card backgrounds: white labels on a background whose name holds both "_WT_" and "_WTF_",
    // and on a card without background; black otherwise.
    [[nodiscard]] static bool labelIsOnDarkBackground(const QString& backgroundName);
    // A background whose name holds "_WTF_" or "_BKF_" needs white boxes behind its values.
    [[nodiscard]] static bool needBackgroundField(const QString& backgroundName);

    // The text a field shows: dates stored in the universal form in a readable form, secrets as bullets.
    [[nodiscard]] static QString displayText(const QString& type, const QString& value, bool maskSecrets);

    // Draws the card into `target` (its aspect should be 540:340). `values` maps field names to their texts.
    static void paint(QPainter& painter, const QRectF& target, const QVariantMap& layout,
                      const QHash<QString, QString>& values, const Options& options);
    // A new image of `width` pixels with the card drawn on a transparent ground.
    [[nodiscard]] static QImage render(int width, const QVariantMap& layout, const QHash<QString, QString>& values,
                                       const Options& options);
};
