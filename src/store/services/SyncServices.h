#pragma once

#include "store/services/ReplaceableService.h"

#include <QByteArray>
#include <QString>

#include <memory>

// What the secure store and the item model ask of synchronisation (the store's own questions arrive through the
// sync members of StoreServices, which pass them on here). Synchronisation installs its implementation when it
// starts; the default one knows no cloud account and changes nothing.
class SyncServices : public ReplaceableService<SyncServices> {
public:
    virtual ~SyncServices() = default;
    // instance() and setInstance() come from ReplaceableService.

    // Badge codes of an item: 31 and 32 waiting for and in download, 33 and 34 waiting for and in upload, 40 a
    // conflict, 100 nothing to do.
    static constexpr int StatusUpToDate = 100;

    // ---- iCloud --------------------------------------------------------------------------------------------
    // The iCloud setting: the user default "iCloudActivated" (false when absent).
    [[nodiscard]] virtual bool iCloudSettingActivated() const;
    // The iCloud container's path as last recorded; empty when none is known.
    [[nodiscard]] virtual QString iCloudPath() const { return {}; }
    // The stable byte form of the current iCloud identity token; empty without an account.
    [[nodiscard]] virtual QByteArray currentUbiquityToken() const { return {}; }
    // Looks up the iCloud container's folder (may block: never called on the main thread); empty when none.
    [[nodiscard]] virtual QString lookUpICloudContainer() const { return {}; }
    // Records the container's folder and the token under which it was found (both empty: none known).
    virtual void recordICloudContainer(const QString& path, const QByteArray& token) {
        (void)path;
        (void)token;
    }
    // Resumes and suspends the iCloud mirror's file queue.
    virtual void restartICloudOperationQueue() {}
    virtual void pauseICloudOperationQueue() {}
    // Turns the iCloud setting off ("iCloudActivated").
    virtual void deactivateICloud() {}
    [[nodiscard]] virtual int iCloudStatusForItem(const QString& itemId) const;
    virtual void refreshStatusForCategory(const QString& categoryId) { (void)categoryId; }

    // ---- Dropbox -------------------------------------------------------------------------------------------
    [[nodiscard]] virtual bool isAppCurrentlyLinkedToDropbox() const { return false; }
    [[nodiscard]] virtual QString linkedUserID() const { return {}; }
    // The user name of the linked account; empty when none is linked or not yet known.
    [[nodiscard]] virtual QString linkedUserName() const { return {}; }
    virtual void unlinkCurrentLinkedAccount() {}
    [[nodiscard]] virtual int dropboxStatusForItem(const QString& itemId) const;
};
