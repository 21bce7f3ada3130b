#pragma once

#include <QString>

// The built-in values of the program, read from the one settings file shipped with it
// (resources/settings/builtin.ini). No such value is written anywhere else in the code.
class BuiltInSettings {
public:
    // Key of the device reference "TYYU-JWB" (30 characters).
    [[nodiscard]] static QString configurationDeviceKey();
    // Salt of CryptoHelper::sha256 (36 characters in UUID form).
    [[nodiscard]] static QString sha256Salt();
    // Key text of the first security question (35 characters).
    [[nodiscard]] static QString firstQuestionKey();
    // Salt of the older cloud master key: the same text as firstQuestionKey().
    [[nodiscard]] static QString cloudKeySalt();
    // Key of the decoy passcode (32 characters).
    [[nodiscard]] static QString decoyKey();
    // Password of the entries of cross-platform backups and sharing packages (128 characters).
    [[nodiscard]] static QString archivePassword();
    // Salt of backup keys (35 characters).
    [[nodiscard]] static QString backupSalt();
    // Legacy fallback text key of older backups (32 characters).
    [[nodiscard]] static QString legacyFallbackKey();
    // Password of the emergency backup of a damaged cloud store.
    [[nodiscard]] static QString emergencyBackupPassword();

    // Whether every value above is present and not empty; otherwise `error` says which are missing. The program
    // must not start without them: data written under a missing value would be unreadable everywhere else.
    [[nodiscard]] static bool check(QString* error = nullptr);
    // The same check of another settings file.
    [[nodiscard]] static bool checkFile(const QString& path, QString* error = nullptr);

private:
    // Stops the program when the value is missing, rather than let an empty key protect anything.
    [[nodiscard]] static QString value(const char* key);
};
