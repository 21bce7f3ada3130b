#include "store/WatchFixture.h"

#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/services/SyncServices.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/upgrades/UpgradeManager.h"

namespace {

// An iCloud account is there and the setting is on.
class AccountServices : public SyncServices {
public:
    QByteArray currentUbiquityToken() const override { return "TOKEN"; }
    bool iCloudSettingActivated() const override { return true; }
};

// Importing another device's keys re-encrypts the items of the linked iCloud store when this device's key still has
// its older form.
class iCloudKeyImportTest : public WatchFixture {
protected:
    // Imports the key file of another device from the local store; answers whether the import succeeded.
    bool importOtherDevicesKey() {
        const ContextObjectPtr local = local_;
        EXPECT_EQ(
            local->writeKeyFileWithDataKey(DataKeyFactory::generateRandomKey(), newId(), "Android", "Pixel", "Android"),
            ContextObject::KeyFileWrite::Written);
        std::optional<bool> imported;
        local->importContextKeysWithPassword(passcode_, PasswordClass::LongPassword,
                                             [&](bool ok, const QList<QVariantMap>&) { imported = ok; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return imported.has_value(); }));
        return imported.value_or(false);
    }
    // This device's key in the central keys file takes the older 36-character form.
    void giveThisDeviceAnOlderKey() {
        const std::optional<SecureBytes> master = MasterKeyManagement::sharedInstance().masterKey();
        ASSERT_TRUE(master);
        DataKeyTable table;
        table.emplace(CryptoHelper::getDeviceID(), SecureBytes(QByteArrayView("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9")));
        ASSERT_TRUE(
            DataKeyFactory::sharedInstance().saveDataKeys(table, master->view(), EncFileManagement::fileAppKeys()));
        ASSERT_TRUE(
            DataKeyFactory::sharedInstance().loadDataKeyAtPath(EncFileManagement::fileAppKeys(), master->view()));
    }
    ContextObjectPtr openICloudStore() {
        SyncServices::setInstance(std::make_shared<AccountServices>());
        EXPECT_TRUE(registry().useriCloudManagedObjectContextWithName(QStringLiteral("iCloud0")));
        EXPECT_TRUE(
            testsupport::waitUntil([] { return ContextObjectFactory::currentlyLinkediCloudContext() != nullptr; }));
        return ContextObjectFactory::currentlyLinkediCloudContext();
    }
    static bool reencrypted(const ContextObjectPtr& store) {
        return UpgradeManager::propertyOfContext(store).value(QStringLiteral("CryptoV3Upgrade")).toBool();
    }
};

TEST_F(iCloudKeyImportTest, TheLinkedStoreIsReencryptedWhenThisDevicesKeyIsOlder) {
    openLocal();
    setUpAndLogIn();
    const ContextObjectPtr iCloud = openICloudStore();
    ASSERT_TRUE(iCloud);
    giveThisDeviceAnOlderKey();
    ASSERT_TRUE(importOtherDevicesKey());
    EXPECT_TRUE(reencrypted(iCloud));
}

TEST_F(iCloudKeyImportTest, NothingIsReencryptedWhenThisDevicesKeyIsCurrent) {
    openLocal();
    setUpAndLogIn();
    const ContextObjectPtr iCloud = openICloudStore();
    ASSERT_TRUE(iCloud);
    ASSERT_TRUE(importOtherDevicesKey());
    EXPECT_FALSE(reencrypted(iCloud));
}

} // namespace
