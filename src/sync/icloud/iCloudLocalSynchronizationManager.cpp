/*
 * Keeps the linked store's folder and the iCloud container alike in both directions. A start
 * queues one reconcile() over both sides; after that, container changes arrive at
 * presentedSubitemDidChangeAtURL(), and local ones go through the file queue. The work takes its
 * store, container and journal from prepare(), compares both sides with the state the journal last
 * agreed on, and moves files with copyDown() or pushUp(); finish() then saves the journal. The
 * container's path and token must be recorded before the start. The mutex guards the observed
 * container, the transfer sets and the waiting absences.
 */
#include "sync/icloud/iCloudLocalSynchronizationManager.h"
#include "sync/icloud/iCloudSynchronisationManager.h"

#include "sync/StoreFileWriter.h"
#include "sync/StoreLayout.h"
#include "sync/SyncContext.h"
#include "sync/cloud/CloudFile.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/cloud/CloudPath.h"
#include "sync/dropbox/DbxDirectoryPathListener.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudFileQueue.h"
#include "sync/icloud/iCloudKeyManagement.h"

#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "store/services/ShellServices.h"
#include "store/stores/ContextObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kRoot = QStringLiteral("RootUserDocument");
// The key folder has one name in the container and another in the store, while the document folder
// has the same name on both sides.
const QString kCloudKeys = QStringLiteral("iCloudKeys");
const QString kLocalKeys = QStringLiteral("contextKeys");
const QString kSynchInfo = QStringLiteral("synchInfo");
const QString kTokenKey = QStringLiteral("ubiquityToken");

// The path with its first component replaced, when that component is `from` (in any letter case); empty otherwise.
QString swapTop(const QString& path, const QString& from, const QString& to) {
    // Only the first component is compared, so a deeper folder of the same name is left alone.
    // With `from` "iCloudKeys" and `to` "contextKeys", "/ICLOUDKEYS/a" is led to "contextKeys" and
    // "/Other/a" gives an empty result.
    const std::optional<QStringList> parts = CloudPath::components(path);
    if (!parts || parts->isEmpty() || parts->first().compare(from, Qt::CaseInsensitive) != 0)
        return {};
    QStringList mapped = *parts;
    mapped.first() = to;
    return CloudPath::join(mapped);
}

// Hidden names and the versions a sync client leaves beside a file it could not merge are not mirrored (the item
// status resolves the latter).
bool isHiddenName(const QString& path) {
    return path.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.')) ||
           DbxDirectoryPathListener::isConflictedCopy(path);
}

// A state is made of size and modification time only; the content is not read to compare two
// versions.
SyncJournal::State stateOfLocal(const QString& absolute) {
    const QFileInfo info(absolute);
    return SyncJournal::State::of(info.size(), info.lastModified());
}

SyncJournal::State stateOfCloud(const CloudEntryInfo& entry) {
    return SyncJournal::State::of(entry.size, entry.modified);
}

// A container file opened for reading piece by piece, with the file kept open (and so held) while it is read;
// nothing when it cannot be read or is larger than `limit` bytes.
struct ContainerReading {
    std::unique_ptr<CloudFile> file;
    // Declared after `file` so that it is destroyed first: the reader goes before the hold on the
    // container file does.
    std::unique_ptr<QFile> content;
};

std::optional<ContainerReading> openContainerFile(CloudFileSystem& container, const QString& path, qint64 limit) {
    CloudError error;
    ContainerReading reading;
    reading.file = container.openFile(path, &error);
    reading.content = reading.file ? reading.file->openForReading(limit, &error) : nullptr;
    if (!reading.content) {
        QV_LOG(QStringLiteral("Cannot read %1 in iCloud: %2").arg(path, error.message));
        return std::nullopt;
    }
    return reading;
}

} // namespace

const QString iCloudLocalSynchronizationManager::iCloudItemDownloaded = QStringLiteral("iCloudItemDownloaded");

iCloudLocalSynchronizationManager::iCloudLocalSynchronizationManager(SyncContext& sync, iCloudKeyManagement& keys,
                                                                     std::shared_ptr<iCloudFileQueue> queue,
                                                                     StoreLookup linkedStore)
    : sync_(sync), keys_(keys), queue_(std::move(queue)), linkedStore_(std::move(linkedStore)) {}

iCloudLocalSynchronizationManager::~iCloudLocalSynchronizationManager() {
    // The container knows this object by its plain address, so it has to be taken off as an
    // observer before it goes.
    stopiCloudSynchronization();
}

// ---- start and stop -------------------------------------------------------------------------------------------

void iCloudLocalSynchronizationManager::startiCloudWithSuccessBlock(const std::function<void()>& success,
                                                                    const std::function<void()>& failure) {
    // Records what it finds, including nothing. The synchronisation start below reads the recorded
    // token, so a lookup has to come before it.
    const QString path = keys_.lookUpContainer();
    keys_.setICloudPath(path, path.isEmpty() ? QByteArray() : keys_.identityToken());
    if (!path.isEmpty()) {
        if (success)
            success();
    } else if (failure) {
        failure();
    }
}

void iCloudLocalSynchronizationManager::startiCloudSynchronizationWithPreviousiCloudUbiquityToken(
    const QByteArray& previousToken) {
    const std::shared_ptr<CloudFileSystem> fileSystem = keys_.containerFileSystem();
    // This is the token the last lookup recorded, not one asked for now; after a failed lookup it
    // is empty and the mirror stays off.
    const QByteArray current = keys_.ubiquityToken();
    if (!fileSystem || current.isEmpty() || !fileSystem->isAvailable()) {
        QV_LOG(QStringLiteral("The iCloud mirror does not start: no container is available"));
        return;
    }
    if (previousToken != current) {
        // An empty previous token means no account was known before, so nothing has changed that
        // the user must be told. The token is stored and the folders are made in that case too.
        if (!previousToken.isEmpty()) {
            const auto tr = [](const char* text) { return QCoreApplication::translate("iCloud", text); };
            const QString title = tr("Your iCloud account has changed");
            const QString message =
                tr("A different iCloud account was linked to your device. Now you will see in quiVern the new "
                   "account's content.\nIf you want to access again your old iCloud's data, you have to connect "
                   "your other iCloud account in your device's settings.");
            const QString ok = tr("OK");
            const auto show = [title, message, ok] {
                ShellServices::instance()->displayInformationWithTitle(title, message, {ok}, false, {});
            };
            // The message has to be shown on the main thread, whichever thread starts the mirror.
            if (MainQueue::isMainThread())
                show();
            else
                MainQueue::async(show);
        }
        (void)sync_.settings().setValue(kTokenKey, current);
        for (const QString& folder : {kCloudKeys, kRoot, kSynchInfo})
            (void)fileSystem->createFolder(QLatin1Char('/') + folder);
    }
    // Has to come before the post below: it starts the queue, and a stopped queue drops what it is
    // given.
    startFilePresenter();
    std::weak_ptr<iCloudLocalSynchronizationManager> weak = weak_from_this();
    // The closures hold the mirror weakly, so waiting work does not keep it alive and does nothing
    // once it is gone.
    queue_->post([weak] {
        if (const auto self = weak.lock())
            (void)self->reconcile();
    });
    localChanges_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::iCloudFileUpdatedLocally, [weak](const Notification& notification) {
            if (const auto self = weak.lock())
                self->fileUpdatedLocally(notification.object.toString());
        });
}

void iCloudLocalSynchronizationManager::startFilePresenter() {
    // Starting again also discards work left from an earlier start, since the queue's generation
    // moves on.
    queue_->start();
    std::shared_ptr<CloudFileSystem> fileSystem = keys_.containerFileSystem();
    QMutexLocker lock(&mutex_);
    // On a restart the observer comes off the earlier container first; otherwise changes there
    // would still be reported here.
    if (observed_) {
        observed_->removeObserver(this);
        observed_->setScanHandler({});
    }
    observed_ = std::move(fileSystem);
    // Absences noted before this start must not be confirmed by scans of what may be another
    // container.
    absent_.clear();
    followingScans_ = false;
    if (!observed_)
        return;
    std::weak_ptr<iCloudLocalSynchronizationManager> weak = weak_from_this();
    // Each changed path is settled on its own, so every one of them must be heard.
    observed_->addObserverForPathAndDescendants(
        this, QStringLiteral("/"),
        [weak](const QString& path) {
            if (const auto self = weak.lock())
                self->presentedSubitemDidChangeAtURL(path);
        },
        CloudFileSystem::Delivery::EveryPath);
}

// Called with the mutex held, as it reads the observed container and sets the flag that gives a
// new absence its count.
void iCloudLocalSynchronizationManager::followScans(bool follow) {
    // Scans are followed only while an absence waits for its confirmation, so that an idle container costs nothing.
    followingScans_ = follow && observed_;
    if (!observed_)
        return;
    if (!follow) {
        observed_->setScanHandler({});
        return;
    }
    std::weak_ptr<iCloudLocalSynchronizationManager> weak = weak_from_this();
    observed_->setScanHandler([weak] {
        if (const auto self = weak.lock())
            self->scanFinished();
    });
}

void iCloudLocalSynchronizationManager::stopiCloudSynchronization() {
    // The queue stops first, so work still waiting is dropped while the observers are taken off.
    // Calling this when nothing runs does no harm, and the destructor relies on that.
    queue_->stop();
    localChanges_.reset();
    QMutexLocker lock(&mutex_);
    if (observed_) {
        observed_->removeObserver(this);
        observed_->setScanHandler({});
        observed_.reset();
    }
    absent_.clear();
    followingScans_ = false;
}

// Unlike a plain stop, this also marks the store as not in synch and turns the setting off. The
// setting is written directly, so no container lookup and no "REFRESH_DB" follow.
void iCloudLocalSynchronizationManager::stopiCloudWithCompletionBlock(const std::function<void()>& completion) {
    stopiCloudSynchronization();
    if (const std::shared_ptr<ContextObject> store = linkedStore())
        store->setIsInSynch(false);
    IcloudSettingManager::writeSetting(sync_.settings(), false);
    if (completion)
        completion();
}

void iCloudLocalSynchronizationManager::addOperationBlockInFileAccessQueue(std::function<void()> work) {
    // Dropped without notice while the mirror is stopped, and held while it is paused.
    queue_->post(std::move(work));
}

void iCloudLocalSynchronizationManager::pauseOperationInFileAccessQueue() {
    queue_->suspend();
}

void iCloudLocalSynchronizationManager::restartOperationInFileAccessQueue() {
    queue_->resume();
}

bool iCloudLocalSynchronizationManager::isRunning() const {
    return queue_->isRunning();
}

void iCloudLocalSynchronizationManager::setActivityHandler(std::function<void()> handler) {
    QMutexLocker lock(&mutex_);
    activity_ = std::move(handler);
}

// ---- paths ----------------------------------------------------------------------------------------------------

bool iCloudLocalSynchronizationManager::inScopeURL(const QString& path) {
    // The name is looked for anywhere in the path, so a file whose own name contains it is left
    // out as well.
    return !path.contains(kSynchInfo, Qt::CaseInsensitive);
}

// A key path changes its first folder: a file under "iCloudKeys" belongs under "contextKeys". A
// document path keeps its folders, and only the spelling of the first is made uniform. A path
// under neither gives an empty result, which callers take as not mirrored.
QString iCloudLocalSynchronizationManager::localPathForiCloudPath(const QString& containerPath) {
    const QString key = swapTop(containerPath, kCloudKeys, kLocalKeys);
    return key.isEmpty() ? swapTop(containerPath, kRoot, kRoot) : key;
}

QString iCloudLocalSynchronizationManager::iCloudPathForLocalPath(const QString& localRelative) {
    const QString key = swapTop(localRelative, kLocalKeys, kCloudKeys);
    return key.isEmpty() ? swapTop(localRelative, kRoot, kRoot) : key;
}

// With the store in "/data/s", "/data/s/RootUserDocument/c_A" gives "/RootUserDocument/c_A", with
// the leading slash that localAbsolute() needs. The slash added for the test keeps "/data/s2" from
// counting as inside. Paths outside the two mirrored folders give an empty result.
QString iCloudLocalSynchronizationManager::localRelative(const ContextObject& store, const QString& absolute) {
    const QString directory = QDir::cleanPath(store.directoryPath());
    const QString cleaned = QDir::cleanPath(absolute);
    if (!cleaned.startsWith(directory + QLatin1Char('/')))
        return {};
    const QString relative = cleaned.mid(directory.size());
    return iCloudPathForLocalPath(relative).isEmpty() ? QString() : relative;
}

QString iCloudLocalSynchronizationManager::localAbsolute(const ContextObject& store, const QString& relative) {
    return QDir::cleanPath(store.directoryPath()) + relative;
}

int iCloudLocalSynchronizationManager::numberOfItemFileInICloudURL(const QString& directory) {
    int count = 0;
    const QFileInfoList entries =
        QDir(directory).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Links are not followed, so a link to a parent folder cannot make the count run in
        // circles.
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            count += numberOfItemFileInICloudURL(entry.filePath());
        else if (DbxPathService::isItemDocument(entry.fileName()))
            ++count;
    }
    return count;
}

std::shared_ptr<ContextObject> iCloudLocalSynchronizationManager::linkedStore() const {
    return linkedStore_ ? linkedStore_() : nullptr;
}

std::shared_ptr<CloudFileSystem> iCloudLocalSynchronizationManager::container() const {
    return keys_.containerFileSystem();
}

qint64 iCloudLocalSynchronizationManager::largestCloudFile() const {
    return sync_.largestCloudFile();
}

std::shared_ptr<SyncJournal> iCloudLocalSynchronizationManager::journal() const {
    return sync_.journalForStore(linkedStore());
}

bool iCloudLocalSynchronizationManager::isTransferring(const QString& localRelative, bool upload) const {
    QMutexLocker lock(&mutex_);
    // Transfers are entered in lower case, so the answer does not depend on how the caller spells
    // the path.
    return (upload ? uploading_ : downloading_).contains(localRelative.toLower());
}

// Gathers all that a step needs, or nothing when a part is missing or the container is away.
// Callers then leave without touching either side, so an absent container is not mistaken for an
// empty one.
std::optional<iCloudLocalSynchronizationManager::Work> iCloudLocalSynchronizationManager::prepare() const {
    Work work;
    work.store = linkedStore();
    work.container = keys_.containerFileSystem();
    work.journal = sync_.journalForStore(work.store);
    if (!work.store || !work.container || !work.journal || !work.container->isAvailable())
        return std::nullopt;
    // Read once, so that one pass judges all its files by the same rule even though reconcile()
    // clears the mark at its end.
    work.firstUse = work.store->isInFirstUse();
    return work;
}

void iCloudLocalSynchronizationManager::finish(Work& work) {
    (void)work.journal->save();
    // Copied out and called without the mutex, so the handler may ask isTransferring() or set
    // another handler.
    std::function<void()> activity;
    {
        QMutexLocker lock(&mutex_);
        activity = activity_;
    }
    if (activity)
        activity();
}

// ---- copies ---------------------------------------------------------------------------------------------------

bool iCloudLocalSynchronizationManager::copyDown(Work& work, const QString& relative, const CloudEntryInfo& cloud,
                                                 bool localKept) {
    // What the container holds comes in only in the store's shape, as the cloud folder's files do.
    if (!StoreLayout::admits(relative, false))
        return false;
    // Entered before the file is opened and removed after the write, whether or not it worked, so
    // a failed copy does not leave the item shown as downloading.
    const QString key = relative.toLower();
    {
        QMutexLocker lock(&mutex_);
        downloading_.insert(key);
    }
    sync_.syncManager().setNetworkActivityIndicatorVisible(true); // the outline shows a transfer under way
    // Copied in pieces, never held whole; a file above the cap stays out of the store.
    const qint64 limit = StoreLayout::limitFor(relative, sync_.largestCloudFile());
    const std::optional<ContainerReading> reading = openContainerFile(*work.container, cloud.path, limit);
    const QString absolute = localAbsolute(*work.store, relative);
    QString error;
    bool written = false;
    qint64 size = 0;
    if (reading && StoreLayout::isPropertyList(relative)) {
        // An information or key file must read and describe what its folder names before it replaces anything.
        const std::optional<QByteArray> bytes =
            StoreLayout::readInformationFile(*reading->content, relative, limit, &error);
        // The file is written with the container's modification time, so the two sides compare as
        // equal afterwards.
        written = bytes && StoreFileWriter::writeFile(*work.store, absolute, *bytes, cloud.modified, &error);
        size = bytes ? bytes->size() : 0;
    } else if (reading && (localKept || StoreFileWriter::keepDocumentBeforeUnreadableReplacement(
                                            *work.store, absolute, relative, *reading->content))) {
        written = StoreFileWriter::copyFile(*work.store, absolute, *reading->content, limit, cloud.modified, &error);
        // The reader stands at the end of what was copied, which gives the real size even if the
        // file changed after it was listed.
        size = written ? reading->content->pos() : 0;
    }
    sync_.syncManager().setNetworkActivityIndicatorVisible(false);
    {
        QMutexLocker lock(&mutex_);
        downloading_.remove(key);
    }
    // The journal is left alone here, so it still tells the next comparison what both sides last
    // agreed on.
    if (!written) {
        QV_LOG(QStringLiteral("%1 was not copied from iCloud: %2").arg(relative, error));
        return false;
    }
    // Records the state just written here. A pending change for this path is settled by it and
    // goes as well.
    work.journal->recordSynchronised(relative, SyncJournal::State::of(size, cloud.modified));
    work.journal->removePending(relative);
    return true;
}

// Sends the local file to the container and marks both sides as agreed. The path shown as
// uploading is the store's own, which isTransferring() is asked with, even where the container
// uses another name.
bool iCloudLocalSynchronizationManager::pushUp(Work& work, const QString& relative) {
    const QString key = relative.toLower();
    const QString absolute = localAbsolute(*work.store, relative);
    {
        QMutexLocker lock(&mutex_);
        uploading_.insert(key);
    }
    CloudError error;
    sync_.syncManager().setNetworkActivityIndicatorVisible(true);
    std::unique_ptr<CloudFile> file = work.container->createFile(iCloudPathForLocalPath(relative), &error);
    const bool written = file && file->writeFromLocalFile(absolute, &error);
    // Let go before the path stops counting as uploading and before the journal takes the copy as
    // done.
    file.reset();
    sync_.syncManager().setNetworkActivityIndicatorVisible(false);
    {
        QMutexLocker lock(&mutex_);
        uploading_.remove(key);
    }
    if (!written) {
        // Stays pending: the next change or start sends it.
        QV_LOG(QStringLiteral("%1 was not copied to iCloud: %2").arg(relative, error.message));
        work.journal->addPending(relative, SyncJournal::Modify);
        // Only a container that went away makes the whole pass incomplete. A file refused for
        // another reason stays pending, but does not hold back the end of the first use.
        if (error.code == CloudError::Unavailable)
            work.complete = false;
        return false;
    }
    work.journal->recordSynchronised(relative, stateOfLocal(absolute));
    work.journal->removePending(relative);
    return true;
}

// Answers whether the copy was really made; callers replace or delete a version only on true.
bool iCloudLocalSynchronizationManager::keepConflictCopy(Work& work, const QString& relative, bool ofLocal) {
    const qint64 limit = sync_.largestCloudFile();
    if (ofLocal) {
        // The store's own file: whatever its size now, it is kept whole.
        QFile local(localAbsolute(*work.store, relative));
        // The larger of size and cap is allowed: with a cap of 100 MB, a local file of 150 MB is
        // read with a limit of 150 MB, one of 20 MB with a limit of 100 MB.
        return local.open(QIODevice::ReadOnly) &&
               !StoreFileWriter::keepConflictCopy(*work.store, local, std::max(local.size(), limit), relative,
                                                  StoreFileWriter::Origin::Here)
                    .isEmpty();
    }
    const std::optional<ContainerReading> reading =
        openContainerFile(*work.container, iCloudPathForLocalPath(relative), limit);
    // The container's version is held to the cap, so a larger one is not kept and the caller
    // leaves it where it is.
    return reading && !StoreFileWriter::keepConflictCopy(*work.store, *reading->content, limit, relative,
                                                         StoreFileWriter::Origin::Cloud)
                           .isEmpty();
}

// Both sides hold the file: the journal says which one changed since they last agreed.
void iCloudLocalSynchronizationManager::settleFile(Work& work, const QString& relative, const CloudEntryInfo& cloud) {
    // Both states are taken before anything is copied, so the decision rests on what each side
    // held on entry.
    const SyncJournal::State local = stateOfLocal(localAbsolute(*work.store, relative));
    const SyncJournal::State remote = stateOfCloud(cloud);
    switch (work.journal->compare(relative, local, remote)) {
    case SyncJournal::Verdict::Same:
        // Nothing is copied, but the agreement is written down. Without it, a later disappearance
        // on one side could not be told from a file the other side never had.
        work.journal->recordSynchronised(relative, local);
        work.journal->removePending(relative);
        return;
    case SyncJournal::Verdict::LocalChanged:
        (void)pushUp(work, relative);
        return;
    case SyncJournal::Verdict::CloudChanged:
        (void)copyDown(work, relative, cloud);
        return;
    case SyncJournal::Verdict::BothChanged:
        break;
    }
    // The version that loses is kept aside first; when that fails both stay as they are, to be settled later.
    if (work.firstUse && remote.modified < local.modified) {
        // First use: the newer local file goes up; the container's version is kept aside.
        if (keepConflictCopy(work, relative, false))
            (void)pushUp(work, relative);
        return;
    }
    // The container's version wins here, on first use also when both times are equal. For example,
    // on first use a local file of 10:05 goes up over one of 10:00, while in later use the 10:00
    // version comes down and the 10:05 one is kept aside. The last argument tells copyDown() that
    // the local version is already kept.
    if (keepConflictCopy(work, relative, true))
        (void)copyDown(work, relative, cloud, true);
}

// ---- reconcile ------------------------------------------------------------------------------------------------

bool iCloudLocalSynchronizationManager::reconcile() {
    // Settles both sides in two passes. The container's pass handles each file it lists, whether
    // or not it is here; the store's pass is then left with local files the container lacks, which
    // are either sent up or taken as deleted elsewhere.
    std::optional<Work> work = prepare();
    if (!work)
        return false;
    // The container's first reading is taken before anything is compared with it, so that later scans report
    // only what changed after this reconcile.
    if (!work->container->isFirstSyncCompleted() && !work->container->scanNow())
        return false;
    for (const QString& folder : {kCloudKeys, kRoot}) {
        (void)work->container->createFolder(QLatin1Char('/') + folder);
        // The folder is created first because a listing that fails marks the whole pass as
        // incomplete.
        reconcileFromContainer(*work, QLatin1Char('/') + folder);
    }
    for (const QString& folder : {kLocalKeys, kRoot})
        reconcileFromStore(*work, QLatin1Char('/') + folder);
    // The container may have gone away in the middle, so it is asked once more. An incomplete pass
    // keeps the first use, under which a missing file is not taken for a deleted one.
    work->complete = work->complete && work->container->isAvailable();
    if (work->complete)
        work->store->clearFirstUse();
    // The journal is saved even after an incomplete pass, so the files already settled are not
    // judged afresh.
    finish(*work);
    return work->complete;
}

void iCloudLocalSynchronizationManager::reconcileFromContainer(Work& work, const QString& containerFolder) {
    CloudError error;
    const std::optional<QList<CloudEntryInfo>> entries = work.container->listFolder(containerFolder, &error);
    if (!entries) {
        QV_LOG(QStringLiteral("Cannot list %1 in iCloud: %2").arg(containerFolder, error.message));
        // The folder is skipped rather than taken as empty, and the first use is not ended on such
        // a reading.
        work.complete = false;
        return;
    }
    for (const CloudEntryInfo& entry : *entries) {
        const QString relative = localPathForiCloudPath(entry.path);
        if (relative.isEmpty() || isHiddenName(entry.path) || !inScopeURL(entry.path))
            continue;
        const QString absolute = localAbsolute(*work.store, relative);
        const QFileInfo local(absolute);
        if (entry.isFolder) {
            // A folder outside the store's layout is passed over with all it contains. One that
            // fits is made here first, so that the files below it have a place to go.
            if (!StoreLayout::admits(relative, true) ||
                (!local.isDir() && !StoreFileWriter::makeFolder(*work.store, absolute)))
                continue;
            reconcileFromContainer(work, entry.path);
            continue;
        }
        // A link or a folder in the place of a file is left alone: a write through a link would
        // land elsewhere.
        if (local.isSymLink() || local.isDir())
            continue;
        if (local.exists()) {
            settleFile(work, relative, entry);
            continue;
        }
        const std::optional<SyncJournal::State> agreed = work.journal->synchronisedState(relative);
        // With no file here, the journal decides. If both sides agreed on 1200 bytes at a given
        // time and the container still has exactly that, the file was deleted here. If the
        // container now has 1300 bytes and no deletion is pending, it is a newer version and comes
        // down. On first use the journal's word is not taken.
        const bool deletedHere = work.journal->pendingChange(relative) == SyncJournal::Delete ||
                                 (!work.firstUse && agreed && *agreed == stateOfCloud(entry));
        if (deletedHere && !work.firstUse) {
            // Deleted here while the deletion could not reach the container: it is carried out now.
            if (work.container->deleteEntry(entry.path))
                work.journal->forget(relative);
            continue;
        }
        // Posted only for a document that was missing here and was really written; one replaced by
        // settleFile() is not announced this way.
        if (copyDown(work, relative, entry) && DbxPathService::isItemDocument(relative))
            NotificationCenter::defaultCenter().post(iCloudItemDownloaded);
    }
}

void iCloudLocalSynchronizationManager::reconcileFromStore(Work& work, const QString& localFolder) {
    const QString absoluteFolder = localAbsolute(*work.store, localFolder);
    // Hidden entries are not asked for, so they are not sent up; the emptiness test further down
    // does count them.
    const QFileInfoList entries =
        QDir(absoluteFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& local : entries) {
        if (local.isSymLink() || (!local.isDir() && !local.isFile()))
            continue;
        const QString relative = localFolder + QLatin1Char('/') + local.fileName();
        const QString cloudPath = iCloudPathForLocalPath(relative);
        if (cloudPath.isEmpty())
            continue;
        CloudError error;
        const std::optional<CloudEntryInfo> cloud = work.container->fileInfo(cloudPath, &error);
        // Only a clear "does not exist" may be read as a deletion. On another error the rest of
        // this folder is left for a later pass, since going on could remove files that are still
        // in the container.
        if (!cloud && error.code != CloudError::NotExist) {
            work.complete = false;
            return;
        }
        if (local.isDir()) {
            // A folder the journal knows something of was in the container once, so its absence
            // may be a deletion and it is not made again here. On first use, or when nothing in it
            // was ever synchronised, it is new and is created.
            if (!cloud && (work.firstUse || !work.journal->knowsAtOrBelow(relative)))
                (void)work.container->createFolder(cloudPath);
            // The content is settled before the folder itself: files deleted elsewhere go, changed
            // ones are sent up. The folder is then removed only if the container still lacks it
            // and it is empty, hidden files included.
            reconcileFromStore(work, relative);
            // A folder the container dropped goes once nothing of it is left to keep.
            if (!work.container->fileInfo(cloudPath) &&
                QDir(local.filePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                (void)StoreFileWriter::remove(*work.store, local.filePath());
            continue;
        }
        // The container's pass has already dealt with files that exist on both sides.
        if (cloud)
            continue;
        const std::optional<SyncJournal::State> agreed = work.journal->synchronisedState(relative);
        if (!work.firstUse && agreed && *agreed == stateOfLocal(local.filePath())) {
            // Agreed on before, unchanged here, gone from the container: deleted on another device.
            if (StoreFileWriter::remove(*work.store, local.filePath()))
                work.journal->forget(relative);
            continue;
        }
        (void)pushUp(work, relative);
    }
}

// ---- changes --------------------------------------------------------------------------------------------------

void iCloudLocalSynchronizationManager::scanContainer() {
    // Only asks for a scan; what it finds comes back through the observer and, while absences
    // wait, through scanFinished().
    if (const std::shared_ptr<CloudFileSystem> fileSystem = keys_.containerFileSystem())
        (void)fileSystem->scanNow();
}

// Settles one changed path. The notice says only that something happened there, so the container
// is asked what it holds now.
void iCloudLocalSynchronizationManager::presentedSubitemDidChangeAtURL(const QString& containerPath) {
    if (!inScopeURL(containerPath) || isHiddenName(containerPath))
        return;
    const QString relative = localPathForiCloudPath(containerPath);
    std::optional<Work> work = prepare();
    if (relative.isEmpty() || !work)
        return;
    CloudError error;
    const std::optional<CloudEntryInfo> cloud = work->container->fileInfo(containerPath, &error);
    if (!cloud) {
        if (error.code == CloudError::NotExist) {
            // Possibly only away for a moment (a replacement under way): it counts as deleted at the next scan.
            // While scans are followed, the end of the scan that reported this one may still be on its way: it
            // must not count as the second look.
            QMutexLocker lock(&mutex_);
            // The count is the number of scan ends still needed: from 2, the first leaves 1 and
            // the second makes the path due. A path already waiting keeps its count, so repeated
            // notices do not put it off.
            if (!absent_.contains(relative.toLower()))
                absent_.insert(relative.toLower(), {relative, followingScans_ ? 2 : 1});
            followScans(true);
        }
        // Any other error says nothing about the file, so nothing is noted or removed.
        return;
    }
    {
        QMutexLocker lock(&mutex_);
        // The path is there again, so the absence noted earlier must not lead to a deletion at the
        // next scan.
        absent_.remove(relative.toLower());
    }
    const QString absolute = localAbsolute(*work->store, relative);
    const QFileInfo local(absolute);
    if (cloud->isFolder) {
        if (!local.exists() && StoreLayout::admits(relative, true))
            (void)StoreFileWriter::makeFolder(*work->store, absolute);
        return;
    }
    if (local.isSymLink() || local.isDir())
        return;
    // A file missing here comes down unless its deletion is still waiting to reach the container;
    // copying it then would undo that deletion.
    if (local.exists())
        settleFile(*work, relative, *cloud);
    else if (work->journal->pendingChange(relative) != SyncJournal::Delete)
        (void)copyDown(*work, relative, *cloud);
    finish(*work);
}

void iCloudLocalSynchronizationManager::scanFinished() {
    QList<QString> due;
    {
        QMutexLocker lock(&mutex_);
        for (auto it = absent_.begin(); it != absent_.end();) {
            // Counts each waiting path down and takes out those that reach zero. erase() returns
            // the next position, so the loop moves on by itself only when nothing was taken out.
            if (--it->second <= 0) {
                due << it->first;
                it = absent_.erase(it);
            } else {
                ++it;
            }
        }
        // The scan handler goes as soon as nothing waits any more.
        followScans(!absent_.isEmpty());
    }
    if (due.isEmpty())
        return;
    std::optional<Work> work = prepare();
    if (!work) {
        // The container is away: nothing is taken for deleted.
        return;
    }
    for (const QString& relative : std::as_const(due)) {
        CloudError error;
        // A last look before anything is deleted: the file may have come back, and an error other
        // than "does not exist" proves nothing.
        if (work->container->fileInfo(iCloudPathForLocalPath(relative), &error) || error.code != CloudError::NotExist)
            continue;
        removeLocalGoneFromContainer(*work, relative);
    }
    finish(*work);
}

// Removes what the container lost, but only where the journal shows that no local change would be
// lost with it.
void iCloudLocalSynchronizationManager::removeLocalGoneFromContainer(Work& work, const QString& relative) {
    const QString absolute = localAbsolute(*work.store, relative);
    const QFileInfo local(absolute);
    if (local.isSymLink())
        return;
    if (!local.exists()) {
        // Gone on both sides, so the old agreement is dropped; a file made later under this name
        // then counts as new.
        work.journal->forget(relative);
        return;
    }
    if (local.isDir()) {
        const QStringList names = QDir(absolute).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        // Each entry is judged on its own, so one changed file is sent up while its unchanged
        // neighbours are removed. The changed file stays here, and so does the folder around it.
        for (const QString& name : names)
            removeLocalGoneFromContainer(work, relative + QLatin1Char('/') + name);
        if (QDir(absolute).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) &&
            StoreFileWriter::remove(*work.store, absolute)) {
            QV_LOG(QStringLiteral("A file was removed on the iCloud and locally."));
            work.journal->forget(relative);
        }
        return;
    }
    const std::optional<SyncJournal::State> agreed = work.journal->synchronisedState(relative);
    // The same size and time as last agreed mean that nothing was changed here since, so the
    // deletion can be followed.
    if (agreed && *agreed == stateOfLocal(absolute)) {
        if (StoreFileWriter::remove(*work.store, absolute)) {
            QV_LOG(QStringLiteral("A file was removed on the iCloud and locally."));
            work.journal->forget(relative);
        }
        return;
    }
    // Changed here since both last agreed, or never sent: it goes back up rather than being lost.
    (void)pushUp(work, relative);
}

// Only the journal entry is made on the caller's thread; the copy itself waits in the queue. Paths
// outside the mirrored folders are ignored, and folders get no pending entry.
void iCloudLocalSynchronizationManager::fileUpdatedLocally(const QString& localPath) {
    const std::shared_ptr<ContextObject> store = linkedStore();
    const QString relative = store ? localRelative(*store, localPath) : QString();
    if (relative.isEmpty())
        return;
    // Pending from now on, so that the item shows it and a quit before the copy does not lose it.
    if (const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(store);
        journal && QFileInfo(localPath).isFile()) {
        journal->addPending(relative, SyncJournal::Modify);
        (void)journal->save();
    }
    std::weak_ptr<iCloudLocalSynchronizationManager> weak = weak_from_this();
    queue_->post([weak, localPath] {
        if (const auto self = weak.lock())
            self->fileHasBeenCreatedOrModifiedAtURL(localPath);
    });
}

// Meant to run from the queue. The file is looked at again here, because it may have been removed
// or replaced since the notice was posted.
void iCloudLocalSynchronizationManager::fileHasBeenCreatedOrModifiedAtURL(const QString& localPath) {
    QV_LOG(QStringLiteral("A file will be modified on iCloud: %1").arg(localPath));
    std::optional<Work> work = prepare();
    if (!work)
        return;
    const QString relative = localRelative(*work->store, localPath);
    const QFileInfo local(localPath);
    if (relative.isEmpty() || local.isSymLink() || !local.exists())
        return;
    const QString cloudPath = iCloudPathForLocalPath(relative);
    if (local.isDir()) {
        (void)work->container->createFolder(cloudPath);
        return;
    }
    // Entered here too, as this method can be called without fileUpdatedLocally() before it. If
    // the container gives neither a file nor a clear absence, the entry stays for a later pass.
    work->journal->addPending(relative, SyncJournal::Modify);
    CloudError error;
    const std::optional<CloudEntryInfo> cloud = work->container->fileInfo(cloudPath, &error);
    // The container's version may have changed as well, so an existing file goes through the
    // comparison instead of being overwritten at once.
    if (cloud && !cloud->isFolder)
        settleFile(*work, relative, *cloud);
    else if (!cloud && error.code == CloudError::NotExist)
        (void)pushUp(*work, relative);
    finish(*work);
}

// Called once the local entry is gone. The relative path is worked out now and handed to the
// queue, which looks the store up again when the work runs.
void iCloudLocalSynchronizationManager::fileHasBeenDeletedAtURL(const QString& localPath) {
    const std::shared_ptr<ContextObject> store = linkedStore();
    const std::shared_ptr<SyncJournal> journal = sync_.journalForStore(store);
    const QString relative = store ? localRelative(*store, localPath) : QString();
    if (relative.isEmpty() || !journal)
        return;
    // Remembered until the container has it too, so that a deletion that cannot be carried out now is not undone.
    journal->addPending(relative, SyncJournal::Delete);
    (void)journal->save();
    std::weak_ptr<iCloudLocalSynchronizationManager> weak = weak_from_this();
    queue_->post([weak, relative] {
        const auto self = weak.lock();
        std::optional<Work> work = self ? self->prepare() : std::nullopt;
        // Something exists under this path again, so the deletion is out of date and the container
        // keeps its file.
        if (!work || QFileInfo::exists(localAbsolute(*work->store, relative)))
            return;
        const QString cloudPath = iCloudPathForLocalPath(relative);
        CloudError error;
        const std::optional<CloudEntryInfo> cloud = work->container->fileInfo(cloudPath, &error);
        // Without a clear answer the deletion stays pending in the journal.
        if (!cloud && error.code != CloudError::NotExist)
            return;
        if (cloud && !cloud->isFolder) {
            const std::optional<SyncJournal::State> agreed = work->journal->synchronisedState(relative);
            // Changed on another device meanwhile: that version is kept here before it goes; when it cannot be, it
            // stays in the container and the next reconcile brings it back.
            if ((!agreed || *agreed != stateOfCloud(*cloud)) && !self->keepConflictCopy(*work, relative, false)) {
                self->finish(*work);
                return;
            }
        }
        // A file already missing in the container needs no deletion and is only forgotten. When
        // the deletion fails, the entry is kept and reconcile() tries again.
        if (!cloud || work->container->deleteEntry(cloudPath)) {
            QV_LOG(QStringLiteral("A file was removed locally and on the iCloud."));
            work->journal->forget(relative);
        }
        self->finish(*work);
    });
}
