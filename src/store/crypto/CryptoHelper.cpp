/*
 * Turns text into digests, derived keys and encrypted Base64, using OpenSSL and Crypto, and issues
 * identifiers. Encrypting a string goes from UTF-8 to cipher bytes to Base64; decrypting goes the
 * other way and answers nothing as soon as the Base64, the cipher or the consistency test fails.
 * Text keys follow the legacy key rule of Crypto, binary keys its data key rule. The device
 * identifier lives in the user defaults, and a mutex guards its creation.
 */
#include "store/crypto/CryptoHelper.h"

#include "platform/UserDefaults.h"
#include "store/resources/BuiltInSettings.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/DataKeyFactory.h"

#include <QMutex>
#include <QRegularExpression>
#include <QUuid>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace quivern {
int PKCS5_PBKDF2_HMAC_SHA1(const char* password, int passwordLength, const unsigned char* salt, int saltLength,
                           int iterations, int keyLength, unsigned char* out) {
    if (keyLength <= 0)
        return 1;
    // A negative length means a zero-terminated password, measured here; a null one counts as
    // empty.
    if (passwordLength < 0)
        passwordLength = password ? static_cast<int>(std::strlen(password)) : 0;
    ::PKCS5_PBKDF2_HMAC(password, passwordLength, salt, saltLength, iterations, EVP_sha1(), keyLength, out);
    return 1;
}
} // namespace quivern

namespace {
const QString deviceIdKey = QStringLiteral("DEVICE_UUID");
QMutex deviceIdMutex;

// The bytes of a UTF-8 text up to its first zero byte.
QByteArray utf8UpToZero(const QString& text) {
    QByteArray bytes = text.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

std::optional<QByteArray> digest(QByteArrayView bytes, const EVP_MD* type) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), static_cast<std::size_t>(bytes.size()), out, &length, type, nullptr) != 1)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

// Gives the 6-bit value of a Base64 character, 0 to 63, or -1 for a character outside the
// alphabet: 'a' gives 26, '9' gives 61.
int base64Value(char16_t c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

CryptoHelper& CryptoHelper::sharedInstance() {
    static CryptoHelper instance;
    return instance;
}

SecureBytes CryptoHelper::hmaSH1Salt(const QString& salt, int iterations, const QString& password) {
    // The password's bytes are held in SecureBytes, like the key; the salt is not secret and stays
    // in an ordinary array.
    const SecureBytes passwordBytes = SecureBytes::fromUtf8(password);
    const QByteArray saltBytes = salt.toUtf8();
    SecureBytes key(Crypto::keySize);
    quivern::PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(passwordBytes.data()),
                                    static_cast<int>(passwordBytes.size()),
                                    reinterpret_cast<const unsigned char*>(saltBytes.constData()),
                                    static_cast<int>(saltBytes.size()), iterations, Crypto::keySize, key.data());
    return key;
}

QString CryptoHelper::sha256(const QString& text) {
    // Both arguments are inserted in one pass, so a "%2" inside the text stays as it is. The
    // result is 64 lowercase hexadecimal digits, or an empty string when the digest fails.
    const auto bytes = sha2(utf8UpToZero(QStringLiteral("%1-%2").arg(text, BuiltInSettings::sha256Salt())));
    return bytes ? QString::fromLatin1(bytes->toHex()) : QString();
}

std::optional<QByteArray> CryptoHelper::sha2(QByteArrayView bytes) {
    return digest(bytes, EVP_sha256());
}

QString CryptoHelper::md5(const QString& text) {
    const auto bytes = digest(utf8UpToZero(text), EVP_md5());
    // Uppercase, unlike sha256(): values compared with this one must have the same case.
    return bytes ? QString::fromLatin1(bytes->toHex()).toUpper() : QString();
}

QString CryptoHelper::getUUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool CryptoHelper::isUUIDString(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return form.match(text).hasMatch();
}

bool CryptoHelper::isCategoryIdentifier(const QString& text) {
    static const QStringList fixed = {QStringLiteral("ALLCAT"), QStringLiteral("ALLCARDS"),
                                      QStringLiteral("FAVORITECAT"), QStringLiteral("CONFLICTCAT"),
                                      QStringLiteral("NOCATSELECTED")};
    return isUUIDString(text) || fixed.contains(text);
}

QString CryptoHelper::getDeviceID() {
    // Reading and creating happen under one lock; otherwise two threads at first use could each
    // make an identifier and one of them would go on with a value that is not the stored one.
    QMutexLocker lock(&deviceIdMutex);
    UserDefaults& defaults = UserDefaults::sharedInstance();
    QString deviceId = defaults.stringForKey(deviceIdKey);
    if (deviceId.isEmpty()) {
        deviceId = getUUID();
        defaults.setValue(deviceIdKey, deviceId);
        (void)defaults.synchronize();
    }
    return deviceId;
}

// An empty result means failure and cannot be mistaken for an encrypted empty text, because
// padding makes even that 16 bytes long.
QByteArray CryptoHelper::encryptStringToData(const QString& text, const QString& key) {
    QByteArray data = text.toUtf8();
    if (!Crypto::DEPRECATED_encryptWithKey(data, key))
        return {};
    return data;
}

std::optional<QString> CryptoHelper::decryptDataToString(const QByteArray& data, const QString& key) {
    // Decryption works in place, so it gets a buffer of its own: the caller's data stays
    // encrypted, and the wipe below touches only this copy.
    QByteArray copy(data.constData(), data.size());
    // The padding check alone lets some wrong keys through, hence the second test on the decrypted
    // bytes.
    if (!Crypto::DEPRECATED_decryptWithKey(copy, key) || !DataKeyFactory::isDataConsistent(copy))
        return std::nullopt;
    QString text = QString::fromUtf8(copy);
    OPENSSL_cleanse(copy.data(), static_cast<std::size_t>(copy.size()));
    return text;
}

QString CryptoHelper::encryptString(const QString& text, const QString& key) {
    return DEPRECATED_base64EncodeData(encryptStringToData(text, key));
}

std::optional<QString> CryptoHelper::DEPRECATED_decryptString(const QString& base64, const QString& key) {
    const auto data = DEPRECATED_base64DecodeString(base64);
    if (!data)
        return std::nullopt;
    return decryptDataToString(*data, key);
}

std::optional<QString> CryptoHelper::decryptString(const QString& base64, QByteArrayView key) {
    const auto data = DEPRECATED_base64DecodeString(base64);
    if (!data)
        return std::nullopt;
    // The decrypted bytes stay in SecureBytes until the text is made, so no explicit wipe is
    // needed here as in decryptDataToString().
    const std::optional<SecureBytes> plain = Crypto::decryptedCopy(*data, key);
    if (!plain || !DataKeyFactory::isDataConsistent(plain->view()))
        return std::nullopt;
    return QString::fromUtf8(plain->view());
}

QString CryptoHelper::DEPRECATED_base64EncodeData(QByteArrayView data) {
    return QString::fromLatin1(data.toByteArray().toBase64());
}

std::optional<QByteArray> CryptoHelper::DEPRECATED_base64DecodeString(const QString& text) {
    // A null string is an error, while an empty one decodes to an empty array.
    if (text.isNull())
        return std::nullopt;
    QByteArray out;
    // An upper bound that avoids growing the array: 8 characters reserve 9 bytes and yield at most
    // 6.
    out.reserve(text.size() * 3 / 4 + 3);
    quint32 accumulator = 0;
    int count = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Spaces, line breaks and "=" are skipped wherever they stand, so wrapped text and missing
        // padding are accepted; the end is judged by the count of characters alone.
        if (ch.isSpace() || c == '=')
            continue;
        const int value = base64Value(c);
        if (value < 0)
            return std::nullopt;
        // Four values of 6 bits make 24 bits, that is three bytes, highest first: "TWFu" gives 19,
        // 22, 5, 46, which is 0x4D616E or "Man".
        accumulator = (accumulator << 6) | static_cast<quint32>(value);
        if (++count == 4) {
            out.append(static_cast<char>((accumulator >> 16) & 0xff));
            out.append(static_cast<char>((accumulator >> 8) & 0xff));
            out.append(static_cast<char>(accumulator & 0xff));
            accumulator = 0;
            count = 0;
        }
    }
    // One character left over carries only 6 bits, too few for a byte, so the text is rejected.
    if (count == 1)
        return std::nullopt;
    // Two characters left over hold 12 bits, of which the low 4 are filler: "TQ" gives 1232, and
    // 1232 >> 4 is 77, "M". Three hold 18 bits with 2 of filler and give two bytes: "TWE" becomes
    // "Ma".
    if (count == 2) {
        out.append(static_cast<char>((accumulator >> 4) & 0xff));
    } else if (count == 3) {
        out.append(static_cast<char>((accumulator >> 10) & 0xff));
        out.append(static_cast<char>((accumulator >> 2) & 0xff));
    }
    return out;
}

void CryptoHelper::activateHardwareProtectionForFileAtPath(const QString&) {}
