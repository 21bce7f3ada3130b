#pragma once

#include "store/services/ReplaceableService.h"
#include "store/crypto/SecureBytes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// What the secure store asks of synchronisation. Synchronisation installs its implementation when it starts;
// the default one knows no cloud account, changes nothing and still runs every completion it is given.
class SyncServices : public ReplaceableService<SyncServices> {
public:
    virtual ~SyncServices() = default;
    // instance() and setInstance() come from ReplaceableService.

    // Per-item sync status codes: 100 current; 31 and 32 download pending and running; 33 and 34 upload pending
    // and running; 40 conflict.
    static constexpr int StatusUpToDate = 100;

    // ---- iCloud --------------------------------------------------------------------------------------------
    // The iCloud setting: the user default "iCloudActivated" (false when absent).
    [[nodiscard]] virtual bool iCloudSettingActivated() const;
    // The iCloud container's path as last recorded; empty when none is known.
    [[nodiscard]] virtual QString iCloudPath() const { return {}; }
    // The archived identity token last recorded; empty when none.
    [[nodiscard]] virtual QByteArray ubiquityToken() const { return {}; }
    // Runs `success` when an iCloud account answers, else `failure` (an absent block is skipped).
    virtual void startiCloud(const std::function<void()>& success, const std::function<void()>& failure);
    [[nodiscard]] virtual int iCloudStatusForItem(const QString& itemId) const;
    virtual void refreshStatusForCategory(const QString& categoryId) { (void)categoryId; }
    // A file of the current iCloud store was removed: the mirror removes its copy.
    virtual void fileHasBeenDeletedAtPath(const QString& path) { (void)path; }
    virtual void pauseOperationInFileAccessQueue() {}
    virtual void restartOperationInFileAccessQueue() {}
    virtual void rebuildCacheDB() {}
    virtual void resetiCloudContent(const std::function<void()>& completion);
    // Legacy cloud master key: 32 bytes of PBKDF2-HMAC-SHA1 of the passcode, salted with the built-in cloud salt,
    // 10,000 rounds (100 for the WexDot passcode kind).
    [[nodiscard]] virtual SecureBytes generateiCloudMasterKeyWithPassword(const QString& passcode,
                                                                          const QString& passwordType) const;

    // ---- Dropbox -------------------------------------------------------------------------------------------
    [[nodiscard]] virtual bool isAppCurrentlyLinkedToDropbox() const { return false; }
    [[nodiscard]] virtual QString linkedUserID() const { return {}; }
    [[nodiscard]] virtual QString linkedUserName() const { return {}; }
    virtual void unlinkCurrentLinkedAccount() {}
    virtual void forceDropboxSync() {}
    virtual void rebuildDropboxContext() {}
    virtual void resetDropboxContext(const std::function<void()>& completion);
    // A local change of a Dropbox store (kind 0 create, 1 modify, 2 delete) for its coordination manager.
    virtual void notifyLocalChange(const QString& storeName, int kind, const QString& path) {
        (void)storeName, (void)kind, (void)path;
    }
    [[nodiscard]] virtual int dropboxStatusForItem(const QString& itemId) const;
};
