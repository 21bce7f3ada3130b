#pragma once

#include "store/crypto/SecureBytes.h"

#include <QReadWriteLock>
#include <QString>

#include <optional>

// The master key: 32 bytes derived from the passcode, held exactly while the safe is open.
class MasterKeyManagement {
public:
    static inline const QString WexDotKind = QStringLiteral("Wex-DotViewController");

    static MasterKeyManagement& sharedInstance();
    // Wipes the held keys (tests).
    static void resetSharedInstance();

    // PBKDF2-HMAC-SHA1 over the passcode, salted with this device's identifier; nothing for no passcode.
    [[nodiscard]] static std::optional<SecureBytes> generateKeyDataWithPassword(const QString& passcode,
                                                                                const QString& passwordType);
    // 100 for the WexDot kind, else 10,000.
    [[nodiscard]] static int iterationsNbForPasswordType(const QString& passwordType);
    [[nodiscard]] static SecureBytes outPutDataWithSalt(const QString& salt, int iterations, const QString& passcode);

    // Derives and holds the master key with the kind of the main passcode ("PASSWORD_TYPE").
    bool loadMasterKeyWithUserPassword(const QString& passcode);
    // Wipes and drops the master key, then the data-key table.
    bool unloadMasterKeyFromMemory();
    // A copy of the held key, or nothing while the safe is locked.
    [[nodiscard]] std::optional<SecureBytes> masterKey() const;
    [[nodiscard]] bool hasMasterKey() const;
    void setMasterKey(std::optional<SecureBytes> key);

    // The legacy text master key, kept to check and upgrade older keys files: the derived bytes read as 7-bit
    // ASCII text (the high bit of each byte dropped), 100 iterations when the passcode contains "wexdotFlag".
    [[nodiscard]] static QString DEPRECATED_generateKeyWithPassword(const QString& passcode);
    [[nodiscard]] static QString DEPRECATED_outPutWithSalt(const QString& salt, int iterations,
                                                           const QString& passcode);
    [[nodiscard]] static QString DEPRECATED_generateMasterKeyWithPassword(const QString& passcode);

private:
    MasterKeyManagement() = default;
    mutable QReadWriteLock lock_;
    std::optional<SecureBytes> masterKey_;
};
