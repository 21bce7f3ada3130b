/*
 * Brings the cloud stores up in a fixed order: iCloud first, then the one-shot upgrade of the
 * Dropbox account list, then the Dropbox file contexts. The Dropbox steps do not look at how the
 * iCloud start turned out, so a failed one does not skip them. The two text functions supply what
 * the warning callback is given on failure.
 */
#include "sync/SyncStartup.h"

#include "sync/SyncFacade.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudLocalSynchronizationManager.h"
#include "sync/icloud/iCloudServices.h"

#include "store/stores/ContextManagement.h"
#include "store/upgrades/UpgradeManager.h"

#include <QCoreApplication>

namespace SyncStartup {

QString iCloudNotRespondingTitle() {
    return QCoreApplication::translate("iCloud", "iCloud service isn't responding");
}

QString iCloudNotRespondingMessage() {
    // The two-argument arg() fills both places in one pass, so a "%1" inside a translation is not
    // replaced in turn.
    return QStringLiteral("%1\n%2").arg(
        QCoreApplication::translate("iCloud", "Please verify that iCloud is enabled in your settings with the "
                                              "Documents & Data option turned on, and try again."),
        QCoreApplication::translate("iCloud", "If you had data on iCloud, it will remain there."));
}

void launchCloudStores(SyncFacade& facade, const Warn& warn) {
    IcloudSettingManager& setting = facade.iCloud().setting();
    if (setting.iCloudSettingActivated()) {
        // `setting` is captured by reference and must outlive the callback; `warn` is copied.
        facade.iCloud().mirror().startiCloudWithSuccessBlock(
            [] { ContextManagement::sharedInstance().launchAllAvailableiCloudFileContextsWithUpgrade(true); },
            [&setting, warn] {
                setting.setICloudSettingActivated(false);
                ContextManagement::sharedInstance().launchAllAvailableiCloudFileContextsWithUpgrade(false);
                // An empty `warn` is allowed; calling it would throw.
                if (warn)
                    warn(iCloudNotRespondingTitle(), iCloudNotRespondingMessage());
            });
    } else {
        ContextManagement::sharedInstance().launchAllAvailableiCloudFileContextsWithUpgrade(false);
    }
    // The linked account was taken up when synchronisation was installed; the one-shot upgrade of the account list
    // needs it.
    UpgradeManager::upgradeDropboxAccountsManagement();
    ContextManagement::sharedInstance().launchAllAvailableDropboxFileContexts();
}

} // namespace SyncStartup
