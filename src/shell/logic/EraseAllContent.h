#pragma once

#include <QString>

#include <functional>

// Erasing everything the application holds on this computer. The user confirms by typing a word, so a stray
// Return never erases a safe. The stores go first and the settings after them: should the erasing stop half-way,
// the settings still say where the stores were and a later erase finds them again.
class EraseAllContent {
public:
    enum class Result {
        Erased,
        RefusedWhileBusy, // batch work runs: nothing was touched
        SettingsKept,     // the stores are gone, the settings file could not be rewritten
    };

    // The word the user types, translated.
    [[nodiscard]] static QString confirmationWord();
    // Whether the typed text confirms (surrounding spaces and letter case ignored).
    [[nodiscard]] static bool isConfirmed(const QString& typed);

    // Removes the stores (by default every user store with its files), then every setting.
    [[nodiscard]] static Result erase(const std::function<void()>& removeStores = {});
};
