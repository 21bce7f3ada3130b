#pragma once

#include "sync/dropbox/LiveLocalFileInfo.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

class ContextObject;
class SyncContext;

// The registry of a device's Dropbox side: cloud paths mapped to files of the linked account's store, the cloud
// observer registered for each path, the upload-status table behind the item badges and the guard that keeps
// the two calls following an own upload from touching that table.
//
// Status keys are absolute local paths; the same path followed by "first" marks that the first call after an
// upload came (its value is always 0). Codes: 32 downloading, 33 needs upload, 34 uploading.
class DbxPathService {
public:
    // An observer object registered with the cloud client; the registry keeps it alive.
    using ObserverHandle = std::shared_ptr<void>;

    explicit DbxPathService(SyncContext& sync);

    // The store the last path mapping used.
    [[nodiscard]] std::shared_ptr<ContextObject> context() const;

    // The store file for a cloud path ("/" is the store's folder); nothing when nothing is there or the path is
    // refused (see `localPathForCloudPath`). `found`, when given, receives what the lookup found of the file.
    [[nodiscard]] std::shared_ptr<LiveLocalFileInfo> findByPath(const QString& cloudPath, struct stat* found = nullptr);
    // The entries of the store folder for a cloud folder path; empty when it is missing or a file.
    [[nodiscard]] QList<std::shared_ptr<LiveLocalFileInfo>> findExistingforParentPath(const QString& cloudPath);
    // The store file a cloud path names, in the tree's letter case and always inside the store's folder: a path
    // with an empty, ".", ".." component, NUL or "\" gives nothing.
    [[nodiscard]] static std::optional<QString> localPathForCloudPath(const QString& storeDirectory,
                                                                      const QString& cloudPath);

    // The cloud path of a file of the store's folder ("/" for the folder itself); a path outside the folder is
    // taken as a cloud path already and given back as it is.
    [[nodiscard]] static QString cloudPathForLocalPath(const QString& storeDirectory, const QString& path);

    void setStatusValue(int value, const QString& key);
    [[nodiscard]] std::optional<int> getStatusValueForKey(const QString& key) const;
    void removeStatusValueForKey(const QString& key);
    void removeAllStatus();
    // A copy of the whole table.
    [[nodiscard]] QHash<QString, int> statusTable() const;

    void setObserver(ObserverHandle observer, const QString& cloudPath);
    [[nodiscard]] ObserverHandle getObserverForPath(const QString& cloudPath) const;
    // Removes every registered observer from the cloud client and forgets them.
    void removeAllObserver();

    void fileHasBeenRemodified(const QString& localPath);
    [[nodiscard]] bool isFileRemodified(const QString& localPath);

    // Whether the file is one of an item's documents ("item-info.plist", "icon", "file", "file2").
    [[nodiscard]] static bool isItemDocument(const QString& path);
    // The item id of one of its files: the name of the folder above, less "i_".
    [[nodiscard]] static QString itemIdForPath(const QString& path);

private:
    [[nodiscard]] std::shared_ptr<ContextObject> mappingStore();

    SyncContext& sync_;
    mutable QMutex contextMutex_;
    std::shared_ptr<ContextObject> context_;
    mutable QMutex statusMutex_;
    QHash<QString, int> statusOfDropboxFile_;
    mutable QMutex observerMutex_;
    QHash<QString, ObserverHandle> observerRegisteredInDropbox_;
    mutable QMutex guardMutex_;
    QHash<QString, int> remodifiedFile_;
};
