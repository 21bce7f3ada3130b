/*
 * Runs the application's store, model and synchronisation layers together, for one device after
 * another, against one shared cloud folder. enterHome builds a device from its home folder up to a
 * linked, synchronising store; leaveHome takes it down in the reverse direction, so the next
 * device starts from fresh shared objects. The devices share nothing but the passcode and the
 * files in the cloud folder. Since most work happens on queues, each stage of the test waits for a
 * visible result before the next one relies on it.
 */
#include "store/StoreFixture.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemICFactory.h"
#include "model/items/ItemInterationController.h"
#include "model/services/ModelServicesProvider.h"
#include "platform/FileCoordinator.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"
#include "store/services/ModelServices.h"
#include "store/services/ShellServices.h"
#include "store/services/StoreServices.h"
#include "store/services/SyncServices.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"
#include "sync/QueueExecutor.h"
#include "sync/SyncContext.h"
#include "sync/SyncFacade.h"
#include "sync/dropbox/DropboxLinkingUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kPasscode = QStringLiteral("correct horse");
// The id of the bundled template record from which the test makes its item.
const QString kWebAccount = QStringLiteral("A2C4C5CB-CCA2-48F9-8031-14CC112C350F");

// The whole application of one device at a time: switching homes switches devices, the cloud folder stays.
class FullStackTest : public StoreFixture {
protected:
    // Also runs after a test that stopped at a failed assertion. The members still exist at this
    // point, so the device is shut down before its temporary folder is removed.
    ~FullStackTest() override { leaveHome(); }

    // Hides the fixture's function of the same name and extends it by the model services and the
    // sync facade, which the fixture's own reset runs ahead of.
    static void resetShared() {
        StoreFixture::resetShared();
        ModelServices::setInstance(nullptr);
        SyncFacade::uninstall();
    }

    // Starts device `name`: its home, its safe (opened with the shared passcode) and synchronisation linked to
    // the cloud folder, its Dropbox store open and in synchronisation.
    void enterHome(const QString& name) {
        resetShared();
        // The home is moved before the settings are reset, so that settings read from here on
        // belong to this device and not to the one before it.
        Paths::setHome(root_.filePath(name));
        UserDefaults::resetSharedInstance();
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
        ModelServicesProvider::install();
        ContextManagement& registry = ContextManagement::sharedInstance();
        const QString templates = BundleResources::pathForResource(QStringLiteral("QuiVernHD.sqlite"));
        ASSERT_FALSE(templates.isEmpty()) << "the resources were not built";
        // The template database has to be registered before the configuration context is opened on
        // the next line.
        registry.setBundledConfigDatabase(templates, QStringLiteral("test"));
        ASSERT_TRUE(registry.configManagedObjectContext());
        // Each home has its own safe, so the passcode is set anew on each device. It is the same
        // one on both, which lets B open A's key later.
        ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
            kPasscode, PasswordClass::LongPassword, QStringLiteral("Q1"), QStringLiteral("A1"), QStringLiteral("Q2"),
            QStringLiteral("A2")));
        ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));

        facade_ = std::make_shared<SyncFacade>(SyncFacade::makeApplicationContext());
        // The facade is installed before the folder is linked, so the shared entry point is in
        // place when the store starts to synchronise.
        SyncFacade::install(facade_);
        QString error;
        ASSERT_TRUE(DropboxLinkingUtil::linkADropboxAccountFromFolder(sync(), cloud(), &error)) << error.toStdString();
        DropboxLinkingUtil::startDropboxContext(sync());
        store_ = sync().linkedDropboxStore();
        ASSERT_TRUE(store_);
        // The store starts in the background. All three conditions matter: its type is started, it
        // is in synchronisation and its first use is over.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return registry.isStartedForType(store_) && store_->isInSynch() && !store_->isInFirstUse(); },
            std::chrono::seconds(20)));
        settle();
    }

    void leaveHome() {
        // Synchronisation is stopped first and the queues are drained next, while the store and
        // the facade still exist; the pointers and the shared objects go last.
        if (store_)
            store_->stopSynchronization();
        // settle() reaches the engine through the facade, so it must not run when no device was
        // entered or it is already closed.
        if (facade_)
            settle();
        store_.reset();
        facade_.reset();
        resetShared();
        LocaleManager::resetSharedManager();
        UserDefaults::resetSharedInstance();
        Paths::setHome(QString());
    }

    // Lets the store's queue, the engine's queue and the main queue run until nothing is left to do.
    void settle() {
        // Work on one queue can hand new work to another, so a single pass is not enough. Five
        // rounds of 30 ms of event processing make one call last at least 150 ms.
        for (int round = 0; round < 5; ++round) {
            if (store_) {
                if (OperationQueue* queue = store_->presentedItemOperationQueue())
                    queue->waitUntilAllOperationsAreFinished();
            }
            // Waiting until idle is offered by this executor type; with another type the step is
            // skipped.
            if (auto* executor = dynamic_cast<QueueExecutor*>(&sync().executor()))
                executor->waitUntilIdle();
            testsupport::processEventsFor(std::chrono::milliseconds(30));
        }
    }

    // Valid only between enterHome and leaveHome, because it dereferences the facade.
    SyncContext& sync() { return facade_->context(); }
    QString cloud() const { return root_.filePath(QStringLiteral("Cloud")); }

    // Holds the homes of all devices and the cloud folder side by side. It is declared first and
    // so destroyed last, after the store and the facade.
    QTemporaryDir root_;
    std::shared_ptr<SyncFacade> facade_;
    ContextObjectPtr store_;
};

// Device A makes an item in its Dropbox store; device B, linked to the same folder, gets the files, takes A's key
// with the passcode and reads the item.
TEST_F(FullStackTest, AnItemMadeOnOneDeviceIsReadOnAnother) {
    // Linking refuses a folder that does not exist, so it is made before the first device enters.
    ASSERT_TRUE(QDir().mkpath(cloud()));
    enterHome(QStringLiteral("A"));
    const QString deviceA = CryptoHelper::getDeviceID();
    // Writes A's data key into its store under A's device id; synchronisation then carries it to
    // contextKeys in the cloud, where B will look for it.
    ASSERT_TRUE(store_->updateDataKeyForDeviceID(deviceA));
    const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(store_, true);
    ASSERT_TRUE(moc);
    const CatICPtr category = CategoryInteractionController::CatICNewinMoc(moc, 1.0);
    category->setName(QStringLiteral("Bank"));
    ASSERT_TRUE(category->commitChangesWithChangeNotification(false));
    const auto config = ContextManagement::sharedInstance().configManagedObjectContext();
    const auto templates = config->executeFetchRequest(
        FetchRequest{QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("ITEM_ID"), kWebAccount), {}});
    ASSERT_TRUE(templates && templates->size() == 1);
    // The template lives in the configuration database; the new item is made from it inside the
    // category of the Dropbox store.
    const ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(
        category, ItemInterationController::ItemInterationControllerWithItem(templates->first()));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->setTitle(QStringLiteral("My bank")));
    item->setItemInNormalState();
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
    // The id is kept as a plain string, since it is what device B uses to look for the same item
    // in its own database.
    const QString itemId = item->itemID();
    settle();
    const QString cloudKey = cloud() + QStringLiteral("/contextKeys/") + deviceA + QStringLiteral(".plist");
    // A may only leave once its key and the item document are in the cloud folder, because nothing
    // uploads them after its engine has stopped.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(cloudKey); }, std::chrono::seconds(10)));
    const QString categoryDir =
        cloud() + QStringLiteral("/RootUserDocument/c_") + category->catID().value_or(QString());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return QFileInfo::exists(categoryDir + QStringLiteral("/i_") + itemId + QStringLiteral("/item-info.plist"));
        },
        std::chrono::seconds(10)));
    leaveHome();

    enterHome(QStringLiteral("B"));
    // Different ids show that B is a device of its own and that the key file named after A is not
    // B's.
    ASSERT_NE(CryptoHelper::getDeviceID(), deviceA);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // Each attempt first drains the queues, so files that have just arrived can become
            // records before the query runs.
            settle();
            const auto found = store_->moc()->executeFetchRequest(
                FetchRequest{QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("ITEM_ID"), itemId), {}, 0, 0});
            return found && found->size() == 1;
        },
        std::chrono::seconds(20)));
    bool imported = false;
    store_->importAllContextKeysCorrespondingToPassword(
        kPasscode, PasswordClass::LongPassword, [&](bool success, const QList<QVariantMap>& infos) {
            if (success)
                store_->importKeysFromKeyInfos(infos, kPasscode, PasswordClass::LongPassword);
            // Set on failure too, so the wait below ends in either case and the title check
            // decides whether the key really came over.
            imported = true;
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return imported; }, std::chrono::seconds(10)));
    const auto found = store_->moc()->executeFetchRequest(
        FetchRequest{QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("ITEM_ID"), itemId), {}, 0, 0});
    ASSERT_TRUE(found && found->size() == 1);
    const ItemICPtr onB = ItemICFactory::ItemInterationControllerWithItem(found->first());
    ASSERT_TRUE(onB);
    // The record reached B before the key did; reading the title that A wrote shows that the
    // imported key opens it.
    EXPECT_EQ(onB->title().value_or(QString()), QStringLiteral("My bank"));
}

} // namespace
