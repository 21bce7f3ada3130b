#include "store/crypto/DataKeyManagement.h"

#include "platform/Log.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/KeysFile.h"

DataKeyManagement& DataKeyManagement::DEPRECATED_sharedInstance() {
    static DataKeyManagement instance;
    return instance;
}

std::optional<DataKeyTable> DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(const QString& path,
                                                                                    const QString& masterKey) {
    if (masterKey.isEmpty()) {
        QV_WARN(QStringLiteral("Error : DataKey cannot be loaded. User is not authentificated"));
        return std::nullopt;
    }
    const SecureBytes legacyKey = Crypto::legacyKeyBytes(masterKey);
    std::optional<KeysFile::Content> content = KeysFile::read(path, [&](const QVariant& value) {
        KeysFile::Entry entry;
        if (value.typeId() == QMetaType::QByteArray) {
            std::optional<SecureBytes> key = Crypto::decryptedCopy(value.toByteArray(), legacyKey.view());
            entry.kind =
                key && DataKeyFactory::isDataConsistent(key->view()) ? KeysFile::Entry::Key : KeysFile::Entry::Damaged;
            if (key && entry.kind == KeysFile::Entry::Key)
                entry.key = std::move(*key);
        } else if (value.typeId() == QMetaType::QString) {
            const std::optional<QString> text = CryptoHelper::DEPRECATED_decryptString(value.toString(), masterKey);
            entry.kind = text && !text->isEmpty() ? KeysFile::Entry::Key : KeysFile::Entry::Damaged;
            if (entry.kind == KeysFile::Entry::Key)
                entry.key = SecureBytes::fromUtf8(*text);
        }
        return entry;
    });
    if (!content)
        return std::nullopt;
    return std::move(content->keys);
}

bool DataKeyManagement::DEPRECATED_saveDataKeys(const DataKeyTable& keys, const QString& masterKey, const QString& path,
                                                Error* error) {
    if (!KeysFile::checkSaveArguments(!masterKey.isEmpty(), !keys.empty(), error))
        return false;
    QVariantMap entries;
    for (const auto& [device, key] : keys)
        entries.insert(device, CryptoHelper::encryptString(QString::fromUtf8(key.view()), masterKey));
    return KeysFile::write(path, entries, error);
}

SecureBytes DataKeyManagement::DEPRECATED_generateRandomKey() {
    return SecureBytes::fromUtf8(CryptoHelper::getUUID());
}
