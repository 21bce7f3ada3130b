#pragma once

#include "sync/DeletionBrake.h"
#include "sync/WriteBatch.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class CloudAccountManager;
class ContextObject;
class CoordinationManager;
class DbxPathService;
class SyncExecutor;
class SyncJournal;
class UserDefaults;
class iCloudSynchronisationManager;
class CoordinationConsumer;
class CloudFileSystem;

// Everything synchronisation keeps for one device: its cloud account and folder client, path service, coordination
// managers, activity counter, store journals and the executor its work runs on. The application has one; a test
// makes one per simulated device, so that two devices can share a cloud folder within one process. Engine classes
// take the context they work for as a parameter; only the facade knows the application's.
class SyncContext {
public:
    using StoreLookup = std::function<std::shared_ptr<ContextObject>(const QString& accountId)>;
    using RemoteConsumerFactory =
        std::function<std::shared_ptr<CoordinationConsumer>(SyncContext&, const std::shared_ptr<ContextObject>&)>;
    using LocalConsumerFactory =
        std::function<std::shared_ptr<CoordinationConsumer>(SyncContext&, const std::shared_ptr<CloudFileSystem>&)>;

    struct Options {
        std::shared_ptr<SyncExecutor> executor;
        // The device's settings; nullptr: the shared user defaults of the moment.
        UserDefaults* settings = nullptr;
        // The folder a cloud folder may not overlap (empty: the data root).
        QString protectedRoot;
        // The Dropbox store of an account (default: the registered store of that name, else the factory's).
        StoreLookup dropboxStoreForAccount;
        // Whether a store shared across devices is open (default: the store registry's answer).
        std::function<bool()> sharedStoreOpen;
        // The consumers a new coordination manager gets; none when not given.
        RemoteConsumerFactory remoteConsumerFactory;
        LocalConsumerFactory localConsumerFactory;
    };

    explicit SyncContext(Options options);
    ~SyncContext();
    SyncContext(const SyncContext&) = delete;
    SyncContext& operator=(const SyncContext&) = delete;

    [[nodiscard]] SyncExecutor& executor() const { return *options_.executor; }
    [[nodiscard]] UserDefaults& settings() const;
    [[nodiscard]] CloudAccountManager& accounts() const { return *accounts_; }
    [[nodiscard]] DbxPathService& pathService() const { return *pathService_; }
    [[nodiscard]] iCloudSynchronisationManager& syncManager() const { return *syncManager_; }
    // Cloud files larger than this are never brought into a store: far above the item documents and pictures a store
    // writes, and it keeps a hostile or damaged file from filling the disk here.
    static constexpr qint64 kLargestCloudFile = qint64(1) << 30;
    [[nodiscard]] qint64 largestCloudFile() const { return largestCloudFile_.load(); }
    void setLargestCloudFile(qint64 bytes) { largestCloudFile_.store(bytes); }
    // The pause between two attempts to open a cloud file the client still holds (2 seconds); tests set their own
    // before any work runs.
    void waitBeforeRetry() const;
    void setRetryWait(std::function<void()> wait) { retryWait_ = std::move(wait); }
    // The hold on deletions of most of the linked store, at start-up and while running.
    [[nodiscard]] DeletionBrake& deletionBrake() { return deletionBrake_; }
    [[nodiscard]] const Options& options() const { return options_; }

    // The Dropbox store of the linked account; nothing while no account is linked.
    [[nodiscard]] std::shared_ptr<ContextObject> linkedDropboxStore() const;
    // The journal of a store, loaded on first use and kept for the context's life. A journal that could not be read
    // puts the store back into first use.
    [[nodiscard]] std::shared_ptr<SyncJournal> journalForStore(const std::shared_ptr<ContextObject>& store);
    // Drops the kept journal of a store whose files were removed; the next use reads it again.
    void forgetJournal(const std::shared_ptr<ContextObject>& store);
    // Files the engine wrote without waiting for the disk; every journal of this context flushes them before it
    // saves.
    [[nodiscard]] WriteBatch& writeBatch() { return *writeBatch_; }
    // Saves the journal once the work queued so far has run, together with the changes of that work: one flush
    // and one journal write for a whole batch of transferred files instead of one per file. Journals still waiting
    // are saved when the context ends.
    void saveLater(const std::shared_ptr<SyncJournal>& journal);

    // The coordination managers by store name (used by CoordinationManager only).
    struct CoordinationTable {
        QMutex mutex;
        QHash<QString, std::shared_ptr<CoordinationManager>> managers;
    };
    [[nodiscard]] CoordinationTable& coordinationTable() { return coordination_; }

private:
    Options options_;
    std::unique_ptr<CloudAccountManager> accounts_;
    std::unique_ptr<DbxPathService> pathService_;
    std::shared_ptr<iCloudSynchronisationManager> syncManager_;
    CoordinationTable coordination_;
    DeletionBrake deletionBrake_;
    std::atomic<qint64> largestCloudFile_{kLargestCloudFile};
    std::function<void()> retryWait_;
    // The journals waiting for saveLater(), shared with the queued save so that it outlives nothing it uses.
    struct WaitingSaves {
        QMutex mutex;
        QList<std::shared_ptr<SyncJournal>> journals;
        bool queued = false;
        void saveAll();
    };

    // Shared with the journals, which may outlive the context.
    std::shared_ptr<WriteBatch> writeBatch_ = std::make_shared<WriteBatch>();
    std::shared_ptr<WaitingSaves> waitingSaves_ = std::make_shared<WaitingSaves>();
    QMutex journalsMutex_;
    QHash<QString, std::shared_ptr<SyncJournal>> journals_;
};
