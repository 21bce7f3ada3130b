/*
 * Routes text encryption to the cipher held in one process-wide atomic pointer, or, while that is
 * null, to an object that forwards to EncFileManagement.
 */
#include "store/records/AttributeCipher.h"

#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"

#include <atomic>

namespace {

// Values under the data keys of the devices of the safe.
class DataKeyCipher : public AttributeCipher {
public:
    std::optional<QByteArray> encryptText(const QString& text, const QString& deviceRef) override {
        return EncFileManagement::sharedInstance().encryptString(text, deviceRef);
    }
    std::optional<QString> decryptText(const QByteArray& data, const QString& deviceRef) override {
        return EncFileManagement::sharedInstance().decryptData(data, deviceRef);
    }
};

std::atomic<AttributeCipher*> g_cipher{nullptr};

} // namespace

AttributeCipher* AttributeCipher::current() {
    // Built on the first call and kept until the program ends, so the fallback pointer can be held
    // by callers.
    static DataKeyCipher dataKeys;
    AttributeCipher* installed = g_cipher.load();
    return installed ? installed : &dataKeys;
}

void AttributeCipher::setCurrent(AttributeCipher* cipher) {
    // Swaps the pointer alone: a caller that already took current() goes on with the former
    // cipher.
    g_cipher.store(cipher);
}

QString AttributeCipher::builtInDeviceReference() {
    return DataKeyFactory::ConfigurationDeviceID;
}
