/*
 * Checks how turning Dropbox and iCloud on and off changes settings, stores and files, with the
 * settings pane replaced by recording callbacks. A typical test queues folder answers, calls the
 * flow, then compares the recorded messages and move offers with the settings left behind. The
 * callbacks also write the account and token dictionaries, because a later activation is expected
 * to recognise what an earlier one recorded. The iCloud fixture adds a services object on the same
 * context, which the flow points to and must not outlive. The start-up launch is tested here as
 * well, without the flow.
 */
#include "sync/SyncFixture.h"

#include "platform/NotificationCenter.h"
#include "sync/SyncActivationFlow.h"
#include "sync/SyncFacade.h"
#include "sync/SyncStartup.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudKeyManagement.h"
#include "sync/icloud/iCloudServices.h"

#include <QHash>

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

    // Builds a flow whose ports record into this fixture. Without an iCloud object the linked
    // iCloud store is null. The pointer is captured as it is, so the object has to live as long as
    // the flow.
    std::unique_ptr<SyncActivationFlow> makeFlow(iCloudServices* icloud = nullptr) {
        SyncActivationFlow::Ports ports;
        ports.chooseFolder = [this](std::function<void(const QString&)> answer) {
            ++asked_;
            QString folder;
            // An empty queue answers with an empty string, the same as a cancelled picker, so a
            // question the test did not plan for cannot pick a folder.
            if (!folders_.empty()) {
                folder = folders_.front();
                folders_.pop_front();
            }
            answer(folder);
        };
        ports.tellUser = [this](const QString& message) { told_ << message; };
        ports.offerMove = [this](const QString& cloud, bool keep) {
            // The flag is written as a number, so a new account reads "Dropbox keep=0" and a known
            // one "Dropbox keep=1".
            offers_ << QStringLiteral("%1 keep=%2").arg(cloud).arg(keep);
        };
        ports.startLinkedStore = [this] {
            ++starts_;
            // As the store layer does for an account it has not seen.
            QVariantMap accounts = settings_->dictionaryForKey(SyncActivationFlow::DropboxAccountsKey);
            // The entry is keyed by the linked user's identifier, which the unlink test looks up
            // later. On a first link keep=0 is still expected, although this port has recorded the
            // account by the end of the call.
            accounts.insert(DropboxLinkingUtil::linkedUserID(*sync_), QStringLiteral("me"));
            (void)settings_->setValue(SyncActivationFlow::DropboxAccountsKey, accounts);
        };
        ports.linkedStateChanged = [this](bool linked) { states_ << linked; };
        // Both pickers share one queue and one count of questions, so asked_ covers the container
        // too.
        ports.chooseContainerFolder = ports.chooseFolder;
        ports.warn = [this](const QString& title, const QString&) { told_ << title; };
        // The store layer's part: the known iCloud stores by token, and a new store recorded as the factory does.
        ports.iCloudStoreForToken = [this](const QByteArray& token) { return iCloudStores_.value(token); };
        ports.openICloudStore = [this](const QString& shortName) {
            opened_ << shortName;
            QVariantMap tokens = settings_->dictionaryForKey(SyncActivationFlow::ICloudTokensKey);
            // The full store name is the prefix plus the short name: "iCloud11" is recorded as
            // "FileContextiCloud11". The token comes from the settings, so the flow has to store
            // it there before it opens the store.
            tokens.insert(QStringLiteral("FileContext") + shortName,
                          settings_->dataForKey(SyncActivationFlow::UbiquityTokenKey));
            (void)settings_->setValue(SyncActivationFlow::ICloudTokensKey, tokens);
        };
        ports.linkedICloudStore = [this, icloud] { return linkedICloudStore(icloud); };
        return std::make_unique<SyncActivationFlow>(*sync_, ports, icloud);
    }

    std::shared_ptr<ContextObject> linkedICloudStore(const iCloudServices* icloud) const {
        // A token with no store gives a null pointer, which stands for an account not yet known
        // here.
        return icloud ? iCloudStores_.value(icloud->keys().ubiquityToken()) : nullptr;
    }
    QString defaultLocation() const { return settings_->stringForKey(SyncActivationFlow::DefaultLocationKey); }

    std::deque<QString> folders_;
    int asked_ = 0;
    int starts_ = 0;
    QStringList told_;
    QStringList offers_;
    QList<bool> states_;
    QHash<QByteArray, std::shared_ptr<ContextObject>> iCloudStores_;
    QStringList opened_;
    std::unique_ptr<SyncActivationFlow> flow_;
};

// The same flow with an iCloud side on this device's context, its container a folder beside the cloud folder.
class SyncICloudActivationTest : public SyncActivationFlowTest {
protected:
    void SetUp() override {
        SyncActivationFlowTest::SetUp();
        container_ = home_.filePath(QStringLiteral("Container"));
        ASSERT_TRUE(QDir().mkpath(container_));
        iCloudServices::Options options;
        options.runner = std::make_shared<ManualExecutor>();
        options.reopenStore = [](const QString&) {};
        // Looks icloud_ up at each call instead of capturing its value, since the member is still
        // null while the services object is being built. Until then the answer is a null store.
        options.linkedStore = [this] { return linkedICloudStore(icloud_.get()); };
        options.watchContainer = false;
        icloud_ = std::make_unique<iCloudServices>(*sync_, std::move(options));
        // Replaces the flow the base fixture made without iCloud.
        flow_ = makeFlow(icloud_.get());
    }
    void TearDown() override {
        // The flow goes first because it and its ports hold a plain pointer to the services
        // object.
        flow_.reset();
        icloud_.reset();
    }
    bool on() const { return icloud_->setting().iCloudSettingActivated(); }

    QString container_;
    std::unique_ptr<iCloudServices> icloud_;
};

} // namespace

TEST_F(SyncActivationFlowTest, LinkingAFolderStartsItsStoreMakesItTheDefaultAndOffersTheMove) {
    // Cancelled picker, then a folder that cannot serve: nothing changes, the second is explained.
    folders_ = {QString(), home_.filePath(QStringLiteral("missing")), cloud_};
    QList<bool> results;
    // The first call takes the empty answer and the second the missing folder; the third answer
    // stays queued for the link that succeeds. Only the missing folder leads to a message, hence
    // one entry in told_ after two failures.
    flow_->activateDropbox([&](bool linked) { results << linked; });
    flow_->activateDropbox([&](bool linked) { results << linked; });
    EXPECT_EQ(results, (QList<bool>{false, false}));
    EXPECT_EQ(told_.size(), 1);
    EXPECT_TRUE(offers_.isEmpty());
    EXPECT_EQ(starts_, 0);
    EXPECT_FALSE(DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*sync_));

    int outlineRefreshes = 0;
    // Observed only from here on, so the count covers the successful link and not the two failed
    // attempts.
    auto observer = NotificationCenter::defaultCenter().addObserver(SyncActivationFlow::RefreshOutline,
                                                                    [&](const Notification&) { ++outlineRefreshes; });
    flow_->activateDropbox([&](bool linked) { results << linked; });
    EXPECT_EQ(results.last(), true);
    const QString account = DropboxLinkingUtil::linkedUserID(*sync_);
    ASSERT_FALSE(account.isEmpty());
    EXPECT_EQ(defaultLocation(), QStringLiteral("FileContextDropbox") + account);
    EXPECT_EQ(starts_, 1);
    EXPECT_EQ(offers_, QStringList{QStringLiteral("Dropbox keep=0")}) << "a new account has no store to keep";
    // One entry after three attempts: a failed link reports no change of state.
    EXPECT_EQ(states_, QList<bool>{true});
    EXPECT_GE(outlineRefreshes, 1);
}

TEST_F(SyncActivationFlowTest, UnlinkKeepsOrRemovesTheLocalCopyButNeverTheCloudsContent) {
    // The local and the cloud file have the same path below their roots but different content, so
    // the final check shows both that the cloud file survived and that it was not overwritten.
    const QString localFile = store_->contextRootDirectoryPath() + QStringLiteral("/c_A/category-info.plist");
    const QString cloudFile = QStringLiteral("/RootUserDocument/c_A/category-info.plist");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(localFile).path()));
    ASSERT_TRUE(testsupport::writeBytes(localFile, "local"));
    writeOutside(cloudFile, "cloud");

    // Three answers for the three activations below: the folder is asked for at each link, even
    // for an account already known.
    folders_ = {cloud_, cloud_, cloud_};
    flow_->activateDropbox();
    const QString account = DropboxLinkingUtil::linkedUserID(*sync_);

    flow_->deactivateDropbox(SyncActivationFlow::UnlinkChoice::Cancel);
    EXPECT_TRUE(DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*sync_));

    flow_->deactivateDropbox(SyncActivationFlow::UnlinkChoice::KeepCategories);
    EXPECT_FALSE(DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*sync_));
    EXPECT_EQ(defaultLocation(), SyncActivationFlow::LocalStoreName);
    EXPECT_TRUE(QFileInfo::exists(localFile));
    // The account stays recorded when its categories are kept, and the next link then offers
    // keep=1. Removing them also drops the record, so the link after that is back to keep=0.
    EXPECT_TRUE(settings_->dictionaryForKey(SyncActivationFlow::DropboxAccountsKey).contains(account));
    // The cancelled unlink added nothing: true is from the link, false from the unlink that kept
    // the categories.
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
    // Unlinks without going through the flow, which has to hear of it by itself. The default
    // returns to the local store even though it named an iCloud store at that moment.
    DropboxLinkingUtil::unlinkCurrentLinkedAccount(*sync_);
    EXPECT_EQ(defaultLocation(), SyncActivationFlow::LocalStoreName);
    EXPECT_EQ(states_.last(), false);
    // A flow that went stops following the account.
    flow_.reset();
    folders_ = {cloud_};
    QString error;
    EXPECT_TRUE(DropboxLinkingUtil::linkADropboxAccountFromFolder(*sync_, cloud_, &error));
    // Still the first link and its unlink. The link just made is not reported, because the flow
    // that would have told the pane is gone.
    EXPECT_EQ(states_.size(), 2);
}

TEST(SyncActivationTexts, TheUnlinkQuestionNamesTheProviderTwice) {
    const QString message = SyncActivationFlow::unlinkMessage(QStringLiteral("Dropbox"));
    EXPECT_EQ(message.count(QStringLiteral("Dropbox")), 2);
    // No percent sign may remain, which would mean a placeholder was left unfilled.
    EXPECT_FALSE(message.contains(QLatin1Char('%')));
}

TEST_F(SyncActivationFlowTest, AtStartUpAnICloudThatDoesNotAnswerIsTurnedOffAndTheUserTold) {
    auto facade = std::make_shared<SyncFacade>(std::shared_ptr<SyncContext>(makeContext()));
    IcloudSettingManager::writeSetting(*settings_, true);
    // The facade has a context of its own; this confirms that it sees the value just written to
    // the fixture's settings, without which the launch would have nothing to turn off.
    ASSERT_TRUE(facade->iCloud().setting().iCloudSettingActivated());
    QStringList warnings;
    SyncStartup::launchCloudStores(*facade, [&](const QString& title, const QString&) { warnings << title; });
    EXPECT_EQ(warnings, QStringList{SyncStartup::iCloudNotRespondingTitle()});
    EXPECT_FALSE(facade->iCloud().setting().iCloudSettingActivated());

    // Off, nothing is asked of iCloud and nobody is warned.
    warnings.clear();
    // The first launch left the setting off, so a second one stays silent and the user is not
    // warned at each start.
    SyncStartup::launchCloudStores(*facade, [&](const QString& title, const QString&) { warnings << title; });
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(SyncICloudActivationTest, TurningICloudOnAsksForTheContainerOnceAndAttachesTheStoreOfItsAccount) {
    // Stores of other accounts known here: the new one takes the number after the largest.
    (void)settings_->setValue(SyncActivationFlow::ICloudTokensKey,
                              QVariantMap{{QStringLiteral("FileContextiCloud0"), QByteArray("a")},
                                          {QStringLiteral("FileContextiCloud10"), QByteArray("b")},
                                          {QStringLiteral("FileContextiCloud2"), QByteArray("c")}});
    QList<bool> results;
    folders_ = {QString(), home_.filePath(QStringLiteral("missing")), container_};
    flow_->activateICloud([&](bool enabled) { results << enabled; });
    flow_->activateICloud([&](bool enabled) { results << enabled; });
    EXPECT_EQ(results, (QList<bool>{false, false}));
    EXPECT_EQ(told_.size(), 1) << "the folder that cannot serve is explained";
    EXPECT_FALSE(on());
    EXPECT_TRUE(opened_.isEmpty());

    int outlineRefreshes = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(SyncActivationFlow::RefreshOutline,
                                                                    [&](const Notification&) { ++outlineRefreshes; });
    flow_->activateICloud([&](bool enabled) { results << enabled; });
    EXPECT_TRUE(results.last());
    EXPECT_TRUE(on());
    const QByteArray token = icloud_->keys().identityToken();
    ASSERT_FALSE(token.isEmpty());
    // The numbers are compared as numbers: the largest of 0, 10 and 2 is 10, so the new store is
    // 11. Compared as text, "iCloud2" would come last and give 3, and taking the count would give
    // a name too low as well.
    EXPECT_EQ(opened_, QStringList{QStringLiteral("iCloud11")});
    EXPECT_EQ(settings_->dataForKey(SyncActivationFlow::UbiquityTokenKey), token);
    EXPECT_EQ(defaultLocation(), QStringLiteral("FileContextiCloud11"));
    EXPECT_EQ(offers_, QStringList{QStringLiteral("iCloud keep=0")});
    EXPECT_GE(outlineRefreshes, 1);

    // Off, then on again for the same account: the container is not asked for again and its store is reattached.
    const auto store = makeStore(QStringLiteral("FileContextiCloud11"), home_.filePath(QStringLiteral("iCloud11")));
    // The port that opens a store only records its name, so the test supplies the store itself.
    // Filed under the account's token, it is what the next activation finds instead of opening
    // another.
    iCloudStores_.insert(token, store);
    flow_->deactivateICloud(SyncActivationFlow::UnlinkChoice::KeepCategories);
    EXPECT_FALSE(on());
    EXPECT_EQ(defaultLocation(), SyncActivationFlow::LocalStoreName);
    const int asked = asked_;
    // The queue is empty by now, so asking for the container again would get a cancelled answer
    // and iCloud would stay off.
    flow_->activateICloud([&](bool enabled) { results << enabled; });
    EXPECT_TRUE(results.last());
    EXPECT_EQ(asked_, asked);
    EXPECT_EQ(opened_.size(), 1) << "no second store for a known account";
    EXPECT_TRUE(store->isInSynch());
    EXPECT_TRUE(store->isInFirstUse());
    EXPECT_EQ(defaultLocation(), store->name());
    EXPECT_EQ(offers_.last(), QStringLiteral("iCloud keep=1"));
}

TEST_F(SyncICloudActivationTest, RemovingTheICloudCategoriesDeletesOnlyThisComputersCopy) {
    folders_ = {container_};
    flow_->activateICloud();
    ASSERT_TRUE(on());
    const QByteArray token = icloud_->keys().identityToken();
    const auto store = makeStore(QStringLiteral("FileContextiCloud1"), home_.filePath(QStringLiteral("iCloud1")));
    // Set by hand, since this store was not attached by the flow; otherwise the later check that
    // it is out of sync could pass without any change.
    store->setIsInSynch(true);
    iCloudStores_.insert(token, store);
    const QString localFile = store->contextRootDirectoryPath() + QStringLiteral("/c_A/category-info.plist");
    const QString cloudFile = container_ + QStringLiteral("/RootUserDocument/c_A/category-info.plist");
    // The same relative path under both roots, so a removal that reached into the container would
    // show.
    for (const QString& file : {localFile, cloudFile}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(testsupport::writeBytes(file, "kept"));
    }

    flow_->deactivateICloud(SyncActivationFlow::UnlinkChoice::Cancel);
    EXPECT_TRUE(on());

    flow_->deactivateICloud(SyncActivationFlow::UnlinkChoice::RemoveCategories);
    EXPECT_FALSE(on());
    EXPECT_FALSE(store->isInSynch());
    EXPECT_FALSE(QFileInfo::exists(localFile));
    EXPECT_TRUE(QFileInfo::exists(cloudFile)) << "the container keeps its content";
    EXPECT_FALSE(settings_->dictionaryForKey(SyncActivationFlow::ICloudTokensKey).contains(store->name()));
    // The setting has to be gone, not merely empty, since its presence is what is asked.
    EXPECT_FALSE(settings_->contains(SyncActivationFlow::UbiquityTokenKey));
    EXPECT_EQ(defaultLocation(), SyncActivationFlow::LocalStoreName);
}

TEST_F(SyncICloudActivationTest, WithoutAnAnsweringContainerICloudStaysOffAndTheUserIsWarned) {
    // No way to choose a folder: the lookup alone decides, and it finds nothing.
    SyncActivationFlow::Ports ports;
    ports.warn = [this](const QString& title, const QString&) { told_ << title; };
    ports.offerMove = [this](const QString& cloud, bool) { offers_ << cloud; };
    // A second flow on the same context, with most ports left empty. It records into the same
    // lists as the fixture's flow, which is not called here.
    SyncActivationFlow flow(*sync_, ports, icloud_.get());
    // Starts as true so that the false below proves the answer was given.
    bool result = true;
    flow.activateICloud([&](bool enabled) { result = enabled; });
    EXPECT_FALSE(result);
    EXPECT_FALSE(on());
    EXPECT_EQ(told_, QStringList{SyncStartup::iCloudNotRespondingTitle()});
    EXPECT_TRUE(offers_.isEmpty());
}
