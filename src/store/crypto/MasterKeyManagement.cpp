/*
 * Derives the master key from a passcode and holds it behind a read-write lock. Loading replaces
 * the held key, readers get their own clones, and unloading drops the key before the data keys in
 * DataKeyFactory. The device identifier is the salt, so a key belongs to one device as well as to
 * one passcode. The legacy functions use the same derivation, apart from the plain SHA-256 one,
 * and return texts without touching the held key.
 */
#include "store/crypto/MasterKeyManagement.h"

#include "platform/UserDefaults.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"

MasterKeyManagement& MasterKeyManagement::sharedInstance() {
    static MasterKeyManagement instance;
    return instance;
}

void MasterKeyManagement::resetSharedInstance() {
    sharedInstance().setMasterKey(std::nullopt);
}

std::optional<SecureBytes> MasterKeyManagement::generateKeyDataWithPassword(const QString& passcode,
                                                                            const QString& passwordType) {
    // Only a null passcode counts as none; an empty one that is not null is still derived.
    if (passcode.isNull())
        return std::nullopt;
    return outPutDataWithSalt(CryptoHelper::getDeviceID(), iterationsNbForPasswordType(passwordType), passcode);
}

int MasterKeyManagement::iterationsNbForPasswordType(const QString& passwordType) {
    return passwordType == WexDotKind ? 100 : 10000;
}

SecureBytes MasterKeyManagement::outPutDataWithSalt(const QString& salt, int iterations, const QString& passcode) {
    return CryptoHelper::hmaSH1Salt(salt, iterations, passcode);
}

// The result is true in every case. A null passcode clears the held key, so hasMasterKey() is what
// tells whether one is loaded.
bool MasterKeyManagement::loadMasterKeyWithUserPassword(const QString& passcode) {
    const QString kind = UserDefaults::sharedInstance().stringForKey(QStringLiteral("PASSWORD_TYPE"));
    setMasterKey(generateKeyDataWithPassword(passcode, kind));
    return true;
}

bool MasterKeyManagement::unloadMasterKeyFromMemory() {
    setMasterKey(std::nullopt);
    DataKeyFactory::sharedInstance().removeDataKeyFromMemory();
    return true;
}

std::optional<SecureBytes> MasterKeyManagement::masterKey() const {
    QReadLocker lock(&lock_);
    if (!masterKey_)
        return std::nullopt;
    // Cloned while the read lock is held, so setMasterKey() cannot move the source away during the
    // copy.
    return masterKey_->clone();
}

bool MasterKeyManagement::hasMasterKey() const {
    QReadLocker lock(&lock_);
    return masterKey_.has_value();
}

void MasterKeyManagement::setMasterKey(std::optional<SecureBytes> key) {
    // Declared outside the inner block so that the old key is wiped after the write lock is
    // released and readers wait only for two moves.
    std::optional<SecureBytes> previous;
    {
        QWriteLocker lock(&lock_);
        previous = std::move(masterKey_);
        masterKey_ = std::move(key);
    }
    // `previous` is wiped as it goes out of scope.
}

QString MasterKeyManagement::DEPRECATED_generateKeyWithPassword(const QString& passcode) {
    if (passcode.isNull())
        return {};
    const int iterations = passcode.contains(QLatin1String("wexdotFlag")) ? 100 : 10000;
    return DEPRECATED_outPutWithSalt(CryptoHelper::getDeviceID(), iterations, passcode);
}

QString MasterKeyManagement::DEPRECATED_outPutWithSalt(const QString& salt, int iterations, const QString& passcode) {
    const SecureBytes key = outPutDataWithSalt(salt, iterations, passcode);
    QString text(static_cast<qsizetype>(key.size()), Qt::Uninitialized);
    // Each byte gives one character: 0xC1 becomes 0x41, "A", and so does 0x41 itself. The text
    // therefore cannot be turned back into the derived bytes.
    for (std::size_t i = 0; i < key.size(); ++i)
        text[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(key.data()[i] & 0x7F));
    return text;
}

QString MasterKeyManagement::DEPRECATED_generateMasterKeyWithPassword(const QString& passcode) {
    return CryptoHelper::sha256(passcode);
}
