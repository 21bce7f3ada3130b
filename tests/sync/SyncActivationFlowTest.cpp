#include "sync/SyncFixture.h"

#include "platform/NotificationCenter.h"
#include "sync/SyncActivationFlow.h"
#include "sync/SyncFacade.h"
#include "sync/SyncStartup.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudServices.h"

#include <deque>

namespace {

// The pane's side of the flow: folder answers queued by the test, and what the flow told the pane.
class SyncActivationFlowTest : public SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        flow_ = makeFlow();
    }
    void TearDown() override { flow_.reset(); }

    std::unique_ptr<SyncActivationFlow> makeFlow() {
        SyncActivationFlow::Ports ports;
        ports.chooseFolder = [this](std::function<void(const QString&)> answer) {
            ++asked_;
            QString folder;
            if (!folders_.empty()) {
                folder = folders_.front();
                folders_.pop_front();
            }
            answer(folder);
        };
        ports.tellUser = [this](const QString& message) { told_ << message; };
        ports.offerMove = [this](const QString& cloud, bool keep) {
            offers_ << QStringLiteral("%1 keep=%2").arg(cloud).arg(keep);
        };
        ports.startLinkedStore = [this] {
            ++starts_;
            // As the store layer does for an account it has not seen.
            QVariantMap accounts = settings_->dictionaryForKey(SyncActivationFlow::DropboxAccountsKey);
            accounts.insert(DropboxLinkingUtil::linkedUserID(*sync_), QStringLiteral("me"));
            (void)settings_->setValue(SyncActivationFlow::DropboxAccountsKey, accounts);
        };
        ports.linkedStateChanged = [this](bool linked) { states_ << linked; };
        return std::make_unique<SyncActivationFlow>(*sync_, ports);
    }

    QString defaultLocation() const { return settings_->stringForKey(SyncActivationFlow::DefaultLocationKey); }

    std::deque<QString> folders_;
    int asked_ = 0;
    int starts_ = 0;
    QStringList told_;
    QStringList offers_;
    QList<bool> states_;
    std::unique_ptr<SyncActivationFlow> flow_;
};

} // namespace

TEST_F(SyncActivationFlowTest, LinkingAFolderStartsItsStoreMakesItTheDefaultAndOffersTheMove) {
    // Cancelled picker, then a folder that cannot serve: nothing changes, the second is explained.
    folders_ = {QString(), home_.filePath(QStringLiteral("missing")), cloud_};
    QList<bool> results;
    flow_->activateDropbox([&](bool linked) { results << linked; });
    flow_->activateDropbox([&](bool linked) { results << linked; });
    EXPECT_EQ(results, (QList<bool>{false, false}));
    EXPECT_EQ(told_.size(), 1);
    EXPECT_TRUE(offers_.isEmpty());
    EXPECT_EQ(starts_, 0);
    EXPECT_FALSE(DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*sync_));

    int outlineRefreshes = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(SyncActivationFlow::RefreshOutline,
                                                                    [&](const Notification&) { ++outlineRefreshes; });
    flow_->activateDropbox([&](bool linked) { results << linked; });
    EXPECT_EQ(results.last(), true);
    const QString account = DropboxLinkingUtil::linkedUserID(*sync_);
    ASSERT_FALSE(account.isEmpty());
    EXPECT_EQ(defaultLocation(), QStringLiteral("FileContextDropbox") + account);
    EXPECT_EQ(starts_, 1);
    EXPECT_EQ(offers_, QStringList{QStringLiteral("Dropbox keep=0")}) << "a new account has no store to keep";
    EXPECT_EQ(states_, QList<bool>{true});
    EXPECT_GE(outlineRefreshes, 1);
}

TEST_F(SyncActivationFlowTest, UnlinkKeepsOrRemovesTheLocalCopyButNeverTheCloudsContent) {
    const QString localFile = store_->contextRootDirectoryPath() + QStringLiteral("/c_A/category-info.plist");
    const QString cloudFile = QStringLiteral("/RootUserDocument/c_A/category-info.plist");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(localFile).path()));
    ASSERT_TRUE(testsupport::writeBytes(localFile, "local"));
    writeOutside(cloudFile, "cloud");

    folders_ = {cloud_, cloud_, cloud_};
    flow_->activateDropbox();
    const QString account = DropboxLinkingUtil::linkedUserID(*sync_);

    flow_->deactivateDropbox(SyncActivationFlow::UnlinkChoice::Cancel);
    EXPECT_TRUE(DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*sync_));

    flow_->deactivateDropbox(SyncActivationFlow::UnlinkChoice::KeepCategories);
    EXPECT_FALSE(DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*sync_));
    EXPECT_EQ(defaultLocation(), SyncActivationFlow::LocalStoreName);
    EXPECT_TRUE(QFileInfo::exists(localFile));
    EXPECT_TRUE(settings_->dictionaryForKey(SyncActivationFlow::DropboxAccountsKey).contains(account));
    EXPECT_EQ(states_, (QList<bool>{true, false}));

    // The same account again: its store is still here, so the move sheet skips its wait.
    flow_->activateDropbox();
    EXPECT_EQ(offers_.last(), QStringLiteral("Dropbox keep=1"));

    flow_->deactivateDropbox(SyncActivationFlow::UnlinkChoice::RemoveCategories);
    EXPECT_FALSE(DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*sync_));
    EXPECT_FALSE(QFileInfo::exists(localFile));
    EXPECT_FALSE(settings_->dictionaryForKey(SyncActivationFlow::DropboxAccountsKey).contains(account));
    QFile cloudCopy(cloud_ + cloudFile);
    ASSERT_TRUE(cloudCopy.open(QIODevice::ReadOnly));
    EXPECT_EQ(cloudCopy.readAll(), QByteArray("cloud"));

    // Linking again after a removal is a new start for this computer.
    flow_->activateDropbox();
    EXPECT_EQ(offers_.last(), QStringLiteral("Dropbox keep=0"));
}

TEST_F(SyncActivationFlowTest, UnlinkingElsewhereAlsoTurnsTheDefaultBackToThisComputer) {
    folders_ = {cloud_};
    flow_->activateDropbox();
    (void)settings_->setValue(SyncActivationFlow::DefaultLocationKey, QStringLiteral("FileContextiCloud1"));
    DropboxLinkingUtil::unlinkCurrentLinkedAccount(*sync_);
    EXPECT_EQ(defaultLocation(), SyncActivationFlow::LocalStoreName);
    EXPECT_EQ(states_.last(), false);
    // A flow that went stops following the account.
    flow_.reset();
    folders_ = {cloud_};
    QString error;
    EXPECT_TRUE(DropboxLinkingUtil::linkADropboxAccountFromFolder(*sync_, cloud_, &error));
    EXPECT_EQ(states_.size(), 2);
}

TEST(SyncActivationTexts, TheUnlinkQuestionNamesTheProviderTwice) {
    const QString message = SyncActivationFlow::unlinkMessage(QStringLiteral("Dropbox"));
    EXPECT_EQ(message.count(QStringLiteral("Dropbox")), 2);
    EXPECT_FALSE(message.contains(QLatin1Char('%')));
}

TEST_F(SyncActivationFlowTest, AtStartUpAnICloudThatDoesNotAnswerIsTurnedOffAndTheUserTold) {
    auto facade = std::make_shared<SyncFacade>(std::shared_ptr<SyncContext>(makeContext()));
    IcloudSettingManager::writeSetting(*settings_, true);
    ASSERT_TRUE(facade->iCloud().setting().iCloudSettingActivated());
    QStringList warnings;
    SyncStartup::launchCloudStores(*facade, [&](const QString& title, const QString&) { warnings << title; });
    EXPECT_EQ(warnings, QStringList{SyncStartup::iCloudNotRespondingTitle()});
    EXPECT_FALSE(facade->iCloud().setting().iCloudSettingActivated());

    // Off, nothing is asked of iCloud and nobody is warned.
    warnings.clear();
    SyncStartup::launchCloudStores(*facade, [&](const QString& title, const QString&) { warnings << title; });
    EXPECT_TRUE(warnings.isEmpty());
}
