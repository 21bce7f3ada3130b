#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Re-encryption of stored bytes and wiping of buffers.
class Encryption {
public:
    // A copy decrypted with the old key and encrypted with the new one; empty for empty data or when the old key
    // fails the padding check.
    [[nodiscard]] static QByteArray reencryptDataWithOldKey(const QByteArray& data, QByteArrayView oldKey,
                                                            QByteArrayView newKey);
    // The re-encryption of one stored text attribute value: nothing when there is no value, when the old key does
    // not give valid UTF-8 text, or when the text is empty (the value then stays as it is).
    [[nodiscard]] static std::optional<QByteArray> reencryptStoredValue(const QByteArray& stored, QByteArrayView oldKey,
                                                                        QByteArrayView newKey);
    // Overwrites every byte of the buffer with zero, in place (every holder of a shared buffer sees the zeros).
    static void wipeMemory(QByteArray& data);
};
