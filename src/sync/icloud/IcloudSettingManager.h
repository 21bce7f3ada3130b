#pragma once

#include <QString>

#include <functional>
#include <memory>

class ContextObject;
class SyncContext;
class UserDefaults;
class iCloudKeyManagement;
class iCloudLocalSynchronizationManager;

// The user's iCloud on/off setting ("iCloudActivated") and what goes with it: whether a container is available,
// the question asked when iCloud is first used, and the troubleshooting operations on the linked iCloud store
// (rebuild of the local copy from the container, forced synchronisation, reset of the content on both sides).
class IcloudSettingManager {
public:
    struct Hooks {
        // Opens an iCloud store again by its name without "FileContext" (default: the store registry).
        std::function<void(const QString& name)> reopenStore;
    };

    IcloudSettingManager(SyncContext& sync, iCloudKeyManagement& keys, iCloudLocalSynchronizationManager& mirror,
                         Hooks hooks = {});

    [[nodiscard]] bool iCloudSettingActivated() const;
    // Turning on also looks the container up, then posts "REFRESH_DB" and runs the completion; turning off does
    // nothing more (the completion is not run).
    void setICloudSettingActivated(bool activated, const std::function<void()>& completion = {});
    static void writeSetting(UserDefaults& settings, bool activated);
    // Looks the container up, records it and answers whether one is there (with a message for the user if not).
    void isIcloudAccountAvailable(const std::function<void(bool available, const QString& message)>& completion);
    // The container's path as the lookup found it, recorded with the token; empty when none.
    QString lookUpAndRecordContainer();
    // Asks whether another device already keeps data in iCloud (or only clears the earlier answer).
    void promptUserForFirstIcloudUse(bool ask, const std::function<void()>& completion = {});

    void rebuildCacheDB();
    void forceSynchronizationWithCompletion(const std::function<void()>& completion = {});
    void resetiCloudContentWithCompletion(const std::function<void()>& completion = {});
    [[nodiscard]] static QString resetWarningMessage();
    [[nodiscard]] QString sizeCurrentlyOccupiedByiCloud() const;

private:
    [[nodiscard]] std::shared_ptr<ContextObject> linkedStore() const;

    SyncContext& sync_;
    iCloudKeyManagement& keys_;
    iCloudLocalSynchronizationManager& mirror_;
    Hooks hooks_;
};
