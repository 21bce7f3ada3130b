#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Encrypts and decrypts the text values of encrypted attributes (ENC_...) under the data key of a device
// reference. The record store never sees a key: the service that holds the data keys plugs in here.
class AttributeCipher {
public:
    virtual ~AttributeCipher() = default;

    // The UTF-8 bytes of `text` encrypted under the data key of `deviceRef`; the plain UTF-8 bytes when
    // `deviceRef` is null (an unencrypted record); none for an empty text or when the key is not loaded.
    [[nodiscard]] virtual std::optional<QByteArray> encryptText(const QString& text, const QString& deviceRef) = 0;
    // The text held by `data` (decrypted under `deviceRef`, or as it is when `deviceRef` is null); none for
    // empty data, a key that is not loaded, a failed decryption or bytes that are not UTF-8.
    [[nodiscard]] virtual std::optional<QString> decryptText(const QByteArray& data, const QString& deviceRef) = 0;

    // The cipher used by records: the one installed, else the data keys of the safe (EncFileManagement).
    static AttributeCipher* current();
    // Installs `cipher` (not owned; nullptr goes back to the data keys). Tests install their own and remove it.
    static void setCurrent(AttributeCipher* cipher);

    // The device reference whose built-in key protects category passcode attributes and the templates store.
    static QString builtInDeviceReference();
};
