#include "store/crypto/DataKeyFactory.h"

#include "platform/Log.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyManagement.h"
#include "store/crypto/KeysFile.h"
#include "store/errors/EncryptionError.h"
#include "store/files/EncFileManagement.h"
#include "store/resources/BuiltInSettings.h"

#include <QMutex>

namespace {
const DataKeyTable emptyTable;

void setError(Error* error, const Error& value) {
    if (error)
        *error = value;
}

// An entry of the current form: data = the key encrypted with the master key; text = Base64 of the encrypted
// key text (older form, read only).
KeysFile::Entry readEntry(const QVariant& value, QByteArrayView masterKey) {
    KeysFile::Entry entry;
    if (value.typeId() == QMetaType::QByteArray) {
        std::optional<SecureBytes> key = Crypto::decryptedCopy(value.toByteArray(), masterKey);
        if (!key || !DataKeyFactory::isDataConsistent(key->view())) {
            entry.kind = KeysFile::Entry::Damaged;
            return entry;
        }
        entry.kind = KeysFile::Entry::Key;
        entry.key = std::move(*key);
    } else if (value.typeId() == QMetaType::QString) {
        const std::optional<QString> text = CryptoHelper::decryptString(value.toString(), masterKey);
        if (!text || text->isEmpty()) {
            entry.kind = KeysFile::Entry::Damaged;
            return entry;
        }
        entry.kind = KeysFile::Entry::Key;
        entry.key = SecureBytes::fromUtf8(*text);
    }
    return entry;
}

std::optional<KeysFile::Content> readContent(const QString& path, QByteArrayView masterKey) {
    return KeysFile::read(path, [masterKey](const QVariant& value) { return readEntry(value, masterKey); });
}
} // namespace

DataKeyFactory& DataKeyFactory::sharedInstance() {
    static DataKeyFactory instance;
    return instance;
}

void DataKeyFactory::resetSharedInstance() {
    DataKeyFactory& factory = sharedInstance();
    factory.removeDataKeyFromMemory();
    QWriteLocker lock(&factory.tableLock_);
    factory.fakeSafeState_ = nullptr;
}

std::optional<SecureBytes> DataKeyFactory::getDataKeyForDevice(const QString& deviceId) const {
    if (deviceId == ConfigurationDeviceID)
        return SecureBytes::fromUtf8(BuiltInSettings::configurationDeviceKey());
    QReadLocker lock(&tableLock_);
    if (!availableKeys_)
        return std::nullopt;
    const auto it = availableKeys_->find(deviceId);
    if (it == availableKeys_->end())
        return std::nullopt;
    return it->second.clone();
}

SecureBytes DataKeyFactory::generateRandomKey() {
    return SecureBytes::fromUtf8(CryptoHelper::getUUID().left(32));
}

bool DataKeyFactory::loadDataKeyAtPath(const QString& path, QByteArrayView masterKey) {
    std::optional<DataKeyTable> keys = getDataKeysFromFileAtPath(path, masterKey);
    const bool loaded = keys && !keys->empty();
    {
        QWriteLocker lock(&tableLock_);
        availableKeys_ = keys ? std::make_unique<DataKeyTable>(std::move(*keys)) : nullptr;
    }
    if (!loaded)
        QV_WARN(QStringLiteral("Error : DataKey cannot be loaded. User's authentification hasn't been done"));
    return loaded;
}

std::optional<DataKeyTable> DataKeyFactory::getDataKeysFromFileAtPath(const QString& path,
                                                                      QByteArrayView masterKey) const {
    if (masterKey.isEmpty()) {
        QV_WARN(QStringLiteral("Error : DataKey cannot be loaded. User is not authentificated"));
        return std::nullopt;
    }
    std::optional<KeysFile::Content> content = readContent(path, masterKey);
    if (!content)
        return std::nullopt;
    return std::move(content->keys);
}

bool DataKeyFactory::saveDataKeys(const DataKeyTable& keys, QByteArrayView masterKey, const QString& path,
                                  Error* error) const {
    return saveLocked(keys, {}, masterKey, path, error);
}

bool DataKeyFactory::saveLocked(const DataKeyTable& keys, const QVariantMap& unreadable, QByteArrayView masterKey,
                                const QString& path, Error* error) const {
    if (!KeysFile::checkSaveArguments(!masterKey.isEmpty(), !keys.empty(), error))
        return false;
    QVariantMap entries = unreadable;
    for (const auto& [device, key] : keys)
        entries.insert(device, Crypto::encryptedCopy(key.view(), masterKey));
    return KeysFile::write(path, entries, error);
}

bool DataKeyFactory::changeDataKeyEncryptionAtPath(const QString& path, QByteArrayView oldMasterKey,
                                                   QByteArrayView newMasterKey, Error* error) const {
    if (oldMasterKey.isEmpty()) {
        setError(error, EncryptionError::errorDataKeyEncryptionChangeWithNoMasterKey());
        return false;
    }
    QMutexLocker locker(&KeysFile::lock());
    const std::optional<DataKeyTable> keys = getDataKeysFromFileAtPath(path, oldMasterKey);
    // Entries the old key cannot read would be unreadable under the new one too: they are not carried over.
    return saveLocked(keys ? *keys : emptyTable, {}, newMasterKey, path, error);
}

bool DataKeyFactory::changeDataKeyEncryptionAtPathFromOldStringMasterKey(const QString& path,
                                                                         const QString& oldStringMasterKey,
                                                                         QByteArrayView newMasterKey,
                                                                         Error* error) const {
    if (oldStringMasterKey.isEmpty()) {
        setError(error, EncryptionError::errorDataKeyEncryptionChangeWithNoMasterKey());
        return false;
    }
    QMutexLocker locker(&KeysFile::lock());
    const std::optional<DataKeyTable> keys =
        DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(path, oldStringMasterKey);
    return saveLocked(keys ? *keys : emptyTable, {}, newMasterKey, path, error);
}

bool DataKeyFactory::mergeDataKeyAtPath(const QString& path, QByteArrayView masterKey, const DataKeyTable& keys,
                                        Error* error) const {
    QMutexLocker locker(&KeysFile::lock());
    return mergeLocked(path, masterKey, keys, error);
}

bool DataKeyFactory::mergeDataKeyAtPathKeepingExistingKeys(const QString& path, QByteArrayView masterKey,
                                                           const DataKeyTable& keys, QStringList* conflicts,
                                                           Error* error) const {
    QMutexLocker locker(&KeysFile::lock());
    QStringList found;
    const bool merged = mergeLocked(path, masterKey, keys, error, &found);
    if (conflicts)
        *conflicts = found;
    return merged;
}

// Without `conflicts` a different key replaces the stored one; with it, every difference is collected and nothing is
// saved when there is one.
bool DataKeyFactory::mergeLocked(const QString& path, QByteArrayView masterKey, const DataKeyTable& keys, Error* error,
                                 QStringList* conflicts) const {
    if (keys.empty())
        return false;
    if (masterKey.isEmpty()) {
        setError(error, EncryptionError::errorDataKeyUserNotAuthenticated());
        return false;
    }
    std::optional<KeysFile::Content> target = readContent(path, masterKey);
    if (!target)
        return false;
    for (const auto& [device, key] : keys) {
        if (key.isEmpty()) {
            setError(error, EncryptionError::errorKeyNotReadableForDevice(device));
            return false;
        }
        const auto existing = target->keys.find(device);
        if (existing != target->keys.end() && existing->second == key)
            continue;
        if (conflicts && (existing != target->keys.end() || target->unreadable.contains(device))) {
            conflicts->append(device);
            continue;
        }
        target->unreadable.remove(device);
        target->keys.insert_or_assign(device, key.clone());
    }
    if (conflicts && !conflicts->isEmpty()) {
        setError(error, EncryptionError::errorKeyConflictingForDevice(conflicts->first()));
        return false;
    }
    return saveLocked(target->keys, target->unreadable, masterKey, path, error);
}

bool DataKeyFactory::mergeDataKeyAtPath(const QString& path, QByteArrayView masterKey, const QString& sourcePath,
                                        QByteArrayView sourceMasterKey, Error* error) const {
    QMutexLocker locker(&KeysFile::lock());
    const std::optional<DataKeyTable> source = getDataKeysFromFileAtPath(sourcePath, sourceMasterKey);
    if (!source)
        return false;
    return mergeLocked(path, masterKey, *source, error);
}

bool DataKeyFactory::mergeDataKeyAtPathProtectedWithOldStringKey(const QString& path, QByteArrayView masterKey,
                                                                 const QString& sourcePath,
                                                                 const QString& sourceOldStringKey,
                                                                 Error* error) const {
    QMutexLocker locker(&KeysFile::lock());
    const std::optional<DataKeyTable> source =
        DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(sourcePath, sourceOldStringKey);
    if (!source)
        return false;
    return mergeLocked(path, masterKey, *source, error);
}

bool DataKeyFactory::addDataKey(QByteArrayView key, const QString& deviceId, const QString& path,
                                QByteArrayView masterKey, Error* error) const {
    if (key.isEmpty()) {
        setError(error, EncryptionError::errorAddKeyDataKeyEmpty());
        return false;
    }
    if (deviceId.isEmpty()) {
        setError(error, EncryptionError::errorAddKeyDeviceIDEmpty());
        return false;
    }
    QMutexLocker locker(&KeysFile::lock());
    std::optional<KeysFile::Content> content = masterKey.isEmpty() ? std::nullopt : readContent(path, masterKey);
    if (!content || content->keys.empty()) {
        setError(error, EncryptionError::errorInsertingKeyInAnEmptyDataKeyStorage());
        return false;
    }
    const auto existing = content->keys.find(deviceId);
    if (existing != content->keys.end() && !existing->second.equals(key)) {
        setError(error, EncryptionError::errorKeyConflictingForDevice(deviceId));
        return false;
    }
    content->unreadable.remove(deviceId);
    content->keys.insert_or_assign(deviceId, SecureBytes(key));
    return saveLocked(content->keys, content->unreadable, masterKey, path, error);
}

QVariantMap DataKeyFactory::exportCurrentInMemoryKeysWithEncryptionKey(QByteArrayView key) const {
    QReadLocker lock(&tableLock_);
    return availableKeys_ ? encryptKeys(*availableKeys_, key) : QVariantMap();
}

QVariantMap DataKeyFactory::encryptKeys(const DataKeyTable& keys, QByteArrayView key) {
    QVariantMap result;
    for (const auto& [device, value] : keys)
        result.insert(device, Crypto::encryptedCopy(value.view(), key));
    return result;
}

DataKeyTable DataKeyFactory::decryptKeys(const QVariantMap& keys, QByteArrayView key) {
    DataKeyTable result;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        std::optional<SecureBytes> plain = Crypto::decryptedCopy(it.value().toByteArray(), key);
        if (!plain || !isDataConsistent(plain->view())) {
            QV_WARN(QStringLiteral("Problem with imported key format !"));
            continue;
        }
        result.insert_or_assign(it.key(), std::move(*plain));
    }
    return result;
}

bool DataKeyFactory::isDataKeyVersion3OrMoreAtPath(const QString& path) {
    bool isDictionary = false;
    const QVariantMap raw = KeysFile::readRaw(path, &isDictionary);
    if (!isDictionary)
        return false;
    for (const QVariant& value : raw)
        if (value.typeId() == QMetaType::QString)
            return false;
    return true;
}

void DataKeyFactory::removeDataKeyFromMemory() {
    std::unique_ptr<DataKeyTable> dropped;
    {
        QWriteLocker lock(&tableLock_);
        dropped = std::move(availableKeys_);
    }
    if (dropped)
        for (auto& [device, key] : *dropped)
            key.wipe();
}

bool DataKeyFactory::hasKeys() const {
    return keyCount() > 0;
}

int DataKeyFactory::keyCount() const {
    QReadLocker lock(&tableLock_);
    return availableKeys_ ? static_cast<int>(availableKeys_->size()) : 0;
}

QString DataKeyFactory::keyStatus() const {
    QString status;
    {
        QReadLocker lock(&tableLock_);
        const int count = availableKeys_ ? static_cast<int>(availableKeys_->size()) : 0;
        status = QStringLiteral("%1 keys for deviceID (").arg(count);
        if (availableKeys_)
            for (const auto& [device, key] : *availableKeys_)
                status += QStringLiteral(" XXX_%1 ").arg(device.right(4));
    }
    status += QStringLiteral(")\n%1 local keys").arg(KeysFile::readRaw(EncFileManagement::fileAppKeys()).size());
    return status;
}

bool DataKeyFactory::isDataConsistent(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length;
        char32_t point;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            point = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (s[i + k] & 0x3F);
        }
        if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
            (length == 4 && (point < 0x10000 || point > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

QString DataKeyFactory::fileCurrentAppKeys() const {
    std::function<bool()> provider;
    {
        QReadLocker lock(&tableLock_);
        provider = fakeSafeState_;
    }
    return provider && provider() ? EncFileManagement::fileAppFakeKeys() : EncFileManagement::fileAppKeys();
}

void DataKeyFactory::setFakeSafeStateProvider(std::function<bool()> provider) {
    QWriteLocker lock(&tableLock_);
    fakeSafeState_ = std::move(provider);
}
