#pragma once

#include <QByteArray>
#include <QString>

// Key helpers the stores and passcodes share.
namespace StoreKeys {
[[nodiscard]] QString newUuidString();
// This installation's device identifier ("DEVICE_UUID"), created on first use.
[[nodiscard]] QString deviceID();
// PBKDF2-HMAC-SHA1, 32 bytes, salt taken as UTF-8 text.
[[nodiscard]] QByteArray derive(const QString& salt, int iterations, const QString& password);
// The iteration count of the main passcode's kind.
[[nodiscard]] int iterationsForMainPasswordType();
// Overwrites the bytes with zeros (in place, without detaching a shared copy first) and empties the array.
void wipe(QByteArray& bytes);
} // namespace StoreKeys
