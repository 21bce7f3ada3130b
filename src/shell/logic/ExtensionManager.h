#pragma once

#include <QString>

// Talks to the browser extension's helper, a separate program that listens on the loopback interface. The
// application only asks it to restart after the main passcode changed; whether a helper runs does not matter.
// The request is sent without waiting: a helper that accepts the connection and never answers cannot hold up
// the passcode change, and the answer is not needed.
class ExtensionManager {
public:
    static constexpr quint16 kDefaultPort = 9989;

    static void restartExtensionDaemonServer();
    // A GET of "/<command>" on the helper's port; commands are letters only. Answers whether it was sent.
    static bool requestDaemonWebServerWithValue(const QString& command);

    // The helper's port (tests listen elsewhere).
    static void setPort(quint16 port);
    [[nodiscard]] static quint16 port();
};
