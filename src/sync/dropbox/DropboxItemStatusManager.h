#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class ContextObject;
class ItemInterationController;
class SyncContext;

// An item's synchronisation badge on the Dropbox side, folded from the upload statuses of its files.
class DropboxItemStatusManager {
public:
    static constexpr int NeedsDownload = 31;
    static constexpr int Downloading = 32;
    static constexpr int NeedsUpload = 33;
    static constexpr int Uploading = 34;
    static constexpr int UpToDate = 100;

    // The first of 31, 32, 33, 34 that one of the item's files holds; 100 when none does or no account is linked.
    [[nodiscard]] static int dropboxStatusForItem(SyncContext& sync, ItemInterationController& item);
    [[nodiscard]] static bool isItemInStatus(SyncContext& sync, int status, ItemInterationController& item);
    // The same fold over a given list of local files.
    [[nodiscard]] static int statusForFiles(SyncContext& sync, const QStringList& localFiles);
    // The files of the item that count: its information file, and its icon, document and second document when it
    // has a custom card background, a document, a second document.
    [[nodiscard]] static QStringList countedFiles(ItemInterationController& item);

    // A write of the item model: an item document of a store shared across devices (not an iCloud store) without
    // a status yet becomes 33 ("needs upload") and the item's badge is told to refresh.
    static void markNeedsUpload(SyncContext& sync, const std::shared_ptr<ContextObject>& store, const QString& path);
};
