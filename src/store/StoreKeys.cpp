/*
 * Supplies the stores with identifiers, password-derived keys and the wiping of key bytes. The
 * device identifier and the kind of main passcode come from the user defaults.
 */
#include "store/StoreKeys.h"

#include "platform/UserDefaults.h"

#include <QUuid>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace StoreKeys {

QString newUuidString() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString deviceID() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    QString id = defaults.stringForKey(QStringLiteral("DEVICE_UUID"));
    if (id.isEmpty()) {
        id = newUuidString();
        defaults.setValue(QStringLiteral("DEVICE_UUID"), id);
    }
    return id;
}

QByteArray derive(const QString& salt, int iterations, const QString& password) {
    const QByteArray p = password.toUtf8();
    const QByteArray s = salt.toUtf8();
    QByteArray out(32, '\0');
    // OpenSSL answers 1 on success; otherwise the result is an empty array instead of 32 bytes,
    // which callers can test for.
    if (PKCS5_PBKDF2_HMAC(p.constData(), int(p.size()), reinterpret_cast<const unsigned char*>(s.constData()),
                          int(s.size()), iterations, EVP_sha1(), 32, reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

int iterationsForMainPasswordType() {
    return UserDefaults::sharedInstance().stringForKey(QStringLiteral("PASSWORD_TYPE")) ==
                   QLatin1String("Wex-DotViewController")
               ? 100
               : 10000;
}

void wipe(QByteArray& bytes) {
    // Asking a shared array for writable data would copy it first and zero only the copy. A shared
    // array therefore just gives up its reference, and the other holders keep their bytes.
    if (!bytes.isEmpty() && !bytes.isDetached()) {
        bytes = QByteArray();
        return;
    }
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes = QByteArray();
}

} // namespace StoreKeys
