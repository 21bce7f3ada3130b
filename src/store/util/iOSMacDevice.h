#pragma once

#include <QString>

// Device details stored in per-device key files and cache identifiers. Peers always see this installation's kind
// as a "Mac"; its description is the computer's own name, so that a person with several computers knows which
// one wrote a key file (the other device's passcode is asked by that name).
class iOSMacDevice {
public:
    [[nodiscard]] static QString deviceType() { return QStringLiteral("Mac"); }
    // The machine's host name; "Mac" when it has none worth showing.
    [[nodiscard]] static QString deviceDesc();
    // The description a computer of that host name gets.
    [[nodiscard]] static QString deviceDescForHostName(const QString& hostName);
    [[nodiscard]] static QString deviceUserInterface() { return QStringLiteral("Mac"); }
    [[nodiscard]] static bool isRetinaDisplay() { return true; }
};
