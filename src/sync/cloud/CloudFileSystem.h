#pragma once

#include "sync/cloud/CloudEntryInfo.h"
#include "sync/cloud/CloudError.h"
#include "sync/cloud/CloudPath.h"
#include "sync/cloud/TreeScanner.h"

#include <QHash>

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CloudFile;
class SyncExecutor;
class WriteBatch;

// The client of one linked cloud folder: a folder on disk that the user's own sync program mirrors. Paths are
// "/"-rooted below the folder and resolved as `CloudPath` says (checked, letter case of the disk, no links).
// While the folder or its marker is missing every operation fails with "unavailable" and nothing looks deleted.
//
// Observers hear of changes through the executor: a scan (`scanNow`, woken by the folder watcher or run by tests)
// reports each path that changed outside to the observers of that path and of the folders above it; the client's
// own changes are not reported by scans but announced directly: a written file twice (written, then stored), a
// created folder or a deletion once. An observer of a path hears every call. An observer of a folder and what
// lies below it chooses: batched, it hears one call for all the changes announced while an earlier call to it still
// waits, so that a thousand new files cost an observer that looks the folder over again one look, not a thousand;
// path by path, it hears every call with the path that changed, for an observer that acts on that path alone.
class CloudFileSystem : public std::enable_shared_from_this<CloudFileSystem> {
public:
    using Callback = std::function<void(const QString& changedPath)>;
    enum class Delivery { Batched, EveryPath };
    using AvailabilityHandler = std::function<void(bool available)>;
    // Asked by every scan with the paths it found gone; false holds the whole scan back (nothing is reported and
    // the next scan finds the same changes again).
    using DeletionGate = std::function<bool(const QStringList& removedPaths)>;

    CloudFileSystem(const QString& root, QString accountId, std::shared_ptr<SyncExecutor> executor);
    ~CloudFileSystem();
    CloudFileSystem(const CloudFileSystem&) = delete;
    CloudFileSystem& operator=(const CloudFileSystem&) = delete;

    [[nodiscard]] QString root() const { return root_; }
    [[nodiscard]] QString accountId() const { return accountId_; }
    [[nodiscard]] bool isAvailable(CloudError* error = nullptr) const;
    [[nodiscard]] bool isShutDown() const;
    void shutDown();
    // True once a scan of the available folder has been taken.
    [[nodiscard]] bool isFirstSyncCompleted() const;

    [[nodiscard]] std::optional<QList<CloudEntryInfo>> listFolder(const QString& path, CloudError* error = nullptr);
    [[nodiscard]] std::optional<CloudEntryInfo> fileInfo(const QString& path, CloudError* error = nullptr);
    [[nodiscard]] bool createFolder(const QString& path, CloudError* error = nullptr);
    // A file to be written at the path; an existing file of the same name (in any letter case) is opened instead.
    [[nodiscard]] std::unique_ptr<CloudFile> createFile(const QString& path, CloudError* error = nullptr);
    [[nodiscard]] std::unique_ptr<CloudFile> openFile(const QString& path, CloudError* error = nullptr);
    [[nodiscard]] bool deleteEntry(const QString& path, CloudError* error = nullptr);
    // Whether the cloud file holds the same bytes as the local file (false when either cannot be read). Two
    // versions written within one second with one size look alike otherwise.
    [[nodiscard]] bool hasSameContent(const QString& path, const QString& localPath);

    // The entry a status call found at a cloud path; nothing for anything but a folder or a regular file.
    [[nodiscard]] static std::optional<CloudEntryInfo> entryOf(const QString& cloudPath, const struct stat& st);

    void addObserver(const void* owner, const QString& path, Callback callback);
    void addObserverForPathAndDescendants(const void* owner, const QString& path, Callback callback,
                                          Delivery delivery = Delivery::Batched);
    void removeObserver(const void* owner);
    void setAvailabilityHandler(AvailabilityHandler handler);
    void setDeletionGate(DeletionGate gate);
    // Files written into the folder are noted in the batch instead of each being synced to disk before it takes its
    // name; without a batch every write waits for the disk.
    void setWriteBatch(std::shared_ptr<WriteBatch> batch);
    // Called through the executor after the callbacks of every scan of the available folder.
    void setScanHandler(std::function<void()> handler);

    // Looks at the folder now and reports what changed outside; false while the folder is unavailable.
    bool scanNow();
    // The folders of the last reading (the root included), for the watcher that wakes the scans.
    [[nodiscard]] QStringList knownFolders() const;

private:
    friend class CloudFile;
    struct Observer {
        const void* owner;
        QString key;
        bool descendants;
        Callback callback;
        // Batched observers only: set while a call to the observer waits on the executor.
        std::shared_ptr<std::atomic<bool>> waiting;
        // The order of registration, in which the observers of one change are called.
        quint64 sequence = 0;
    };

    std::optional<CloudPath::Resolved> resolveAvailable(const QString& path, CloudError* error) const;
    // The file at the path, held open until the returned object goes; `mustExist` refuses a path not there yet.
    std::unique_ptr<CloudFile> openResolved(const QString& path, bool mustExist, CloudError* error);
    // Writes the file a `CloudFile` opened, at the place its path was resolved to as it was opened.
    bool writeFromLocalFile(const CloudFile& file, const QString& localPath, CloudError* error, CloudEntryInfo* entry);
    void release(const QString& key);
    // Posts the callbacks of a change at `path`, `times` times each; called with mutex_ held.
    void announce(const QString& path, int times);
    void setAvailable(bool available);
    // Whether the files were found alike by an earlier reading and neither has changed since.
    [[nodiscard]] bool knownAlike(const QString& path, const QString& localPath);
    // Makes the folders from `firstMissing` down to `folder` (cloud paths, the first a part of the second), telling
    // the first one it made (empty when all were there); false with errno set when one cannot be made.
    [[nodiscard]] bool makeFolders(const QString& firstMissing, const QString& folder, QString* firstMade);
    // Takes the folders the client made from `made` down (nothing when empty) into the index and the last reading.
    void adoptFolders(const QString& made);
    // Tells the folder index of an entry the client made or removed (a "/"-rooted cloud path).
    void noteCreated(const QString& cloudPath);
    void noteRemoved(const QString& cloudPath);
    static QString openKey(const QString& cloudPath) { return CloudPath::folded(cloudPath); }

    // What the kernel tells of a file's state: any write to it, or a change of its times, gives another stamp (the
    // change time moves with every change and cannot be set back).
    struct MarkerStamp {
        bool present;
        quint64 device;
        quint64 inode;
        qint64 size;
        qint64 modified;
        qint64 modifiedNs;
        qint64 changed;
        qint64 changedNs;
        bool operator==(const MarkerStamp&) const = default;
    };

    const QString root_;
    const QString accountId_;
    static MarkerStamp stampOf(bool present, const struct stat& st);
    // The marker file as last found holding this account.
    mutable std::optional<MarkerStamp> markerStamp_;
    // For each cloud path (lowered), the stamps of the cloud file and of the local file the last time a reading of
    // both found the same bytes: while both stamps stay, neither file was touched and they need not be read again.
    QHash<QString, std::pair<MarkerStamp, MarkerStamp>> sameContent_;
    const std::shared_ptr<SyncExecutor> executor_;
    mutable QRecursiveMutex mutex_;
    TreeScanner scanner_;
    // Cleared by every scan, kept up to date by the client's own changes.
    mutable CloudPath::FolderIndex index_;
    // By the path they observe, so that a change looks up the observers of its path and of the folders above it
    // instead of going through every observer (there is one for each file of the folder).
    QMultiHash<QString, Observer> observers_;
    quint64 observerSequence_ = 0;
    QSet<QString> open_;
    AvailabilityHandler availabilityHandler_;
    std::function<void()> scanHandler_;
    DeletionGate deletionGate_;
    std::shared_ptr<WriteBatch> writeBatch_;
    bool available_ = true;
    bool firstSyncCompleted_ = false;
    bool shutDown_ = false;
};
