#pragma once

#include <QFont>
#include <QHash>
#include <QString>

#include <optional>

// The application's icon font "icomoon": pictograms drawn as one-character strings, found by icon name
// ("icon-lock"). Glyphs U+F000-U+F115 follow the classic web icon set; U+E000-U+E007 are our own marks.
class iconFont {
public:
    static constexpr const char* kFamily = "icomoon";

    // The icon font at that size in points; nothing when the font cannot be loaded. Needs a QGuiApplication.
    [[nodiscard]] static std::optional<QFont> iconFontAtSize(double pointSize);
    // The one-character string of an icon name; a null string for an unknown name (the match is exact).
    [[nodiscard]] static QString stringForIconName(const QString& name);
    // The whole table, name -> one-character string (built once).
    [[nodiscard]] static const QHash<QString, QString>& availableIcon();

    // Registers the font file of the resources ("icomoon.ttf") with the application; true when "icomoon" is usable.
    static bool ensureFontLoaded();
};
