#pragma once

#include <QString>

// The device facts written into the per-device key files and the cache identifiers: this installation is
// always a "Mac" to its peers.
class iOSMacDevice {
public:
    [[nodiscard]] static QString deviceType() { return QStringLiteral("Mac"); }
    [[nodiscard]] static QString deviceDesc() { return QStringLiteral("Mac"); }
    [[nodiscard]] static QString deviceUserInterface() { return QStringLiteral("Mac"); }
    [[nodiscard]] static bool isRetinaDisplay() { return true; }
};
