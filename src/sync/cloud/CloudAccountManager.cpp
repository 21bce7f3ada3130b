/*
 * Keeps the link between a device and its cloud folder, in memory and in the settings, and hands
 * out one shared file system for it. link() and restore() set the folder and account, fileSystem()
 * builds the client from them on demand, and unlink() clears them all. One mutex guards this
 * state; it is released before observers run, so that they may call back into the manager.
 */
#include "sync/cloud/CloudAccountManager.h"

#include "sync/cloud/CloudFileSystem.h"

#include "platform/UserDefaults.h"
#include "sync/cloud/CloudPath.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool refuse(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

} // namespace

CloudAccountManager::CloudAccountManager(UserDefaults* settings, QString settingsKey, QString protectedRoot,
                                         std::shared_ptr<SyncExecutor> executor)
    : settings_(settings), settingsKey_(std::move(settingsKey)), protectedRoot_(std::move(protectedRoot)),
      executor_(std::move(executor)) {}

UserDefaults& CloudAccountManager::settings() const {
    return settings_ ? *settings_ : UserDefaults::sharedInstance();
}

CloudAccountManager::~CloudAccountManager() {
    // Others may still hold the shared pointer; after the shutdown their operations report the
    // folder unavailable.
    if (fileSystem_)
        fileSystem_->shutDown();
}

void CloudAccountManager::restore() {
    const QVariantMap kept = settings().dictionaryForKey(settingsKey_);
    const QString folder = kept.value(QStringLiteral("folder")).toString();
    const QString id = kept.value(QStringLiteral("accountID")).toString();
    // A missing folder or malformed id leaves the manager unlinked and the stored entry untouched.
    if (folder.isEmpty() || !CloudMarker::isValidAccountId(id))
        return;
    // The folder may be on a disk that is not mounted yet: the link stays and its file system reports the folder
    // unavailable until it is back.
    QMutexLocker lock(&mutex_);
    // No file system is made and no observer told here; the first fileSystem() call builds one.
    folder_ = folder;
    account_ = CloudMarker::Content{id, kept.value(QStringLiteral("name")).toString()};
}

bool CloudAccountManager::link(const QString& chosen, QString* error) {
    const QFileInfo info(chosen);
    if (chosen.isEmpty() || !info.isDir())
        return refuse(error, QStringLiteral("The chosen folder does not exist."));
    // Links are resolved first, so the comparisons below and the stored path use the folder's real
    // place.
    const QString folder = QDir::cleanPath(info.canonicalFilePath());
    const QString protectedRoot =
        protectedRoot_.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(protectedRoot_).absoluteFilePath());
    const QString protectedCanonical = QFileInfo(protectedRoot).canonicalFilePath();
    // Tested in both directions, against the root as spelled and with its links resolved: for a
    // root /h/data, both /h/data/x and /h are refused, while /h/other passes. A root that does not
    // exist has no canonical path, and that comparison is skipped.
    for (const QString& guarded : {protectedRoot, protectedCanonical}) {
        if (!guarded.isEmpty() && (CloudPath::isAtOrBelow(folder, guarded) || CloudPath::isAtOrBelow(guarded, folder)))
            return refuse(error,
                          QStringLiteral("The chosen folder holds quiVern's own data; please choose another one."));
    }
    QString why;
    std::optional<CloudMarker::Content> marker;
    // A marker that exists but cannot be read is refused, not replaced: a new one would give the
    // folder another account.
    if (QFileInfo::exists(CloudMarker::path(folder))) {
        marker = CloudMarker::read(folder, &why);
        if (!marker)
            return refuse(error, QStringLiteral("The chosen folder cannot be used: %1.").arg(why));
    } else {
        marker = CloudMarker::create(folder, &why);
        if (!marker)
            return refuse(error, QStringLiteral("The chosen folder cannot be written to: %1.").arg(why));
    }
    const QVariantMap kept{{QStringLiteral("folder"), folder},
                           {QStringLiteral("accountID"), marker->accountId},
                           {QStringLiteral("name"), marker->name}};
    // Saved before the state in memory changes: on failure the previous link stays in force and no
    // observer is called.
    if (!settings().setValue(settingsKey_, kept))
        return refuse(error, QStringLiteral("The link to the folder could not be saved."));
    std::shared_ptr<CloudFileSystem> previous;
    {
        QMutexLocker lock(&mutex_);
        folder_ = folder;
        account_ = std::move(marker);
        // Moved out so that the next fileSystem() call builds a client for the new folder, even
        // when the same folder is linked again.
        previous = std::move(fileSystem_);
    }
    if (previous)
        previous->shutDown();
    notify(true);
    return true;
}

void CloudAccountManager::unlink() {
    std::shared_ptr<CloudFileSystem> previous;
    {
        QMutexLocker lock(&mutex_);
        if (!account_)
            return;
        account_.reset();
        folder_.clear();
        previous = std::move(fileSystem_);
    }
    (void)settings().removeObjectForKey(settingsKey_);
    if (previous)
        previous->shutDown();
    notify(false);
}

bool CloudAccountManager::isLinked() const {
    QMutexLocker lock(&mutex_);
    return account_.has_value();
}

std::optional<CloudMarker::Content> CloudAccountManager::linkedAccount() const {
    QMutexLocker lock(&mutex_);
    return account_;
}

QString CloudAccountManager::linkedFolder() const {
    QMutexLocker lock(&mutex_);
    return folder_;
}

std::shared_ptr<CloudFileSystem> CloudAccountManager::fileSystem() {
    QMutexLocker lock(&mutex_);
    if (!account_)
        return nullptr;
    // A client once shut down stays so and has to be replaced. The lock is held from this check to
    // the assignment, so concurrent callers get the same instance.
    if (!fileSystem_ || fileSystem_->isShutDown()) {
        fileSystem_ = std::make_shared<CloudFileSystem>(folder_, account_->accountId, executor_);
        fileSystem_->setDeletionGate(deletionGate_);
        fileSystem_->setWriteBatch(writeBatch_);
    }
    return fileSystem_;
}

void CloudAccountManager::setDeletionGate(std::function<bool(const QStringList&)> gate) {
    QMutexLocker lock(&mutex_);
    deletionGate_ = std::move(gate);
    // Reaches a client already built; a later one gets the gate in fileSystem(). The manager's
    // lock is taken before the file system's.
    if (fileSystem_)
        fileSystem_->setDeletionGate(deletionGate_);
}

void CloudAccountManager::setWriteBatch(std::shared_ptr<WriteBatch> batch) {
    QMutexLocker lock(&mutex_);
    writeBatch_ = std::move(batch);
    if (fileSystem_)
        fileSystem_->setWriteBatch(writeBatch_);
}

std::shared_ptr<CloudFileSystem> CloudAccountManager::currentFileSystem() const {
    QMutexLocker lock(&mutex_);
    return fileSystem_;
}

void CloudAccountManager::addObserver(const void* owner, Observer observer) {
    QMutexLocker lock(&mutex_);
    observers_.append({owner, std::move(observer)});
}

void CloudAccountManager::removeObserver(const void* owner) {
    QMutexLocker lock(&mutex_);
    observers_.removeIf([owner](const auto& entry) { return entry.first == owner; });
}

void CloudAccountManager::notify(bool linked) {
    QList<std::pair<const void*, Observer>> observers;
    {
        QMutexLocker lock(&mutex_);
        // Observers are called from a copy, without the lock, so they may add or remove observers.
        // One removed during the round can still be called in it.
        observers = observers_;
    }
    for (const auto& entry : observers)
        entry.second(linked);
}
