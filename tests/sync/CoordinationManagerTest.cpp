#include "SyncFixture.h"

#include "sync/dropbox/CoordinationConsumer.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/dropbox/LiveLocalFileInfo.h"

namespace {

// Records every event it receives and what its kind dispatched to.
class RecordingConsumer : public CoordinationConsumer {
public:
    QStringList events;
    void onNotifyEvent(int kind, const QvFileInfoPtr& fileInfo) override {
        events << QStringLiteral("event %1 %2").arg(kind).arg(fileInfo->path());
        CoordinationConsumer::onNotifyEvent(kind, fileInfo);
    }

protected:
    void create(const QvFileInfoPtr& info) override { events << QStringLiteral("create ") + info->path(); }
    void modify(const QvFileInfoPtr& info) override { events << QStringLiteral("modify ") + info->path(); }
    void remove(const QvFileInfoPtr& info) override { events << QStringLiteral("delete ") + info->path(); }
};

class CoordinationManagerTest : public SyncFixture {
protected:
    std::unique_ptr<SyncContext> makeContext() {
        SyncContext::Options options;
        options.executor = executor_;
        options.settings = settings_.get();
        options.protectedRoot = home_.filePath(QStringLiteral("Data"));
        options.dropboxStoreForAccount = [this](const QString&) { return store_; };
        options.remoteConsumerFactory = [this](SyncContext&, const std::shared_ptr<ContextObject>&) {
            auto consumer = std::make_shared<RecordingConsumer>();
            remote_.push_back(consumer);
            return consumer;
        };
        options.localConsumerFactory = [this](SyncContext&, const std::shared_ptr<CloudFileSystem>& fileSystem) {
            EXPECT_TRUE(fileSystem);
            auto consumer = std::make_shared<RecordingConsumer>();
            local_.push_back(consumer);
            return consumer;
        };
        return std::make_unique<SyncContext>(std::move(options));
    }
    void SetUp() override {
        SyncFixture::SetUp();
        sync_ = makeContext();
    }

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
    sync_->pathService().setStatusValue(34, QStringLiteral("/x/item-info.plist"));
    CoordinationManager::logOut(*sync_, store_);
    EXPECT_TRUE(manager->getConsumersForSystem(CoordinationManager::LocalSide).isEmpty());
    EXPECT_TRUE(sync_->pathService().statusTable().isEmpty());
    EXPECT_FALSE(CoordinationManager::sharedInstance(*sync_, store_));

    link();
    const std::shared_ptr<CoordinationManager> fresh = CoordinationManager::sharedInstance(*sync_, store_);
    ASSERT_TRUE(fresh);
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
