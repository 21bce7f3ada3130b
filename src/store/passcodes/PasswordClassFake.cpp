/*
 * Runs the passcode of the decoy safe, whose code, kind and availability flag live in the user
 * defaults while its data keys live in a keys file of their own. The code is kept encrypted under
 * a built-in key and is decrypted for each comparison; the keys file is encrypted under a master
 * key derived from the passcode and its kind. Setup and change therefore write the keys file first
 * and touch the defaults only once that has worked, so that the two stay in step. Removal clears
 * the store, the keys file and the defaults together.
 */
#include "store/passcodes/PasswordClassFake.h"

#include "platform/UserDefaults.h"
#include "store/resources/BuiltInSettings.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/errors/ErrorManagement.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/services/StoreServices.h"

#include <QFile>

namespace {
UserDefaults& defaults() {
    return UserDefaults::sharedInstance();
}
} // namespace

bool PasswordClassFake::isPasswordGood(const QString& password, const QString&) {
    // This read can also write, because it moves a plain copy into the encrypted form. A missing,
    // unreadable or empty code matches no input, not even an empty one.
    const std::optional<QString> stored = getFakeSafePasswordCode();
    return stored && !stored->isEmpty() && *stored == password;
}

QString PasswordClassFake::getFakeSafePasswordCodeType() const {
    return defaults().stringForKey(TypeKey);
}

void PasswordClassFake::setFakeSafePasswordCodeType(const QString& passwordType) {
    defaults().setValue(TypeKey, passwordType);
    (void)defaults().synchronize();
}

bool PasswordClassFake::isFakeSafeAvailable() const {
    return defaults().boolForKey(AvailableKey, false);
}

void PasswordClassFake::setFakeSafeAvailable(bool available) {
    defaults().setValue(AvailableKey, available);
    (void)defaults().synchronize();
}

std::optional<QString> PasswordClassFake::getFakeSafePasswordCode() {
    // A plain copy takes precedence over the encrypted one; storing it again removes it, so later
    // calls go on to the cipher below.
    const QString plain = defaults().stringForKey(PlainCodeKey);
    if (!plain.isEmpty()) {
        setFakeSafePasswordCode(plain);
        return plain;
    }
    const QByteArray cipher = defaults().dataForKey(CodeKey);
    if (cipher.isEmpty())
        return std::nullopt;
    const SecureBytes key = SecureBytes::fromUtf8(BuiltInSettings::decoyKey());
    std::optional<SecureBytes> decrypted = Crypto::decryptedCopy(cipher, key.view());
    // A failed decryption, an empty result and inconsistent data all read as no code, the same as
    // when none was stored.
    if (!decrypted || decrypted->isEmpty() || !DataKeyFactory::isDataConsistent(decrypted->view()))
        return std::nullopt;
    return QString::fromUtf8(decrypted->view());
}

void PasswordClassFake::setFakeSafePasswordCode(const std::optional<QString>& password) {
    // The plain copy has to go, or the next read would prefer it and write the old code over the
    // new one.
    defaults().removeObjectForKey(PlainCodeKey);
    const SecureBytes key = SecureBytes::fromUtf8(BuiltInSettings::decoyKey());
    // No value is stored as encrypted empty text, which the getter reports as nothing.
    defaults().setValue(CodeKey, Crypto::encryptedCopy(password.value_or(QString()).toUtf8(), key.view()));
    (void)defaults().synchronize();
}

void PasswordClassFake::activateDecoySafeWithPassword(const QString& password, const QString& passwordType) {
    setFakeSafePasswordCode(password);
    setFakeSafePasswordCodeType(passwordType);
    // Availability is switched on last, after the code and kind it depends on are stored.
    setFakeSafeAvailable(true);
}

bool PasswordClassFake::setPasswordForTheFirstTime(const QString& password, const QString& passwordType, const QString&,
                                                   const QString&, const QString&, const QString&) {
    const std::optional<SecureBytes> masterKey =
        MasterKeyManagement::generateKeyDataWithPassword(password, passwordType);
    // The table starts with one random data key filed under this device's ID. The passcode only
    // encrypts the table, so a later change of passcode need not replace the data key.
    DataKeyTable keys;
    keys.emplace(CryptoHelper::getDeviceID(), DataKeyFactory::generateRandomKey());
    Error error;
    // The test of masterKey comes first because the call dereferences it.
    if (!masterKey || !DataKeyFactory::sharedInstance().saveDataKeys(keys, masterKey->view(),
                                                                     EncFileManagement::fileAppFakeKeys(), &error)) {
        ErrorManagement::displayCriticalError(error, QStringLiteral("Decoy Safe"), [] {
            StoreServices::instance().terminateAfterUnrecoverableError(QStringLiteral("Decoy Safe"));
        });
        return false;
    }
    // Reached only with the keys file saved, so a failure above leaves no default categories and
    // no active decoy behind.
    StoreServices::instance().fillWithDefaultCategories(ContextObjectFactory::fileContextFake());
    activateDecoySafeWithPassword(password, passwordType);
    return true;
}

bool PasswordClassFake::changeCurrentPassword(const QString& previousPassword, const QString& newPassword,
                                              const QString& passwordType, const QString&, const QString&,
                                              const QString&, const QString&) {
    // The old key needs the kind stored so far, so it is derived before the activation below
    // overwrites that kind.
    const std::optional<SecureBytes> oldKey =
        MasterKeyManagement::generateKeyDataWithPassword(previousPassword, getFakeSafePasswordCodeType());
    const std::optional<SecureBytes> newKey =
        MasterKeyManagement::generateKeyDataWithPassword(newPassword, passwordType);
    // On failure the defaults keep the previous code and kind, which still belong to the keys file
    // as it was.
    if (!oldKey || !newKey ||
        !DataKeyFactory::sharedInstance().changeDataKeyEncryptionAtPath(EncFileManagement::fileAppFakeKeys(),
                                                                        oldKey->view(), newKey->view()))
        return false;
    activateDecoySafeWithPassword(newPassword, passwordType);
    return true;
}

void PasswordClassFake::removeAssociatedContext() {
    ContextManagement::removeAllInformationinContext(ContextObjectFactory::fileContextFake());
    QFile::remove(EncFileManagement::fileAppFakeKeys());
    // The plain copy is removed along with the encrypted one, as a copy left here would be picked
    // up again by the next read of the code.
    defaults().removeObjectForKey(PlainCodeKey);
    defaults().removeObjectForKey(CodeKey);
    defaults().removeObjectForKey(TypeKey);
    defaults().removeObjectForKey(AvailableKey);
    (void)defaults().synchronize();
}
