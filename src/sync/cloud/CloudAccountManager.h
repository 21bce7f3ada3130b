#pragma once

#include "sync/cloud/CloudMarker.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CloudFileSystem;
class SyncExecutor;
class UserDefaults;
class WriteBatch;

// The account of a device's cloud folder. Linking means choosing the folder: its marker gives the account (a new
// marker is written the first time), and the choice is kept in the device's settings so that the link survives a
// restart (folder and account id, so that a folder away at start-up is still the linked one). The folder's shared file
// system is made on first use after linking and shut down at unlinking.
class CloudAccountManager {
public:
    using Observer = std::function<void(bool linked)>;

    // `settingsKey` names the setting that keeps the linked folder; `protectedRoot` is a folder that the linked
    // folder may neither be nor lie in nor contain (the application's own data).
    // `settings` nullptr: the shared user defaults of the moment.
    CloudAccountManager(UserDefaults* settings, QString settingsKey, QString protectedRoot,
                        std::shared_ptr<SyncExecutor> executor);
    ~CloudAccountManager();

    // Takes up the link kept in the settings, if any (its folder may be unavailable for now).
    void restore();
    // Links the folder; false with a message the user can read when it cannot serve. Observers are told.
    [[nodiscard]] bool link(const QString& folder, QString* error = nullptr);
    // Forgets the link (the folder and its marker stay as they are); observers are told when one was linked.
    void unlink();

    [[nodiscard]] bool isLinked() const;
    [[nodiscard]] std::optional<CloudMarker::Content> linkedAccount() const;
    [[nodiscard]] QString linkedFolder() const;
    // The file system of the linked folder (a new one when there is none or the last one was shut down); nothing
    // while no folder is linked.
    [[nodiscard]] std::shared_ptr<CloudFileSystem> fileSystem();
    // The file system made last, without making one.
    [[nodiscard]] std::shared_ptr<CloudFileSystem> currentFileSystem() const;

    // Given to the file system of the linked folder, now and after every new link.
    void setDeletionGate(std::function<bool(const QStringList& removedPaths)> gate);
    // Where the folder's client notes the files it writes without waiting for the disk (none: it waits each time).
    void setWriteBatch(std::shared_ptr<WriteBatch> batch);

    void addObserver(const void* owner, Observer observer);
    void removeObserver(const void* owner);

private:
    void notify(bool linked);
    [[nodiscard]] UserDefaults& settings() const;

    UserDefaults* settings_;
    const QString settingsKey_;
    const QString protectedRoot_;
    const std::shared_ptr<SyncExecutor> executor_;
    mutable QMutex mutex_;
    QString folder_;
    std::optional<CloudMarker::Content> account_;
    std::shared_ptr<CloudFileSystem> fileSystem_;
    std::function<bool(const QStringList&)> deletionGate_;
    std::shared_ptr<WriteBatch> writeBatch_;
    QList<std::pair<const void*, Observer>> observers_;
};
