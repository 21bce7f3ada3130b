/*
 * Puts one SyncFacade over a SyncContext on the fixture's simulated device, then asks questions
 * and hands over changes through the entry points the store and model use. Both tests link cloud_
 * before they expect remote answers or item statuses. A change handed to the bridge waits in
 * executor_ until the test runs it, and local_ records what arrives.
 */
#include "SyncFixture.h"

#include "sync/SyncFacade.h"
#include "sync/dropbox/DbxPathService.h"

#include "model/items/ItemInterationController.h"
#include "store/services/StoreServices.h"

namespace {

class SyncFacadeTest : public SyncFixture {
protected:
    // The base SetUp must come first, because it creates the executor, settings and store that the
    // options take here. It also builds sync_, a second context the facade doesn't know, so these
    // tests link and query through context() instead.
    void SetUp() override {
        SyncFixture::SetUp();
        SyncContext::Options options;
        options.executor = executor_;
        options.settings = settings_.get();
        options.protectedRoot = home_.filePath(QStringLiteral("Data"));
        options.dropboxStoreForAccount = [this](const QString&) { return store_; };
        options.localConsumerFactory = [this](SyncContext&, const std::shared_ptr<CloudFileSystem>&) { return local_; };
        auto context = std::make_shared<SyncContext>(std::move(options));
        facade_ = std::make_shared<SyncFacade>(context);
        SyncFacade::install(facade_);
    }
    // The installed facade is process-wide and its context's callbacks capture this fixture; left
    // in place, it would reach the next test with pointers into a destroyed one.
    void TearDown() override { SyncFacade::uninstall(); }
    SyncContext& context() { return facade_->context(); }

    std::shared_ptr<RecordingConsumer> local_ = std::make_shared<RecordingConsumer>();
    std::shared_ptr<SyncFacade> facade_;
};

// The store's questions, whichever interface asks them, reach the one facade and its context.
TEST_F(SyncFacadeTest, StoreAndModelQuestionsReachTheFacade) {
    EXPECT_FALSE(StoreServices::instance().isLinkedToDropbox());
    // With no account linked the lookup answers Failed, not NotFound, so a caller can tell a
    // missing connection from a missing file.
    EXPECT_EQ(SyncBridge::instance()->dropboxFileInfoForPath(QStringLiteral("/"), nullptr),
              SyncBridge::RemoteLookup::Failed);
    ASSERT_TRUE(DropboxLinkingUtil::linkADropboxAccountFromFolder(context(), cloud_));

    EXPECT_TRUE(StoreServices::instance().isLinkedToDropbox());
    EXPECT_EQ(StoreServices::instance().linkedDropboxUserName(), QStringLiteral("Cloud0"));
    EXPECT_EQ(SyncServices::instance()->linkedUserID(), DropboxLinkingUtil::linkedUserID(context()));

    writeOutside(QStringLiteral("/RootUserDocument/c_A/category-info.plist"), "c");
    QString error;
    const auto bridge = SyncBridge::instance();
    // The file was written below c_A and is asked for in lower case: the remote lookup ignores
    // case.
    EXPECT_EQ(bridge->dropboxFileInfoForPath(QStringLiteral("/rootuserdocument/c_a/category-info.plist"), &error),
              SyncBridge::RemoteLookup::Found);
    EXPECT_EQ(bridge->dropboxFileInfoForPath(QStringLiteral("/RootUserDocument/c_B"), &error),
              SyncBridge::RemoteLookup::NotFound);
    EXPECT_EQ(bridge->dropboxFileInfoForPath(QStringLiteral("/RootUserDocument/../x"), &error),
              SyncBridge::RemoteLookup::Failed);
    EXPECT_FALSE(error.isEmpty());

    // A local change handed over by the store reaches the local consumer of the store's manager.
    const QString path = store_->directoryPath() + QStringLiteral("/RootUserDocument/c_A/category-info.plist");
    bridge->notifySystem(store_, SyncBridge::SideLocal, SyncBridge::EventCreate, LocalFileInfo::initWithFilePath(path));
    EXPECT_TRUE(local_->events.isEmpty()) << "handed to the engine's queue";
    executor_->runUntilIdle();
    // The recorder logs the raw kind first (EventCreate is 0), then the handler the base class
    // dispatches to, so one change gives two entries.
    EXPECT_EQ(local_->events, (QStringList{QStringLiteral("event 0 ") + path, QStringLiteral("create ") + path}));

    StoreServices::instance().unlinkDropboxAccount();
    EXPECT_FALSE(SyncServices::instance()->isAppCurrentlyLinkedToDropbox());
}

// The item model's writes go through the facade's hand-over: item documents of the shared store wait for upload
// and the item's badge reads that status.
TEST_F(SyncFacadeTest, ModelWritesShowAsNeedingUpload) {
    ASSERT_TRUE(DropboxLinkingUtil::linkADropboxAccountFromFolder(context(), cloud_));
    store_->setIsInSynch(true);
    const QString info = store_->directoryPath() + QStringLiteral("/RootUserDocument/c_A/i_B7/item-info.plist");
    EXPECT_EQ(SyncServices::instance()->dropboxStatusForItem(QStringLiteral("B7")), 100);
    ItemInterationController::handOverToSynchronisation(store_, info, false);
    EXPECT_EQ(context().pathService().getStatusValueForKey(info), 33);
    EXPECT_EQ(SyncServices::instance()->dropboxStatusForItem(QStringLiteral("B7")), 33);
    // The status was stored under the path of i_B7's plist, so B7 reads 33 while B8 keeps 100, the
    // answer B7 gave before the write.
    EXPECT_EQ(SyncServices::instance()->dropboxStatusForItem(QStringLiteral("B8")), 100);
    ItemInterationController::handOverToSynchronisation(store_, info, true);
    EXPECT_EQ(context().pathService().getStatusValueForKey(info), 33) << "a deletion writes no status";
}

} // namespace
