/*
 * Checks a passcode by deriving its master key and trying that key on the keys file, without
 * touching the master key held in memory. The format of the current keys file picks the way:
 * version 3 or more takes the binary key, which depends on the password type, and anything else
 * takes the legacy text key, which ignores the type.
 */
#include "store/crypto/PasswordUtility.h"

#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/DataKeyManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/crypto/MasterKeyManagement.h"

bool PasswordUtility::isPasswordGood(const QString& passcode, const QString& passwordType) {
    const QString current = DataKeyFactory::sharedInstance().fileCurrentAppKeys();
    if (!DataKeyFactory::isDataKeyVersion3OrMoreAtPath(current))
        return DEPRECATED_isPasswordGood(passcode);
    return isPasswordGoodNewGeneration(passcode, passwordType);
}

bool PasswordUtility::isPasswordGoodNewGeneration(const QString& passcode, const QString& passwordType) {
    const std::optional<SecureBytes> key = MasterKeyManagement::generateKeyDataWithPassword(passcode, passwordType);
    if (!key)
        return false;
    const auto keys =
        DataKeyFactory::sharedInstance().getDataKeysFromFileAtPath(EncFileManagement::fileAppKeys(), key->view());
    // An empty table counts as failure, since no key was decrypted that would prove the passcode.
    return keys && !keys->empty();
}

bool PasswordUtility::DEPRECATED_isPasswordGood(const QString& passcode) {
    const QString key = MasterKeyManagement::DEPRECATED_generateKeyWithPassword(passcode);
    // A null passcode derives to an empty text and ends here before the file is read.
    if (key.isEmpty())
        return false;
    const auto keys = DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(
        DataKeyFactory::sharedInstance().fileCurrentAppKeys(), key);
    return keys && !keys->empty();
}
