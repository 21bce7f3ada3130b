#pragma once

#include "common/FileHelpers.h"
#include "common/TestSupport.h"

#include "platform/UserDefaults.h"
#include "store/stores/ContextObject.h"
#include "sync/ManualExecutor.h"
#include "sync/SyncContext.h"
#include "sync/SyncJournal.h"
#include "sync/cloud/CloudAccountManager.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxFileManager.h"
#include "sync/dropbox/DbxLocalCoordinationConsumer.h"
#include "sync/dropbox/DropboxLinkingUtil.h"
#include "sync/dropbox/LiveLocalFileInfo.h"
#include "sync/dropbox/RemoteCoordinationConsumer.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>

// One simulated device: its own settings, store folder, journal, executor and synchronisation engine, linked to a
// cloud folder that other devices of the same test share. While "off" (not run) it hears nothing.
class SimulatedDevice {
public:
    SimulatedDevice(const QString& root, const QString& name) : root_(root + QLatin1Char('/') + name) {
        const QString storeName = QStringLiteral("FileContextDropboxShared");
        const QString directory = root_ + QLatin1Char('/') + storeName;
        EXPECT_TRUE(QDir().mkpath(directory + QStringLiteral("/RootUserDocument")));
        EXPECT_TRUE(QDir().mkpath(directory + QStringLiteral("/contextKeys")));
        settings_ = std::make_unique<UserDefaults>(root_ + QStringLiteral("/settings.plist"));
        store_ = ContextObject::contextWithName(storeName, name, root_, directory,
                                                directory + QStringLiteral("/contextKeys"), QString(), QString(), false,
                                                QString(), QByteArray("salt"), true);
        store_->setShareAcrossMultipleDevice(true);
        restart();
    }

    // A new engine over the same settings, store and journal file: what a quit and a new launch give.
    void restart() {
        sync_.reset();
        executor_ = std::make_shared<ManualExecutor>();
        SyncContext::Options options;
        options.executor = executor_;
        options.settings = settings_.get();
        options.protectedRoot = root_ + QStringLiteral("/Data");
        options.dropboxStoreForAccount = [store = store_](const QString&) { return store; };
        options.sharedStoreOpen = [] { return true; };
        options.remoteConsumerFactory = &RemoteCoordinationConsumer::make;
        options.localConsumerFactory = &DbxLocalCoordinationConsumer::make;
        sync_ = std::make_unique<SyncContext>(std::move(options));
        DropboxLinkingUtil::startDropbox(*sync_);
    }

    void link(const QString& cloud) {
        QString error;
        ASSERT_TRUE(DropboxLinkingUtil::linkADropboxAccountFromFolder(*sync_, cloud, &error)) << error.toStdString();
    }
    // The full reconcile the store runs when its synchronisation starts.
    bool reconcile(bool firstUse) {
        const bool done = DbxFileManager(*sync_, fileSystem()).forceSync(QStringLiteral("/"), firstUse);
        executor_->runUntilIdle();
        return done;
    }
    // One turn of the device's client: look at the folder, run what that started.
    int turn() {
        if (const std::shared_ptr<CloudFileSystem> fs = sync_->accounts().currentFileSystem())
            fs->scanNow();
        return executor_->runUntilIdle();
    }

    // The store writes a file and hands it over as its own code does: a create when the cloud lacks it.
    void write(const QString& relative, const QByteArray& content, const QDateTime& modified = {}) {
        writeQuietly(relative, content, modified);
        const std::shared_ptr<CloudFileSystem> fs = fileSystem();
        const int kind = fs && fs->fileInfo(relative) ? CoordinationManager::Modify : CoordinationManager::Create;
        handOver(relative, kind);
    }
    // A change made while the application did not run: nobody hears of it.
    void writeQuietly(const QString& relative, const QByteArray& content, const QDateTime& modified = {}) {
        const QString path = storeFile(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(testsupport::writeBytes(path, content));
        if (modified.isValid()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                        file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }
    void remove(const QString& relative) {
        ASSERT_TRUE(QFile::remove(storeFile(relative)));
        handOver(relative, CoordinationManager::Delete);
    }
    void handOver(const QString& relative, int kind) {
        if (const auto manager = CoordinationManager::sharedInstance(*sync_, store_))
            manager->notifySystem(CoordinationManager::LocalSide, kind,
                                  LiveLocalFileInfo::initWithFilePath(storeFile(relative)));
    }

    [[nodiscard]] QString storeFile(const QString& relative) const { return store_->directoryPath() + relative; }
    [[nodiscard]] QByteArray read(const QString& relative) const {
        QFile file(storeFile(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    [[nodiscard]] std::shared_ptr<CloudFileSystem> fileSystem() const { return sync_->accounts().fileSystem(); }
    [[nodiscard]] QStringList conflictCopies() const {
        QStringList found;
        QDirIterator it(store_->contextInfoDirectoryPath() + QStringLiteral("/Conflicts"), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next().section(QStringLiteral("/Conflicts/"), 1).section(QLatin1Char('/'), 1);
        return found;
    }
    [[nodiscard]] QByteArray conflictContent() const {
        QDirIterator it(store_->contextInfoDirectoryPath() + QStringLiteral("/Conflicts"), QDir::Files,
                        QDirIterator::Subdirectories);
        if (!it.hasNext())
            return {};
        QFile file(it.next());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    SyncContext& sync() { return *sync_; }
    [[nodiscard]] const std::shared_ptr<ContextObject>& store() const { return store_; }

private:
    QString root_;
    std::unique_ptr<UserDefaults> settings_;
    std::shared_ptr<ContextObject> store_;
    std::shared_ptr<ManualExecutor> executor_;
    std::unique_ptr<SyncContext> sync_;
};

// The files of a tree below "RootUserDocument" and "contextKeys" with their content and modification second.
inline QMap<QString, QString> treeOf(const QString& root) {
    QMap<QString, QString> files;
    for (const char* top : {"/RootUserDocument", "/contextKeys"}) {
        QDirIterator it(root + QLatin1String(top), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            files.insert(path.mid(root.size()), QString::fromUtf8(content) + QLatin1Char('@') +
                                                    QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
        }
    }
    return files;
}

// Runs every device's client until none has work left; false when that takes more than `bound` rounds (an echo
// between devices would never settle).
inline bool syncUntilIdle(std::initializer_list<SimulatedDevice*> devices, int bound = 30) {
    for (int round = 0; round < bound; ++round) {
        int work = 0;
        for (SimulatedDevice* device : devices)
            work += device->turn();
        if (work == 0)
            return true;
    }
    return false;
}
