/*
 * Keeps the current synchronisation implementation behind a mutex and creates the default one on
 * demand. Callers share ownership, so a replaced implementation survives while in use. The iCloud
 * setting is read anew at each call.
 */
#include "store/SyncServices.h"

#include "platform/UserDefaults.h"

#include <QMutex>

namespace {
QMutex instanceMutex;
std::shared_ptr<SyncServices> current;
} // namespace

std::shared_ptr<SyncServices> SyncServices::instance() {
    QMutexLocker lock(&instanceMutex);
    if (!current)
        current = std::make_shared<SyncServices>();
    return current;
}

void SyncServices::setInstance(std::shared_ptr<SyncServices> services) {
    QMutexLocker lock(&instanceMutex);
    current = std::move(services);
}

bool SyncServices::iCloudSettingActivated() const {
    return UserDefaults::sharedInstance().boolForKey(QStringLiteral("iCloudActivated"), false);
}
