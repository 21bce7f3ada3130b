#pragma once

#include <QString>

// Where quiVern keeps its files. By default the XDG locations of the user; a home directory given with
// QUIVERN_HOME or --home moves data, caches, settings and temporary files under it (tests and a second
// simulated device use that).
class Paths {
public:
    // An empty directory means the standard locations (QUIVERN_HOME is read when no home was set).
    static void setHome(const QString& directory);
    [[nodiscard]] static QString home();

    // Application data; the safe itself lives in dataRoot() ("Private Documents").
    [[nodiscard]] static QString appDataLocation();
    [[nodiscard]] static QString dataRoot();
    [[nodiscard]] static QString cacheLocation();
    [[nodiscard]] static QString settingsFile();

    // Per-user temporary directory of mode 0700, created on demand; never a shared, predictable path.
    [[nodiscard]] static QString tempDirectory();
    // Removes everything inside the temporary directory (at launch, lock and quit).
    static bool clearTempDirectory();

    // Creates a directory (and its parents) with mode 0700.
    [[nodiscard]] static bool ensurePrivateDirectory(const QString& path);
};
