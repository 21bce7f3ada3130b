/*
 * Stages three pictures of synchronisation in the main window and registers each under the name
 * that selects it on the command line. Each state fills a store with categories or items through
 * the model controllers, saves, reloads the browser, selects a category row by its name and
 * settles, so that the window is ready when the caller takes the picture. The stores, the browser
 * and the window are reached through shared instances, which is why the Scene passed in goes
 * unused here. A step that can't be staged throws SceneError, which main reports and counts before
 * going on to the next state.
 */
#include "ScreenshotScene.h"

#include "browser/BrowserServicesProvider.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "browser/outline/RootContentController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/ItemInterationController.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "shell/logic/JWSetupWindow.h"
#include "shell/logic/JWSetupWindowStage.h"
#include "shell/logic/WindowManager.h"
#include "shell/workflows/CPWFiCloudAuthentication.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/files/FileStructure.h"
#include "store/records/ManagedObjectContext.h"
#include "store/services/SyncServices.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"
#include "sync/SyncContext.h"
#include "sync/SyncFacade.h"
#include "sync/dropbox/DropboxLinkingUtil.h"
#include "sync/icloud/iCloudSynchronisationManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProgressBar>
#include <QTreeView>

namespace screenshots {
namespace {

using CatICPtr = std::shared_ptr<CategoryInteractionController>;

// Lets the application's queues run until `done` holds; the scene fails when it never does.
void syncOutlineWaitFor(const std::function<bool()>& done, const char* what) {
    // One deadline of 20 seconds covers the whole wait, however many passes the loop makes.
    QDeadlineTimer deadline(20000);
    // The condition is tested before the deadline, so one that already holds returns without
    // running an event, and one that comes true in the last pass still counts.
    while (!done()) {
        if (deadline.hasExpired())
            throw SceneError(QStringLiteral("%1 did not happen in time").arg(QLatin1String(what)));
        // Work handed to this thread runs only while its events are processed; without this call
        // the condition could stay false until the deadline. The 20 ms cap one pass over pending
        // events and are not a sleep: with nothing pending, the loop turns again at once.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Checks the outline and the item list here, so callers use both without null tests of their own.
std::shared_ptr<BrowserServicesProvider> syncOutlineBrowser() {
    auto services = std::dynamic_pointer_cast<BrowserServicesProvider>(BrowserServices::instance());
    if (!services || !services->outline() || !services->itemList())
        throw SceneError(QStringLiteral("the browser is not in the main window"));
    return services;
}

// Commits the category without a change notification and leaves saving the context to the caller.
// Callers therefore save and then call reloadData before they look for the row.
CatICPtr syncOutlineCategory(const std::shared_ptr<ManagedObjectContext>& moc, const QString& name,
                             const QString& description, double order) {
    CatICPtr made = CategoryInteractionController::CatICNewinMoc(moc, order);
    made->setName(name);
    made->setDescription(description);
    (void)made->commitChangesWithChangeNotification(false);
    return made;
}

// Selects the outline row of that category name.
void syncOutlineSelect(RootContentController* outline, const QString& name) {
    // The model has two levels: sections at the top, category rows below them. A name that isn't
    // found leaves the selection as it was, without an error; if two sections hold the same name,
    // the later row wins, because ClearAndSelect replaces the earlier one.
    QAbstractItemModel* model = outline->outlineView()->model();
    for (int s = 0; s < model->rowCount(); ++s) {
        const QModelIndex section = model->index(s, 0);
        for (int r = 0; r < model->rowCount(section); ++r) {
            if (model->index(r, 0, section).data().toString() == name)
                outline->outlineView()->selectionModel()->setCurrentIndex(model->index(r, 0, section),
                                                                          QItemSelectionModel::ClearAndSelect);
        }
    }
}

// A cloud folder linked beside the scene's home, its store holding two categories next to two of this computer,
// and synchronisation at work: the categories section's indicator turns.
void showSyncedOutline() {
    const std::shared_ptr<SyncFacade> facade = SyncFacade::install();
    const QString folder = QDir(Paths::home()).filePath(QStringLiteral("Cloud storage"));
    (void)QDir().mkpath(folder);
    QString error;
    // Linking comes first: the start below and the lookup of the linked store both work on the
    // context that this call has linked.
    if (!DropboxLinkingUtil::linkADropboxAccountFromFolder(facade->context(), folder, &error))
        throw SceneError(error);
    DropboxLinkingUtil::startDropboxContext(facade->context());
    const std::shared_ptr<ContextObject> cloud = facade->context().linkedDropboxStore();
    if (!cloud)
        throw SceneError(QStringLiteral("no store for the linked folder"));
    ContextManagement& registry = ContextManagement::sharedInstance();
    // All three conditions are needed: the store's context receives categories below, and the
    // picture is of a store that is in synchronisation. The lambda may capture by reference
    // because the wait ends before this function goes on.
    syncOutlineWaitFor([&] { return registry.isStartedForType(cloud) && cloud->isInSynch() && cloud->moc(); },
                       "the cloud folder's store starting");
    const auto local = registry.managedObjectContextForType(ContextObjectFactory::fileContextDefault(), true);
    syncOutlineCategory(local, QStringLiteral("Web accounts"), {}, 1);
    syncOutlineCategory(local, QStringLiteral("Work"), {}, 2);
    // The order values run on from the local store's 1 and 2, so the four categories have distinct
    // positions across both stores.
    syncOutlineCategory(cloud->moc(), QStringLiteral("Family"), QStringLiteral("Shared with Anna"), 3);
    syncOutlineCategory(cloud->moc(), QStringLiteral("Travel plans"), {}, 4);
    (void)local->save();
    (void)cloud->moc()->save();

    const auto services = syncOutlineBrowser();
    services->reloadData();
    syncOutlineSelect(services->outline(), QStringLiteral("Family"));
    settle();
    // A transfer under way: synchronisation's activity counter stays raised while the picture is taken.
    facade->context().syncManager().setNetworkActivityIndicatorVisible(true);
    // Settles a second time, so that the raised counter can reach the indicator before the
    // picture.
    settle();
}

// An item of the local store written on another device ("Anna's iPad"), whose key file has arrived: choosing it
// opens the workflow that brings that device's key in.
void showOtherDeviceKey() {
    const std::shared_ptr<ContextObject> local = ContextObjectFactory::fileContextDefault();
    const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(local, true);
    const ItemICPtr templateIC = webAccountTemplate();
    if (!moc || !templateIC || !local->presentedItemOperationQueue())
        throw SceneError(QStringLiteral("the local store is not open"));
    const CatICPtr category = syncOutlineCategory(moc, QStringLiteral("From the iPad"), {}, 1);
    const ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC);
    if (!item)
        throw SceneError(QStringLiteral("no item could be made"));
    item->setItemInNormalState();
    (void)item->setTitle(QStringLiteral("Bank of the Valley"));
    (void)item->commitChangesWithChangeNotification(false);
    // A finished operation can hand work back to this thread, and that work can queue further
    // operations, so draining the queue and settling alternate. Three rounds let such a chain run
    // out before the item's device is changed below.
    for (int round = 0; round < 3; ++round) {
        local->presentedItemOperationQueue()->waitUntilAllOperationsAreFinished();
        settle();
    }

    // This id ties the scene together: it names the key file, stands inside it and becomes the
    // item's ENCRYPT_DEVICE. The three must agree for the item to lead to this key.
    const QString device = CryptoHelper::getUUID();
    const QByteArray salt("salt of the other device");
    const int iterations = MasterKeyManagement::iterationsNbForPasswordType(PasswordClass::FourDigit);
    // The key is derived from the passcode, the salt and the iteration count. The last two are
    // written to the key file as well, since the same passcode gives the same key only with the
    // same salt and count.
    const std::optional<SecureBytes> storeKey =
        ContextObject::generateContextMasterKeyWithUserPassword(QStringLiteral("2468"), salt, iterations);
    // The data key is random and reaches the file only encrypted under the derived key, as
    // enc_key.
    const SecureBytes dataKey = DataKeyFactory::generateRandomKey();
    if (!storeKey)
        throw SceneError(QStringLiteral("no key for the other device"));
    const QVariantMap keyInfo{{QStringLiteral("device_UUID"), device},
                              {QStringLiteral("salt"), salt},
                              {QStringLiteral("iter_cnt"), iterations},
                              {QStringLiteral("device_type"), QStringLiteral("iPad")},
                              {QStringLiteral("device_description"), QStringLiteral("Anna's iPad")},
                              {QStringLiteral("device_userInterfaceIdiom"), QStringLiteral("iPad")},
                              {QStringLiteral("enc_key"), Crypto::encryptedCopy(dataKey.view(), storeKey->view())}};
    // The file is written before the item is marked with the device and selected, so it is in
    // place when the workflow looks for it.
    if (!FileStructure::coordonateWriteDict(local->keyFilePathForDeviceID(device), keyInfo, {}))
        throw SceneError(QStringLiteral("the other device's key file could not be written"));
    (void)item->dbItem()->setValue(QStringLiteral("ENCRYPT_DEVICE"), device);
    (void)moc->save();

    const auto services = syncOutlineBrowser();
    services->reloadData();
    syncOutlineSelect(services->outline(), QStringLiteral("From the iPad"));
    settle();
    MainContentViewController* list = services->itemList();
    // The category is new and got a single item, so exactly one row is expected; itemAt(0) below
    // relies on that.
    if (list->model()->rowCount() != 1)
        throw SceneError(QStringLiteral("the item is not listed"));
    list->selectItems({list->model()->itemAt(0)});
    settle();
    syncOutlineWaitFor(
        [] {
            // Looked up anew on each pass, because the window may not be open yet or may still
            // show another stage. Until the expected stage is there and its progress bar is
            // hidden, the result is false and the wait goes on.
            JWSetupWindow* wizard = WindowManager::sharedInstance().workFlowWindow();
            auto* stage = wizard && wizard->currentController()
                              ? qobject_cast<CPWFiCloudAuthentication*>(wizard->currentController()->stageObject())
                              : nullptr;
            return stage && !stage->progressBarIndicator()->isVisible();
        },
        "the other device's key file being read");
    settle();
}

// What synchronisation reports of each item of the scene below; the rest is up to date.
class SyncStatesOfItems : public SyncServices {
public:
    // Filled while the items are made, before the object is installed as the SyncServices
    // instance.
    QHash<QString, int> byItemId;
    [[nodiscard]] int dropboxStatusForItem(const QString& itemId) const override {
        return byItemId.value(itemId, StatusUpToDate);
    }
};

// A category of a store in synchronisation whose items are at different points of their way to and from the cloud:
// downloading, waiting to be sent, being sent, in conflict and up to date, shown in the list.
void showItemSyncStates() {
    const std::shared_ptr<ContextObject> local = ContextObjectFactory::fileContextDefault();
    const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(local, true);
    const ItemICPtr templateIC = webAccountTemplate();
    if (!moc || !templateIC)
        throw SceneError(QStringLiteral("the local store is not open"));
    const CatICPtr category = syncOutlineCategory(moc, QStringLiteral("Family"), {}, 1);
    auto states = std::make_shared<SyncStatesOfItems>();
    const std::pair<const char*, int> items[] = {
        {"Bank of the Valley", 32}, {"Mail", 33}, {"Photo library", 34}, {"School portal", 40}, {"Train tickets", 100}};
    for (const auto& [title, status] : items) {
        const ItemICPtr item =
            ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC);
        if (!item)
            throw SceneError(QStringLiteral("no item could be made"));
        item->setItemInNormalState();
        (void)item->setTitle(QLatin1String(title));
        // The map grows by one entry per item, after this line: the first item gets 0 + 1 = 1, the
        // fifth 4 + 1 = 5. Moving the insert above this line would shift every position by one.
        item->setOrder(double(states->byItemId.size() + 1));
        (void)item->commitChangesWithChangeNotification(false);
        states->byItemId.insert(item->itemID(), status);
    }
    (void)moc->save();
    // Fetched before the shared instance is replaced, so a SceneError from here leaves nothing to
    // restore.
    const auto services = syncOutlineBrowser();
    // The reports and the store's flag are the scene's own: they end with its window, before the next state.
    const std::shared_ptr<SyncServices> before = SyncServices::instance();
    // Installed before the reload, so the rows drawn from then on ask this object for their
    // status.
    SyncServices::setInstance(states);
    local->setIsInSynch(true);
    // The lambda holds shared pointers by value, which keeps the former services and the store
    // alive until the window is destroyed.
    QObject::connect(services->outline()->window(), &QObject::destroyed, [before, local] {
        local->setIsInSynch(false);
        SyncServices::setInstance(before);
    });
    CurrentCategoryManager::sharedInstance().setViewMode(1);
    services->reloadData();
    syncOutlineSelect(services->outline(), QStringLiteral("Family"));
    settle();
}

// Constructed before main runs, so the names are known when it looks them up. Each name also
// becomes the picture's file name, such as items-sync-states.png.
const Register syncOutlineStates({
    {QStringLiteral("items-sync-states"), [](Scene&) { showItemSyncStates(); }},
    {QStringLiteral("outline-synced-store"), [](Scene&) { showSyncedOutline(); }},
    {QStringLiteral("other-device-key"), [](Scene&) { showOtherDeviceKey(); }},
});

} // namespace
} // namespace screenshots
