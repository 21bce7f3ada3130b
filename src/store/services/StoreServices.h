#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class ContextObject;

// What the stores and passcodes ask of the layers above them (the application shell and synchronisation). The
// default answers mean "nothing linked, nothing to do"; the application installs its own implementation.
class StoreServices {
public:
    virtual ~StoreServices() = default;

    static StoreServices& instance();
    // Replaces the installed services (nullptr restores the defaults).
    static void setInstance(std::unique_ptr<StoreServices> services);

    // ---- Synchronisation: answered by the installed SyncServices -------------------------------------------
    [[nodiscard]] virtual QByteArray currentUbiquityToken() const;
    // May block: never called on the main thread.
    [[nodiscard]] virtual QString lookUpICloudContainer() const;
    virtual void recordICloudContainer(const QString& path, const QByteArray& token);
    [[nodiscard]] virtual QString linkedDropboxUserName() const;
    virtual void restartICloudOperationQueue();
    virtual void pauseICloudOperationQueue();
    virtual void deactivateICloud();
    [[nodiscard]] virtual bool isLinkedToDropbox() const;
    virtual void unlinkDropboxAccount();
    // ---------------------------------------------------------------------------------------------------------
    // A store is about to close: the category layer forgets a current category that lives in it.
    virtual void storeWillClose(const std::shared_ptr<ContextObject>& store) { (void)store; }
    // Asks the browser extension's helper to restart (after the main passcode changed).
    virtual void restartExtensionDaemonServer() {}
    // Data upgrades of the store layer: the keys file's conversion before a log in or a passcode change uses the
    // passcode, and the small upgrades that need the keys once a log in succeeded.
    virtual void upgradeKeysFileBeforeLogIn(const std::shared_ptr<ContextObject>& store, const QString& password) {
        (void)store;
        (void)password;
    }
    virtual void runUpgradesAfterLogIn() {}
    // The upgrades a store runs once its database was added (not for the configuration store).
    virtual void runUpgradesAfterOpening(const std::shared_ptr<ContextObject>& store) { (void)store; }
    // Fills a new store with the default categories of the configuration store.
    virtual void fillWithDefaultCategories(const std::shared_ptr<ContextObject>& store) { (void)store; }
    // Ends the application after a failure that leaves the safe unusable (the report was shown first).
    virtual void terminateAfterUnrecoverableError(const QString& context) { (void)context; }
};
