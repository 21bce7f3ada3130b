#include "store/SyncServices.h"

#include "platform/UserDefaults.h"

bool SyncServices::iCloudSettingActivated() const {
    return UserDefaults::sharedInstance().boolForKey(QStringLiteral("iCloudActivated"), false);
}
