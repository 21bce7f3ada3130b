#pragma once

#include "sync/dropbox/CoordinationConsumer.h"

#include <QString>

#include <memory>
#include <optional>

class ContextObject;
class SyncContext;

// Brings the cloud folder's version of a file or folder into the store's folder, or removes what the cloud no
// longer has. Only what fits the store's layout comes in, no file above the size cap, and no information file that
// does not read or does not name its folder's identifier; a document that cannot be its item's replaces this
// computer's version only once that is kept aside. Files are copied piece by piece, never held whole. The store's
// journal guards the local side: an edit made here that the cloud has not seen is never overwritten silently (it is
// kept as a conflict copy, or sent up instead) and a file never synchronised, or changed since, is not deleted (it
// is sent up again).
class RemoteCoordinationConsumer : public CoordinationConsumer {
public:
    // Posted (no object) for every item document written into a store by a create.
    static const QString DropboxItemDownloaded;

    RemoteCoordinationConsumer(SyncContext& sync, std::shared_ptr<ContextObject> store);
    [[nodiscard]] static std::shared_ptr<CoordinationConsumer> make(SyncContext& sync,
                                                                    const std::shared_ptr<ContextObject>& store);

protected:
    void create(const QvFileInfoPtr& fileInfo) override;
    void modify(const QvFileInfoPtr& fileInfo) override;
    void remove(const QvFileInfoPtr& fileInfo) override;

private:
    struct Target {
        QString local;
        QString cloud;
    };
    [[nodiscard]] std::optional<Target> targetFor(const QvFileInfo& fileInfo) const;
    // Reads the cloud file and writes it over the local target; false when nothing was written. A document that
    // cannot be the item's keeps the version here aside first, unless that was kept already (`localKept`).
    bool download(const Target& target, bool localKept = false);
    void removeLocalTree(const Target& target);
    void sendUp(const QString& localPath, int kind);

    SyncContext& sync_;
    const std::shared_ptr<ContextObject> context_;
};
