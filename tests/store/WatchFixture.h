#pragma once

#include "StoreFixture.h"

#include "platform/FileCoordinator.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "store/crypto/CryptoHelper.h"
#include "store/files/FileStructure.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/ManagedObjectContext.h"
#include "store/services/ModelServices.h"
#include "store/services/SyncBridge.h"
#include "store/stores/ContextObject.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>

#include <vector>

// Synchronisation as a test sees it: every hand-over is recorded, Dropbox lookups answer from a set of paths.
class RecordingSyncBridge : public SyncBridge {
public:
    struct Event {
        QString store;
        int side;
        int kind;
        QString path;
    };

    RemoteLookup dropboxFileInfoForPath(const QString& remotePath, QString* error) override {
        QMutexLocker lock(&mutex);
        lookups.append(remotePath);
        if (failLookups) {
            *error = QStringLiteral("offline");
            return RemoteLookup::Failed;
        }
        return remoteFiles.contains(remotePath) ? RemoteLookup::Found : RemoteLookup::NotFound;
    }
    void notifySystem(const std::shared_ptr<ContextObject>& store, int side, int kind,
                      const LocalFileInfo& info) override {
        QMutexLocker lock(&mutex);
        events.push_back({store->name(), side, kind, info.path});
    }
    // A reconcile that completes ends the store's first use, as the real one does.
    void forceSync(const std::shared_ptr<ContextObject>& store, bool keepAll) override {
        QMutexLocker lock(&mutex);
        forcedKeepAll.append(keepAll);
        if (reconcileCompletes)
            store->clearFirstUse();
    }
    void fileHasBeenDeletedAtURL(const QString& path) override {
        QMutexLocker lock(&mutex);
        iCloudDeletions.append(path);
    }
    int numberCallToSetVisible() const override { return activity; }

    std::vector<Event> eventsCopy() {
        QMutexLocker lock(&mutex);
        return events;
    }
    QList<bool> forcedCopy() {
        QMutexLocker lock(&mutex);
        return forcedKeepAll;
    }

    QMutex mutex;
    QStringList remoteFiles;
    bool failLookups = false;
    bool reconcileCompletes = true;
    int activity = 0;
    QStringList lookups;
    std::vector<Event> events;
    QList<bool> forcedKeepAll;
    QStringList iCloudDeletions;
};

// The model as a test sees it: pictures marked out of date are recorded.
class RecordingModelServices : public ModelServices {
public:
    void deprecateThumbnailInformation(const std::shared_ptr<ContextObject>&, const ManagedObjectPtr& item) override {
        deprecated.append(item->stringValue(QStringLiteral("ITEM_ID")));
    }
    QStringList deprecated;
};

// Every notification of the names a store posts about its tree, in order.
class NotificationRecorder {
public:
    NotificationRecorder() {
        for (const QString& name :
             {Notifications::changeOnCategory, Notifications::changeOnItem, Notifications::triggerKVOOnItem,
              Notifications::REFRESH_DB, Notifications::iCloudFileUpdatedLocally, Notifications::FORCE_REFRESH_VIEW})
            observers_.push_back(NotificationCenter::defaultCenter().addObserver(
                name, [this](const Notification& n) { received.push_back(n); }));
    }
    [[nodiscard]] int count(const QString& name) const {
        return int(
            std::count_if(received.begin(), received.end(), [&](const Notification& n) { return n.name == name; }));
    }
    [[nodiscard]] std::vector<Notification> named(const QString& name) const {
        std::vector<Notification> out;
        for (const Notification& n : received)
            if (n.name == name)
                out.push_back(n);
        return out;
    }
    std::vector<Notification> received;

private:
    std::vector<NotificationObserver> observers_;
};

// A private home with the local store open (watched, presenter registered) and helpers to write its tree as
// synchronisation would: under file coordination.
class WatchFixture : public StoreFixture {
protected:
    WatchFixture() {
        FileCoordinator::setSharedInstance(nullptr);
        SyncBridge::setInstance(bridge_);
        ModelServices::setInstance(model_);
    }
    ~WatchFixture() override {
        QList<ContextObjectPtr> stores = registry().userAvailableFileContext();
        if (local_)
            stores.append(local_);
        for (const ContextObjectPtr& store : std::as_const(stores))
            finishFileWork(store);
        if (local_)
            local_->stopSynchronization();
        SyncBridge::setInstance(nullptr);
        ModelServices::setInstance(nullptr);
    }

    // Nothing of this test may still run when the next one swaps the shared file coordinator and registries: no
    // more changes are presented to the store, work queued on a suspended queue is dropped, and what runs on its
    // file queue (and what that work started on the thread pool) is waited for, with the main loop turning for
    // work that waits on it.
    static void finishFileWork(const ContextObjectPtr& store) {
        store->unregisterFilePresenter();
        OperationQueue* queue = store->presentedItemOperationQueue();
        if (queue && queue->isSuspended())
            queue->cancelAllOperations();
        EXPECT_TRUE(testsupport::waitUntil(
            [queue] {
                return (!queue || queue->operationCount() == 0) &&
                       QThreadPool::globalInstance()->activeThreadCount() == 0;
            },
            std::chrono::seconds(30)))
            << "file work of " << store->name().toStdString() << " still runs";
    }

    ContextManagement& registry() { return ContextManagement::sharedInstance(); }

    // Opens the local store and waits until it is started.
    ContextObjectPtr openLocal() {
        EXPECT_TRUE(registry().userLocalManagedObjectContext());
        EXPECT_TRUE(testsupport::waitUntil([&] { return registry().userAvailableFileContext().size() == 1; }));
        local_ = registry().userAvailableFileContext().value(0);
        return local_;
    }
    // Sets the main passcode up and opens the safe.
    void setUpAndLogIn() {
        ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
            passcode_, PasswordClass::LongPassword, QStringLiteral("Q1"), QStringLiteral("A1"), QStringLiteral("Q2"),
            QStringLiteral("A2")));
        ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(passcode_));
    }

    static QString newId() { return CryptoHelper::getUUID(); }
    static QVariantMap categoryInfo(const QString& id, const QString& name, double order = 1.0) {
        return {{QStringLiteral("class"), QStringLiteral("CATEGORY")},
                {QStringLiteral("categoryId"), id},
                {QStringLiteral("NAME"), name},
                {QStringLiteral("ORDER"), order}};
    }
    static QVariantMap itemInfo(const QString& id, const QString& favorite = QStringLiteral("N")) {
        return {{QStringLiteral("class"), QStringLiteral("ITEM")},
                {QStringLiteral("ITEM_ID"), id},
                {QStringLiteral("IS_FAVORITE"), favorite}};
    }
    QString categoryDir(const ContextObjectPtr& store, const QString& categoryId) const {
        return store->contextRootDirectoryPath() + QStringLiteral("/c_") + categoryId;
    }
    QString itemDir(const ContextObjectPtr& store, const QString& categoryId, const QString& itemId) const {
        return categoryDir(store, categoryId) + QStringLiteral("/i_") + itemId;
    }
    // Coordinated writes, as synchronisation makes them.
    static bool writeInfo(const QString& path, const QVariantMap& info) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        return FileStructure::writeDictToFile(path, info, true, {});
    }
    static bool writeBytes(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        return FileStructure::writeData(path, bytes, true);
    }
    static void removeCoordinated(const QString& path) { FileStructure::removeFileCoordinated(path, true, {}); }

    [[nodiscard]] static QList<ManagedObjectPtr> fetch(const ContextObjectPtr& store, const QString& entity,
                                                       const Predicate& predicate = Predicate()) {
        return store->moc()
            ->executeFetchRequest(FetchRequest{entity, predicate, {}, 0, 0})
            .value_or(QList<ManagedObjectPtr>());
    }
    [[nodiscard]] static ManagedObjectPtr itemWithID(const ContextObjectPtr& store, const QString& id) {
        return fetch(store, QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("ITEM_ID"), id)).value(0);
    }
    [[nodiscard]] static ManagedObjectPtr categoryWithID(const ContextObjectPtr& store, const QString& id) {
        return fetch(store, QStringLiteral("CATEGORY"), Predicate::equal(QStringLiteral("categoryId"), id)).value(0);
    }
    // Lets the store's queue and the main queue run until nothing is left to do.
    void settle(const ContextObjectPtr& store) {
        for (int round = 0; round < 3; ++round) {
            if (OperationQueue* queue = store->presentedItemOperationQueue(); queue && !queue->isSuspended())
                queue->waitUntilAllOperationsAreFinished();
            testsupport::processEventsFor(std::chrono::milliseconds(20));
        }
    }

    const QString passcode_ = QStringLiteral("correct horse");
    std::shared_ptr<RecordingSyncBridge> bridge_ = std::make_shared<RecordingSyncBridge>();
    std::shared_ptr<RecordingModelServices> model_ = std::make_shared<RecordingModelServices>();
    ContextObjectPtr local_;
};
