/*
 * Asks the sync, store, bridge and shell services for their answers without installing any
 * replacement for them. The link queries say no and the names and paths come back empty, while the
 * iCloud setting is an exception that follows the iCloudActivated value in UserDefaults. Bridge
 * calls report through callbacks or an error text, and the shell's times come from UserDefaults or
 * a built-in number per key.
 */
#include "common/TestSupport.h"

#include "platform/UserDefaults.h"
#include "store/services/ShellServices.h"
#include "store/services/StoreServices.h"
#include "store/services/SyncBridge.h"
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

    EXPECT_FALSE(StoreServices::instance().isLinkedToDropbox());
    EXPECT_TRUE(StoreServices::instance().linkedDropboxUserName().isEmpty());
    EXPECT_TRUE(StoreServices::instance().currentUbiquityToken().isEmpty());

    const auto bridge = SyncBridge::instance();
    int completions = 0;
    bool failed = false;
    bridge->resetiCloudContent([&] { ++completions; });
    bridge->startiCloud([&] { ++completions; }, [&] { failed = true; });
    // Only resetiCloudContent raises the counter. startiCloud gets a success and a failure
    // callback and takes the second, so the count stays at 1. Nothing waits here, so both calls
    // must run their callbacks before they return.
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(failed);
    QString error;
    EXPECT_EQ(bridge->dropboxFileInfoForPath(QStringLiteral("/RootUserDocument"), &error),
              SyncBridge::RemoteLookup::Failed);
    EXPECT_FALSE(error.isEmpty());

    const auto shell = ShellServices::instance();
    struct Case {
        const char* key;
        const char* expected;
    };
    for (const Case& c : {Case{"backupReminder", "14"}, Case{"autoLockTime", "360"}, Case{"sharingAvailable", "1440"},
                          Case{"passwordChangeFrequency", "30"}, Case{"somethingElse", "0"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(shell->getCurrentTimeForPersistentKey(QLatin1String(c.key)), QLatin1String(c.expected));
    }
    // A stored value wins over the built-in one: autoLockTime gave 360 in the loop and now gives
    // 5.
    UserDefaults::sharedInstance().setValue(QStringLiteral("autoLockTime"), QStringLiteral("5"));
    EXPECT_EQ(shell->getCurrentTimeForPersistentKey(QStringLiteral("autoLockTime")), QStringLiteral("5"));
}
