#include "common/TestSupport.h"

#include "platform/UserDefaults.h"
#include "store/resources/BuiltInSettings.h"
#include "store/crypto/CryptoHelper.h"
#include "store/services/ShellServices.h"
#include "store/services/SyncServices.h"

#include <gtest/gtest.h>

// Until synchronisation and the shell are installed, nothing is linked or shown, and every completion still runs.
TEST(ServicesTest, DefaultsChangeNothingAndComplete) {
    testsupport::ScopedHome home;
    const auto sync = SyncServices::instance();
    EXPECT_FALSE(sync->iCloudSettingActivated());
    UserDefaults::sharedInstance().setValue(QStringLiteral("iCloudActivated"), true);
    EXPECT_TRUE(sync->iCloudSettingActivated());
    EXPECT_TRUE(sync->iCloudPath().isEmpty());
    EXPECT_FALSE(sync->isAppCurrentlyLinkedToDropbox());
    EXPECT_EQ(sync->dropboxStatusForItem(QStringLiteral("X")), 100);
    EXPECT_EQ(sync->iCloudStatusForItem(QStringLiteral("X")), 100);

    int completions = 0;
    bool failed = false;
    sync->resetDropboxContext([&] { ++completions; });
    sync->resetiCloudContent([&] { ++completions; });
    sync->startiCloud([&] { ++completions; }, [&] { failed = true; });
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(failed);

    EXPECT_TRUE(
        sync->generateiCloudMasterKeyWithPassword(QStringLiteral("1234"), QStringLiteral("Wex-DotViewController")) ==
        CryptoHelper::hmaSH1Salt(BuiltInSettings::cloudKeySalt(), 100, QStringLiteral("1234")));
    EXPECT_TRUE(sync->generateiCloudMasterKeyWithPassword(QStringLiteral("1234"), QString()) ==
                CryptoHelper::hmaSH1Salt(BuiltInSettings::cloudKeySalt(), 10000, QStringLiteral("1234")));

    const auto shell = ShellServices::instance();
    struct Case {
        const char* key;
        const char* expected;
    };
    for (const Case& c : {Case{"backupReminder", "14"}, Case{"autoLockTime", "360"}, Case{"sharingAvailable", "60"},
                          Case{"passwordChangeFrequency", "30"}, Case{"somethingElse", "0"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(shell->getCurrentTimeForPersistentKey(QLatin1String(c.key)), QLatin1String(c.expected));
    }
    UserDefaults::sharedInstance().setValue(QStringLiteral("autoLockTime"), QStringLiteral("5"));
    EXPECT_EQ(shell->getCurrentTimeForPersistentKey(QStringLiteral("autoLockTime")), QStringLiteral("5"));
}
