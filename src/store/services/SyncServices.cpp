#include "store/services/SyncServices.h"

#include "platform/UserDefaults.h"
#include "store/resources/BuiltInSettings.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/MasterKeyManagement.h"

bool SyncServices::iCloudSettingActivated() const {
    return UserDefaults::sharedInstance().boolForKey(QStringLiteral("iCloudActivated"), false);
}

void SyncServices::startiCloud(const std::function<void()>&, const std::function<void()>& failure) {
    if (failure)
        failure();
}

int SyncServices::iCloudStatusForItem(const QString&) const {
    return StatusUpToDate;
}

void SyncServices::resetiCloudContent(const std::function<void()>& completion) {
    if (completion)
        completion();
}

SecureBytes SyncServices::generateiCloudMasterKeyWithPassword(const QString& passcode,
                                                              const QString& passwordType) const {
    return CryptoHelper::hmaSH1Salt(BuiltInSettings::cloudKeySalt(),
                                    MasterKeyManagement::iterationsNbForPasswordType(passwordType), passcode);
}

void SyncServices::resetDropboxContext(const std::function<void()>& completion) {
    if (completion)
        completion();
}

int SyncServices::dropboxStatusForItem(const QString&) const {
    return StatusUpToDate;
}
