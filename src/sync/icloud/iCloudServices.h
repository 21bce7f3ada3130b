#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class CloudFolderWatcher;
class ContextObject;
class SyncContext;
class SyncExecutor;
class iCloudFileQueue;
class iCloudItemStatusManager;
class iCloudKeyManagement;
class iCloudLocalSynchronizationManager;
class IcloudSettingManager;

// The iCloud side of one device: its container and account, the mirror with its file queue "FileAccessiCloud",
// the item status and the setting, wired together. The application has one (held by the synchronisation
// facade); a test makes one per simulated device.
class iCloudServices {
public:
    struct Options {
        // Where the mirror's work runs (default: a serial background queue).
        std::shared_ptr<SyncExecutor> runner;
        // The iCloud store of the current account (default: the store registry's).
        std::function<std::shared_ptr<ContextObject>()> linkedStore;
        // Opens an iCloud store again by its short name (default: the store registry).
        std::function<void(const QString& name)> reopenStore;
        // Whether the container is watched for outside changes (tests scan it themselves).
        bool watchContainer = true;
    };

    iCloudServices(SyncContext& sync, Options options);
    ~iCloudServices();
    iCloudServices(const iCloudServices&) = delete;
    iCloudServices& operator=(const iCloudServices&) = delete;

    [[nodiscard]] iCloudKeyManagement& keys() const { return *keys_; }
    [[nodiscard]] iCloudLocalSynchronizationManager& mirror() const { return *mirror_; }
    [[nodiscard]] iCloudItemStatusManager& status() const { return *status_; }
    [[nodiscard]] IcloudSettingManager& setting() const { return *setting_; }
    [[nodiscard]] iCloudFileQueue& queue() const { return *queue_; }

    // Starts the mirror after the account check, and watches the container when asked to.
    void startMirror(const QByteArray& previousToken);

private:
    void watchContainer();

    Options options_;
    std::shared_ptr<iCloudFileQueue> queue_;
    std::unique_ptr<iCloudKeyManagement> keys_;
    std::shared_ptr<iCloudLocalSynchronizationManager> mirror_;
    std::unique_ptr<iCloudItemStatusManager> status_;
    std::unique_ptr<IcloudSettingManager> setting_;
    std::shared_ptr<CloudFolderWatcher> watcher_;
    // Work posted to the main thread runs only while this object lives.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
