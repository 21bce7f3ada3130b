#include "common/TestSupport.h"

#include "platform/UserDefaults.h"
#include "store/crypto/SecureBytes.h"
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

    // The older cloud key of peers, as known answers computed outside this code base: the built-in cloud salt,
    // 100 rounds for the dot-pattern passcode and 10,000 otherwise, the passcode as UTF-8.
    const struct {
        const char* passcode;
        const char* kind;
        const char* hex;
    } keys[] = {
        {"1234", "Wex-DotViewController", "eb67a2647022b8e134b3cce8df6713e8c8476f0f333e63a71ff53a52dfd5b18a"},
        {"1234", "", "81cdfcfe4e4832139268025d3ee2a618dcdaef2ab3f1d68a4b191a81cbee7a31"},
        {"p\u00e4ssw\u00f6rd", "", "7552c13364627b1316f29c357a9a0ad28138cea7d3acff9f521020ad3e982111"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.kind);
        const SecureBytes key =
            sync->generateiCloudMasterKeyWithPassword(QString::fromUtf8(k.passcode), QString::fromLatin1(k.kind));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size())).toHex(),
                  QByteArray(k.hex));
    }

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
