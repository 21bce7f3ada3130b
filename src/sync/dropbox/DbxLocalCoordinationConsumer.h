#pragma once

#include "sync/cloud/CloudEntryInfo.h"
#include "sync/cloud/CloudError.h"
#include "sync/dropbox/CoordinationConsumer.h"

#include <QString>

#include <memory>
#include <optional>

class CloudFile;
class CloudFileSystem;
class ContextObject;
class SyncContext;

// Writes changes of the linked account's store to the cloud folder: creates folders and files, uploads changed
// files, deletes entries, keeps the upload statuses of item documents and observes what it creates. A cloud entry
// that changed since the store's journal last saw both sides agree is never overwritten or deleted from here: an
// edit yields to it (ours is kept aside, theirs comes down) and a deletion brings it back. A failed
// upload is not forgotten: the file shows "needs upload" again and stays pending in the store's journal, so the
// next reconcile sends it.
class DbxLocalCoordinationConsumer : public CoordinationConsumer {
public:
    DbxLocalCoordinationConsumer(SyncContext& sync, std::shared_ptr<CloudFileSystem> fileSystem);
    [[nodiscard]] static std::shared_ptr<CoordinationConsumer> make(SyncContext& sync,
                                                                    const std::shared_ptr<CloudFileSystem>& fileSystem);

    void createDirectory(const QString& cloudPath);
    void createFile(const QvFileInfoPtr& fileInfo);
    // The warning that the cloud space is full, shown without waiting for it.
    static void displayAlertDropboxFull();

protected:
    void create(const QvFileInfoPtr& fileInfo) override;
    void modify(const QvFileInfoPtr& fileInfo) override;
    void remove(const QvFileInfoPtr& fileInfo) override;

private:
    [[nodiscard]] QString cloudPathOf(const QvFileInfo& fileInfo) const;
    // The cloud file to write, opened or created; a file the client still holds is tried again a few times.
    [[nodiscard]] std::unique_ptr<CloudFile> openForUpload(const QString& cloudPath, bool createNew, CloudError* error);
    // Copies the local file into the cloud file (opened as `openForUpload` does when not given); on success the
    // journal and the local time follow, on failure the change waits in the journal.
    bool upload(const QString& localPath, const QString& cloudPath, int kind, std::unique_ptr<CloudFile> file,
                CloudError error);
    void markPending(const QString& localPath, const QString& cloudPath, int kind);
    // Whether the cloud holds, at or below the entry, a version this store never agreed on (a peer's edit or new
    // file), unless it holds the very bytes of `localPath`.
    [[nodiscard]] bool cloudChangedSinceAgreement(const CloudEntryInfo& entry, const QString& localPath) const;
    // A local version about to go up over a peer's newer one yields: true when the remote side takes it over.
    // `current` is the cloud entry as just looked up (nothing when there is none); `open`, the cloud file this side
    // holds, is closed before the remote side takes the peer's version.
    [[nodiscard]] bool yieldsToPeerEdit(const QString& localPath, const QString& cloudPath,
                                        const std::optional<CloudEntryInfo>& current,
                                        std::unique_ptr<CloudFile>* open = nullptr);
    void keepPeerVersion(const CloudEntryInfo& entry);

    SyncContext& sync_;
    const std::shared_ptr<CloudFileSystem> fileSystem_;
    const std::shared_ptr<ContextObject> context_;
};
