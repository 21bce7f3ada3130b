/*
 * Checks how a store's coordination manager is created, kept and dropped, and how it routes file
 * events. The fixture replaces both consumer factories of the sync context with ones that hand out
 * recording consumers and keep a second pointer to each, so a test can read what the manager's own
 * consumers received. A first call of sharedInstance needs a linked account; the manager then
 * lives until logOut, and notifySystem passes events to the consumers of one side.
 */
#include "SyncFixture.h"

#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/dropbox/LiveLocalFileInfo.h"

namespace {

class CoordinationManagerTest : public SyncFixture {
protected:
    void SetUp() override {
        // The base set-up runs first; the context with the recording factories then takes the
        // place of sync_, so link() and the tests work on that one.
        SyncFixture::SetUp();
        sync_ = makeContext([this](SyncContext::Options& options) {
            options.remoteConsumerFactory = [this](SyncContext&, const std::shared_ptr<ContextObject>&) {
                auto consumer = std::make_shared<RecordingConsumer>();
                remote_.push_back(consumer);
                return consumer;
            };
            options.localConsumerFactory = [this](SyncContext&, const std::shared_ptr<CloudFileSystem>& fileSystem) {
                // This is EXPECT and not ASSERT because the lambda returns a value, and a fatal
                // assertion can only leave a function that returns void.
                EXPECT_TRUE(fileSystem);
                auto consumer = std::make_shared<RecordingConsumer>();
                local_.push_back(consumer);
                return consumer;
            };
        });
    }

    // One entry per factory call, so a size of 1 after two calls of sharedInstance proves that the
    // second call built nothing new.
    std::vector<std::shared_ptr<RecordingConsumer>> remote_;
    std::vector<std::shared_ptr<RecordingConsumer>> local_;
};

TEST_F(CoordinationManagerTest, ManagersExistOnlyWhileLinkedAndUntilLogOut) {
    EXPECT_FALSE(CoordinationManager::sharedInstance(*sync_, nullptr));
    EXPECT_FALSE(CoordinationManager::sharedInstance(*sync_, store_)) << "no account: the event is dropped";

    link();
    const std::shared_ptr<CoordinationManager> manager = CoordinationManager::sharedInstance(*sync_, store_);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager, CoordinationManager::sharedInstance(*sync_, store_));
    EXPECT_EQ(manager->context(), store_);
    ASSERT_EQ(remote_.size(), 1U);
    ASSERT_EQ(local_.size(), 1U);

    // A manager made earlier outlives the link until it is logged out.
    DropboxLinkingUtil::unlinkCurrentLinkedAccount(*sync_);
    EXPECT_EQ(manager, CoordinationManager::sharedInstance(*sync_, store_));
    // Gives logOut something to clear: the status table holds this one entry before the call and
    // must be empty after it.
    sync_->pathService().setStatusValue(34, QStringLiteral("/x/item-info.plist"));
    CoordinationManager::logOut(*sync_, store_);
    EXPECT_TRUE(manager->getConsumersForSystem(CoordinationManager::LocalSide).isEmpty());
    EXPECT_TRUE(sync_->pathService().statusTable().isEmpty());
    // The account is still unlinked here, so once logOut has dropped the old manager no new one
    // can be made.
    EXPECT_FALSE(CoordinationManager::sharedInstance(*sync_, store_));

    link();
    const std::shared_ptr<CoordinationManager> fresh = CoordinationManager::sharedInstance(*sync_, store_);
    ASSERT_TRUE(fresh);
    // The test still holds the old manager, so its address cannot be reused and the comparison
    // really tells two objects apart.
    EXPECT_NE(fresh, manager);
    EXPECT_EQ(fresh->getConsumersForSystem(CoordinationManager::LocalSide).size(), 1);
    EXPECT_EQ(fresh->getConsumersForSystem(CoordinationManager::RemoteSide).size(), 1);
}

TEST_F(CoordinationManagerTest, EventsReachTheConsumersOfTheirSideOnly) {
    link();
    const std::shared_ptr<CoordinationManager> manager = CoordinationManager::sharedInstance(*sync_, store_);
    ASSERT_TRUE(manager);
    const auto second = std::make_shared<RecordingConsumer>();
    manager->addRemoteconsumer(second);
    const QvFileInfoPtr info = LiveLocalFileInfo::initWithFilePath(QStringLiteral("/p"));

    manager->notifySystem(CoordinationManager::LocalSide, CoordinationManager::Create, info);
    manager->notifySystem(CoordinationManager::RemoteSide, CoordinationManager::Delete, info);
    manager->notifySystem(5, CoordinationManager::Modify, info); // any side but 0 is the remote one
    manager->notifySystem(CoordinationManager::RemoteSide, 7, info);
    manager->notifySystem(CoordinationManager::RemoteSide, CoordinationManager::Create, nullptr);

    // A consumer records a general "event N" and then the call for that kind: 0 is create, 1
    // modify, 2 delete. Kind 7 has no call of its own and leaves only the general line, and the
    // event without file info leaves nothing.
    EXPECT_EQ(local_[0]->events, (QStringList{QStringLiteral("event 0 /p"), QStringLiteral("create /p")}));
    const QStringList remote{QStringLiteral("event 2 /p"), QStringLiteral("delete /p"), QStringLiteral("event 1 /p"),
                             QStringLiteral("modify /p"), QStringLiteral("event 7 /p")};
    EXPECT_EQ(remote_[0]->events, remote);
    EXPECT_EQ(second->events, remote);

    manager->removeRemoteconsumer(second);
    manager->notifySystem(CoordinationManager::RemoteSide, CoordinationManager::Create, info);
    EXPECT_EQ(second->events, remote);
}

} // namespace
