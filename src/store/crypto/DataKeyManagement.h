#pragma once

#include "store/errors/Error.h"
#include "store/crypto/SecureBytes.h"

#include <QString>

#include <optional>

// The legacy form of the keys file, kept to read older data and to write keys into backups of the older format:
// text keys, entries encrypted with the legacy text-key cipher and stored as Base64 texts.
class DataKeyManagement {
public:
    static DataKeyManagement& DEPRECATED_sharedInstance();

    // Device identifier -> key bytes; nothing for no key or when the file cannot be opened with it.
    [[nodiscard]] static std::optional<DataKeyTable> DEPRECATED_getDataKeysFromFileAtPath(const QString& path,
                                                                                          const QString& masterKey);
    // Every key (a text) is written as the Base64 of its encryption with the legacy master key.
    [[nodiscard]] static bool DEPRECATED_saveDataKeys(const DataKeyTable& keys, const QString& masterKey,
                                                      const QString& path, Error* error = nullptr);
    // A legacy data key: a whole 36-character UUID text.
    [[nodiscard]] static SecureBytes DEPRECATED_generateRandomKey();

private:
    DataKeyManagement() = default;
};
