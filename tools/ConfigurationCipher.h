/*
 * Converts texts to stored bytes and back: a null device reference passes the plain UTF-8 through
 * unencrypted, any other sends it through Crypto, whose failure becomes nullopt.
 */
#pragma once

#include "store/records/AttributeCipher.h"
#include "store/crypto/Crypto.h"

#include <optional>

// Encrypts template texts under the built-in key of the configuration device reference.
class ConfigurationCipher : public AttributeCipher {
public:
    std::optional<QByteArray> encryptText(const QString& text, const QString& deviceRef) override {
        // Empty text counts as no value, as empty data does in decryptText(), so an empty string
        // never makes the round trip.
        if (text.isEmpty()) {
            return std::nullopt;
        }
        QByteArray data = text.toUtf8();
        if (deviceRef.isNull()) {
            return data;
        }
        if (!Crypto::encrypWithDeviceIDIfNecessary(data, deviceRef)) {
            return std::nullopt;
        }
        return data;
    }
    std::optional<QString> decryptText(const QByteArray& data, const QString& deviceRef) override {
        QByteArray plain = data;
        if (data.isEmpty() || (!deviceRef.isNull() && !Crypto::decryptWithDeviceIDIfNecessary(plain, deviceRef))) {
            return std::nullopt;
        }
        return QString::fromUtf8(plain);
    }
};
