#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class ContextObject;

// A file-information record over a local file: its path, last modification date, size and whether it is a
// directory, as read when the record was made.
struct LocalFileInfo {
    QString path;
    QDateTime lastModified;
    qint64 size = 0;
    bool isDirectory = false;

    [[nodiscard]] static LocalFileInfo initWithFilePath(const QString& path);
};

// What a store hands over to synchronisation and asks of it. Synchronisation installs its implementation when
// it starts; the default one knows no Dropbox client and no iCloud mirror: every hand-over goes nowhere, every
// lookup fails and no completion is held back.
class SyncBridge {
public:
    // Kinds of a synchronisation event and its sides.
    enum EventKind { EventCreate = 0, EventModify = 1, EventDelete = 2 };
    enum EventSide { SideLocal = 0, SideRemote = 1 };
    // What the Dropbox client's file system says of a remote path.
    enum class RemoteLookup { Found, NotFound, Failed };

    virtual ~SyncBridge() = default;

    [[nodiscard]] static std::shared_ptr<SyncBridge> instance();
    // Replaces the implementation (nullptr restores the default one).
    static void setInstance(std::shared_ptr<SyncBridge> bridge);

    // Dropbox. The lookup of a store-relative path ("/RootUserDocument/c_…"); on failure `error` says why.
    [[nodiscard]] virtual RemoteLookup dropboxFileInfoForPath(const QString& remotePath, QString* error);
    // An event for one side of the store's coordination manager; goes nowhere while no account is linked.
    virtual void notifySystem(const std::shared_ptr<ContextObject>& store, int side, int kind,
                              const LocalFileInfo& info);
    // The full reconcile of the store's tree with Dropbox; returns when done. `keepAll` is the store's first use:
    // the implementation calls ContextObject::clearFirstUse once such a reconcile completed, never before.
    virtual void forceSync(const std::shared_ptr<ContextObject>& store, bool keepAll);
    virtual void forceDropboxSync() {}
    virtual void rebuildDropboxContext() {}
    virtual void resetDropboxContext() {}

    // iCloud. Runs exactly one of the two blocks, on any thread.
    virtual void startiCloud(const std::function<void()>& success, const std::function<void()>& failure);
    virtual void startiCloudSynchronizationWithPreviousiCloudUbiquityToken(const QByteArray& previousToken);
    // The deletion of a file of the current iCloud store, mirrored into the container.
    virtual void fileHasBeenDeletedAtURL(const QString& path);
    // The synchronisation activity counter.
    [[nodiscard]] virtual int numberCallToSetVisible() const { return 0; }
    virtual void rebuildCacheDB() {}
    // Runs the completion once the reset is done (the default runs it at once).
    virtual void resetiCloudContent(const std::function<void()>& completion);
    // Writes a device's key file, `encryptedKey` as it is, into the iCloud container's key folder at `path`;
    // true when the file was written (the default knows no container and writes nothing).
    [[nodiscard]] virtual bool pushKeyFileIntoICloud(const QString& path, const QByteArray& encryptedKey,
                                                     const QString& deviceId, const QString& deviceType,
                                                     const QString& deviceDesc, const QString& deviceUserInterface);
    // The older cloud master key of key files without a salt, as text.
    [[nodiscard]] virtual QString generateiCloudMasterKeyWithPassword(const QString& password,
                                                                      const QString& passwordType) const;
};
