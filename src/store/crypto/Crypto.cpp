#include "store/crypto/Crypto.h"

#include "platform/Log.h"
#include "store/crypto/DataKeyFactory.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The crypto library's own clean-up at exit frees the state its per-thread destructors still use: a worker thread
// ending while the program exits (a thread pool torn down with the process) then crashes in it. The library is
// set up without that clean-up, before anything else uses it; the process's end frees its memory anyway.
const bool cryptoLibraryReady = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

constexpr int blockSize = 16;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Runs the cipher over src[0, n) and writes the result to dst, which may be src itself and must hold n + 16
// bytes. A chunk is copied out before its output is written back, and an update never produces more than it has
// read, so in place nothing unread is overwritten. Answers false (dst wiped) when the cipher fails, including a
// failed padding check on decryption.
bool runCipher(const unsigned char* src, std::size_t n, unsigned char* dst, std::size_t* outLength,
               const unsigned char* key, Crypto::Operation operation) {
    *outLength = 0;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    const unsigned char iv[blockSize] = {};
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, iv,
                                      operation == Crypto::Encrypt ? 1 : 0) != 1)
        return false;

    // Buffers no larger than the data: a short value does not pay for a whole chunk.
    const std::size_t chunk = std::min(static_cast<std::size_t>(Crypto::chunkSize), std::max<std::size_t>(n, 1));
    SecureBytes input(chunk);
    SecureBytes output(chunk + blockSize);
    std::size_t read = 0;
    std::size_t written = 0;
    bool ok = true;
    // Goes on while the read offset is at most the length: an exact multiple of the chunk size ends with one
    // update of zero bytes.
    while (read <= n) {
        const std::size_t length = std::min(chunk, n - read);
        if (length)
            std::memcpy(input.data(), src + read, length);
        int produced = 0;
        if (EVP_CipherUpdate(context.get(), output.data(), &produced, input.data(), static_cast<int>(length)) != 1) {
            QV_WARN(QStringLiteral("Failed CCCryptorUpdate: %1").arg(-1));
            ok = false;
            break;
        }
        std::memcpy(dst + written, output.data(), static_cast<std::size_t>(produced));
        written += static_cast<std::size_t>(produced);
        read += chunk;
    }
    if (ok) {
        int produced = 0;
        ok = EVP_CipherFinal_ex(context.get(), output.data(), &produced) == 1;
        if (ok) {
            std::memcpy(dst + written, output.data(), static_cast<std::size_t>(produced));
            written += static_cast<std::size_t>(produced);
        }
    }
    if (!ok) {
        OPENSSL_cleanse(dst, std::max(written, dst == src ? n : std::size_t(0)));
        return false;
    }
    *outLength = written;
    return true;
}

bool cipherInPlace(QByteArray& data, const unsigned char* key, Crypto::Operation operation) {
    const auto n = static_cast<std::size_t>(data.size());
    data.resize(data.size() + blockSize);
    auto* buffer = reinterpret_cast<unsigned char*>(data.data());
    std::size_t length = 0;
    if (!runCipher(buffer, n, buffer, &length, key, operation)) {
        OPENSSL_cleanse(buffer, static_cast<std::size_t>(data.size()));
        data.clear();
        return false;
    }
    data.resize(static_cast<qsizetype>(length));
    return true;
}

} // namespace

void Crypto::formatDataKey(QByteArrayView key, unsigned char* out) {
    if (key.size() <= keySize) {
        if (!key.isEmpty())
            std::memcpy(out, key.data(), static_cast<std::size_t>(key.size()));
        return;
    }
    std::memcpy(out, key.data(), keySize);
    out[0] = 0;
}

SecureBytes Crypto::legacyKeyBytes(const QString& key) {
    SecureBytes formatted(keySize);
    const SecureBytes utf8 = SecureBytes::fromUtf8(key);
    if (!key.isNull() && utf8.size() <= static_cast<std::size_t>(keySize) && !utf8.isEmpty())
        std::memcpy(formatted.data(), utf8.data(), utf8.size());
    return formatted;
}

bool Crypto::doCipherWithBinaryKey(QByteArray& data, QByteArrayView key, Operation operation) {
    SecureBytes formatted(keySize);
    formatDataKey(key, formatted.data());
    return cipherInPlace(data, formatted.data(), operation);
}

bool Crypto::encryptWithBinaryKey(QByteArray& data, QByteArrayView key) {
    return doCipherWithBinaryKey(data, key, Encrypt);
}

bool Crypto::decryptWithBinaryKey(QByteArray& data, QByteArrayView key) {
    return doCipherWithBinaryKey(data, key, Decrypt);
}

bool Crypto::DEPRECATED_doCipher(QByteArray& data, const QString& key, Operation operation) {
    const SecureBytes formatted = legacyKeyBytes(key);
    return cipherInPlace(data, formatted.data(), operation);
}

bool Crypto::DEPRECATED_encryptWithKey(QByteArray& data, const QString& key) {
    return DEPRECATED_doCipher(data, key, Encrypt);
}

bool Crypto::DEPRECATED_decryptWithKey(QByteArray& data, const QString& key) {
    return DEPRECATED_doCipher(data, key, Decrypt);
}

static bool cipherWithDevice(QByteArray& data, const QString& deviceId, Crypto::Operation operation) {
    if (deviceId.isEmpty())
        return true;
    const std::optional<SecureBytes> key = DataKeyFactory::sharedInstance().getDataKeyForDevice(deviceId);
    if (!key) {
        QV_WARN(QStringLiteral("Error : DataKey cannot be loaded for device:%1").arg(deviceId));
        return false;
    }
    return Crypto::doCipherWithBinaryKey(data, key->view(), operation);
}

bool Crypto::encrypWithDeviceIDIfNecessary(QByteArray& data, const QString& deviceId) {
    return cipherWithDevice(data, deviceId, Encrypt);
}

bool Crypto::decryptWithDeviceIDIfNecessary(QByteArray& data, const QString& deviceId) {
    return cipherWithDevice(data, deviceId, Decrypt);
}

QByteArray Crypto::encryptedCopy(QByteArrayView plain, QByteArrayView key) {
    SecureBytes formatted(keySize);
    formatDataKey(key, formatted.data());
    QByteArray result(plain.size() + blockSize, Qt::Uninitialized);
    std::size_t length = 0;
    if (!runCipher(reinterpret_cast<const unsigned char*>(plain.data()), static_cast<std::size_t>(plain.size()),
                   reinterpret_cast<unsigned char*>(result.data()), &length, formatted.data(), Encrypt))
        return {};
    result.resize(static_cast<qsizetype>(length));
    return result;
}

std::optional<SecureBytes> Crypto::decryptedCopy(QByteArrayView cipherText, QByteArrayView key) {
    SecureBytes formatted(keySize);
    formatDataKey(key, formatted.data());
    SecureBytes result(static_cast<std::size_t>(cipherText.size()) + blockSize);
    std::size_t length = 0;
    if (!runCipher(reinterpret_cast<const unsigned char*>(cipherText.data()),
                   static_cast<std::size_t>(cipherText.size()), result.data(), &length, formatted.data(), Decrypt))
        return std::nullopt;
    result.truncate(length);
    return result;
}
