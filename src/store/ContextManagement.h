#pragma once

#include "store/ContextObject.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class ManagedObjectContext;

// The registry of the open stores and the owner of their databases. For each store it keeps one coordinator (the
// database once added, with the store's started flag) and one context bound to the main thread. A store is
// registered once its context exists and started once its database was added and its post-open steps ran; only
// started stores are shown to the user. Used on the main thread.
class ContextManagement : public QObject {
    Q_OBJECT
public:
    static ContextManagement& sharedInstance();
    // Drops the shared registry (tests): every store is forgotten without saving.
    static void resetSharedInstance();

    [[nodiscard]] static QString userModelName() { return QStringLiteral("UserQuiVern"); }
    [[nodiscard]] static QString configModelName() { return QStringLiteral("QuiVernHD"); }

    // Opening. `inMainThread` adds the database at once on the calling thread; otherwise on a background thread,
    // the store being registered (not started) meanwhile.
    std::shared_ptr<ManagedObjectContext> managedObjectContextForType(const ContextObjectPtr& store, bool inMainThread);
    [[nodiscard]] bool isStartedForType(const ContextObjectPtr& store) const;
    [[nodiscard]] bool isRegistered(const QString& name) const { return availableContext_.contains(name); }

    // The shipped configuration database and its version (the bundle's "BV_DBVersion").
    void setBundledConfigDatabase(const QString& path, const QString& version);
    // Installs the shipped configuration database at `path` when none is there or the installed version differs.
    // The copy goes to a temporary file that replaces the old one only once complete.
    [[nodiscard]] bool initConfigStoreAtPath(const QString& path);

    // Accessors: each opens its store when needed and gives its context.
    std::shared_ptr<ManagedObjectContext> configManagedObjectContext();
    std::shared_ptr<ManagedObjectContext> userLocalManagedObjectContext();
    std::shared_ptr<ManagedObjectContext> userFakeLocalManagedObjectContext();
    std::shared_ptr<ManagedObjectContext> userSmartViewsManagedObjectContext();
    std::shared_ptr<ManagedObjectContext> userDropboxManagedObjectContextWithAccountID(const QString& accountID,
                                                                                       bool rebuildCache);
    std::shared_ptr<ManagedObjectContext> useriCloudManagedObjectContextWithName(const QString& name);
    std::shared_ptr<ManagedObjectContext> userTestLocalManagedObjectContext();

    void launchAllAvailableDropboxFileContexts();
    void launchAllAvailableiCloudFileContextsWithUpgrade(bool upgrade);

    // Lookups.
    [[nodiscard]] ContextObjectPtr fileContextWithName(const QString& name) const;
    [[nodiscard]] ContextObjectPtr fileContextWithDisplayName(const QString& displayName) const;
    // Never nothing: a context no registered store owns gives a new placeholder store.
    [[nodiscard]] ContextObjectPtr
    contextForManagedObjectContext(const std::shared_ptr<ManagedObjectContext>& moc) const;
    // Started stores the user sees: the local store first, then the iCloud and Dropbox stores (by name); while
    // the decoy switch is on, the decoy store alone.
    [[nodiscard]] QList<ContextObjectPtr> userAvailableFileContext() const;
    [[nodiscard]] QList<ContextObjectPtr> userAvailableFileContextWithConfig() const;
    [[nodiscard]] static bool isAtLeastOneSharedAndSynchronizedContext();

    [[nodiscard]] bool fakeSafeState() const { return fakeSafeState_; }
    void setFakeSafeState(bool on);

    // Saving, closing and forgetting.
    [[nodiscard]] static bool saveDBForMOC(const std::shared_ptr<ManagedObjectContext>& moc);
    [[nodiscard]] bool flushUnsavedChangesInMoc(const std::shared_ptr<ManagedObjectContext>& moc);
    // Closes a store: stops its synchronisation, saves, forgets its stack and posts "REFRESH_DB".
    void releaseMOCForType(const ContextObjectPtr& store);
    void removeMOCFromMemoryForType(const ContextObjectPtr& store);
    // Closes the store, then deletes its directory and its cache directory.
    static void removeAllInformationinContext(const ContextObjectPtr& store);

    // Erases all data: every user-visible store that is not a cloud store is forgotten with its files, then the
    // private documents and the caches are deleted. iCloud stores keep their cloud copy; a Dropbox store is
    // unlinked unless it is the one in synchronisation with the linked account.
    static void removeAllInformation();

    // Lends a database stack for a store that is not open, used on the calling thread for the time of the task.
    // The task gets false and no context when the store is open or its database cannot be added.
    using TempContextTask = std::function<void(bool ok, const std::shared_ptr<ManagedObjectContext>& context)>;
    void executeTask(const TempContextTask& task, const ContextObjectPtr& store);

    // The iCloud container. The token is the current identity token's byte form (empty without an account).
    [[nodiscard]] static QByteArray ubiquityIdentityToken();
    // The container's folder; may block, so it belongs off the main thread.
    [[nodiscard]] static QString BVURLForUbiquityContainer();
    // Without an account: records nothing known and completes at once with an empty path. Otherwise looks the
    // container up in the background, records it and completes on the main thread.
    static void getICloudURLwithCompletion(const std::function<void(const QString& path)>& completion);
    // With the iCloud setting on: completes with the container, or turns the setting off and warns when there is
    // none (then without completing). With the setting off nothing happens.
    static void startAsynchiCloudContextWithCompletion(const std::function<void(const QString& path)>& completion);
    // Turns the iCloud setting off, on the main thread.
    static void desactivateiCloudWithError();
    [[nodiscard]] static bool isIcloudContextAvailableForUse();

    // Log-in and log-out loops over every registered store.
    void loadAllContextsMasterKeyWithUserPassword(const QString& password);
    void unloadAllContextsMasterKey();
    void pauseAllContextsOperationQueue();
    void restartAllContextsOperationQueue();

signals:
    // A store was started (its database added and its post-open steps run).
    void storeStarted(const QString& name);
    // A store could not be opened; `message` says why in plain words.
    void storeFailed(const QString& name, const QString& message);

private:
    ContextManagement();
    ~ContextManagement() override;

    struct Coordinator;
    std::shared_ptr<Coordinator> persistentStoreCoordinatorForType(const ContextObjectPtr& store, bool inMainThread);
    void registerManagedObjectContext(const std::shared_ptr<ManagedObjectContext>& moc, const ContextObjectPtr& store);
    void finalOperationAfterDBWhenDBIsAvailable(const ContextObjectPtr& store);
    void backgroundAddFinished(const ContextObjectPtr& store, const std::shared_ptr<Coordinator>& coordinator, bool ok,
                               const QString& error);
    void reportOpenFailure(const ContextObjectPtr& store, const QString& error);
    [[nodiscard]] QString databasePathFor(const ContextObjectPtr& store);

    QMap<QString, ContextObjectPtr> availableContext_;
    QMap<QString, std::shared_ptr<Coordinator>> coordinators_;
    QMap<QString, bool> started_;
    bool fakeSafeState_ = false;
    QString bundledConfigPath_;
    QString bundledConfigVersion_;
};
