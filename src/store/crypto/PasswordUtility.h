#pragma once

#include <QString>

// Tells whether a passcode is right: the master key derived from it reads at least one data key from the keys
// file.
class PasswordUtility {
public:
    // The legacy check while the current keys file is not yet converted, else the current check.
    [[nodiscard]] static bool isPasswordGood(const QString& passcode, const QString& passwordType);
    [[nodiscard]] static bool isPasswordGoodNewGeneration(const QString& passcode, const QString& passwordType);
    [[nodiscard]] static bool DEPRECATED_isPasswordGood(const QString& passcode);
};
