#pragma once

#include <QString>

#include <optional>

// Platform and system-version facts. This is the desktop system: the desktop questions answer yes, the
// handheld ones no.
class SystemVersionManager {
public:
    [[nodiscard]] static bool isMacDevice() { return true; }
    [[nodiscard]] static bool isMac() { return true; }
    [[nodiscard]] static bool isIOSDevice() { return false; }
    [[nodiscard]] static bool isIOS7() { return false; }
    [[nodiscard]] static bool isIpad() { return false; }
    [[nodiscard]] static bool isIphone() { return false; }
    [[nodiscard]] static bool is4InchesDisplay() { return false; }
    [[nodiscard]] static bool isiPadRetinaDisplay() { return false; }
    // Whether the file manager offers the cloud-document container lookup; it always does here, so database
    // contexts are bound to the main queue.
    [[nodiscard]] static bool isIOS5() { return true; }

    // The system's version text compared with `version` as single-precision numbers read from the start of
    // each text (the leading decimal number; none reads as 0). The comparison is numeric, not by
    // components: "10.9.5" reads as 10.9 and "10.10" as 10.1.
    [[nodiscard]] static bool systemVersionIsGreaterThanOrEqualTo(const QString& version);
    [[nodiscard]] static bool isOSXMavericks();

    // The system's version text: the operating system's product version unless one was set.
    [[nodiscard]] static QString systemVersion();
    // Sets the version text (tests); nullopt restores the operating system's.
    static void setSystemVersion(const std::optional<QString>& version);
};
