#pragma once

#include "store/records/FetchRequest.h"
#include "store/records/ManagedObject.h"
#include "store/stores/ContextObject.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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
    // Runs on the background thread once a store's database was opened there, before the open counts as finished;
    // set it only while no open is under way (tests).
    static void setBackgroundOpenHookForTesting(std::function<void(const QString& name)> hook);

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
    // Saves through EncFileManagement::saveDBInContext. False for no context or a failed save (the changes stay
    // pending); a save queued onto the main thread answers true.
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

    // ---- Queries over categories and items (ContextManagementQueries.cpp) ----------------------------------------
    // Categories come in category order (ORDER, then categoryId, ascending); items in the given order. Every value
    // of a predicate reaches the database as a bound parameter. Operations that take a store open it first.
    // No context: an empty list (or 0); a failed fetch: none (a failed count: 0), logged.
    [[nodiscard]] static std::optional<QList<ManagedObjectPtr>>
    categoryInManagedContext(const std::shared_ptr<ManagedObjectContext>& moc,
                             const Predicate& predicate = Predicate());
    [[nodiscard]] static qint64 categoryCountInManagedContext(const std::shared_ptr<ManagedObjectContext>& moc,
                                                              const Predicate& predicate = Predicate());
    [[nodiscard]] static qint64 itemCountInManagedContext(const std::shared_ptr<ManagedObjectContext>& moc,
                                                          const Predicate& predicate = Predicate());
    [[nodiscard]] static std::optional<QList<ManagedObjectPtr>>
    itemInManagedObject(const std::shared_ptr<ManagedObjectContext>& moc, const Predicate& predicate = Predicate(),
                        const QList<SortDescriptor>& sortDescriptors = {});
    [[nodiscard]] std::optional<QList<ManagedObjectPtr>>
    categoryInContextFile(const ContextObjectPtr& store, const Predicate& predicate = Predicate());
    [[nodiscard]] qint64 itemCountInContext(const ContextObjectPtr& store, const Predicate& predicate = Predicate());
    [[nodiscard]] std::optional<QList<ManagedObjectPtr>>
    itemInContext(const ContextObjectPtr& store, const Predicate& predicate = Predicate(),
                  const QList<SortDescriptor>& sortDescriptors = {});
    // The store's items for a list, in the order asked: each comes with its identifier, order values and device, and
    // the rest of an item is read the first time it is asked for (with the items around it in the list).
    [[nodiscard]] std::optional<QList<ManagedObjectPtr>>
    itemListInContext(const ContextObjectPtr& store, const Predicate& predicate,
                      const QList<SortDescriptor>& sortDescriptors);
    // The greatest value of an item attribute over the store's items matching the predicate, from one aggregate
    // query (unsaved changes included); a null value when no item has one; none when the query failed (logged).
    [[nodiscard]] std::optional<QVariant> maxItemValueInContext(const ContextObjectPtr& store, const QString& attribute,
                                                                const Predicate& predicate = Predicate());
    // The one item of the store with the identifier; nothing for none or several.
    [[nodiscard]] ManagedObjectPtr itemInContextWithItemID(const ContextObjectPtr& store, const QString& itemId);
    // Across the user-visible stores, each store in list order.
    [[nodiscard]] qint64 itemCountInUserAvailableContextWithPredicate(const Predicate& predicate = Predicate());
    [[nodiscard]] ManagedObjectPtr catWithID(const QString& categoryId);
    [[nodiscard]] QList<ManagedObjectPtr> getAllItems();
    // Items of the categories without a passcode of their own that are not smart views, category by category.
    [[nodiscard]] QList<ManagedObjectPtr> getAllNonProtectedItems();
    [[nodiscard]] QList<ManagedObjectPtr> getAllCategories();
    [[nodiscard]] QList<ManagedObjectPtr> getAllNonProtectedCategories();
    // Smart views of every store by ORDER.
    [[nodiscard]] QList<ManagedObjectPtr> getAllSmartViews();
    // Whether every item of the store can be read: no device, or a device whose data key is known.
    [[nodiscard]] bool areAllItemsPairedInContext(const ContextObjectPtr& store);

    // A new category in the target store made from the model, with a new identifier; not saved.
    ManagedObjectPtr createCategoryICfromModel(const ManagedObjectPtr& model, const ContextObjectPtr& targetStore);
    // The new category is saved and its files written; the completion runs on the main queue after the file work
    // queued before it on the target store (at once for a store without a queue); nothing on failure.
    using CategoryCompletion = std::function<void(const ManagedObjectPtr& category)>;
    void insertNewCategoryAmonstExistingCategoryFromModel(const ManagedObjectPtr& model,
                                                          const ContextObjectPtr& targetStore, int index,
                                                          const CategoryCompletion& completion);
    // Copy (1) or move (0) of a category with its items into a store. All or nothing: the source goes only when
    // every item arrived, and a failed import leaves no new category behind. The completion always runs once, on
    // the main queue, with the new category (nothing on failure) and whether it succeeded.
    using CategoryCopyCompletion = std::function<void(const ManagedObjectPtr& category, bool ok)>;
    void createCategory(const ManagedObjectPtr& source, int index, int copyOption, const ContextObjectPtr& targetStore,
                        const CategoryCopyCompletion& completion);
    // The default categories of a new safe, from the shipped "defaultCategories" (all but "iCloud"), in a context
    // without any category: created, their files written, saved; the first becomes the current category. The
    // categories created (none when the context already had some).
    QList<ManagedObjectPtr>
    initDefaultCategoryFromConfigToManagedContext(const std::shared_ptr<ManagedObjectContext>& moc);
    // The items that match the search text, most keywords first, then most matches; ties keep their order.
    // Items of a category with its own passcode only while it is the current category.
    [[nodiscard]] static QList<ManagedObjectPtr> itemsMatchingSearchString(const QString& text,
                                                                           const QList<ManagedObjectPtr>& items);
    // itemsMatchingSearchString() as the places in `items` of the items found, in the same order.
    [[nodiscard]] static std::vector<qsizetype> placesMatchingSearchString(const QString& text,
                                                                           const QList<ManagedObjectPtr>& items);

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
