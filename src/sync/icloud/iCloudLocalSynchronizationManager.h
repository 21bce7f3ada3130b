#pragma once

#include "platform/NotificationCenter.h"
#include "sync/SyncJournal.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CloudFileSystem;
class ContextObject;
class SyncContext;
class iCloudFileQueue;
class iCloudKeyManagement;
struct CloudEntryInfo;

// Keeps the iCloud store of the current account identical with the container, file for file: the container's
// "RootUserDocument" with the store's, its "iCloudKeys" with the store's "contextKeys". At start it reconciles both
// sides, then follows the container's changes (from its scans) and the store's local writes and deletions. All file
// work runs on the mirror's queue, which waits while the safe is locked and drops its work at a stop.
//
// The store's journal decides whenever one side would overwrite or delete the other: a side that alone changed
// since both last agreed wins; when both changed the container's version stays and the local one is kept as a
// conflict copy; a local file is deleted only when it was agreed on before and is unchanged, and an entry gone from
// the container counts as deleted only when a second scan still misses it. First use merges both sides and deletes
// nothing; the store's first-use flag is cleared once a reconcile completed. What comes from the container is taken
// only as the cloud folder's files are: in the store's layout, information and key files that read and name their
// folder's identifier, nothing above the size cap, and a document that cannot be its item's only once this
// computer's version is kept aside.
class iCloudLocalSynchronizationManager : public std::enable_shared_from_this<iCloudLocalSynchronizationManager> {
public:
    using StoreLookup = std::function<std::shared_ptr<ContextObject>()>;
    // Posted (without object) for each item file the start-up reconcile copies from the container.
    static const QString iCloudItemDownloaded;

    iCloudLocalSynchronizationManager(SyncContext& sync, iCloudKeyManagement& keys,
                                      std::shared_ptr<iCloudFileQueue> queue, StoreLookup linkedStore);
    ~iCloudLocalSynchronizationManager();
    iCloudLocalSynchronizationManager(const iCloudLocalSynchronizationManager&) = delete;
    iCloudLocalSynchronizationManager& operator=(const iCloudLocalSynchronizationManager&) = delete;

    // Looks the container up and records its path and token; runs `success` when one was found, else `failure`.
    void startiCloudWithSuccessBlock(const std::function<void()>& success, const std::function<void()>& failure);
    // The account check (an account other than the previous one is announced once), then the start of the
    // mirror with a reconcile on its queue.
    void startiCloudSynchronizationWithPreviousiCloudUbiquityToken(const QByteArray& previousToken);
    // Stops following both sides and drops the queued work.
    void stopiCloudSynchronization();
    // Also takes the linked store out of synchronisation and turns the iCloud setting off.
    void stopiCloudWithCompletionBlock(const std::function<void()>& completion);
    void startFilePresenter();
    void addOperationBlockInFileAccessQueue(std::function<void()> work);
    void pauseOperationInFileAccessQueue();
    void restartOperationInFileAccessQueue();
    [[nodiscard]] bool isRunning() const;

    // The two-pass reconcile; false when it could not complete (no store, container away).
    bool reconcile();
    // A container path ("/RootUserDocument/…", "/iCloudKeys/…") that changed.
    void presentedSubitemDidChangeAtURL(const QString& containerPath);
    // A look at the container now: its changes come through the queue.
    void scanContainer();
    // A local file or folder of the linked store was written / deleted: its counterpart follows on the queue.
    void fileUpdatedLocally(const QString& localPath);
    void fileHasBeenCreatedOrModifiedAtURL(const QString& localPath);
    void fileHasBeenDeletedAtURL(const QString& localPath);

    [[nodiscard]] static bool inScopeURL(const QString& path);
    // The store-relative path of a container path and back; empty for paths outside the two mirrored folders.
    [[nodiscard]] static QString localPathForiCloudPath(const QString& containerPath);
    [[nodiscard]] static QString iCloudPathForLocalPath(const QString& localRelative);
    // Item files ("item-info.plist", "icon", "file", "file2") below the folder, at any depth.
    [[nodiscard]] static int numberOfItemFileInICloudURL(const QString& directory);

    // What the item status reads: the linked store, the container and the journal of the store.
    [[nodiscard]] std::shared_ptr<ContextObject> linkedStore() const;
    [[nodiscard]] std::shared_ptr<CloudFileSystem> container() const;
    // The largest container file brought into the store (the context's cap).
    [[nodiscard]] qint64 largestCloudFile() const;
    [[nodiscard]] std::shared_ptr<SyncJournal> journal() const;
    // Whether a copy of the store-relative path is under way in that direction.
    [[nodiscard]] bool isTransferring(const QString& localRelative, bool upload) const;
    // Called (on the queue) after work that changed a file on either side.
    void setActivityHandler(std::function<void()> handler);

private:
    struct Work {
        std::shared_ptr<ContextObject> store;
        std::shared_ptr<CloudFileSystem> container;
        std::shared_ptr<SyncJournal> journal;
        bool firstUse = false;
        bool complete = true;
    };
    [[nodiscard]] std::optional<Work> prepare() const;
    [[nodiscard]] static QString localRelative(const ContextObject& store, const QString& absolute);
    [[nodiscard]] static QString localAbsolute(const ContextObject& store, const QString& relative);

    void reconcileFromContainer(Work& work, const QString& containerFolder);
    void reconcileFromStore(Work& work, const QString& localFolder);
    void settleFile(Work& work, const QString& relative, const CloudEntryInfo& cloud);
    // Brings the container's file in when the store takes it; `localKept`: this computer's version was kept aside
    // already.
    bool copyDown(Work& work, const QString& relative, const CloudEntryInfo& cloud, bool localKept = false);
    bool pushUp(Work& work, const QString& relative);
    // Keeps the local or the container's version aside; false when it could not be kept.
    [[nodiscard]] bool keepConflictCopy(Work& work, const QString& relative, bool ofLocal);
    void removeLocalGoneFromContainer(Work& work, const QString& relative);
    void scanFinished();
    // Called with mutex_ held.
    void followScans(bool follow);
    void finish(Work& work);

    SyncContext& sync_;
    iCloudKeyManagement& keys_;
    const std::shared_ptr<iCloudFileQueue> queue_;
    const StoreLookup linkedStore_;
    NotificationObserver localChanges_;
    std::shared_ptr<CloudFileSystem> observed_;
    mutable QMutex mutex_;
    // Container entries seen missing: store-relative path -> the scan ends still to see before it counts as deleted.
    QHash<QString, std::pair<QString, int>> absent_;
    bool followingScans_ = false;
    QSet<QString> uploading_;
    QSet<QString> downloading_;
    std::function<void()> activity_;
};
