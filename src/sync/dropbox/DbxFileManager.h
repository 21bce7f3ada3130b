#pragma once

#include "sync/dropbox/QvFileInfo.h"

#include <QSet>
#include <QString>

#include <memory>

class CloudFileSystem;
class ContextObject;
class DbxPathService;
class LiveLocalFileInfo;
class SyncContext;
class SyncJournal;

// The full reconcile of the linked account's store with the cloud folder: both trees are walked side by side,
// every difference becomes an event and every cloud folder and file visited gets its observer. The store's journal
// decides who wins: a side that alone changed since the last agreement wins, both changed keeps the cloud's
// version and sets the local one aside, a local-only file is deleted only when it was agreed on before and is
// unchanged (else it goes up), and a local deletion the cloud has not seen yet is carried out there. On first use
// nothing is deleted on either side and a newer local file wins. One manager serves one reconcile.
class DbxFileManager {
public:
    DbxFileManager(SyncContext& sync, std::shared_ptr<CloudFileSystem> fileSystem);

    // Reconciles the path; false (with nothing changed on either side) while the cloud folder is unavailable, or
    // when the reconcile would delete most of the store here and `allowMassDeletion` is not given (a folder
    // emptied by mistake, or the wrong folder chosen, must not take the safe with it unasked).
    bool forceSync(const QString& path, bool keepAll, bool allowMassDeletion = false);
    // Database files (an extension holding "sqlite") never travel.
    [[nodiscard]] static bool isDatabaseFile(const QString& path);
    // Whether a look at the cloud folder that found these paths gone may go on: when most of the store's agreed
    // files would be deleted here, the brake holds it until the user confirms.
    [[nodiscard]] static bool admitRemovals(SyncContext& sync, const QStringList& removedPaths);
    // The files agreed on before that the cloud folder no longer has but this store still does.
    [[nodiscard]] int countLocalDeletions() const;
    void initFirstTime();
    void reconcileDbPath(const QString& path, bool withParent, bool keepAll);
    void processNewDirectory(const QString& path);
    void processNewLocalDirectory(const QString& localPath);
    void addObserverForPathAndChildren(const QString& path);
    void addObserverForPath(const QString& path);

private:
    void notifyWithEvent(int side, int kind, const QvFileInfoPtr& fileInfo);
    void reconcileFile(const QString& cloudPath, const LiveLocalFileInfo& local, bool keepAll);
    void handleLocalOnly(const LiveLocalFileInfo& local, const QString& cloudPath, bool keepAll);

    SyncContext& sync_;
    DbxPathService& dbxPathService_;
    const std::shared_ptr<CloudFileSystem> fileSystem_;
    std::shared_ptr<ContextObject> store_;
    std::shared_ptr<SyncJournal> journal_;
};
