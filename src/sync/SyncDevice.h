#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CloudFileSystem;
class ContextObject;
class ManualExecutor;
class SyncContext;
class UserDefaults;

// A device of its own within one process: settings, a Dropbox store folder with its journal, and the engine that
// synchronises it with a cloud folder, run step by step. The headless device driver and the tests that need
// several devices on one cloud folder are built on it. Paths given to it are relative to the store's folder
// ("/RootUserDocument/…").
class SyncDevice {
public:
    SyncDevice(const QString& home, const QString& name);
    ~SyncDevice();
    SyncDevice(const SyncDevice&) = delete;
    SyncDevice& operator=(const SyncDevice&) = delete;

    // A new engine over the same settings, store and journal file: what a quit and a new launch give.
    void restart();
    [[nodiscard]] bool link(const QString& cloudFolder, QString* error = nullptr);
    void unlink();
    // The full reconcile the store runs when its synchronisation starts; false when it could not run.
    [[nodiscard]] bool reconcile(bool firstUse, bool allowMassDeletion = false);
    // One turn of the client: a look at the cloud folder, then the work it started; answers how much ran.
    int turn();

    // The store writes a file and hands it over as its own code does (a create when the cloud lacks it).
    [[nodiscard]] bool writeFile(const QString& relative, const QByteArray& content, const QDateTime& modified = {});
    // A change made while the application did not run: nobody hears of it.
    [[nodiscard]] bool writeFileQuietly(const QString& relative, const QByteArray& content,
                                        const QDateTime& modified = {});
    [[nodiscard]] bool removeFile(const QString& relative);
    void handOver(const QString& relative, int kind);

    [[nodiscard]] QString storeFile(const QString& relative) const;
    [[nodiscard]] std::optional<QByteArray> readFile(const QString& relative) const;
    // Where versions that lost a conflict are kept.
    [[nodiscard]] QString conflictDirectory() const;
    [[nodiscard]] SyncContext& sync() const { return *sync_; }
    [[nodiscard]] const std::shared_ptr<ContextObject>& store() const { return store_; }
    [[nodiscard]] std::shared_ptr<CloudFileSystem> fileSystem() const;

    // Runs every device until none has work left; false when that takes more than `bound` rounds (changes
    // echoing between devices would never settle).
    [[nodiscard]] static bool syncUntilIdle(const QList<SyncDevice*>& devices, int bound = 30);

private:
    QString root_;
    std::unique_ptr<UserDefaults> settings_;
    std::shared_ptr<ContextObject> store_;
    std::shared_ptr<ManualExecutor> executor_;
    std::unique_ptr<SyncContext> sync_;
};
