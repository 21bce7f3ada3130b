/*
 * Keeps the registry of open stores: for each name a coordinator with its database and context, a
 * started flag, and the store itself once its context is registered. A request for a context goes
 * through managedObjectContextForType(), which reuses what is registered or opens the database,
 * either at once or on the thread pool. A background open returns its context early and reports
 * back on the main queue, where the store becomes started or is removed again. Closing first
 * settles a pending open, then saves and forgets the store. The iCloud helpers look up the
 * container and turn the service off when it does not answer.
 */
#include "store/stores/ContextManagement.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/records/ManagedObjectContext.h"
#include "store/records/RecordStore.h"
#include "store/resources/BundleResources.h"
#include "store/services/ShellServices.h"
#include "store/services/StoreServices.h"
#include "store/services/SyncServices.h"
#include "store/stores/ContextObjectFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace {

// Guards only the registry pointer, not the registry's maps. That is why a background open touches
// nothing but its own coordinator and leaves the maps to the main queue. QMutex is not recursive,
// so code that runs under it must not call sharedInstance().
QMutex registryMutex;
ContextManagement* sharedRegistry = nullptr;

const QString kDbVersion = QStringLiteral("DBVersion");

// Called on the background thread once a store's database was opened there, before the open counts as finished
// (tests hold an open under way with it).
std::function<void(const QString& name)> backgroundOpenHook;

// Copies `source` over `target` through a temporary file in the target's directory, renamed into place only
// once complete; on any failure the previous target stays as it was.
bool replaceFileAtomically(const QString& source, const QString& target, QString* error) {
    // `error` must not be null: each failure path writes to it.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        // Copies at most 1,048,576 bytes at a time, so the database never has to fit in memory: a
        // file of 2,500,000 bytes takes two full chunks and one of 402,848.
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk alone is no failure, since read() also returns one at the end of the
        // file; only together with an error does it stop the copy.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = in.errorString();
            out.cancelWriting();
            return false;
        }
        // A short write, for example on a full disk, counts as a failure, so a truncated copy is
        // never committed.
        if (out.write(chunk) != chunk.size()) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    // The rename happens here; until commit() succeeds, readers of the target see the old file.
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

// Turns iCloud off and tells the user the service did not answer.
void warnICloudNotResponding() {
    ContextManagement::desactivateiCloudWithError();
    const auto tr = [](const char* text) { return QCoreApplication::translate("ContextManagement", text); };
    ShellServices::instance()->displayWarningWithTitle(
        tr("iCloud service isn't responding"),
        QStringLiteral("%1\n%2").arg(tr("Please verify that iCloud is enabled in your settings with the Documents & "
                                        "Data option turned on, and try again."),
                                     tr("If you had data on iCloud, it will remain there.")));
}

} // namespace

// A store's database (its lock is held while the file is added on a background thread) and its main-queue context.
// The state of a background open lets a closing or removal cancel an open not yet begun and wait for one under way,
// so that no open touches the store's folder once it is closed.
struct ContextManagement::Coordinator {
    // None stands for a store whose open was never queued, including one opened on the main
    // thread; settleOpen() does not wait for it.
    enum class Open { None, Queued, Running, Finished, Cancelled };

    std::shared_ptr<RecordStore> database;
    std::shared_ptr<ManagedObjectContext> context;
    std::mutex openMutex;
    std::condition_variable openChanged;
    Open open = Open::None;

    // On the background thread: false when the open was cancelled; otherwise it is marked as under way.
    bool beginOpen() {
        // The test and the change to Running share one lock with settleOpen(), so either the
        // cancellation wins and the file is not touched, or the closer sees Running and waits.
        std::lock_guard lock(openMutex);
        if (open == Open::Cancelled)
            return false;
        open = Open::Running;
        return true;
    }
    void finishOpen() {
        {
            std::lock_guard lock(openMutex);
            open = Open::Finished;
        }
        // Notifies after the lock is released, so a woken waiter can take the mutex at once.
        openChanged.notify_all();
    }
    // Cancels an open still queued and waits for one under way to finish.
    void settleOpen() {
        // Blocks the calling thread without a time limit while an open is running. The wait
        // releases the mutex, which finishOpen() needs. A cancelled, finished or never queued open
        // returns immediately.
        std::unique_lock lock(openMutex);
        if (open == Open::Queued)
            open = Open::Cancelled;
        openChanged.wait(lock, [this] { return open != Open::Running; });
    }
};

ContextManagement::ContextManagement() {
    // The provider looks the registry up on each call instead of capturing `this`, so it stays
    // valid after resetSharedInstance() and then answers false. It takes registryMutex, which
    // sharedInstance() holds while this constructor runs, so calling it during construction would
    // deadlock.
    DataKeyFactory::sharedInstance().setFakeSafeStateProvider([] {
        QMutexLocker lock(&registryMutex);
        return sharedRegistry && sharedRegistry->fakeSafeState_;
    });
}

void ContextManagement::setFakeSafeState(bool on) {
    fakeSafeState_ = on;
}

ContextManagement::~ContextManagement() {
    // No open may go on into a folder that is about to go away with the registry.
    for (const std::shared_ptr<Coordinator>& coordinator : std::as_const(coordinators_))
        coordinator->settleOpen();
    // Stores are shared and may outlive the registry, so they must not keep a context it handed
    // them.
    for (const ContextObjectPtr& store : std::as_const(availableContext_))
        store->setMoc(nullptr);
}

ContextManagement& ContextManagement::sharedInstance() {
    QMutexLocker lock(&registryMutex);
    if (!sharedRegistry)
        sharedRegistry = new ContextManagement();
    return *sharedRegistry;
}

// The destructor runs with registryMutex held and may wait there for a running open. The next
// sharedInstance() call builds an empty registry.
void ContextManagement::resetSharedInstance() {
    QMutexLocker lock(&registryMutex);
    delete sharedRegistry;
    sharedRegistry = nullptr;
}

void ContextManagement::setBackgroundOpenHookForTesting(std::function<void(const QString& name)> hook) {
    backgroundOpenHook = std::move(hook);
}

void ContextManagement::setBundledConfigDatabase(const QString& path, const QString& version) {
    bundledConfigPath_ = path;
    bundledConfigVersion_ = version;
}

// Returns whether a usable database lies at `path`. With "12" recorded and "13" bundled, the file
// is replaced and "13" recorded; with "13" in both places and the file present, nothing is
// touched. The database must not be open, as its file may be swapped.
bool ContextManagement::initConfigStoreAtPath(const QString& path) {
    if (bundledConfigPath_.isEmpty()) {
        // The database shipped with the application and its version ("BV_DBVersion" of the bundle's Info.plist).
        bundledConfigPath_ = BundleResources::pathForResource(QStringLiteral("QuiVernHD.sqlite"));
        const QString info = BundleResources::pathForResource(QStringLiteral("Info.plist"));
        const std::optional<QVariant> plist = info.isEmpty() ? std::nullopt : PropertyList::readFile(info);
        bundledConfigVersion_ = plist ? plist->toMap().value(QStringLiteral("BV_DBVersion")).toString() : QString();
    }
    UserDefaults& defaults = UserDefaults::sharedInstance();
    const bool installed = QFileInfo::exists(path);
    // The key's presence is tested separately, so an installed file without a recorded version is
    // not taken for current when the bundle's version is empty too.
    if (installed && defaults.contains(kDbVersion) && defaults.stringForKey(kDbVersion) == bundledConfigVersion_)
        return true;
    if (bundledConfigPath_.isEmpty() || !QFileInfo::exists(bundledConfigPath_)) {
        // Nothing to install: an installed database is kept rather than deleted without a replacement.
        return installed;
    }
    if (installed)
        QV_LOG(QStringLiteral("DB UPdated"));
    (void)QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!replaceFileAtomically(bundledConfigPath_, path, &error)) {
        QV_WARN(QStringLiteral("The configuration database could not be installed at %1: %2").arg(path, error));
        return false;
    }
    // Journals of the previous database must not be applied to the new one.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    // Recorded last: if the copy fails, the old version stays in the defaults and the next start
    // tries again.
    defaults.setValue(kDbVersion, bundledConfigVersion_);
    (void)defaults.synchronize();
    return true;
}

QString ContextManagement::databasePathFor(const ContextObjectPtr& store) {
    const QString path = store->dataBasePathWithDirectoryCreation();
    // The configuration file is installed or updated here, before the caller opens the path. A
    // failed installation is not reported from here; it shows when the database is opened.
    if (store->name() == ContextObjectFactory::configName() && !path.isEmpty())
        (void)initConfigStoreAtPath(path);
    return path;
}

// Returns the context of a store, opening its database if needed. With inMainThread the database
// is open on return, or null comes back if that failed. Otherwise the context may arrive while the
// file is still being added, and isStartedForType() tells when it is ready. If an open is already
// registered for the name, it is reused whatever inMainThread says.
std::shared_ptr<ManagedObjectContext> ContextManagement::managedObjectContextForType(const ContextObjectPtr& store,
                                                                                     bool inMainThread) {
    if (!store || !store->shouldCreateManagedObject())
        return nullptr;
    if (auto registered = availableContext_.value(store->name()); registered && registered->moc())
        return registered->moc();
    const std::shared_ptr<Coordinator> coordinator = persistentStoreCoordinatorForType(store, inMainThread);
    if (!coordinator)
        return nullptr;
    // Asked again because opening on the main thread registers the store itself, and the upgrades
    // and signals it sets off may do so as well.
    if (auto registered = availableContext_.value(store->name()); registered && registered->moc())
        return registered->moc();
    registerManagedObjectContext(coordinator->context, store);
    return coordinator->context;
}

void ContextManagement::registerManagedObjectContext(const std::shared_ptr<ManagedObjectContext>& moc,
                                                     const ContextObjectPtr& store) {
    // Both places are set together: the store knows its context, and the map finds the store by
    // name. A store already registered under that name is replaced in the map.
    store->setMoc(moc);
    availableContext_.insert(store->name(), store);
}

// False for null, for unknown names and while a background open is still pending.
bool ContextManagement::isStartedForType(const ContextObjectPtr& store) const {
    return store && started_.value(store->name(), false);
}

std::shared_ptr<ContextManagement::Coordinator>
ContextManagement::persistentStoreCoordinatorForType(const ContextObjectPtr& store, bool inMainThread) {
    // One coordinator per name, found even while its open is queued, so a second request does not
    // open the same file twice.
    if (auto existing = coordinators_.value(store->name()))
        return existing;
    const ManagedObjectModel* model = ManagedObjectModel::modelNamed(store->managedObjectModel());
    if (!model)
        return nullptr;
    auto coordinator = std::make_shared<Coordinator>();
    coordinator->database = std::make_shared<RecordStore>(*model);
    coordinator->context = ManagedObjectContext::create(coordinator->database);
    // Entered before the database is opened, so requests made in the meantime find this
    // coordinator; the started flag stays false until the open succeeds.
    coordinators_.insert(store->name(), coordinator);
    started_.insert(store->name(), false);

    if (inMainThread) {
        const QString path = databasePathFor(store);
        QString error;
        if (path.isEmpty() || !coordinator->database->open(path, &error)) {
            // A database that could not be added does not make a started store.
            reportOpenFailure(store, QStringLiteral("Could Not Start Peristent Store: %1").arg(error));
            // Both entries are taken back, so the next request makes a fresh attempt instead of
            // finding a dead coordinator.
            coordinators_.remove(store->name());
            started_.remove(store->name());
            return nullptr;
        }
        // Registered before the final step, because the upgrades and the receivers of storeStarted
        // may look the store up.
        registerManagedObjectContext(coordinator->context, store);
        finalOperationAfterDBWhenDBIsAvailable(store);
        return coordinator;
    }

    // The path is settled on the calling thread, including a configuration update, so the pool
    // task only has to open the file. Without a path nothing is queued: the state stays None and
    // the store is not marked started.
    const QString path = databasePathFor(store);
    if (path.isEmpty()) {
        warnICloudNotResponding();
        return coordinator;
    }
    // The task holds the coordinator weakly, so a queued open does not keep a closed store's
    // database alive.
    std::weak_ptr<Coordinator> weak = coordinator;
    const QString name = store->name();
    // Set before the task is handed to the pool; afterwards it could overwrite Running, and
    // settleOpen() would then cancel an open that is already touching the file.
    coordinator->open = Coordinator::Open::Queued;
    QThreadPool::globalInstance()->start([weak, store, path, name] {
        auto strong = weak.lock();
        if (!strong || !strong->beginOpen())
            return;
        QString error;
        const bool ok = strong->database->open(path, &error);
        if (backgroundOpenHook)
            backgroundOpenHook(name);
        // Must come before the result is posted and must not wait for it: the main thread may be
        // blocked in settleOpen() and could not run the block. If the store was closed by then,
        // the block finds another coordinator or none and does nothing.
        strong->finishOpen();
        MainQueue::async([weak, store, ok, error, name] {
            auto coordinatorNow = weak.lock();
            // The lock covers only the reading of the pointer. It is released before the registry
            // is used, since code reached from backgroundAddFinished() may call sharedInstance(),
            // which takes the same mutex.
            QMutexLocker lock(&registryMutex);
            ContextManagement* registry = sharedRegistry;
            lock.unlock();
            // The registry or the store may have gone (closed meanwhile): then nothing is left to do.
            if (!registry || !coordinatorNow || registry->coordinators_.value(name) != coordinatorNow)
                return;
            registry->backgroundAddFinished(store, coordinatorNow, ok, error);
        });
    });
    return coordinator;
}

// Runs on the main queue after a background open. On failure the user is told, iCloud is turned
// off if the store belongs to it, and the store is forgotten so that a later request can try
// again. On success the store is marked started before synchronisation begins.
void ContextManagement::backgroundAddFinished(const ContextObjectPtr& store,
                                              const std::shared_ptr<Coordinator>& coordinator, bool ok,
                                              const QString& error) {
    if (!ok) {
        if (ContextObjectFactory::isICloudName(store->name())) {
            reportOpenFailure(store, tr("Your iCloud dataBase has been corrupted.\n iCloud will be disable, please go "
                                        "in setting->iCloud->recover iCloud to repair your iCloud database"));
            desactivateiCloudWithError();
        } else {
            reportOpenFailure(store, QStringLiteral("Unexpected error : %1").arg(error));
        }
        removeMOCFromMemoryForType(store);
        return;
    }
    finalOperationAfterDBWhenDBIsAvailable(store);
    if (store->synchronized()) {
        // Usually managedObjectContextForType() has registered the store by now; this covers the
        // case where it has not, so synchronisation starts on a store with a context.
        if (!availableContext_.value(store->name()))
            registerManagedObjectContext(coordinator->context, store);
        store->startSynchronization();
    }
    // Views are asked to reload only while someone is logged in.
    if (AuthenticationManagement::isAuthenticated())
        NotificationCenter::defaultCenter().post(Notifications::REFRESH_DB,
                                                 QVariant::fromValue(static_cast<QObject*>(this)));
}

void ContextManagement::reportOpenFailure(const ContextObjectPtr& store, const QString& error) {
    QV_WARN(QStringLiteral("%1: %2").arg(store->name(), error));
    ErrorManagement::displayCriticalErrorMessage(error);
    emit storeFailed(store->name(), error);
}

void ContextManagement::finalOperationAfterDBWhenDBIsAvailable(const ContextObjectPtr& store) {
    // The flag comes first, so that the upgrades and the receivers of storeStarted already see the
    // store as started, for example through userAvailableFileContext().
    started_.insert(store->name(), true);
    if (store->name() != ContextObjectFactory::configName())
        StoreServices::instance().runUpgradesAfterOpening(store);
    emit storeStarted(store->name());
}

std::shared_ptr<ManagedObjectContext> ContextManagement::configManagedObjectContext() {
    return managedObjectContextForType(ContextObjectFactory::fileContextConfig(), true);
}

std::shared_ptr<ManagedObjectContext> ContextManagement::userLocalManagedObjectContext() {
    // The fake state is read at each call: the same request gives the fake store's context while
    // it is on and the default store's otherwise.
    return managedObjectContextForType(
        fakeSafeState_ ? ContextObjectFactory::fileContextFake() : ContextObjectFactory::fileContextDefault(), false);
}

std::shared_ptr<ManagedObjectContext> ContextManagement::userFakeLocalManagedObjectContext() {
    return managedObjectContextForType(ContextObjectFactory::fileContextFake(), false);
}

std::shared_ptr<ManagedObjectContext> ContextManagement::userSmartViewsManagedObjectContext() {
    return managedObjectContextForType(ContextObjectFactory::fileContextSmartViews(), false);
}

std::shared_ptr<ManagedObjectContext>
ContextManagement::userDropboxManagedObjectContextWithAccountID(const QString& accountID, bool rebuildCache) {
    const ContextObjectPtr store = ContextObjectFactory::fileContextDropboxWithAccountID(accountID);
    if (!store)
        return nullptr;
    // Both flags are set before the context is requested, so they already hold when the open
    // finishes. The store counts as in sync only if its account was the last one linked and a link
    // still exists.
    if (UserDefaults::sharedInstance().stringForKey(QStringLiteral("lastDropboxIDLinked")) == accountID &&
        StoreServices::instance().isLinkedToDropbox())
        store->setIsInSynch(true);
    if (rebuildCache)
        store->setIsCategoryListRefreshAllowed(false);
    return managedObjectContextForType(store, false);
}

std::shared_ptr<ManagedObjectContext> ContextManagement::useriCloudManagedObjectContextWithName(const QString& name) {
    const ContextObjectPtr store = ContextObjectFactory::fileContextiCloudWithName(name);
    if (!store)
        return nullptr;
    UserDefaults& defaults = UserDefaults::sharedInstance();
    const QString tokenKey = QStringLiteral("ubiquityToken");
    // The key must be present, since two missing tokens could otherwise compare as equal. The
    // recorded token must match the store's own, which ties the flag to the current iCloud
    // identity.
    if (defaults.contains(tokenKey) && defaults.dataForKey(tokenKey) == store->ubiquityToken() &&
        SyncServices::instance()->iCloudSettingActivated())
        store->setIsInSynch(true);
    return managedObjectContextForType(store, false);
}

std::shared_ptr<ManagedObjectContext> ContextManagement::userTestLocalManagedObjectContext() {
    return managedObjectContextForType(ContextObjectFactory::fileContextTest(), true);
}

void ContextManagement::launchAllAvailableDropboxFileContexts() {
    const QVariantMap accounts = UserDefaults::sharedInstance().dictionaryForKey(QStringLiteral("DropboxAccountIDS"));
    for (auto it = accounts.constBegin(); it != accounts.constEnd(); ++it)
        (void)userDropboxManagedObjectContextWithAccountID(it.key(), false);
}

void ContextManagement::launchAllAvailableiCloudFileContextsWithUpgrade(bool upgrade) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    const QVariantMap tokens = defaults.dictionaryForKey(QStringLiteral("iCloudUbiquityTokens"));
    if (!tokens.isEmpty()) {
        for (auto it = tokens.constBegin(); it != tokens.constEnd(); ++it) {
            QString name = it.key();
            // Keys may carry the prefix "FileContext", which is 11 characters long:
            // "FileContextiCloud0" becomes "iCloud0", while "iCloud0" is used as it is.
            if (name.startsWith(QLatin1String("FileContext")))
                name = name.mid(int(QStringLiteral("FileContext").size()));
            (void)useriCloudManagedObjectContextWithName(name);
        }
        return;
    }
    // Reached only when no token was recorded per store; the first iCloud store is then opened
    // solely on request.
    if (!upgrade)
        return;
    // Saved before the store is opened, because useriCloudManagedObjectContextWithName() compares
    // this default with the store's token.
    defaults.setValue(QStringLiteral("ubiquityToken"), StoreServices::instance().currentUbiquityToken());
    (void)useriCloudManagedObjectContextWithName(QStringLiteral("iCloud0"));
}

ContextObjectPtr ContextManagement::fileContextWithName(const QString& name) const {
    return availableContext_.value(name);
}

ContextObjectPtr ContextManagement::fileContextWithDisplayName(const QString& displayName) const {
    // Searches only started stores the user may see. If two share a display name the first wins,
    // and the default store is listed first.
    for (const ContextObjectPtr& store : userAvailableFileContext()) {
        if (store->displayName() == displayName)
            return store;
    }
    return nullptr;
}

ContextObjectPtr
ContextManagement::contextForManagedObjectContext(const std::shared_ptr<ManagedObjectContext>& moc) const {
    if (moc) {
        for (const ContextObjectPtr& store : availableContext_) {
            if (store->moc() == moc)
                return store;
        }
    }
    // An unknown or null context gives the error store instead of null, so callers can use the
    // result without a test.
    return ContextObjectFactory::fileContextError();
}

// Lists the started stores meant for the user. In the fake state that is the fake store alone, or
// nothing while it is not started. Otherwise the default store is put first and the rest keep the
// map's order: visited as A, default, B, they come out as default, A, B.
QList<ContextObjectPtr> ContextManagement::userAvailableFileContext() const {
    QList<ContextObjectPtr> stores;
    if (fakeSafeState_) {
        const ContextObjectPtr fake = availableContext_.value(ContextObjectFactory::fakeName());
        if (fake && isStartedForType(fake))
            stores.append(fake);
        return stores;
    }
    static const QStringList hidden = {
        ContextObjectFactory::configName(),         ContextObjectFactory::smartViewsName(),
        ContextObjectFactory::importBackupName(),   ContextObjectFactory::exportBackupName(),
        ContextObjectFactory::externalImportName(), ContextObjectFactory::errorName(),
        ContextObjectFactory::testName(),           ContextObjectFactory::fakeName()};
    for (const ContextObjectPtr& store : availableContext_) {
        if (!isStartedForType(store) || hidden.contains(store->name()))
            continue;
        if (store->name() == ContextObjectFactory::defaultName())
            stores.prepend(store);
        else
            stores.append(store);
    }
    return stores;
}

QList<ContextObjectPtr> ContextManagement::userAvailableFileContextWithConfig() const {
    QList<ContextObjectPtr> stores = userAvailableFileContext();
    // The configuration store goes last, and unlike the others it is added without asking whether
    // it has started.
    if (const ContextObjectPtr config = availableContext_.value(ContextObjectFactory::configName()))
        stores.append(config);
    return stores;
}

bool ContextManagement::isAtLeastOneSharedAndSynchronizedContext() {
    const QList<ContextObjectPtr> stores = sharedInstance().userAvailableFileContext();
    return std::any_of(stores.begin(), stores.end(),
                       [](const ContextObjectPtr& store) { return store->shareAcrossMultipleDevice(); });
}

bool ContextManagement::saveDBForMOC(const std::shared_ptr<ManagedObjectContext>& moc) {
    if (!moc)
        return false;
    // The layout service's save moves a save off the main thread back onto it and reports a failure only while
    // the database file still exists; a save handed to the main thread counts as made here.
    return EncFileManagement::sharedInstance().saveDBInContext(moc) != ManagedObjectContext::SaveResult::Failed;
}

bool ContextManagement::flushUnsavedChangesInMoc(const std::shared_ptr<ManagedObjectContext>& moc) {
    const ContextObjectPtr store = contextForManagedObjectContext(moc);
    // A store that has not started has no database to save to, so this counts as success. A
    // context that belongs to no registered store is looked up as the error store and takes the
    // same test.
    if (!isStartedForType(store))
        return true;
    return saveDBForMOC(moc);
}

// Closes a store in a fixed order: the layers above let go while it is still registered,
// synchronisation stops so it makes no further changes, unsaved changes are written, and only then
// is the context dropped. Views are told last, when the store can no longer be found.
void ContextManagement::releaseMOCForType(const ContextObjectPtr& store) {
    if (!store || !coordinators_.contains(store->name()))
        return;
    // The registered object is preferred to the one passed in, because it is the one that holds
    // the context; the two may differ while sharing a name.
    const ContextObjectPtr registered = availableContext_.value(store->name(), store);
    StoreServices::instance().storeWillClose(registered);
    if (registered->synchronized())
        registered->stopSynchronization();
    if (registered->moc())
        (void)flushUnsavedChangesInMoc(registered->moc());
    removeMOCFromMemoryForType(registered);
    NotificationCenter::defaultCenter().post(Notifications::REFRESH_DB,
                                             QVariant::fromValue(static_cast<QObject*>(this)));
}

void ContextManagement::removeMOCFromMemoryForType(const ContextObjectPtr& store) {
    if (!store || !coordinators_.contains(store->name()))
        return;
    // Comes first, so no open is running on the database when its coordinator is dropped. The
    // caller may block here until the file has been added.
    coordinators_.value(store->name())->settleOpen();
    // The context is cleared on the registered store and on the one passed in, as they can be
    // separate objects with the same name.
    if (const ContextObjectPtr registered = availableContext_.take(store->name()))
        registered->setMoc(nullptr);
    store->setMoc(nullptr);
    coordinators_.remove(store->name());
    started_.remove(store->name());
}

void ContextManagement::removeAllInformationinContext(const ContextObjectPtr& store) {
    if (!store)
        return;
    // The database is closed before its folder goes: an open still under way finishes first, and none queued
    // starts afterwards, so nothing re-creates a file in the removed folder.
    std::shared_ptr<RecordStore> database;
    if (const auto coordinator = sharedInstance().coordinators_.value(store->name())) {
        coordinator->settleOpen();
        // This reference keeps the database reachable for close() even if releasing the store
        // drops its coordinator.
        database = coordinator->database;
    }
    store->releaseMoc();
    if (database)
        database->close();
    for (const QString& path : {store->directoryPath(), store->cacheDirectoryPath()}) {
        // QDir takes an empty path as the working directory, so empty paths must be left out
        // before anything is removed recursively. A partial removal is logged and the next folder
        // is still tried.
        if (!path.isEmpty() && QFileInfo::exists(path) && !QDir(path).removeRecursively())
            QV_WARN(QStringLiteral("%1 could not be removed completely").arg(path));
    }
}

void ContextManagement::removeAllInformation() {
    StoreServices& services = StoreServices::instance();
    // The loop runs over a copy of the list, so stores may leave the registry while their data is
    // being removed.
    for (const ContextObjectPtr& store : sharedInstance().userAvailableFileContext()) {
        if (ContextObjectFactory::isICloudName(store->name()))
            continue;
        if (ContextObjectFactory::isDropboxName(store->name())) {
            if (!(store->isInSynch() && services.isLinkedToDropbox()))
                services.unlinkDropboxAccount();
            continue;
        }
        store->removeAllContextFilesData();
    }
    // The roots go last, after the loop has dealt with the stores whose files may lie below them.
    for (const QString& path : {Paths::dataRoot(), Paths::cacheLocation()}) {
        if (QFileInfo::exists(path) && !QDir(path).removeRecursively())
            QV_WARN(QStringLiteral("%1 could not be removed completely").arg(path));
    }
}

// Opens a store's database for one task without entering it in the registry. A given task runs
// exactly once, before this returns: with true and a context, or with false and null after any
// failure.
void ContextManagement::executeTask(const TempContextTask& task, const ContextObjectPtr& store) {
    if (!task)
        return;
    // A registered store is refused, so a temporary context does not work beside the registered
    // one on the same database.
    if (!store || availableContext_.contains(store->name())) {
        ErrorManagement::displayCriticalErrorMessage(tr("Context Already open"));
        task(false, nullptr);
        return;
    }
    const ManagedObjectModel* model = ManagedObjectModel::modelNamed(store->managedObjectModel());
    if (!model) {
        task(false, nullptr);
        return;
    }
    auto database = std::make_shared<RecordStore>(*model);
    QString error;
    if (!database->open(store->dataBasePathWithDirectoryCreation(), &error)) {
        QV_WARN(QStringLiteral("Could Not Start Peristent Store: %1").arg(error));
        task(false, nullptr);
        return;
    }
    task(true, ManagedObjectContext::create(database, ManagedObjectContext::ConcurrencyType::Confinement));
}

QByteArray ContextManagement::ubiquityIdentityToken() {
    return StoreServices::instance().currentUbiquityToken();
}

QString ContextManagement::BVURLForUbiquityContainer() {
    // The lookup may block, so a call on the main thread is logged, but it still goes ahead.
    if (MainQueue::isMainThread())
        QV_WARN(QStringLiteral("this must not be called from the mainThread"));
    return StoreServices::instance().lookUpICloudContainer();
}

// Finds the container and records it together with the token. Without a token the completion runs
// at once on the calling thread with an empty path; otherwise it runs later on the main queue. In
// both cases the record is made first, so the completion can rely on it.
void ContextManagement::getICloudURLwithCompletion(const std::function<void(const QString&)>& completion) {
    const QByteArray token = ubiquityIdentityToken();
    if (token.isEmpty()) {
        StoreServices::instance().recordICloudContainer(QString(), QByteArray());
        if (completion)
            completion(QString());
        return;
    }
    // The token is captured from before the lookup, so the path is recorded with the identity it
    // was requested for.
    QThreadPool::globalInstance()->start([token, completion] {
        const QString path = BVURLForUbiquityContainer();
        MainQueue::async([path, token, completion] {
            StoreServices::instance().recordICloudContainer(path, token);
            if (completion)
                completion(path);
        });
    });
}

// The completion runs only with a path that was found. With the setting off nothing happens at
// all, and with an empty path the user is warned instead, so callers must not wait for an answer.
void ContextManagement::startAsynchiCloudContextWithCompletion(const std::function<void(const QString&)>& completion) {
    if (!SyncServices::instance()->iCloudSettingActivated())
        return;
    getICloudURLwithCompletion([completion](const QString& path) {
        if (path.isEmpty()) {
            warnICloudNotResponding();
            return;
        }
        if (completion)
            completion(path);
    });
}

void ContextManagement::desactivateiCloudWithError() {
    // Off the main thread the call posts itself to the main queue and returns before iCloud has
    // been turned off.
    if (!MainQueue::isMainThread()) {
        MainQueue::async([] { desactivateiCloudWithError(); });
        return;
    }
    StoreServices::instance().deactivateICloud();
}

bool ContextManagement::isIcloudContextAvailableForUse() {
    // The setting alone is not enough: a container path must be known too.
    return SyncServices::instance()->iCloudSettingActivated() && !EncFileManagement::diriCloudContainer().isEmpty();
}

void ContextManagement::loadAllContextsMasterKeyWithUserPassword(const QString& password) {
    // Reaches only the stores registered at this moment; one opened later is not covered by this
    // call.
    for (const ContextObjectPtr& store : std::as_const(availableContext_))
        store->loadContextMasterKeyInMemoryWithUserPassword(password);
}

void ContextManagement::unloadAllContextsMasterKey() {
    for (const ContextObjectPtr& store : std::as_const(availableContext_))
        store->unloadContextMasterKeyFromMemory();
}

void ContextManagement::pauseAllContextsOperationQueue() {
    for (const ContextObjectPtr& store : std::as_const(availableContext_)) {
        // A store may have no queue, in which case there is nothing to suspend.
        if (OperationQueue* queue = store->presentedItemOperationQueue())
            queue->setSuspended(true);
    }
}

void ContextManagement::restartAllContextsOperationQueue() {
    for (const ContextObjectPtr& store : std::as_const(availableContext_)) {
        // Pauses are not counted: one call resumes the queues however often they were suspended.
        if (OperationQueue* queue = store->presentedItemOperationQueue())
            queue->setSuspended(false);
    }
}
