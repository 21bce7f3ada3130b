#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>

class CloudAccountManager;
class CloudFileSystem;
class SyncExecutor;
class UserDefaults;

// What the device knows of its iCloud account: the container is a folder the user chose, kept in the settings
// ("iCloudContainerFolder"), and the account's identity token is the id in that folder's marker, so another
// folder is another account. The container path and token are those the last lookup recorded. It also derives the
// older cloud master key that opens key files without their own salt.
class iCloudKeyManagement {
public:
    // `settings` nullptr: the shared user defaults of the moment. `protectedRoot`: the application's data, which
    // the container may not overlap. The container's callbacks run on `executor`.
    iCloudKeyManagement(UserDefaults* settings, const QString& protectedRoot, std::shared_ptr<SyncExecutor> executor);
    ~iCloudKeyManagement();
    iCloudKeyManagement(const iCloudKeyManagement&) = delete;
    iCloudKeyManagement& operator=(const iCloudKeyManagement&) = delete;

    // Makes the folder the container (a marker is written the first time); false with a readable message.
    [[nodiscard]] bool chooseContainer(const QString& folder, QString* error = nullptr);
    void forgetContainer();
    [[nodiscard]] CloudAccountManager& container() const { return *container_; }
    // The container's client while a folder is chosen; nothing otherwise.
    [[nodiscard]] std::shared_ptr<CloudFileSystem> containerFileSystem() const;

    // The token of the account the system offers now: the chosen folder's marker id, empty without one.
    [[nodiscard]] QByteArray identityToken() const;
    // The chosen folder when it is there with its marker; empty otherwise.
    [[nodiscard]] QString lookUpContainer() const;

    void setICloudPath(const QString& path, const QByteArray& token);
    [[nodiscard]] QString iCloudPath() const;
    [[nodiscard]] QByteArray ubiquityToken() const;

    // The older cloud master key as text (read only: nothing is encrypted with it any more).
    [[nodiscard]] static QString generateiCloudMasterKeyWithPassword(const QString& password,
                                                                     const QString& passwordType);
    [[nodiscard]] static int iterationsNbForPasswordType(const QString& passwordType);

private:
    std::unique_ptr<CloudAccountManager> container_;
    mutable QMutex mutex_;
    QString path_;
    QByteArray token_;
};
