/*
 * Works out one status per item of the category followed and announces the items concerned.
 * refreshStatusForCategory() sets the folder to follow and fills the table; refreshItemStatus()
 * evaluates the same folder again and compares with the table before. Both rely on evaluate(),
 * which reads the store's folder, the container and the journal, folds the file states of each
 * item with foldStatus(), and moves conflicting versions out of the container. The mutex guards
 * the followed folder and the table, and is not held while files are read or notifications are
 * posted.
 */
#include "sync/icloud/iCloudItemStatusManager.h"

#include "sync/StoreFileWriter.h"
#include "sync/SyncContext.h"
#include "sync/cloud/CloudFile.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/DbxDirectoryPathListener.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/icloud/iCloudLocalSynchronizationManager.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/stores/ContextObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// The name of the file a conflicting version belongs to: its name up to the client's " (… conflicted copy …)".
QString conflictedFileName(const QString& name) {
    // "abc (conflicted copy)" gives "abc". A name without " (" or with nothing before it gives an
    // empty string, which equals no document's name.
    const qsizetype bracket = name.indexOf(QLatin1String(" ("));
    return bracket > 0 ? name.left(bracket) : QString();
}

void announce(const QString& itemId) {
    NotificationCenter::defaultCenter().post(Notifications::StatusItemChanged, {},
                                             {{QStringLiteral("itemID"), itemId}});
}

QStringList localNames(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList containerNames(CloudFileSystem& container, const QString& folder) {
    QStringList names;
    // A folder that cannot be listed counts as empty here.
    for (const CloudEntryInfo& entry : container.listFolder(folder).value_or(QList<CloudEntryInfo>()))
        names << entry.path.section(QLatin1Char('/'), -1);
    return names;
}

} // namespace

iCloudItemStatusManager::iCloudItemStatusManager(iCloudLocalSynchronizationManager& mirror) : mirror_(mirror) {}

int iCloudItemStatusManager::foldStatus(const QList<FileState>& files) {
    const auto any = [&files](bool FileState::*flag, bool wanted) {
        return std::any_of(files.cbegin(), files.cend(), [&](const FileState& file) { return file.*flag == wanted; });
    };
    // The order of the tests is the priority between files: with one file uploading and another
    // not downloaded, the item is 31, not 34.
    if (any(&FileState::downloaded, false))
        return NeedsDownload;
    if (any(&FileState::downloading, true))
        return Downloading;
    if (any(&FileState::uploading, true))
        return Uploading;
    if (any(&FileState::uploaded, false))
        return NeedsUpload;
    if (any(&FileState::conflicts, true))
        return InConflict;
    return UpToDate;
}

void iCloudItemStatusManager::stopQuery() {
    QMutexLocker lock(&mutex_);
    query_.reset();
    table_.clear();
}

bool iCloudItemStatusManager::isQuerying() const {
    QMutexLocker lock(&mutex_);
    return query_.has_value();
}

int iCloudItemStatusManager::iCloudStatusForItem(const QString& itemId) const {
    QMutexLocker lock(&mutex_);
    // evaluate() stores the identifiers in upper case, so the lookup has to do the same.
    return table_.value(itemId.toUpper(), UpToDate);
}

void iCloudItemStatusManager::refreshStatusForCategory(const QString& categoryId) {
    stopQuery();
    const std::shared_ptr<ContextObject> store = mirror_.linkedStore();
    // The identifier becomes a single folder name; a separator in it would lead to another folder.
    if (!store || categoryId.isEmpty() || categoryId.contains(QLatin1Char('/')) ||
        categoryId.contains(QLatin1Char('\\')))
        return;
    const QString folder = QStringLiteral("/RootUserDocument/c_") + categoryId.toUpper();
    if (!QFileInfo(store->directoryPath() + folder).isDir())
        return;
    {
        QMutexLocker lock(&mutex_);
        query_ = folder;
    }
    // Runs without the mutex, which evaluate() takes itself and which would otherwise be held
    // during all the file reading.
    const QHash<QString, int> table = evaluate();
    {
        QMutexLocker lock(&mutex_);
        // Another category may have been chosen, or the query stopped, during the evaluation; its
        // result is then dropped.
        if (query_ != folder)
            return;
        table_ = table;
    }
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // An item without an entry already reads as up to date, so only the other statuses are
        // news.
        if (it.value() != UpToDate)
            announce(it.key());
    }
}

void iCloudItemStatusManager::refreshItemStatus() {
    QHash<QString, int> previous;
    {
        QMutexLocker lock(&mutex_);
        if (!query_)
            return;
        previous = table_;
    }
    const QHash<QString, int> table = evaluate();
    {
        QMutexLocker lock(&mutex_);
        if (!query_)
            return;
        table_ = table;
    }
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
        // An item that left the table reads as 100 from now on, so it is announced as well.
        if (!table.contains(it.key()) || table.value(it.key()) != it.value())
            announce(it.key());
    }
}

QHash<QString, int> iCloudItemStatusManager::evaluate() {
    std::optional<QString> folder;
    {
        QMutexLocker lock(&mutex_);
        folder = query_;
    }
    const std::shared_ptr<ContextObject> store = mirror_.linkedStore();
    const std::shared_ptr<CloudFileSystem> container = mirror_.container();
    const std::shared_ptr<SyncJournal> journal = mirror_.journal();
    QHash<QString, int> table;
    if (!folder || !store || !container || !journal || !container->isAvailable())
        return table;
    const QString storeDirectory = QDir::cleanPath(store->directoryPath());

    // Item folders by their name without letter case, as found on either side.
    QHash<QString, QString> itemFolders;
    // Local names come first, so the spelling used here wins: "i_ab" here and "I_AB" in the
    // container are one item, looked up as "i_ab".
    for (const QString& name : localNames(storeDirectory + *folder) + containerNames(*container, *folder)) {
        if (name.startsWith(QLatin1String("i_"), Qt::CaseInsensitive) && !itemFolders.contains(name.toLower()))
            itemFolders.insert(name.toLower(), name);
    }
    for (const QString& itemFolder : std::as_const(itemFolders)) {
        const QString relativeFolder = *folder + QLatin1Char('/') + itemFolder;
        const QStringList inContainer = containerNames(*container, relativeFolder);
        QSet<QString> names;
        for (const QString& name : localNames(storeDirectory + relativeFolder) + inContainer) {
            if (DbxPathService::isItemDocument(name))
                names.insert(name);
        }
        QList<FileState> files;
        QStringList conflicting;
        for (const QString& name : std::as_const(names)) {
            const QString relative = relativeFolder + QLatin1Char('/') + name;
            const QFileInfo local(storeDirectory + relative);
            const std::optional<CloudEntryInfo> cloud = container->fileInfo(relative);
            const bool pendingHere = journal->pendingChange(relative).has_value();
            FileState state;
            // A file that is only here has nothing to download. One in the container must be here
            // with the same size and time, unless a change made here is still pending: 900 bytes
            // here against 800 in the container is a missing download without a pending change,
            // and a missing upload with one.
            state.downloaded = !cloud || (local.exists() &&
                                          (pendingHere || SyncJournal::State::of(local.size(), local.lastModified()) ==
                                                              SyncJournal::State::of(cloud->size, cloud->modified)));
            state.downloading = mirror_.isTransferring(relative, false);
            state.uploading = mirror_.isTransferring(relative, true);
            // A file that is here but not in the container still has to go up, even when the
            // journal holds no pending change for it.
            state.uploaded = !pendingHere && (cloud || !local.exists());
            for (const QString& other : inContainer) {
                if (DbxDirectoryPathListener::isConflictedCopy(other) && conflictedFileName(other) == name) {
                    state.conflicts = true;
                    conflicting << relativeFolder + QLatin1Char('/') + other;
                }
            }
            files << state;
        }
        // The folder's "i_" is cut off: "i_ab12" is entered as "AB12".
        table.insert(itemFolder.mid(2).toUpper(), foldStatus(files));
        // Resolved only after the item's status is entered, so this evaluation still reports the
        // conflict; once the versions are gone, the next one no longer counts them.
        for (const QString& path : std::as_const(conflicting))
            solveConflictInKeepingCurrentVersionForURL(path);
    }
    return table;
}

void iCloudItemStatusManager::solveConflictInKeepingCurrentVersionForURL(const QString& containerPath) {
    const std::shared_ptr<ContextObject> store = mirror_.linkedStore();
    const std::shared_ptr<CloudFileSystem> container = mirror_.container();
    if (!store || !container)
        return;
    CloudError error;
    std::unique_ptr<CloudFile> file = container->openFile(containerPath, &error);
    const qint64 limit = mirror_.largestCloudFile();
    // A version above the size cap or one that cannot be opened gives no content, and so stays in
    // the container.
    const std::unique_ptr<QFile> content = file ? file->openForReading(limit, &error) : nullptr;
    // The version is removed from the container only once it is kept here.
    if (!content ||
        StoreFileWriter::keepConflictCopy(*store, *content, limit, containerPath, StoreFileWriter::Origin::Cloud)
            .isEmpty()) {
        QV_LOG(QStringLiteral("The conflicting version %1 stays where it is: %2").arg(containerPath, error.message));
        return;
    }
    // The copy is complete, so the opened file is let go before its entry is deleted.
    file.reset();
    (void)container->deleteEntry(containerPath);
}
