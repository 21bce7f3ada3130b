#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <optional>

// The card layouts shipped under "PreviewSet/": every folder that holds a "preview-info.plist" is one layout, named
// by the folder (the preview id, the identifier of the template it belongs to). Found at any depth; a folder name
// met again later in the scan replaces the earlier one.
class CardLayouts {
public:
    // Layout width and height of the card the layouts are drawn for.
    static constexpr double kLayoutWidth = 540.0;
    static constexpr double kLayoutHeight = 340.0;

    // preview id -> path of its "preview-info.plist", scanned from the resources now.
    [[nodiscard]] static QHash<QString, QString> layoutFiles();
    // The layout's root dictionary ("XIB_NAME", "xibStructure"); none when there is no such layout or its file does
    // not read as a dictionary.
    [[nodiscard]] static std::optional<QVariantMap> layoutAtPath(const QString& path);
    [[nodiscard]] static std::optional<QVariantMap> layoutForPreviewID(const QString& previewId);
};
