/*
 * Checks the iCloud setting of one test device: switching it on and off, account availability, the
 * first-use question, and the rebuild and reset of the synchronised content. The device sees no
 * container until choose() is called, which separates the tests without an account from those with
 * one. In the tests that mirror files, start() queues the work and run() carries it out, so what
 * is true before run() shows what a call did by itself.
 */
#include "iCloudDevice.h"

namespace {

class IcloudSettingTest : public iCloudFixture {
protected:
    void SetUp() override {
        iCloudFixture::SetUp();
        device_ = std::make_unique<iCloudTestDevice>(home_.path(), QStringLiteral("A"));
    }
    IcloudSettingManager& setting() const { return device_->setting(); }

    std::unique_ptr<iCloudTestDevice> device_;
};

TEST_F(IcloudSettingTest, TurningOnAndOff) {
    int refreshes = 0;
    const NotificationObserver observer = NotificationCenter::defaultCenter().addObserver(
        Notifications::REFRESH_DB, [&refreshes](const Notification&) { ++refreshes; });
    int completions = 0;
    const auto completion = [&completions] { ++completions; };

    // The setting is off already, so this call ends at once without a refresh and without calling
    // the completion.
    setting().setICloudSettingActivated(false, completion);
    EXPECT_FALSE(setting().iCloudSettingActivated());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(refreshes, 0);

    // Without a container the setting is still stored, and nothing is recorded.
    setting().setICloudSettingActivated(true, completion);
    device_->choose(container_);
    setting().setICloudSettingActivated(true, completion);
    EXPECT_TRUE(setting().iCloudSettingActivated());
    EXPECT_TRUE(device_->settings().boolForKey(QStringLiteral("iCloudMessageAlreadyShown")));
    // Both calls that turned it on count, the one without a container as well as the one with it.
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(refreshes, 2);
    // The container is recorded in its cleaned path form, together with the identity token that
    // was current at that moment.
    EXPECT_EQ(device_->keys().iCloudPath(), QDir::cleanPath(container_));
    EXPECT_EQ(device_->keys().ubiquityToken(), device_->keys().identityToken());
}

TEST_F(IcloudSettingTest, AccountAvailability) {
    // Starts as true so that the false expected below can only come from the callback.
    bool available = true;
    QString message;
    const auto answer = [&](bool found, const QString& text) {
        available = found;
        message = text;
    };
    setting().isIcloudAccountAvailable(answer);
    EXPECT_FALSE(available);
    EXPECT_EQ(message, QStringLiteral("No iCloud account is available on this device"));
    device_->choose(container_);
    setting().isIcloudAccountAvailable(answer);
    EXPECT_TRUE(available);
    EXPECT_TRUE(message.isEmpty());
}

TEST_F(IcloudSettingTest, FirstUseQuestion) {
    const QString key = QStringLiteral("NeediCloudDefaultCategory");
    int completions = 0;
    setting().promptUserForFirstIcloudUse(false, [&completions] { ++completions; });
    // With false there is nothing to ask: no alert is shown, but the completion still runs so that
    // the caller can go on.
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(shell_->alerts.isEmpty());

    const struct {
        int pressed;
        // The flag is set by button 0, "No, not yet", and stays off for button 1, "Yes".
        bool flagged;
    } rows[] = {{0, true}, {1, false}};
    for (const auto& row : rows) {
        // Removes the answer of the row before, so each row sees only what its own button wrote.
        ASSERT_TRUE(device_->settings().removeObjectForKey(key));
        shell_->alerts.clear();
        shell_->answer = row.pressed;
        setting().promptUserForFirstIcloudUse(true, [&completions] { ++completions; });
        ASSERT_EQ(shell_->alerts.size(), 1);
        EXPECT_EQ(shell_->alerts.first().title, QStringLiteral("Notice"));
        EXPECT_EQ(shell_->alerts.first().buttons, (QStringList{QStringLiteral("No, not yet"), QStringLiteral("Yes")}));
        EXPECT_EQ(device_->settings().boolForKey(key), row.flagged);
    }
    // One from the call without a question and one from each of the two rows.
    EXPECT_EQ(completions, 3);
    setting().promptUserForFirstIcloudUse(false);
    // Stricter than reading the flag: no entry may be left, not even one that holds false. The
    // call also shows that the completion may be omitted.
    EXPECT_FALSE(device_->settings().contains(key));
}

TEST_F(IcloudSettingTest, RebuildReopensTheStoreByName) {
    device_->choose(container_);
    device_->writeQuietly(QStringLiteral("/RootUserDocument/c_AA/category-info.plist"), "local", at(1));
    device_->start();
    device_->run();

    setting().rebuildCacheDB();
    // The local copy goes as a whole: the mirror stops, the store leaves synchronisation and its
    // folder is deleted. Then the store is asked for again by its name.
    EXPECT_FALSE(device_->mirror().isRunning());
    EXPECT_FALSE(device_->store()->isInSynch());
    EXPECT_FALSE(QFileInfo::exists(device_->store()->directoryPath()));
    EXPECT_EQ(device_->reopenedNames, QStringList{QStringLiteral("iCloud0")});
    // The container keeps everything for the new local copy.
    EXPECT_EQ(inContainer(QStringLiteral("/RootUserDocument/c_AA/category-info.plist")), QByteArray("local"));
}

TEST_F(IcloudSettingTest, ResetErasesBothSides) {
    device_->choose(container_);
    device_->writeQuietly(QStringLiteral("/RootUserDocument/c_AA/i_BB/file"), "item", at(1));
    device_->writeQuietly(QStringLiteral("/contextKeys/DEVICE.plist"), "key", at(1));
    device_->start();
    device_->run();
    // Keys lie in contextKeys locally but in iCloudKeys in the container. Seeing the file there
    // first gives its absence after the reset a meaning.
    ASSERT_EQ(inContainer(QStringLiteral("/iCloudKeys/DEVICE.plist")), QByteArray("key"));

    bool completed = false;
    setting().resetiCloudContentWithCompletion([&completed] { completed = true; });
    // The reset needs queued work to finish, so the completion is checked only after the queue has
    // run.
    device_->run();
    EXPECT_TRUE(completed);
    EXPECT_TRUE(filesBelow(device_->store()->directoryPath()).isEmpty());
    // The files are erased, but the root and key folders must be there again for the store to go
    // on working.
    EXPECT_TRUE(QFileInfo(device_->store()->contextRootDirectoryPath()).isDir());
    EXPECT_TRUE(QFileInfo(device_->store()->dataKeyDirectory()).isDir());
    EXPECT_EQ(inContainer(QStringLiteral("/iCloudKeys/DEVICE.plist")), QByteArray("<missing>"));
    EXPECT_EQ(inContainer(QStringLiteral("/RootUserDocument/c_AA/i_BB/file")), QByteArray("<missing>"));
}

TEST_F(IcloudSettingTest, StopTurnsTheSettingOff) {
    device_->choose(container_);
    setting().setICloudSettingActivated(true);
    device_->start();
    bool completed = false;
    device_->mirror().stopiCloudWithCompletionBlock([&completed] { completed = true; });
    // The queue has not been run since start(), so the stop must have completed within the call
    // itself.
    EXPECT_TRUE(completed);
    EXPECT_FALSE(setting().iCloudSettingActivated());
    EXPECT_FALSE(device_->store()->isInSynch());
    EXPECT_EQ(device_->run(), 1); // the reconcile handed over before the stop does nothing
    EXPECT_TRUE(filesBelow(container_).isEmpty());
}

} // namespace
