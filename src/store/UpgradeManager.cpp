/*
 * Decides which one-time upgrades are still due, carries some of them out and records the result.
 * Upgrades of a store are tracked as booleans in its context info file, which is read and
 * rewritten as one dictionary; those of the installation are flags in the user defaults. The
 * version 3 key upgrade is judged by the keys file itself. A flag is set only once its work has
 * succeeded, so an interrupted upgrade is found again by the next check.
 */
#include "store/UpgradeManager.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "store/ContextManagement.h"
#include "store/ContextObject.h"
#include "store/ContextObjectFactory.h"
#include "store/Crypto.h"
#include "store/CryptoHelper.h"
#include "store/DataKeyFactory.h"
#include "store/EncFileManagement.h"
#include "store/FileStructure.h"
#include "store/MasterKeyManagement.h"
#include "store/PasswordClass.h"
#include "store/PasswordClassMain.h"
#include "store/PasswordUtility.h"
#include "store/ShellServices.h"
#include "store/StoreServices.h"
#include "store/SyncServices.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

const QString kDropboxAccounts = QStringLiteral("DropboxAccountIDS");
const QString kLastDropboxLinked = QStringLiteral("lastDropboxIDLinked");

QString keysFileFor(const std::shared_ptr<ContextObject>& store) {
    // Without a store the regular keys file is chosen; only the store with the fake name uses the
    // other one.
    const bool fake = store && store->name() == ContextObjectFactory::fakeName();
    return fake ? EncFileManagement::fileAppFakeKeys() : EncFileManagement::fileAppKeys();
}

} // namespace

// No store, no path, a missing file and an unreadable one all give an empty map, so callers see
// them as "no properties recorded".
QVariantMap UpgradeManager::propertyOfContext(const std::shared_ptr<ContextObject>& store) {
    if (!store || store->contextInfoPath().isEmpty())
        return {};
    if (!QFileInfo::exists(store->contextInfoPath()))
        return {};
    return FileStructure::readDictCoordinated(store->contextInfoPath(), store->synchronized()).value_or(QVariantMap());
}

bool UpgradeManager::savePropertyOfContext(const std::shared_ptr<ContextObject>& store, const QVariantMap& dictionary) {
    if (!store || store->contextInfoPath().isEmpty())
        return false;
    return FileStructure::writeDictToFile(store->contextInfoPath(), dictionary, store->synchronized(), {});
}

bool UpgradeManager::needUpgradeForKey(const QString& key, const std::shared_ptr<ContextObject>& store) {
    const QVariantMap properties = propertyOfContext(store);
    // An upgrade is due only when the key is present and false. A map without the key needs none:
    // {} gives false, {key: false} gives true, {key: true} gives false.
    return properties.contains(key) && !properties.value(key).toBool();
}

bool UpgradeManager::setUpgradeDoneForKey(const QString& key, const std::shared_ptr<ContextObject>& store) {
    QVariantMap properties = propertyOfContext(store);
    properties.insert(key, true);
    return savePropertyOfContext(store, properties);
}

bool UpgradeManager::needUpgradeCategoryInfoMissingForContext(const std::shared_ptr<ContextObject>& store) {
    return needUpgradeForKey(CategoryInfoMissing, store);
}

bool UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(const std::shared_ptr<ContextObject>& store,
                                                                   bool forced) {
    // The forced check ignores the recorded flag and compares the two 32-byte forms of the
    // device's data key. A consistent 32-byte key without zero bytes has the same form in both, so
    // nothing is due. A 40-byte key differs: the new form keeps bytes 1 to 31 behind a zero, the
    // old one is all zeros. Without a data key the answer is false.
    if (forced) {
        const QString device = CryptoHelper::getDeviceID();
        const std::optional<SecureBytes> current = anewKeyForDeviceID(device);
        const std::optional<SecureBytes> older = oldKeyForDeviceID(device);
        return current && older && current->view() != older->view();
    }
    return needUpgradeForKey(CryptoV3Upgrade, store);
}

bool UpgradeManager::needUpgradeCryptoToVersion3ForContext(const std::shared_ptr<ContextObject>& store) {
    (void)store;
    // The file is chosen by the current fake-safe state, not by the store passed in.
    const bool fake = ContextManagement::sharedInstance().fakeSafeState();
    const QString path = fake ? EncFileManagement::fileAppFakeKeys() : EncFileManagement::fileAppKeys();
    return !DataKeyFactory::isDataKeyVersion3OrMoreAtPath(path);
}

bool UpgradeManager::upgradeCryptoManagementToVersion3ForContext(const std::shared_ptr<ContextObject>& store,
                                                                 const QString& passcode) {
    // A passcode that fails this test stops here, before any key is derived or the keys file is
    // touched.
    if (!PasswordUtility::DEPRECATED_isPasswordGood(passcode))
        return false;
    // Both master keys come from the same passcode: the old one as a string, the new one as bytes
    // that also depend on the passcode type. The data key's encryption goes from the first to the
    // second, so both are needed at once.
    const QString oldKey = MasterKeyManagement::DEPRECATED_generateKeyWithPassword(passcode);
    const std::optional<SecureBytes> newKey =
        MasterKeyManagement::generateKeyDataWithPassword(passcode, PasswordClass::mainPassword()->passwordType());
    bool ok = false;
    // If the new key cannot be generated, the keys file is left alone and the outcome is logged
    // and returned as a failure.
    if (newKey) {
        ok = DataKeyFactory::sharedInstance().changeDataKeyEncryptionAtPathFromOldStringMasterKey(
            keysFileFor(store), oldKey, newKey->view());
    }
    QV_LOG(QStringLiteral("%1 context has been upgrade in 3.0 withSucess:%2")
               .arg(store ? store->name() : QString(), ok ? QStringLiteral("YES") : QStringLiteral("NO")));
    return ok;
}

bool UpgradeManager::upgradeMasterKeyManagementToVersion3WithPassword(const QString& passcode,
                                                                      const std::shared_ptr<ContextObject>& store) {
    return upgradeCryptoManagementToVersion3ForContext(store, passcode);
}

// `out` must have room for 33 bytes, 32 for the key and a closing zero. A key that is
// inconsistent, too long or holds a zero byte is not cut short but leaves all zeros: 32 bytes fill
// out[0] to out[31], 33 bytes fill nothing.
void UpgradeManager::dataKeyUsingGetCStringForDevice(QByteArrayView key, unsigned char* out) {
    std::memset(out, 0, 33);
    if (!DataKeyFactory::isDataConsistent(key) || key.size() > 32 || key.contains('\0'))
        return;
    std::memcpy(out, key.data(), static_cast<size_t>(key.size()));
}

std::optional<SecureBytes> UpgradeManager::anewKeyForDeviceID(const QString& deviceId) {
    const std::optional<SecureBytes> dataKey = DataKeyFactory::sharedInstance().getDataKeyForDevice(deviceId);
    if (!dataKey)
        return std::nullopt;
    SecureBytes key(Crypto::keySize);
    Crypto::formatDataKey(dataKey->view(), key.data());
    return key;
}

std::optional<SecureBytes> UpgradeManager::oldKeyForDeviceID(const QString& deviceId) {
    const std::optional<SecureBytes> dataKey = DataKeyFactory::sharedInstance().getDataKeyForDevice(deviceId);
    if (!dataKey)
        return std::nullopt;
    // One byte more than a key, for the closing zero; it is cut off afterwards so that the result
    // has the same length as the form made by anewKeyForDeviceID().
    SecureBytes text(33);
    dataKeyUsingGetCStringForDevice(dataKey->view(), text.data());
    text.truncate(Crypto::keySize);
    return text;
}

void UpgradeManager::upgradeDropboxAccountsManagement() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    if (defaults.boolForKey(dropboxAccountManagementUpgrade, false))
        return;
    const ContextObjectPtr local = ContextObjectFactory::fileContextDefault();
    // The old single store lies beside the default store's directory: with that one at /data/Local
    // and the prefix "Box", the path is /data/Box. Without a default store the path stays empty
    // and no folder is moved.
    const QString legacy =
        local ? QFileInfo(local->directoryPath()).dir().filePath(ContextObjectFactory::dropboxPrefix()) : QString();
    if (!legacy.isEmpty() && QFileInfo(legacy).isDir()) {
        const QString accountID = SyncServices::instance()->linkedUserID();
        if (accountID.isEmpty() || !ContextObjectFactory::fileContextDropboxWithAccountID(accountID)) {
            // Without a linked account the single store has no owner to be named after: it stays as it is and
            // the upgrade is tried again at the next launch.
            QV_WARN(QStringLiteral("ERROR DURING DROPBOX MIGRATION!"));
            return;
        }
        // The new name is the prefix followed by the account, so "Box" becomes "Box42" for account
        // 42. When the rename fails, neither the account settings nor the flag are written, and a
        // later call starts over.
        if (!QDir().rename(legacy, legacy + accountID)) {
            QV_WARN(QStringLiteral("ERROR DURING DROPBOX MIGRATION!"));
            return;
        }
        // Written after the rename, so the defaults do not name an account whose folder still has
        // the old name.
        defaults.setValue(kLastDropboxLinked, accountID);
        defaults.setValue(kDropboxAccounts,
                          QVariantMap{{accountID, StoreServices::instance().linkedDropboxUserName()}});
    }
    // Also reached when there is no old folder: nothing has to be moved, and later calls return at
    // the first test.
    defaults.setValue(dropboxAccountManagementUpgrade, true);
}

bool UpgradeManager::needMavericksSecurityQuestionUpgrade() {
    return !UserDefaults::sharedInstance().boolForKey(securityQuestionMavericksUpgradeDone, false);
}

void UpgradeManager::upgradeMavericksSecurityQuestionDone() {
    UserDefaults::sharedInstance().setValue(securityQuestionMavericksUpgradeDone, true);
    // The shell is told after the flag is stored, so whatever it reads in response already sees
    // the new value.
    ShellServices::instance()->canPasscodeBeResetDidChange();
}

void UpgradeManager::upgradeSecurityQuestionDone() {
    UserDefaults::sharedInstance().setValue(securityQuestionIsUpgraded, true);
}

// A new installation has no older data to convert. Setting the flags at once keeps the later
// checks from asking for these upgrades or looking for an old Dropbox folder.
void UpgradeManager::markUpgradesDoneAtFirstSetUp(const QString& applicationVersion) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(securityQuestionIsUpgraded, true);
    defaults.setValue(securityQuestionMavericksUpgradeDone, true);
    defaults.setValue(dropboxAccountManagementUpgrade, true);
    defaults.setValue(lastVersionBeforeUpgrade, applicationVersion);
}
