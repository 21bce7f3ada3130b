#include "ScreenshotScene.h"

#include "shell/logic/WindowManager.h"
#include "shell/preferences/PreferencesWindowController.h"
#include "sync/ConflictCopies.h"
#include "sync/SyncContext.h"
#include "sync/SyncFacade.h"
#include "sync/dropbox/DropboxLinkingUtil.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudKeyManagement.h"
#include "sync/icloud/iCloudServices.h"
#include "sync/ui/FirstCategoryMoveToCloudWindowController.h"
#include "sync/ui/SyncTroubleshootingPopover.h"
#include "sync/ui/SynchronizationViewController.h"

#include "model/categories/CategoryInteractionController.h"
#include "platform/Paths.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include "platform/NotificationCenter.h"
#include <QDir>
#include <QPushButton>

namespace screenshots {
namespace {

// The application's synchronisation, optionally linked to a cloud folder beside the scene's home; the pane shown.
SynchronizationViewController* showSyncPane(bool linked) {
    const std::shared_ptr<SyncFacade> facade = SyncFacade::install();
    if (linked) {
        const QString folder = QDir(Paths::home()).filePath(QStringLiteral("Cloud storage"));
        (void)QDir().mkpath(folder);
        (void)DropboxLinkingUtil::linkADropboxAccountFromFolder(facade->context(), folder);
    }
    SynchronizationViewController::registerInPreferences();
    PreferencesWindowController* window =
        PreferencesWindowController::showPreferences(SynchronizationViewController::Identifier);
    settle();
    return window ? qobject_cast<SynchronizationViewController*>(window->currentPane()) : nullptr;
}

// The move-to-cloud sheet over the fixture safe's categories, two of them chosen; `waiting` while 12 item files of
// the cloud are still arriving (5 are here).
void showMoveSheet(bool waiting) {
    FirstCategoryMoveToCloudWindowController::Lists lists;
    lists.computerName = QStringLiteral("Workstation");
    // Three categories of this computer, not saved: the sheet only shows their names.
    const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(
        ContextObjectFactory::fileContextDefault(), true);
    double order = 1;
    for (const QString& name : {QStringLiteral("Web accounts"), QStringLiteral("Work"), QStringLiteral("Family")}) {
        auto row = std::make_shared<CategoryToMoveObject>(CategoryInteractionController::CatICNewinMoc(moc, order++));
        if (!row->catIC())
            continue;
        row->catIC()->setName(name);
        row->setIsSelectable(true);
        row->setIsSelected(lists.local.size() < 2);
        row->setSendNotificationOnUpdate(true);
        lists.local << row;
    }
    auto* sheet = new FirstCategoryMoveToCloudWindowController(
        QStringLiteral("Dropbox"), !waiting, 12, lists, {},
        qobject_cast<QWidget*>(WindowManager::sharedInstance().mainWindow()));
    if (!WindowManager::sharedInstance().displaySheet(sheet)) {
        delete sheet;
        return;
    }
    if (waiting) {
        for (int i = 0; i < 5; ++i)
            NotificationCenter::defaultCenter().post(QStringLiteral("DropboxItemDownloaded"));
    } else if (!lists.local.isEmpty()) {
        lists.local.first()->setIsSelected(true); // the select-all box follows the rows
    }
    settle();
}

// The Synchronization pane with nothing linked and with a linked cloud folder, and the folder's repairs popover.
const Register syncStates({
    {QStringLiteral("prefs-sync"), [](Scene&) { (void)showSyncPane(false); }},
    {QStringLiteral("prefs-sync-folder-linked"), [](Scene&) { (void)showSyncPane(true); }},
    {QStringLiteral("sync-troubleshooting"),
     [](Scene&) {
         if (SynchronizationViewController* pane = showSyncPane(true)) {
             pane->troubleshootingButton(1)->click();
             settle();
         }
     }},
    // A peer emptied most of the cloud folder: the held-back deletion is put to the user over the main window.
    {QStringLiteral("sync-deletion-question"),
     [](Scene&) {
         const std::shared_ptr<SyncFacade> facade = SyncFacade::install();
         SynchronizationViewController::installDeletionQuestion(facade);
         (void)facade->context().deletionBrake().admit(15, 20);
         settle();
     }},
    // Versions of items that lost a conflict became items of the safe: the user is told once, of one or of many.
    {QStringLiteral("sync-conflict-copy"),
     [](Scene& scene) {
         const auto [title, message] = ConflictCopies::noticeFor(
             {{QStringLiteral("My bank"), ConflictCopies::copyTitle(QStringLiteral("My bank"), true)}});
         scene.manager().displayWarningWithTitle(title, message);
     }},
    {QStringLiteral("sync-conflict-copies"),
     [](Scene& scene) {
         QList<ConflictCopies::Taken> taken;
         for (const char* title : {"My bank", "Office Wi-Fi", "Passport", "Gym", "Car insurance", "Library card",
                                   "Home router", "Health insurance", "Old phone", "Travel visa"})
             taken.append({QLatin1String(title), ConflictCopies::copyTitle(QLatin1String(title), title[0] != 'O')});
         const auto [heading, message] = ConflictCopies::noticeFor(taken);
         scene.manager().displayWarningWithTitle(heading, message);
     }},
    {QStringLiteral("move-to-cloud"), [](Scene&) { showMoveSheet(false); }},
    {QStringLiteral("move-to-cloud-waiting"), [](Scene&) { showMoveSheet(true); }},
});

// The pane with the iCloud container on: a container folder beside the scene's home, chosen and answering.
const Register iCloudContainerStates({
    {QStringLiteral("prefs-sync-container-on"),
     [](Scene&) {
         const std::shared_ptr<SyncFacade> facade = SyncFacade::install();
         const QString folder = QDir(Paths::home()).filePath(QStringLiteral("iCloud container"));
         (void)QDir().mkpath(folder);
         if (facade->iCloud().keys().chooseContainer(folder))
             IcloudSettingManager::writeSetting(facade->context().settings(), true);
         (void)showSyncPane(false);
     }},
});

} // namespace
} // namespace screenshots
