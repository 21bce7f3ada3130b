#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

class CloudFileSystem;
class SyncExecutor;

// Wakes the scans of a cloud folder: the system's change notices on its folders are only a hint (they are
// gathered for a short while, then one scan on the executor says what really changed), and a slow periodic scan
// catches what the notices miss. Lives on the main thread.
class CloudFolderWatcher : public QObject {
    Q_OBJECT
public:
    CloudFolderWatcher(std::shared_ptr<CloudFileSystem> fileSystem, SyncExecutor& executor,
                       std::chrono::milliseconds settle = std::chrono::milliseconds(300),
                       std::chrono::milliseconds period = std::chrono::seconds(30), QObject* parent = nullptr);

    // Asks for a scan soon.
    void wake();

private:
    void scan();
    void watchKnownFolders();

    std::shared_ptr<CloudFileSystem> fileSystem_;
    SyncExecutor& executor_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    QTimer period_;
};
