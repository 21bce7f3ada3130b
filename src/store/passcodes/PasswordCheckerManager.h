#pragma once

#include <QImage>
#include <QString>

// Rates a password from 0 ("No Password") to 5 ("Fantastic") by the entropy its length and character classes
// give, with the label and gauge pictures of each level.
class PasswordCheckerManager {
public:
    static constexpr int maximumLevel = 5;

    // 0 for the empty text; otherwise 1 to 5 by the bits of ln(alphabet size) x length / ln 2.
    [[nodiscard]] static int securityLevelForPassword(const QString& password);
    // The translated label of a level; empty outside 0...5.
    [[nodiscard]] static QString securityLevelDescription(int level);
    // The gauge of the level (51 x 16), drawn once per level and then served from memory.
    [[nodiscard]] static QImage securityLevelImage(int level);
    // "GaugeSafe_<level>.png" and "Slider_GaugeSafe_<level>.png".
    [[nodiscard]] static QString getSecurityIconForSecurityLevel(int level);
    [[nodiscard]] static QString sliderImageForSecurityLevel(int level);
};
