#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// The card layouts, found once and each read on first use, then kept in memory. Also turns a layout's frames and
// fonts (drawn for a 540 x 340 card) into those of the 392 x 247 card shown on screen.
class MacPreviewStructureFactory {
public:
    static constexpr int kCardWidth = 392;
    static constexpr int kCardHeight = 247;

    // Scans the shipped layouts (CardLayouts::layoutFiles()).
    MacPreviewStructureFactory();
    // Over a given table preview id -> file (tests).
    explicit MacPreviewStructureFactory(QHash<QString, QString> files);

    static MacPreviewStructureFactory& sharedInstance();
    static void setSharedInstance(std::unique_ptr<MacPreviewStructureFactory> factory);

    // The layout's root dictionary; none for an unknown id or a file that does not read (which is not kept, so
    // it is tried again next time).
    [[nodiscard]] std::optional<QVariantMap> structureForPreviewID(const QString& previewId);
    [[nodiscard]] bool isCached(const QString& previewId) const { return previewStructureCache_.contains(previewId); }

    // "{{x, y}, {w, h}}" in layout space -> the frame on the screen card, origin top left, truncated to whole
    // points; an empty rectangle when the text does not hold exactly four numbers.
    [[nodiscard]] static QRect cardFrame(const QString& layoutFrame);
    // The font of a view entry's "font" dictionary, its size scaled to the screen card.
    [[nodiscard]] static QFont cardFont(const QVariantMap& fontEntry, const QFont& fallback);

private:
    QHash<QString, QString> previewURLCache_;
    QHash<QString, QVariantMap> previewStructureCache_;
};
