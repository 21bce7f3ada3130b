#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

class iCloudLocalSynchronizationManager;

// The synchronisation status of the items of the category shown: each item file's state, read from the mirror
// (copies waiting or under way, local changes not yet in the container) and from conflicting versions the sync
// client left beside the file, folded into one status per item. Every change of an item's status is announced with
// "StatusItemChanged". Conflicting versions are resolved in favour of the current one: they are moved to the
// store's conflict area, so nothing of them is lost, and removed from the container.
class iCloudItemStatusManager {
public:
    enum Status {
        NeedsDownload = 31,
        Downloading = 32,
        NeedsUpload = 33,
        Uploading = 34,
        InConflict = 40,
        UpToDate = 100
    };
    struct FileState {
        bool downloaded = true;
        bool downloading = false;
        bool uploaded = true;
        bool uploading = false;
        bool conflicts = false;
    };

    explicit iCloudItemStatusManager(iCloudLocalSynchronizationManager& mirror);

    // The first rule that holds: 31 a file not downloaded, 32 downloading, 34 uploading, 33 not uploaded, 40 in
    // conflict; 100 otherwise (also for no file).
    [[nodiscard]] static int foldStatus(const QList<FileState>& files);

    // Follows the category when it lives in the linked iCloud store; otherwise nothing is followed.
    void refreshStatusForCategory(const QString& categoryId);
    void stopQuery();
    [[nodiscard]] bool isQuerying() const;
    // 100 for an item without entry or while nothing is followed.
    [[nodiscard]] int iCloudStatusForItem(const QString& itemId) const;
    // Evaluates again and announces the items whose status changed since the last evaluation.
    void refreshItemStatus();
    // Moves the conflicting versions of a container file to the conflict area and removes them from the container.
    void solveConflictInKeepingCurrentVersionForURL(const QString& containerPath);

private:
    [[nodiscard]] QHash<QString, int> evaluate();

    iCloudLocalSynchronizationManager& mirror_;
    mutable QMutex mutex_;
    // The container folder of the category followed ("/RootUserDocument/c_<id>"), when one is.
    std::optional<QString> query_;
    QHash<QString, int> table_;
};
