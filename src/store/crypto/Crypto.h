#pragma once

#include "store/crypto/SecureBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The one cipher of the safe, applied in place to a byte buffer: AES-256-CBC with an all-zero initialisation
// vector and PKCS#7 padding, in chunks of 256 KiB, so a buffer is never held twice in memory. The output of n
// plaintext bytes is 16 * (n / 16 + 1) bytes, with no header.
//
// A decryption whose padding check fails used a wrong key: the call answers false and the buffer is cleared.
// About one wrong key in 256 still passes that check, so callers keep testing the result
// (DataKeyFactory::isDataConsistent).
class Crypto {
public:
    enum Operation { Encrypt = 0, Decrypt = 1 };
    static constexpr qsizetype chunkSize = 262144;
    static constexpr int keySize = 32;

    [[nodiscard]] static bool encryptWithBinaryKey(QByteArray& data, QByteArrayView key);
    [[nodiscard]] static bool decryptWithBinaryKey(QByteArray& data, QByteArrayView key);
    [[nodiscard]] static bool doCipherWithBinaryKey(QByteArray& data, QByteArrayView key, Operation operation);

    // The legacy text-key form, kept to read older data.
    [[nodiscard]] static bool DEPRECATED_encryptWithKey(QByteArray& data, const QString& key);
    [[nodiscard]] static bool DEPRECATED_decryptWithKey(QByteArray& data, const QString& key);
    [[nodiscard]] static bool DEPRECATED_doCipher(QByteArray& data, const QString& key, Operation operation);

    // With the data key of a device (DataKeyFactory::getDataKeyForDevice). No device: the buffer is a clear value
    // and stays as it is (true). No key loaded for the device: false, buffer unchanged.
    [[nodiscard]] static bool encrypWithDeviceIDIfNecessary(QByteArray& data, const QString& deviceId);
    [[nodiscard]] static bool decryptWithDeviceIDIfNecessary(QByteArray& data, const QString& deviceId);

    // The key-bytes rule: up to 32 bytes are zero-padded; 33 bytes or more give their first 32 with the first byte
    // set to zero. `out` must be 32 zeroed bytes.
    static void formatDataKey(QByteArrayView key, unsigned char* out);
    // The legacy text-key rule: the UTF-8 form when it has at most 32 bytes, zero-padded; otherwise all zeros.
    [[nodiscard]] static SecureBytes legacyKeyBytes(const QString& key);

    // Key material never passes through a QByteArray: these two read from one buffer and write into another.
    [[nodiscard]] static QByteArray encryptedCopy(QByteArrayView plain, QByteArrayView key);
    [[nodiscard]] static std::optional<SecureBytes> decryptedCopy(QByteArrayView cipherText, QByteArrayView key);
};
