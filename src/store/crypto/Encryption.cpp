/*
 * Re-keys stored bytes by decrypting a private copy with the old key and encrypting it with the
 * new one, and wipes buffers that held plain text. For stored text values a trial decryption first
 * judges the old key; its result is wiped, and the re-encryption starts again from the stored
 * bytes.
 */
#include "store/crypto/Encryption.h"

#include "store/crypto/Crypto.h"
#include "store/crypto/DataKeyFactory.h"

#include <openssl/crypto.h>

QByteArray Encryption::reencryptDataWithOldKey(const QByteArray& data, QByteArrayView oldKey, QByteArrayView newKey) {
    if (data.isEmpty())
        return {};
    // The pointer-and-size constructor makes a deep copy, so the in-place cipher calls do not
    // touch the caller's buffer.
    QByteArray copy(data.constData(), data.size());
    if (!Crypto::decryptWithBinaryKey(copy, oldKey))
        return {};
    if (!Crypto::encryptWithBinaryKey(copy, newKey))
        return {};
    return copy;
}

std::optional<QByteArray> Encryption::reencryptStoredValue(const QByteArray& stored, QByteArrayView oldKey,
                                                           QByteArrayView newKey) {
    if (stored.isEmpty())
        return std::nullopt;
    QByteArray plain(stored.constData(), stored.size());
    // A wrong key can pass the padding check by chance, so the text must also be consistent.
    const bool readable =
        Crypto::decryptWithBinaryKey(plain, oldKey) && !plain.isEmpty() && DataKeyFactory::isDataConsistent(plain);
    wipeMemory(plain);
    if (!readable)
        return std::nullopt;
    QByteArray result = reencryptDataWithOldKey(stored, oldKey, newKey);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

void Encryption::wipeMemory(QByteArray& data) {
    // Raw data that the buffer does not own is left alone; everything else is wiped where it lies.
    if (data.isEmpty() || !data.data_ptr().d_ptr())
        return;
    // constData() does not detach. data() on a shared buffer would, and the wipe would then hit a
    // fresh copy and leave the original bytes in memory.
    OPENSSL_cleanse(const_cast<char*>(data.constData()), static_cast<std::size_t>(data.size()));
}
