#pragma once

// The edition facts: this is the desktop edition, and every question about the edition takes its branch.
class ApplicationVersionManager {
public:
    [[nodiscard]] static bool isDesktopEdition() { return true; }
    [[nodiscard]] static bool isDiaporamaAvailable() { return true; }
};
