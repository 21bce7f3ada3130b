#pragma once

#include "store/crypto/SecureBytes.h"
#include "store/records/ManagedObject.h"
#include "store/services/SyncBridge.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

class ContextFilePresenter;
class ManagedObjectContext;
class OperationQueue;

// A store in the safe: names, the mirrored cloud account, the on-disk layout (a folder with the database,
// per-device key files and store info file; the category and item file tree; a separate cache tree), the salt,
// the master key while unlocked, and the database context after the registry opens it. ContextObjectFactory
// creates stores; ContextManagement registers and opens them.
class ContextObject : public std::enable_shared_from_this<ContextObject> {
public:
    // Short construction: the name is "FileContext" followed by the display name without blanks; paths under the
    // data root; the salt from the "%@salt" user default, the factory's temporary pair or a new UUID text.
    [[nodiscard]] static std::shared_ptr<ContextObject> contextWithName(const QString& displayName);
    // Full construction with exactly these values (scratch stores and the placeholder store).
    [[nodiscard]] static std::shared_ptr<ContextObject>
    contextWithName(const QString& name, const QString& displayName, const QString& containerDirectoryPath,
                    const QString& directoryPath, const QString& dataKeyDirectory, const QString& dataKeyUniqueFile,
                    const QString& dataBasePath, bool shouldCreateManagedObject, const QString& managedObjectModel,
                    const QByteArray& salt, bool synchronized);

    ~ContextObject();
    ContextObject(const ContextObject&) = delete;
    ContextObject& operator=(const ContextObject&) = delete;

    // The key of the store's salt in the user defaults ("%@salt" with the name).
    [[nodiscard]] static QString saltDefaultsKey(const QString& name);
    [[nodiscard]] QString description() const { return name_; }

    [[nodiscard]] QString name() const { return name_; }
    void setName(const QString& v) { name_ = v; }
    [[nodiscard]] QString displayName() const { return displayName_; }
    void setDisplayName(const QString& v) { displayName_ = v; }
    [[nodiscard]] QString accountID() const { return accountID_; }
    void setAccountID(const QString& v) { accountID_ = v; }
    [[nodiscard]] QString accountName() const { return accountName_; }
    void setAccountName(const QString& v) { accountName_ = v; }
    [[nodiscard]] QByteArray ubiquityToken() const { return ubiquityToken_; }
    void setUbiquityToken(const QByteArray& v) { ubiquityToken_ = v; }

    [[nodiscard]] QString iconName() const { return iconName_; }
    void setIconName(const QString& v) { iconName_ = v; }
    // The stored name while the store is in synchronisation, "PageControlDot" otherwise.
    [[nodiscard]] QString pageControllerIconName() const;
    void setPageControllerIconName(const QString& v) { pageControllerIconName_ = v; }
    // The stored name while the store is in synchronisation, none otherwise.
    [[nodiscard]] QString syncTagName() const;
    void setSyncTagName(const QString& v) { syncTagName_ = v; }
    [[nodiscard]] QString noSyncTagName() const { return noSyncTagName_; }
    void setNoSyncTagName(const QString& v) { noSyncTagName_ = v; }
    [[nodiscard]] QString thumbnailDifferenciator() const { return thumbnailDifferenciator_; }
    void setThumbnailDifferenciator(const QString& v) { thumbnailDifferenciator_ = v; }

    [[nodiscard]] QVariantMap storeOptions() const { return storeOptions_; }
    void setStoreOptions(const QVariantMap& v) { storeOptions_ = v; }
    [[nodiscard]] bool shouldCreateManagedObject() const { return shouldCreateManagedObject_; }
    void setShouldCreateManagedObject(bool v) { shouldCreateManagedObject_ = v; }

    [[nodiscard]] QString cacheDirectoryPath() const { return cacheDirectoryPath_; }
    void setCacheDirectoryPath(const QString& v) { cacheDirectoryPath_ = v; }
    [[nodiscard]] QString containerDirectoryPath() const { return containerDirectoryPath_; }
    void setContainerDirectoryPath(const QString& v) { containerDirectoryPath_ = v; }
    [[nodiscard]] QString directoryPath() const { return directoryPath_; }
    void setDirectoryPath(const QString& v) { directoryPath_ = v; }
    [[nodiscard]] QString dataKeyDirectory() const { return dataKeyDirectory_; }
    void setDataKeyDirectory(const QString& v) { dataKeyDirectory_ = v; }
    [[nodiscard]] QString dataKeyUniqueFile() const { return dataKeyUniqueFile_; }
    void setDataKeyUniqueFile(const QString& v) { dataKeyUniqueFile_ = v; }
    [[nodiscard]] QString dataBasePath() const { return dataBasePath_; }
    void setDataBasePath(const QString& v) { dataBasePath_ = v; }
    [[nodiscard]] QString contextInfoDirectoryPath() const { return contextInfoDirectoryPath_; }
    void setContextInfoDirectoryPath(const QString& v) { contextInfoDirectoryPath_ = v; }
    [[nodiscard]] QString contextInfoPath() const { return contextInfoPath_; }
    void setContextInfoPath(const QString& v) { contextInfoPath_ = v; }
    // Creates the tree's root when missing, except for the restore scratch store, whose tree is never created here.
    [[nodiscard]] QString contextRootDirectoryPath() const;
    void setContextRootDirectoryPath(const QString& v) { contextRootDirectoryPath_ = v; }
    // Creates the cache tree's root when missing.
    [[nodiscard]] QString contextCacheRootDirectoryPath() const;
    void setContextCacheRootDirectoryPath(const QString& v) { contextCacheRootDirectoryPath_ = v; }

    [[nodiscard]] QByteArray salt() const { return salt_; }
    void setSalt(const QByteArray& v) { salt_ = v; }

    // A copy of the store master key, or nothing while the safe is locked.
    [[nodiscard]] std::optional<SecureBytes> masterKey() const;
    [[nodiscard]] bool hasMasterKey() const;
    void setMasterKey(std::optional<SecureBytes> key);
    // Derives the master key from the passcode, the store's salt and the main passcode's iteration count, on a
    // worker thread (it takes as long as the passcode check): the first use of the key waits for it. A store
    // without a salt gets none.
    void loadContextMasterKeyInMemoryWithUserPassword(const QString& password);
    // Overwrites the master key's bytes with zeros and drops it.
    void unloadContextMasterKeyFromMemory();
    void updateMasterKeyForPassword(const QString& password);
    // The key of a passcode for a salt and an iteration count; nothing for no passcode.
    [[nodiscard]] static std::optional<SecureBytes>
    generateContextMasterKeyWithUserPassword(const QString& password, const QByteArray& salt, int iterationNumber);

    [[nodiscard]] QString managedObjectModel() const { return managedObjectModel_; }
    void setManagedObjectModel(const QString& v) { managedObjectModel_ = v; }
    [[nodiscard]] std::shared_ptr<ManagedObjectContext> moc() const { return moc_; }
    void setMoc(std::shared_ptr<ManagedObjectContext> moc) { moc_ = std::move(moc); }

    [[nodiscard]] bool synchronized() const { return synchronized_; }
    void setSynchronized(bool v) { synchronized_ = v; }
    [[nodiscard]] bool shareAcrossMultipleDevice() const { return shareAcrossMultipleDevice_; }
    void setShareAcrossMultipleDevice(bool v) { shareAcrossMultipleDevice_ = v; }
    [[nodiscard]] bool isInSynch() const { return isInSynch_; }
    void setIsInSynch(bool v) { isInSynch_ = v; }
    // First use: the next full synchronisation keeps the files of both sides instead of treating what only one
    // side holds as deleted on the other. The flag lives in the user defaults, so a first reconcile that did not
    // finish is repeated after a restart. Linking an account marks it; synchronisation clears it once a
    // reconcile completed. Looking the store up changes nothing.
    [[nodiscard]] bool isInFirstUse() const;
    void markFirstUse();
    void clearFirstUse();
    [[nodiscard]] bool isCategoryListRefreshAllowed() const { return isCategoryListRefreshAllowed_; }
    void setIsCategoryListRefreshAllowed(bool v) { isCategoryListRefreshAllowed_ = v; }
    [[nodiscard]] bool canDepreciateThumbnails() const { return canDepreciateThumbnails_; }
    void setCanDepreciateThumbnails(bool v) { canDepreciateThumbnails_ = v; }
    [[nodiscard]] bool isOnMainThread() const { return isOnMainThread_; }
    void setIsOnMainThread(bool v) { isOnMainThread_ = v; }
    [[nodiscard]] QString itemCreationModeCategoryID() const { return itemCreationModeCategoryID_; }
    void setItemCreationModeCategoryID(const QString& v) { itemCreationModeCategoryID_ = v; }

    // directoryPath := containerDirectoryPath/name, then the paths that follow the directory.
    void updateAllPathDependingOnContextContainerPath();
    // Key directory, database, information directory and file, tree root from directoryPath (caches untouched).
    void updateAllPathDependingOnContextDirectoryPath();
    // Creates every missing directory of the store, in a fixed order.
    void regenerateAllContextPath();
    // dataBasePath, after creating its parent directory when no database file exists yet.
    [[nodiscard]] QString dataBasePathWithDirectoryCreation() const;

    void persistContextSalt();
    void removeContextSaltFromUserDefaults();

    // The path of a file of the store relative to the store directory ("/RootUserDocument/c_…"): what follows
    // the first path component equal to the store's name. A path without such a component comes back unchanged.
    [[nodiscard]] QString contextRelativePathForFile(const QString& path) const;

    // The store's file-access queue ("%@FileAccess" with the name, up to 100 operations at once): made when a
    // watched store starts its synchronisation, dropped when it stops. None for a store that is not watched.
    [[nodiscard]] OperationQueue* presentedItemOperationQueue() const;
    void startSynchronization();
    void stopSynchronization();
    // Queues file work on the store's file-access queue; without a queue the work is dropped and false returned.
    bool addFileOperation(std::function<void()> work);

    // The number of items of the store (none while it is not open).
    [[nodiscard]] qint64 itemCount() const;
    // Three entries for the user, each {"title": text}: the item count, the size of the store's directory and
    // its modification date.
    [[nodiscard]] QList<QVariantMap> contextStatisticInfo() const;

    // Closes the store through the registry.
    void releaseMoc();
    // Forgets the store: its salt default, then every file of it through the registry.
    void removeAllContextFilesData();

    // ---- Store keys and per-device key files (ContextObjectKeys.cpp) -------------------------------------------
    // The key file of a device in the key directory ("<device>.plist"); empty unless the identifier has the UUID
    // form.
    [[nodiscard]] QString keyFilePathForDeviceID(const QString& deviceId) const;
    // The key file's dictionary, read under coordination; none when it is missing or unreadable.
    [[nodiscard]] std::optional<QVariantMap> getEncryptedKeyFileForDeviceID(const QString& deviceId) const;
    // The picture of the device a key dictionary describes, chosen by its "device_userInterfaceIdiom" (iPad,
    // iPhone, Mac or Android, exactly); empty for any other idiom or none.
    [[nodiscard]] static QString deviceImageForKeyInfo(const QVariantMap& keyInfo);
    // The data key a key dictionary holds for a passcode: with "salt", the store master key of that salt and of
    // "iter_cnt" (else the kind's count); without "salt", the older cloud master key. None when it does not open.
    [[nodiscard]] static std::optional<SecureBytes>
    dataKeyForKeyInfo(const QVariantMap& keyInfo, const QString& password, const QString& passwordType);
    [[nodiscard]] std::optional<SecureBytes> dataKeyForDeviceID(const QString& deviceId, const QString& password,
                                                                const QString& passwordType) const;
    // Queues the writer of the device's key file with this installation's device texts. False when the store has
    // no file-access queue (nothing is written).
    bool addKeyInContextWithDataKey(const SecureBytes& dataKey, const QString& deviceId);
    bool addKeyInContextWithDataKey(const SecureBytes& dataKey, const QString& deviceId, const QString& deviceType,
                                    const QString& deviceDesc, const QString& deviceUI);
    // The writer itself, on the calling thread: writes the file only when something in it changes and hands a
    // written file over to synchronisation. Writers of one file run one at a time.
    enum class KeyFileWrite { Written, Unchanged, Aborted, Failed };
    KeyFileWrite writeKeyFileWithDataKey(const SecureBytes& dataKey, const QString& deviceId, const QString& deviceType,
                                         const QString& deviceDesc, const QString& deviceUI);
    // Reads the key file on the file-access queue; the completion runs on the main queue, with (false, {}) when
    // there is no file, no location for the identifier or no queue.
    using KeyInfoCompletion = std::function<void(bool found, const QVariantMap& keyInfo)>;
    void openEncryptedKeyFileForDeviceID(const QString& deviceId, const KeyInfoCompletion& completion);
    // Writes the device's key file from the central table; false when the table has no key for it.
    bool updateDataKeyForDeviceID(const QString& deviceId);
    // Collects the key files that the passcode opens (file-access queue); completion on the main queue with
    // whether any opened and the dictionaries in listing order. Without a queue: (false, {}).
    using KeyInfosCompletion = std::function<void(bool success, const QList<QVariantMap>& keyInfos)>;
    void importAllContextKeysCorrespondingToPassword(const QString& password, const QString& passwordType,
                                                     const KeyInfosCompletion& completion);
    // Adds each opened data key to the central keys file and reloads the central table; the number added.
    int importKeysFromKeyInfos(const QList<QVariantMap>& keyInfos, const QString& password,
                               const QString& passwordType);
    void importContextKeysWithPassword(const QString& password, const QString& passwordType,
                                       const KeyInfosCompletion& completion);
    using FlagCompletion = std::function<void(bool ok)>;
    // Queues the writer of every key of the central table; completion on the main queue (false without a queue).
    void updateAllContextKeysFromAppCentralKeyFileWithCompletion(const FlagCompletion& completion);
    // Re-writes, under the current store master key, every key file whose device the central table knows; the
    // completion (on the file-access queue, or on the main queue without a queue) gets whether any was.
    void alignAllContextReadableItemsDataKeyToCurrentMasterKeyWithCompletion(const FlagCompletion& completion);

    // ---- Watching and hand-over to synchronisation (ContextObjectWatching.cpp) ----------------------------------
    // The presented directory (directoryPath) while the presenter is started; empty otherwise.
    [[nodiscard]] QString presentedItemURL() const;
    // A new file-access queue (replacing any previous one), then the presenter registered on it.
    void startFilePresenter();
    void registerFilePresenter();
    void unregisterFilePresenter();
    [[nodiscard]] bool isFilePresenterRegistered() const;
    bool addOperationBlockInFileAccessQueue(std::function<void()> work) { return addFileOperation(std::move(work)); }
    void pauseOperationInFileAccessQueue();
    void restartOperationInFileAccessQueue();
    void startFullSynchronization();
    void startSynchKeys();
    void notifyRemoteSharingModificationIfNeededAtUrl(const QString& path);
    void notifyRemoteSharingDeletionIfNeededAtUrl(const QString& path);
    void dropboxFileModificationWithUrl(const QString& path);
    void dropboxFileDeletionWithUrl(const QString& path);
    [[nodiscard]] static LocalFileInfo fileInfoFromPath(const QString& path);
    [[nodiscard]] bool isDropboxStore() const;
    [[nodiscard]] bool isICloudStore() const;
    // Every completion runs exactly once (false when nothing was started).
    void forceContextSyncWithCompletion(const FlagCompletion& completion);
    void rebuildContextWithCompletion(const std::function<void()>& completion);
    void resetContextWithCompletion(const std::function<void()>& completion);

    // ---- Incoming file changes (ContextObjectIncoming.cpp) --------------------------------------------------------
    // Where a path lies in the store's tree. Only the tree's own form is recognised: "c_"/"i_" followed by a
    // UUID (identifiers come back upper-case) and the known file names; anything else is None.
    struct TreeLocation {
        enum Kind { None, CategoryDirectory, CategoryInfo, CategoryIcon, ItemDirectory, ItemInfo, ItemIcon, ItemFile };
        Kind kind = None;
        QString categoryId;
        QString itemId;
        QString categoryDirectory;
        QString itemDirectory;
    };
    [[nodiscard]] TreeLocation classifyTreePath(const QString& path) const;
    // A category's ICON names its own picture file ("IMG_UUID/…").
    [[nodiscard]] static bool isCategoryIconFile(const QString& icon);

    void presentedSubitemDidAppearAtURL(const QString& path);
    void presentedSubitemDidChangeAtURL(const QString& path);
    void analyseChangeAtURL(const QString& path);
    void categoryDidUpdateAtUrl(const QString& path);
    void categoryDidDeleteAtUrl(const QString& path);
    void itemDidUpdateAtUrl(const QString& path);
    void itemDidDeleteAtUrl(const QString& path);
    void synchronizeItemsInCategoryAtURL(const QString& categoryDirectory);
    // Brings the whole database in line with the tree; false (database untouched) when the root cannot be read.
    bool startSynchCategoriesAndItems();
    // The store's record with the identifier; with several, the first one (reported).
    [[nodiscard]] ManagedObjectPtr catFromDBWithID(const QString& categoryId) const;
    [[nodiscard]] ManagedObjectPtr itemFromDBWithID(const QString& itemId) const;

private:
    ContextObject();

    QString name_;
    QString displayName_;
    QString accountID_;
    QString accountName_;
    QByteArray ubiquityToken_;
    QString iconName_;
    QString pageControllerIconName_;
    QString syncTagName_;
    QString noSyncTagName_;
    QString thumbnailDifferenciator_;
    QVariantMap storeOptions_;
    bool shouldCreateManagedObject_ = true;
    QString cacheDirectoryPath_;
    QString containerDirectoryPath_;
    QString directoryPath_;
    QString dataKeyDirectory_;
    QString dataKeyUniqueFile_;
    QString dataBasePath_;
    QString contextInfoDirectoryPath_;
    QString contextInfoPath_;
    QString contextRootDirectoryPath_;
    QString contextCacheRootDirectoryPath_;
    QByteArray salt_;
    QString managedObjectModel_;
    std::shared_ptr<ManagedObjectContext> moc_;
    bool synchronized_ = true;
    bool shareAcrossMultipleDevice_ = false;
    std::atomic<bool> isInSynch_{false};
    std::atomic<bool> isCategoryListRefreshAllowed_{true};
    std::atomic<bool> canDepreciateThumbnails_{true};
    bool isOnMainThread_ = false;
    QString itemCreationModeCategoryID_;

    std::shared_ptr<OperationQueue> fileQueue_;
    mutable std::mutex queueMutex_;
    mutable std::mutex keyMutex_;
    mutable std::optional<SecureBytes> masterKey_;
    mutable std::shared_future<std::optional<SecureBytes>> derivingKey_; // valid while a key is being derived
    // With keyMutex_ held: a key being derived is waited for and becomes the master key.
    void takeDerivedKey() const;

    // Watching (ContextObjectWatching.cpp).
    std::shared_ptr<ContextFilePresenter> presenter_;
};

using ContextObjectPtr = std::shared_ptr<ContextObject>;
