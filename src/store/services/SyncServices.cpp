/*
 * Supplies defaults without a cloud account: the iCloud setting comes from the user defaults, and
 * items report as current.
 */
#include "store/services/SyncServices.h"

#include "platform/UserDefaults.h"

bool SyncServices::iCloudSettingActivated() const {
    return UserDefaults::sharedInstance().boolForKey(QStringLiteral("iCloudActivated"), false);
}

int SyncServices::iCloudStatusForItem(const QString&) const {
    return StatusUpToDate;
}

int SyncServices::dropboxStatusForItem(const QString&) const {
    return StatusUpToDate;
}
