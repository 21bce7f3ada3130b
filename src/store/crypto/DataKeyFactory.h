#pragma once

#include "store/crypto/SecureBytes.h"
#include "store/errors/Error.h"

#include <QByteArrayView>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The data keys of the devices of the safe: the table held in memory while the safe is open, and the central
// keys files that hold them encrypted under the master key.
class DataKeyFactory {
public:
    // The device reference whose key is built in (configuration values, category passcodes and icons).
    static inline const QString ConfigurationDeviceID = QStringLiteral("TYYU-JWB");

    static DataKeyFactory& sharedInstance();
    // Wipes the table and forgets the decoy-state provider (tests).
    static void resetSharedInstance();

    // The built-in key for "TYYU-JWB" (also while locked); otherwise a copy of the table's key, or nothing.
    [[nodiscard]] std::optional<SecureBytes> getDataKeyForDevice(const QString& deviceId) const;
    // A new data key: the first 32 characters of a new upper-case UUID.
    [[nodiscard]] static SecureBytes generateRandomKey();

    // The table becomes what the file gives; true when it holds at least one key.
    [[nodiscard]] bool loadDataKeyAtPath(const QString& path, QByteArrayView masterKey);
    [[nodiscard]] std::optional<DataKeyTable> getDataKeysFromFileAtPath(const QString& path,
                                                                        QByteArrayView masterKey) const;
    [[nodiscard]] bool saveDataKeys(const DataKeyTable& keys, QByteArrayView masterKey, const QString& path,
                                    Error* error = nullptr) const;
    [[nodiscard]] bool changeDataKeyEncryptionAtPath(const QString& path, QByteArrayView oldMasterKey,
                                                     QByteArrayView newMasterKey, Error* error = nullptr) const;
    [[nodiscard]] bool changeDataKeyEncryptionAtPathFromOldStringMasterKey(const QString& path,
                                                                           const QString& oldStringMasterKey,
                                                                           QByteArrayView newMasterKey,
                                                                           Error* error = nullptr) const;
    [[nodiscard]] bool mergeDataKeyAtPath(const QString& path, QByteArrayView masterKey, const DataKeyTable& keys,
                                          Error* error = nullptr) const;
    // Adds the devices of `keys` that the file lacks; a device the file already holds under the same key is left
    // as it is. A device held under a different key, or whose entry cannot be read, is a conflict: then nothing
    // is written, the conflicting devices are given in `conflicts` and the error names the first. Items of a
    // device are encrypted with the key the file holds, so replacing it would leave them unreadable.
    [[nodiscard]] bool mergeDataKeyAtPathKeepingExistingKeys(const QString& path, QByteArrayView masterKey,
                                                             const DataKeyTable& keys, QStringList* conflicts = nullptr,
                                                             Error* error = nullptr) const;
    [[nodiscard]] bool mergeDataKeyAtPath(const QString& path, QByteArrayView masterKey, const QString& sourcePath,
                                          QByteArrayView sourceMasterKey, Error* error = nullptr) const;
    [[nodiscard]] bool mergeDataKeyAtPathProtectedWithOldStringKey(const QString& path, QByteArrayView masterKey,
                                                                   const QString& sourcePath,
                                                                   const QString& sourceOldStringKey,
                                                                   Error* error = nullptr) const;
    [[nodiscard]] bool addDataKey(QByteArrayView key, const QString& deviceId, const QString& path,
                                  QByteArrayView masterKey, Error* error = nullptr) const;

    // Device identifier -> the key encrypted (a copy) with the given key.
    [[nodiscard]] QVariantMap exportCurrentInMemoryKeysWithEncryptionKey(QByteArrayView key) const;
    [[nodiscard]] static QVariantMap encryptKeys(const DataKeyTable& keys, QByteArrayView key);
    // The entries that decrypt to valid UTF-8; the others are logged and left out.
    [[nodiscard]] static DataKeyTable decryptKeys(const QVariantMap& keys, QByteArrayView key);

    // True when the file is a dictionary without any text value (an empty one included).
    [[nodiscard]] static bool isDataKeyVersion3OrMoreAtPath(const QString& path);
    // Wipes every key of the table and drops it.
    void removeDataKeyFromMemory();
    [[nodiscard]] bool hasKeys() const;
    [[nodiscard]] int keyCount() const;
    [[nodiscard]] QString keyStatus() const;

    // The wrong-key test: the bytes form valid UTF-8 (empty bytes included).
    [[nodiscard]] static bool isDataConsistent(QByteArrayView bytes);

    // The keys file of the current safe: "fakekeys" while the decoy safe is open, else "keys". The registry
    // tells which through the provider.
    [[nodiscard]] QString fileCurrentAppKeys() const;
    void setFakeSafeStateProvider(std::function<bool()> provider);

private:
    DataKeyFactory() = default;
    [[nodiscard]] bool saveLocked(const DataKeyTable& keys, const QVariantMap& unreadable, QByteArrayView masterKey,
                                  const QString& path, Error* error) const;
    [[nodiscard]] bool mergeLocked(const QString& path, QByteArrayView masterKey, const DataKeyTable& keys,
                                   Error* error, QStringList* conflicts = nullptr) const;

    mutable QReadWriteLock tableLock_;
    std::unique_ptr<DataKeyTable> availableKeys_;
    std::function<bool()> fakeSafeState_;
};
