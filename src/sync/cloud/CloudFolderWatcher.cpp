/*
 * Turns change notices and a periodic tick into scans on the executor. After each scan a step
 * queued back to the application's thread matches the watched folders to those the file system now
 * knows. The watch list starts empty, so the scan asked for at construction is what first sets up
 * the notices.
 */
#include "sync/cloud/CloudFolderWatcher.h"

#include "sync/SyncExecutor.h"
#include "sync/cloud/CloudFileSystem.h"

#include <QCoreApplication>
#include <QPointer>

CloudFolderWatcher::CloudFolderWatcher(std::shared_ptr<CloudFileSystem> fileSystem, SyncExecutor& executor,
                                       std::chrono::milliseconds settle, std::chrono::milliseconds period,
                                       QObject* parent)
    : QObject(parent), fileSystem_(std::move(fileSystem)), executor_(executor) {
    settle_.setSingleShot(true);
    settle_.setInterval(settle);
    period_.setInterval(period);
    connect(&settle_, &QTimer::timeout, this, &CloudFolderWatcher::scan);
    connect(&period_, &QTimer::timeout, this, &CloudFolderWatcher::scan);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &CloudFolderWatcher::wake);
    period_.start();
    wake();
}

void CloudFolderWatcher::wake() {
    // Starting a running timer puts its timeout off: with 300 ms, notices at 0 and 200 ms give one
    // scan at 500 ms.
    settle_.start();
}

void CloudFolderWatcher::scan() {
    // The watcher may be gone before the job ends, so this is tested only back on the main thread;
    // the job's own shared pointer keeps the file system alive.
    QPointer<CloudFolderWatcher> self(this);
    executor_.post([fileSystem = fileSystem_, self] {
        fileSystem->scanNow();
        // The folders may have changed: watch the ones the scan found.
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->watchKnownFolders();
            },
            Qt::QueuedConnection);
    });
}

void CloudFolderWatcher::watchKnownFolders() {
    const QStringList wanted = fileSystem_->knownFolders();
    const QStringList watched = watcher_.directories();
    QStringList added;
    for (const QString& folder : wanted) {
        if (!watched.contains(folder))
            added << folder;
    }
    QStringList gone;
    for (const QString& folder : watched) {
        if (!wanted.contains(folder))
            gone << folder;
    }
    if (!gone.isEmpty())
        (void)watcher_.removePaths(gone);
    if (!added.isEmpty())
        (void)watcher_.addPaths(added);
}
