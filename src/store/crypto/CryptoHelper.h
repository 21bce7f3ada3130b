#pragma once

#include "store/crypto/SecureBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quivern {
// PBKDF2-HMAC-SHA1 (RFC 2898). Pass -1 as the password length for a zero-terminated password; an output length
// of 0 writes nothing. Returns 1 in every case.
int PKCS5_PBKDF2_HMAC_SHA1(const char* password, int passwordLength, const unsigned char* salt, int saltLength,
                           int iterations, int keyLength, unsigned char* out);
} // namespace quivern

// Key derivation, digests, identifiers, this installation's device identifier and the text encryption of the
// legacy key files.
class CryptoHelper {
public:
    static CryptoHelper& sharedInstance();

    // 32 bytes of PBKDF2-HMAC-SHA1 over the UTF-8 password with the UTF-8 salt.
    [[nodiscard]] static SecureBytes hmaSH1Salt(const QString& salt, int iterations, const QString& password);

    // SHA-256 of "<text>-<built-in salt>" as 64 lower-case hexadecimal digits.
    [[nodiscard]] static QString sha256(const QString& text);
    // The 32 raw SHA-256 bytes, or nothing when the digest fails.
    [[nodiscard]] static std::optional<QByteArray> sha2(QByteArrayView bytes);
    // MD5 of the UTF-8 text as 32 upper-case hexadecimal digits.
    [[nodiscard]] static QString md5(const QString& text);

    // A new UUID: 36 upper-case characters, 8-4-4-4-12.
    [[nodiscard]] static QString getUUID();
    [[nodiscard]] static bool isUUIDString(const QString& text);
    // A category identifier that may name a directory: the UUID form, or one of the fixed identifiers of the
    // built-in smart views ("ALLCAT", "ALLCARDS", "FAVORITECAT", "CONFLICTCAT", "NOCATSELECTED").
    [[nodiscard]] static bool isCategoryIdentifier(const QString& text);
    // This installation's identifier ("DEVICE_UUID" in the user defaults), made once on first use.
    [[nodiscard]] static QString getDeviceID();

    // Legacy text-key encryption of texts (older key files and cloud key records).
    [[nodiscard]] static QByteArray encryptStringToData(const QString& text, const QString& key);
    [[nodiscard]] static std::optional<QString> decryptDataToString(const QByteArray& data, const QString& key);
    [[nodiscard]] static QString encryptString(const QString& text, const QString& key);
    [[nodiscard]] static std::optional<QString> DEPRECATED_decryptString(const QString& base64, const QString& key);
    [[nodiscard]] static std::optional<QString> decryptString(const QString& base64, QByteArrayView key);

    // Base64 (RFC 4648): one line without breaks. The decoder skips white space and "=" and refuses any other
    // character outside the alphabet, so texts broken into lines read the same.
    [[nodiscard]] static QString DEPRECATED_base64EncodeData(QByteArrayView data);
    [[nodiscard]] static std::optional<QByteArray> DEPRECATED_base64DecodeString(const QString& text);

    // Nothing to do on this platform (key files are already written with mode 0600).
    static void activateHardwareProtectionForFileAtPath(const QString& path);

private:
    CryptoHelper() = default;
};
