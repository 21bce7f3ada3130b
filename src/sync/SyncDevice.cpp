/*
 * Simulates a whole device inside one process. The settings and the store are made once and last
 * as long as the object, while restart() replaces the executor and the SyncContext built over
 * them. File changes are written to the store folder and handed to the coordination manager, and
 * the resulting work waits in the manual executor until turn() or reconcile() runs it.
 * syncUntilIdle() gives several devices their turns until a full round brings no more work.
 */
#include "sync/SyncDevice.h"

#include "platform/AtomicFile.h"
#include "sync/ConflictCopies.h"
#include "sync/ManualExecutor.h"
#include "sync/SyncContext.h"
#include "sync/cloud/CloudAccountManager.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxFileManager.h"
#include "sync/dropbox/DbxLocalCoordinationConsumer.h"
#include "sync/dropbox/DropboxLinkingUtil.h"
#include "sync/dropbox/LiveLocalFileInfo.h"
#include "sync/dropbox/RemoteCoordinationConsumer.h"

#include "platform/UserDefaults.h"
#include "store/stores/ContextObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Every device uses the same store name. They stay apart because each has its own root folder and
// its own context, which holds the journals and managers by store name.
const QString kStoreName = QStringLiteral("FileContextDropboxDevice");

} // namespace

// With home "/tmp/t" and name "A" the root is "/tmp/t/A", the settings are
// "/tmp/t/A/settings.plist" and the store lies in "/tmp/t/A/FileContextDropboxDevice".
SyncDevice::SyncDevice(const QString& home, const QString& name)
    : root_(QDir::cleanPath(home + QLatin1Char('/') + name)) {
    const QString directory = root_ + QLatin1Char('/') + kStoreName;
    (void)QDir().mkpath(directory + QStringLiteral("/RootUserDocument"));
    (void)QDir().mkpath(directory + QStringLiteral("/contextKeys"));
    settings_ = std::make_unique<UserDefaults>(root_ + QStringLiteral("/settings.plist"));
    store_ =
        ContextObject::contextWithName(kStoreName, name, root_, directory, directory + QStringLiteral("/contextKeys"),
                                       QString(), QString(), false, QString(), QByteArray("salt"), true);
    store_->setShareAcrossMultipleDevice(true);
    // Comes last because the engine is given the settings and the store created above.
    restart();
}

SyncDevice::~SyncDevice() = default;

void SyncDevice::restart() {
    // The old context goes first: its destructor saves the journals still waiting, and the new
    // engine has to read that state from disk.
    sync_.reset();
    executor_ = std::make_shared<ManualExecutor>();
    SyncContext::Options options;
    options.executor = executor_;
    options.settings = settings_.get();
    // Set explicitly, since an empty value would make the context fall back to the application's
    // own data root.
    options.protectedRoot = root_ + QStringLiteral("/Data");
    // The account id is ignored: whichever folder is linked, this device has only the one store.
    options.dropboxStoreForAccount = [store = store_](const QString&) { return store; };
    options.sharedStoreOpen = [] { return true; };
    options.remoteConsumerFactory = &RemoteCoordinationConsumer::make;
    options.localConsumerFactory = &DbxLocalCoordinationConsumer::make;
    sync_ = std::make_unique<SyncContext>(std::move(options));
    DropboxLinkingUtil::startDropbox(*sync_);
}

bool SyncDevice::link(const QString& cloudFolder, QString* error) {
    return DropboxLinkingUtil::linkADropboxAccountFromFolder(*sync_, cloudFolder, error);
}

void SyncDevice::unlink() {
    DropboxLinkingUtil::unlinkCurrentLinkedAccount(*sync_);
    CoordinationManager::logOut(*sync_, store_);
}

bool SyncDevice::reconcile(bool firstUse, bool allowMassDeletion) {
    const std::shared_ptr<CloudFileSystem> fs = fileSystem();
    const bool done = fs && DbxFileManager(*sync_, fs).forceSync(QStringLiteral("/"), firstUse, allowMassDeletion);
    // Drained even when the reconcile could not run. The answer is that of forceSync() alone and
    // says nothing about the work run here.
    executor_->runUntilIdle();
    return done;
}

int SyncDevice::turn() {
    if (const std::shared_ptr<CloudFileSystem> fs = sync_->accounts().currentFileSystem())
        fs->scanNow();
    return executor_->runUntilIdle();
}

bool SyncDevice::writeFile(const QString& relative, const QByteArray& content, const QDateTime& modified) {
    if (!writeFileQuietly(relative, content, modified))
        return false;
    const std::shared_ptr<CloudFileSystem> fs = fileSystem();
    // The cloud's state decides the kind, not the local one: a file new to this device is still a
    // Modify when the cloud already has that path. Without a file system it is a Create.
    handOver(relative, fs && fs->fileInfo(relative) ? CoordinationManager::Modify : CoordinationManager::Create);
    return true;
}

bool SyncDevice::writeFileQuietly(const QString& relative, const QByteArray& content, const QDateTime& modified) {
    const QString path = storeFile(relative);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    if (!AtomicFile::writeFile(path, content))
        return false;
    QFile written(path);
    // An invalid date leaves the time of the write in place. Otherwise the file is opened again,
    // because setFileTime() works only on an open file.
    return !modified.isValid() ||
           (written.open(QIODevice::ReadWrite) && written.setFileTime(modified, QFileDevice::FileModificationTime));
}

bool SyncDevice::removeFile(const QString& relative) {
    if (!QFile::remove(storeFile(relative)))
        return false;
    // Handed over after the removal, so the manager is told of a file that is already gone.
    handOver(relative, CoordinationManager::Delete);
    return true;
}

void SyncDevice::handOver(const QString& relative, int kind) {
    if (const std::shared_ptr<CoordinationManager> manager = CoordinationManager::sharedInstance(*sync_, store_))
        manager->notifySystem(CoordinationManager::LocalSide, kind,
                              LiveLocalFileInfo::initWithFilePath(storeFile(relative)));
}

QString SyncDevice::storeFile(const QString& relative) const {
    // No separator is inserted, so `relative` must begin with a slash, as in
    // "/RootUserDocument/a".
    return store_->directoryPath() + relative;
}

std::optional<QByteArray> SyncDevice::readFile(const QString& relative) const {
    QFile file(storeFile(relative));
    // A file that cannot be opened gives nullopt, which keeps it distinct from an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString SyncDevice::conflictDirectory() const {
    return ConflictCopies::directoryOf(*store_);
}

std::shared_ptr<CloudFileSystem> SyncDevice::fileSystem() const {
    return sync_->accounts().fileSystem();
}

bool SyncDevice::syncUntilIdle(const QList<SyncDevice*>& devices, int bound) {
    // A change made by the last device may reach the first only in the next round, so one device
    // being idle proves nothing; the sum of a whole round must be 0. That idle round counts
    // towards `bound`: if work last ran in round 3, success needs a bound of at least 4.
    for (int round = 0; round < bound; ++round) {
        int work = 0;
        for (SyncDevice* device : devices)
            work += device->turn();
        if (work == 0)
            return true;
    }
    return false;
}
