#pragma once

#include "store/services/SyncBridge.h"
#include "store/services/SyncServices.h"

#include <memory>

class CloudFolderWatcher;
class ConflictCopies;
class SyncContext;
class iCloudServices;

// Synchronisation as the store and the item model see it: one object answers both the store's hand-overs
// (SyncBridge) and the questions of the store and the model (SyncServices, and through it the sync members of
// StoreServices). It is the only place that knows the application's SyncContext; everything behind it takes the
// context as a parameter.
class SyncFacade : public SyncBridge, public SyncServices {
public:
    explicit SyncFacade(std::shared_ptr<SyncContext> context);
    ~SyncFacade() override;

    // The context options of the application: the Dropbox engine's consumers on a serial background queue.
    [[nodiscard]] static std::shared_ptr<SyncContext> makeApplicationContext();
    // Builds the application's context, installs a facade over it as the bridge, the services and the item model's
    // hand-over, and takes up the cloud folder linked in an earlier run.
    static std::shared_ptr<SyncFacade> install();
    // Installs the given facade (tests); the defaults come back with uninstall().
    static void install(const std::shared_ptr<SyncFacade>& facade);
    static void uninstall();

    [[nodiscard]] SyncContext& context() const { return *context_; }
    [[nodiscard]] iCloudServices& iCloud() const { return *icloud_; }

    // SyncBridge
    [[nodiscard]] RemoteLookup dropboxFileInfoForPath(const QString& remotePath, QString* error) override;
    void notifySystem(const std::shared_ptr<ContextObject>& store, int side, int kind,
                      const LocalFileInfo& info) override;
    void forceSync(const std::shared_ptr<ContextObject>& store, bool keepAll) override;
    void forceDropboxSync() override;
    void rebuildDropboxContext() override;
    // The store reaches this only from the troubleshooting action, which asks the user first.
    void resetDropboxContext() override;
    [[nodiscard]] int numberCallToSetVisible() const override;
    void startiCloud(const std::function<void()>& success, const std::function<void()>& failure) override;
    void startiCloudSynchronizationWithPreviousiCloudUbiquityToken(const QByteArray& previousToken) override;
    void fileHasBeenDeletedAtURL(const QString& path) override;
    void rebuildCacheDB() override;
    void resetiCloudContent(const std::function<void()>& completion) override;
    [[nodiscard]] QString generateiCloudMasterKeyWithPassword(const QString& password,
                                                              const QString& passwordType) const override;
    [[nodiscard]] bool pushKeyFileIntoICloud(const QString& path, const QByteArray& encryptedKey,
                                             const QString& deviceId, const QString& deviceType,
                                             const QString& deviceDesc, const QString& deviceUserInterface) override;

    // SyncServices
    [[nodiscard]] QString iCloudPath() const override;
    [[nodiscard]] QByteArray currentUbiquityToken() const override;
    [[nodiscard]] QString lookUpICloudContainer() const override;
    void recordICloudContainer(const QString& path, const QByteArray& token) override;
    void restartICloudOperationQueue() override;
    void pauseICloudOperationQueue() override;
    void deactivateICloud() override;
    [[nodiscard]] int iCloudStatusForItem(const QString& itemId) const override;
    void refreshStatusForCategory(const QString& categoryId) override;
    [[nodiscard]] bool isAppCurrentlyLinkedToDropbox() const override;
    [[nodiscard]] QString linkedUserID() const override;
    [[nodiscard]] QString linkedUserName() const override;
    void unlinkCurrentLinkedAccount() override;
    [[nodiscard]] int dropboxStatusForItem(const QString& itemId) const override;

private:
    void followLinkedFolder();

    std::shared_ptr<SyncContext> context_;
    std::unique_ptr<CloudFolderWatcher> watcher_;
    std::unique_ptr<iCloudServices> icloud_;
    // The versions that lost a conflict, made items of the safe (the application's facade only).
    std::unique_ptr<ConflictCopies> conflictCopies_;
};
