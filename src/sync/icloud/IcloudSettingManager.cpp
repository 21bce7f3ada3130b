/*
 * Keeps the on/off setting and runs the larger operations a user can ask for on the linked store.
 * Turning iCloud on writes the setting, then looks the container up and records its path and
 * token, which the mirror reads when it starts. The rebuild and the forced synchronisation stop
 * the mirror before they touch the store. The reset leaves the mirror as it is, because the mirror
 * carries each deletion on to the container.
 */
#include "sync/icloud/IcloudSettingManager.h"

#include "sync/StoreFileWriter.h"
#include "sync/SyncContext.h"
#include "sync/icloud/iCloudKeyManagement.h"
#include "sync/icloud/iCloudLocalSynchronizationManager.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/services/ShellServices.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"

#include <QCoreApplication>
#include <QDir>

namespace {

const QString kActivated = QStringLiteral("iCloudActivated");
const QString kNeedDefaultCategory = QStringLiteral("NeediCloudDefaultCategory");

QString tr(const char* text) {
    return QCoreApplication::translate("iCloud", text);
}

} // namespace

IcloudSettingManager::IcloudSettingManager(SyncContext& sync, iCloudKeyManagement& keys,
                                           iCloudLocalSynchronizationManager& mirror, Hooks hooks)
    : sync_(sync), keys_(keys), mirror_(mirror), hooks_(std::move(hooks)) {
    // Filled in once here, so that rebuildCacheDB() can call the hook without testing it.
    if (!hooks_.reopenStore)
        hooks_.reopenStore = [](const QString& name) {
            (void)ContextManagement::sharedInstance().useriCloudManagedObjectContextWithName(name);
        };
}

std::shared_ptr<ContextObject> IcloudSettingManager::linkedStore() const {
    return mirror_.linkedStore();
}

bool IcloudSettingManager::iCloudSettingActivated() const {
    return sync_.settings().boolForKey(kActivated, false);
}

// Static, so that the mirror can write the setting when it stops iCloud, without an instance of
// this class. Turning off leaves "iCloudMessageAlreadyShown" as it was.
void IcloudSettingManager::writeSetting(UserDefaults& settings, bool activated) {
    (void)settings.setValue(kActivated, activated);
    if (activated)
        (void)settings.setValue(QStringLiteral("iCloudMessageAlreadyShown"), true);
    (void)settings.synchronize();
    EncFileManagement::persistAppPreferences();
}

void IcloudSettingManager::setICloudSettingActivated(bool activated, const std::function<void()>& completion) {
    writeSetting(sync_.settings(), activated);
    if (!activated)
        return;
    (void)lookUpAndRecordContainer();
    // Posted whether or not the lookup found a container; a listener that needs one has to ask for
    // it.
    NotificationCenter::defaultCenter().post(Notifications::REFRESH_DB);
    if (completion)
        completion();
}

QString IcloudSettingManager::lookUpAndRecordContainer() {
    const QString path = keys_.lookUpContainer();
    // An empty path is recorded with an empty token, and the mirror refuses to start on an empty
    // token.
    keys_.setICloudPath(path, path.isEmpty() ? QByteArray() : keys_.identityToken());
    return path;
}

void IcloudSettingManager::isIcloudAccountAvailable(
    const std::function<void(bool available, const QString& message)>& completion) {
    // The question has a side effect: the path and token recorded earlier are replaced by what
    // this lookup finds.
    const bool available = !lookUpAndRecordContainer().isEmpty();
    if (completion)
        completion(available, available ? QString() : tr("No iCloud account is available on this device"));
}

void IcloudSettingManager::promptUserForFirstIcloudUse(bool ask, const std::function<void()>& completion) {
    if (!ask) {
        (void)sync_.settings().removeObjectForKey(kNeedDefaultCategory);
        if (completion)
            completion();
        return;
    }
    UserDefaults* settings = &sync_.settings();
    ShellServices::instance()->displayInformationWithTitle(
        tr("Notice"),
        tr("You chose to use iCloud to sync your information. To help quiVern initialize iCloud, please let us know "
           "if you already have information stored in the iCloud section of quiVern on another device?"),
        {tr("No, not yet"), tr("Yes")}, true, [settings, completion](int pressed) {
            // Index 0 is "No, not yet", so the order of the labels above and this test belong
            // together. "Yes" leaves the setting untouched.
            if (pressed == 0)
                (void)settings->setValue(kNeedDefaultCategory, true);
            if (completion)
                completion();
        });
}

// Empties the local copy and opens the store again. The journal has to be forgotten with the
// files: reconcile() takes a file that is missing here but still agreed on in the journal for one
// deleted here, and would delete it from the container.
void IcloudSettingManager::rebuildCacheDB() {
    const std::shared_ptr<ContextObject> store = linkedStore();
    // Stopped before the store is emptied, so that no queued work or local change notice acts on
    // the files as they go.
    mirror_.stopiCloudSynchronization();
    if (!store)
        return;
    const QString name = store->name();
    store->setIsInSynch(false);
    store->removeAllContextFilesData();
    // The journal went with the store's folder; nothing local counts as agreed any more.
    sync_.forgetJournal(store);
    // The hook wants the name without its prefix: "FileContextWork" is passed on as "Work".
    hooks_.reopenStore(name.mid(QStringLiteral("FileContext").size()));
}

void IcloudSettingManager::forceSynchronizationWithCompletion(const std::function<void()>& completion) {
    (void)completion; // the forced synchronisation reports through the store, not through a completion
    // Drops queued work and waiting absences even when no store is linked.
    mirror_.stopiCloudSynchronization();
    const std::shared_ptr<ContextObject> store = linkedStore();
    if (!store)
        return;
    store->stopSynchronization();
    (void)store->startSynchCategoriesAndItems();
    store->startSynchronization();
}

// Empties the key and content folders entry by entry and keeps the two folders themselves. The
// completion runs even when no store is linked.
void IcloudSettingManager::resetiCloudContentWithCompletion(const std::function<void()>& completion) {
    if (const std::shared_ptr<ContextObject> store = linkedStore()) {
        for (const QString& directory : {store->dataKeyDirectory(), store->contextRootDirectoryPath()}) {
            // QDir takes an empty path for the current directory, whose content would then be
            // deleted.
            if (directory.isEmpty())
                continue;
            const QStringList names =
                QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            for (const QString& name : names) {
                // The local entry goes first: the deletion the mirror queues does nothing if the
                // path still exists when its turn comes. A store that is not in synch is emptied
                // on this side only.
                const QString entry = QDir(directory).filePath(name);
                // A failed removal is logged by the writer; the reset goes on with the next entry.
                if (StoreFileWriter::remove(*store, entry) && store->isInSynch())
                    mirror_.fileHasBeenDeletedAtURL(entry);
            }
        }
        if (!store->cacheDirectoryPath().isEmpty())
            (void)QDir(store->cacheDirectoryPath()).removeRecursively();
        store->regenerateAllContextPath();
    }
    if (completion)
        completion();
}

QString IcloudSettingManager::resetWarningMessage() {
    return tr("This process will erase all your data from iCloud.\nAre you sure you want to continue?");
}

// Measures the local copy's content folder, not the container; without a linked store the size
// shown is that of 0 bytes.
QString IcloudSettingManager::sizeCurrentlyOccupiedByiCloud() const {
    const std::shared_ptr<ContextObject> store = linkedStore();
    return FileInformation::formatSize(store ? FileInformation::sizeInBytes(store->contextRootDirectoryPath()) : 0);
}
