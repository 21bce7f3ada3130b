#pragma once

#include <QString>

// Passcode check: derive the master key and try it on the keys file; the passcode is right when any data key
// decrypts with it.
class PasswordUtility {
public:
    // The legacy check while the current keys file is not yet converted, else the current check.
    [[nodiscard]] static bool isPasswordGood(const QString& passcode, const QString& passwordType);
    [[nodiscard]] static bool isPasswordGoodNewGeneration(const QString& passcode, const QString& passwordType);
    [[nodiscard]] static bool DEPRECATED_isPasswordGood(const QString& passcode);
};
