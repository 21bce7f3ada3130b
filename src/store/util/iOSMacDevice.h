#pragma once

#include <QString>

// Device details stored in per-device key files and cache identifiers. Peers always see this installation as a
// "Mac".
class iOSMacDevice {
public:
    [[nodiscard]] static QString deviceType() { return QStringLiteral("Mac"); }
    [[nodiscard]] static QString deviceDesc() { return QStringLiteral("Mac"); }
    [[nodiscard]] static QString deviceUserInterface() { return QStringLiteral("Mac"); }
    [[nodiscard]] static bool isRetinaDisplay() { return true; }
};
