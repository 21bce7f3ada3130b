/*
 * Carries out the saving and deletion of one item across its database record, its files and the
 * listeners. A commit runs in a fixed order: firstMainThreadCommitOperation stamps the record and
 * snapshots its fields, saveChangeOnDisk writes or removes files, notifications go out, and
 * dataChangesAndThumbnailAreUpToDateNowWithSendNotification saves the context and clears the
 * change flags. Pending work waits in cacheFileInfo_, the two cached document images and
 * fileToImport_, each emptied after its own successful write. diskWorkPending_ carries a failure
 * from one stage to the next and keeps the change flags set, so that a later commit can try again.
 */
#include "model/items/ItemInterationController.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/files/EncFileManagement.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/FileInformation.h"
#include "store/records/FileRepresentation.h"
#include "store/files/FileStructure.h"
#include "store/records/ManagedObjectContext.h"

#include <QFileInfo>

// Saving an item: record, files in the store tree, every written file passed on to synchronisation, then the
// change notifications.

namespace {

const QString kStatus = QStringLiteral("STATUS");
const QString kInfoFileError = QStringLiteral("Error in info File: Dic is not valide");

// Function-local static, built on first use, so a hook may be installed during the start-up of
// another translation unit without depending on initialisation order. One hook serves all
// controllers.
ItemInterationController::SyncHandOver& syncHandOver() {
    static ItemInterationController::SyncHandOver handOver;
    return handOver;
}

ItemInterationController::PictureCommitter& pictureCommitter() {
    static ItemInterationController::PictureCommitter committer;
    return committer;
}

// Turns the record's raw context pointer into a shared owner, so the context stays alive while the
// record is deleted and saved. The context must already be owned by a shared_ptr, as
// shared_from_this requires. Gives null for a null record or one without a context.
std::shared_ptr<ManagedObjectContext> contextOf(const ManagedObjectPtr& record) {
    ManagedObjectContext* context = record ? record->managedObjectContext() : nullptr;
    return context ? context->shared_from_this() : nullptr;
}

bool isDirectory(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Purely textual apart from resolving a relative path: "/store/a/doc.png" gives "/store/a",
// whether or not anything exists there.
QString parentOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

} // namespace

// ---- Hand-over and picture hooks -------------------------------------------------------------------------------

void ItemInterationController::setSyncHandOver(SyncHandOver handOver) {
    syncHandOver() = std::move(handOver);
}

// Single exit towards synchronisation. It needs no controller object, so the completions below
// capture the store and path by value and stay valid without the controller that started the
// write.
void ItemInterationController::handOverToSynchronisation(const std::shared_ptr<ContextObject>& store,
                                                         const QString& path, bool deletion) {
    if (!store || path.isEmpty())
        return;
    // An installed hook replaces the store's own notification instead of adding to it. Installing
    // an empty function brings the default back.
    if (syncHandOver()) {
        syncHandOver()(store, path, deletion);
        return;
    }
    if (deletion)
        store->notifyRemoteSharingDeletionIfNeededAtUrl(path);
    else
        store->notifyRemoteSharingModificationIfNeededAtUrl(path);
}

void ItemInterationController::setPictureCommitter(PictureCommitter committer) {
    pictureCommitter() = std::move(committer);
}

// Keeps the image in memory until the next commit writes it. A second call for the same face
// before that commit replaces the first image.
void ItemInterationController::setCacheImageDoc(const QImage& image, bool secondFace) {
    (secondFace ? cacheImageDoc2_ : cacheImageDoc_) = image;
    changeOccuredAndIsVisibleInThumbnail(true, false);
}

// ---- Files -----------------------------------------------------------------------------------------------------

bool ItemInterationController::needCoordination() const {
    return context_ && context_->synchronized();
}

// An empty path means that the context or the record is missing. Callers test for it before
// touching the disk.
QString ItemInterationController::urlForFileType(int type) {
    if (!context_ || !item_)
        return {};
    return FileStructure::URLForItem(itemID(), item_->stringValue(QStringLiteral("CAT_NAME")), type, *context_);
}

QString ItemInterationController::urlForItemDir() {
    if (!context_ || !item_)
        return {};
    return FileStructure::URLForItemParentDirectoryForItemID(itemID(), item_->stringValue(QStringLiteral("CAT_NAME")),
                                                             *context_, false);
}

bool ItemInterationController::fileExistForType(int type) {
    const QString path = urlForFileType(type);
    return !path.isEmpty() && FileInformation::fileExist(path);
}

// A missing file and an empty file both count as 0, so fileSize can add the results without
// checking for errors.
qint64 ItemInterationController::fileSizeForFileType(int type) {
    const QString path = urlForFileType(type);
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() ? info.size() : 0;
}

// Adds optional files only when the record says the item has them. With an info file of 2000
// bytes, an icon of 5000 and no documents the result is 7000, even if a stray document file lies
// in the directory.
qint64 ItemInterationController::fileSize() {
    qint64 size = fileSizeForFileType(EncFileManagement::FileTypeItemInfo);
    if (hasIconFile())
        size += fileSizeForFileType(EncFileManagement::FileTypeItemIcon);
    if (hasFileDocument())
        size += fileSizeForFileType(EncFileManagement::FileTypeFileDocument);
    if (hasFileDocument2())
        size += fileSizeForFileType(EncFileManagement::FileTypeFileDocument2);
    return size;
}

std::optional<QVariantMap> ItemInterationController::fileInfo() {
    if (informationIsNotAvailable())
        return std::nullopt;
    return FileRepresentation::toDictionary(item_);
}

// Takes the snapshot that commitOnDiskFileInfo writes later. Changes made to the record after this
// point do not reach that info file until another snapshot is taken.
void ItemInterationController::updateCountInfo() {
    cacheFileInfo_ = fileInfo();
}

// Compares what the record claims with what is on disk: the directory and info file are required,
// the icon and documents only when the record has them. A configuration store counts as complete
// without any look at the disk.
bool ItemInterationController::isBundleFileComplete() {
    if (isConfigStore())
        return true;
    if (!isDirectory(urlForItemDir()) || !fileExistForType(EncFileManagement::FileTypeItemInfo))
        return false;
    if (hasIconFile() && !fileExistForType(EncFileManagement::FileTypeItemIcon))
        return false;
    if (hasFileDocument() && !fileExistForType(EncFileManagement::FileTypeFileDocument))
        return false;
    return !hasFileDocument2() || fileExistForType(EncFileManagement::FileTypeFileDocument2);
}

QString ItemInterationController::urlForDeprecateThumbnailImageForListMode(bool listMode) {
    const QString path = urlForFileType(listMode ? 21 : 20);
    return path.isEmpty() ? QString() : FileStructure::deprecateFileURL(path);
}

void ItemInterationController::removeDeprecatedImageIfNecessary() {
    for (const bool listMode : {true, false}) {
        const QString path = urlForDeprecateThumbnailImageForListMode(listMode);
        if (!path.isEmpty() && FileInformation::fileExist(path))
            (void)FileStructure::removeFile(path);
    }
}

// The cache path is built from CAT_NAME on the record, so this has to run while item_ can still be
// read.
void ItemInterationController::removeCacheFile() {
    if (!context_ || !item_)
        return;
    const QString cache = FileStructure::URLForItemParentDirectoryForItemID(
        itemID(), item_->stringValue(QStringLiteral("CAT_NAME")), *context_, true);
    if (isDirectory(cache))
        (void)FileStructure::removeFile(cache);
}

// Success depends on the item directory alone, checked on disk at the end. The cache directory is
// created as well, but a failure there does not stop the commit, and no hand-over is attached to
// it.
bool ItemInterationController::createItemDirIfNecessary() {
    const QString directory = urlForItemDir();
    if (directory.isEmpty())
        return false;
    const std::shared_ptr<ContextObject> store = context_;
    (void)FileStructure::createDirIfNecessaryCoordinated(
        directory, needCoordination(), [store, directory] { handOverToSynchronisation(store, directory, false); });
    const QString cache = FileStructure::URLForItemParentDirectoryForItemID(
        itemID(), item_->stringValue(QStringLiteral("CAT_NAME")), *context_, true);
    if (!cache.isEmpty())
        (void)FileStructure::createDirIfNecessaryCoordinated(cache, needCoordination(), {});
    return isDirectory(directory);
}

// With handOver false the file is written without telling synchronisation. A failed write shows
// the critical error; an empty path just returns false.
bool ItemInterationController::writeInfoFile(const QVariantMap& info, bool handOver) {
    const QString path = urlForFileType(EncFileManagement::FileTypeItemInfo);
    if (path.isEmpty())
        return false;
    FileStructure::Completion completion;
    if (handOver) {
        const std::shared_ptr<ContextObject> store = context_;
        completion = [store, path] { handOverToSynchronisation(store, path, false); };
    }
    if (FileStructure::writeDictToFile(path, info, needCoordination(), completion))
        return true;
    ErrorManagement::displayCriticalErrorMessage(kInfoFileError);
    return false;
}

// No snapshot means nothing to write, which counts as success so that the chain in
// saveChangeOnDisk goes on.
bool ItemInterationController::commitOnDiskFileInfo() {
    if (!cacheFileInfo_)
        return true;
    if (!writeInfoFile(*cacheFileInfo_, true))
        return false; // kept for the next commit
    cacheFileInfo_.reset();
    return true;
}

// Writes the record's current fields at once, bypassing cacheFileInfo_. A snapshot already waiting
// there stays in place for the next commit.
bool ItemInterationController::saveFileInfo() {
    const QString directory = urlForItemDir();
    if (directory.isEmpty())
        return false;
    (void)FileStructure::createDirIfNecessaryCoordinated(directory, needCoordination(), {});
    const std::optional<QVariantMap> info = fileInfo();
    if (!info) {
        ErrorManagement::displayCriticalErrorMessage(kInfoFileError);
        return false;
    }
    return writeInfoFile(*info, false);
}

// The suffix is the part after the last dot, so "scan.v2.png" gives PNG, while "scan.jpg" and an
// item without a file name give high-quality JPEG.
int ItemInterationController::compressionTypeForFile() const {
    const QString suffix = QFileInfo(fileName().value_or(QString())).suffix();
    return suffix == QLatin1String("png") || suffix == QLatin1String("PNG") ? FileStructure::CompressionPNG
                                                                            : FileStructure::CompressionJPEGHigh;
}

bool ItemInterationController::saveImageOnDisk(const QImage& image, int compression, int type) {
    const QString path = urlForFileType(type);
    if (path.isEmpty())
        return false;
    const QImage sized = EncFileManagement::resizeImage(image, type);
    // Cache types are written without coordination and without a hand-over, so they are not
    // announced to synchronisation. The other types get both.
    if (EncFileManagement::documentTypeIsCache(type)) {
        (void)FileStructure::createDirIfNecessary(parentOf(path));
        return FileStructure::saveImage(path, sized, compression, deviceID());
    }
    const std::shared_ptr<ContextObject> store = context_;
    const QString directory = parentOf(path);
    (void)FileStructure::createDirIfNecessaryCoordinated(
        directory, needCoordination(), [store, directory] { handOverToSynchronisation(store, directory, false); });
    return FileStructure::saveImage(path, sized, compression, deviceID(), needCoordination(),
                                    [store, path] { handOverToSynchronisation(store, path, false); });
}

// Shared by both document faces. The image is dropped only after a successful save; on failure it
// stays in the optional and is written again by the next commit.
bool ItemInterationController::commitWaitingImage(std::optional<QImage>& waiting, int type) {
    if (!waiting)
        return true;
    if (!saveImageOnDisk(*waiting, compressionTypeForFile(), type))
        return false;
    waiting.reset();
    return true;
}

bool ItemInterationController::commitOnDiskImageDocFile() {
    return commitWaitingImage(cacheImageDoc_, EncFileManagement::FileTypeFileDocument);
}

bool ItemInterationController::commitOnDiskImageDocFile2() {
    return commitWaitingImage(cacheImageDoc2_, EncFileManagement::FileTypeFileDocument2);
}

// Only remembers the path. The source file has to stay where it is until commitOnDiskImportDoc
// moves it into the store.
void ItemInterationController::setDocFileNamed(const QString& name, const QString& path) {
    (void)setFileName(name);
    fileToImport_ = path;
    changeOccuredAndIsVisibleInThumbnail(true, false);
}

bool ItemInterationController::commitOnDiskImportDoc() {
    if (fileToImport_.isEmpty())
        return true;
    const QString target = urlForFileType(EncFileManagement::FileTypeFileDocument);
    if (target.isEmpty())
        return false;
    const std::shared_ptr<ContextObject> store = context_;
    if (!FileStructure::coordonateMoveAndEncryptFile(
            target, fileToImport_, deviceID(), needCoordination(),
            [store, target] { handOverToSynchronisation(store, target, false); }))
        return false;
    // Cleared only after the move has succeeded, because the source path is needed for another
    // attempt.
    fileToImport_.clear();
    return true;
}

// ---- Commit ----------------------------------------------------------------------------------------------------

bool ItemInterationController::commitChangesWithChangeNotification(bool notify, const QString& fromContext) {
    if (!firstMainThreadCommitOperation())
        return false;
    const bool written = saveChangeOnDisk();
    if (notify)
        sendNecessaryNotificationFromContext(fromContext);
    // Must come after the notifications, which read the change flags that this call clears. It may
    // also set diskWorkPending_ when the database save fails, hence the second test in the return
    // below.
    dataChangesAndThumbnailAreUpToDateNowWithSendNotification(notify);
    return written && !diskWorkPending_;
}

bool ItemInterationController::firstMainThreadCommitOperation() {
    if (informationIsNotAvailable())
        return false;
    // An item still at status 0 leaves that state on its first commit. This comes before the
    // hasBeenUpdated_ test, and saveChangeOnDisk writes no item files while the status is 0.
    if (!mustBeDeleted_ && item_->integerValue(kStatus, 0) == 0)
        setItemInNormalState();
    if (!hasBeenUpdated_)
        return false;
    (void)item_->setValue(QStringLiteral("MODIFIED_DATE"), FileRepresentation::timeStamp());
    // A deletion needs neither snapshot nor thumbnail, since the files are about to go.
    if (mustBeDeleted_)
        return true;
    // Taken after MODIFIED_DATE is set, so the info file is built from the record with its new
    // date.
    updateCountInfo();
    if (requiereThumbnailRegeneration_ && pictureCommitter().generateThumbnailAndOtherCache)
        pictureCommitter().generateThumbnailAndOtherCache(*this);
    return true;
}

bool ItemInterationController::saveChangeOnDisk() {
    if (!item_ || !context_) {
        diskWorkPending_ = true;
        return false;
    }
    if (mustBeDeleted_) {
        // The removal is handed over once nothing is left of the directory, never before.
        const QString directory = urlForItemDir();
        if (directory.isEmpty()) {
            diskWorkPending_ = true;
            return false;
        }
        const std::shared_ptr<ContextObject> store = context_;
        FileStructure::removeFileCoordinated(directory, needCoordination(),
                                             [store, directory] { handOverToSynchronisation(store, directory, true); });
        // The disk decides, not the removal call: a directory that is already absent counts as
        // removed, and one that still exists keeps the deletion pending.
        diskWorkPending_ = QFileInfo::exists(directory);
        return !diskWorkPending_;
    }
    bool written = true;
    if (item_->integerValue(kStatus, 0) != 0) {
        const PictureCommitter& pictures = pictureCommitter();
        // The chain stops at the first failure and leaves the later steps' waiting data untouched.
        // The directory comes first because the files go into it. The document image and the
        // imported file share one target path, so with both waiting the import is written last. A
        // picture hook that is not installed counts as success.
        written = createItemDirIfNecessary() && commitOnDiskFileInfo() &&
                  (!pictures.commitOnDiskIcon || pictures.commitOnDiskIcon(*this)) && commitOnDiskImageDocFile2() &&
                  commitOnDiskImageDocFile() && commitOnDiskImportDoc() &&
                  (!pictures.commitOnDiskDocumentPreview || pictures.commitOnDiskDocumentPreview(*this));
    }
    // Stands outside the status test and is called before written is looked at, so the card is
    // still attempted after an earlier failure. Swapping the operands would skip it in that case.
    if (pictureCommitter().commitOnDiskCacheFullSizeCard)
        written = pictureCommitter().commitOnDiskCacheFullSizeCard(*this) && written;
    diskWorkPending_ = !written;
    return written;
}

// Says nothing while nobody is authenticated. Deletions are left out too; their category refresh
// is sent once the record has been removed.
void ItemInterationController::sendNecessaryNotificationFromContext(const QString& fromContext) {
    if (!AuthenticationManagement::isAuthenticated() || mustBeDeleted_)
        return;
    if (hasBeenUpdated_)
        sendChangeStatusNotificationFromContext(fromContext);
    if (requiereCategoryCountRegeneration_)
        sendRefreshCategoryContentFromCat(categoryID().value_or(QString()), itemID());
    if (requiereFavoriteCountChange_)
        sendRefreshFavoriteCat();
}

// Last stage of a commit. It relies on diskWorkPending_ as saveChangeOnDisk left it, so it must
// not run before that call.
void ItemInterationController::dataChangesAndThumbnailAreUpToDateNowWithSendNotification(bool notify) {
    if (informationIsNotAvailable())
        return;
    const std::shared_ptr<ManagedObjectContext> moc = contextOf(item_);
    if (mustBeDeleted_) {
        // Files that could not be removed keep their record: nothing is half deleted.
        if (diskWorkPending_)
            return;
        removeCacheFile();
        // The identifiers and the flag are copied now because the refresh is sent after the record
        // has been deleted from its context.
        const QString categoryId = categoryID().value_or(QString());
        const QString itemId = itemID();
        const bool refreshCount = requiereCategoryCountRegeneration_;
        hasBeenDeleted_ = true;
        triggerChangeValueForKey(QStringLiteral("hasBeenDeleted"));
        if (moc) {
            moc->deleteObject(item_);
            (void)EncFileManagement::sharedInstance().saveDBInContext(moc);
        }
        if (notify && refreshCount)
            sendRefreshCategoryContentFromCat(categoryId, itemId);
        clearChangeFlags();
        return;
    }
    // The record is saved even if some files are still pending. A failed save marks the work as
    // pending, which keeps the change flags set so that the next commit is not turned away at the
    // hasBeenUpdated_ test.
    if (moc && EncFileManagement::sharedInstance().saveDBInContext(moc) == ManagedObjectContext::SaveResult::Failed)
        diskWorkPending_ = true;
    if (!diskWorkPending_)
        clearChangeFlags();
}

// Only marks the item. The files are removed by saveChangeOnDisk and the record afterwards, during
// a commit.
bool ItemInterationController::deleteItem() {
    QV_LOG(QStringLiteral("core delete item"));
    mustBeDeleted_ = true;
    changeOccuredAndIsVisibleInThumbnail(false, true);
    return true;
}

// ---- Notifications ---------------------------------------------------------------------------------------------

void ItemInterationController::sendChangeStatusNotificationFromContext(const QString& fromContext) {
    NotificationCenter::defaultCenter().post(
        Notifications::StatusItemChanged, {},
        {{QStringLiteral("itemID"), itemID()},
         {QStringLiteral("context"), fromContext.isNull() ? QString("") : fromContext}});
    triggerKVosNotifications();
}

// Listeners receive lists, so the single category and item are each wrapped in a list of one.
void ItemInterationController::sendRefreshCategoryContentFromCat(const QString& categoryId, const QString& itemId) {
    NotificationCenter::defaultCenter().post(Notifications::changeOnItem, {},
                                             {{QStringLiteral("catList"), QStringList{categoryId}},
                                              {QStringLiteral("itemList"), QStringList{itemId}},
                                              {QStringLiteral("itemChangeType"), QStringLiteral("itemChangeUpdate")}});
    QV_LOG(QStringLiteral("end send refresh content"));
}

void ItemInterationController::sendRefreshFavoriteCat() {
    NotificationCenter::defaultCenter().post(Notifications::categoryFavoriteNeedToRefresh);
}

// Announces the values derived from the record one key at a time. The keys are plain strings that
// the compiler cannot check, so renaming an observed property means changing it here too.
void ItemInterationController::triggerKVosNotifications() {
    for (const char* key :
         {"title", "titleOnTheFly", "thumbnailListModeCardOrIconIfAvailable", "thumbnailListModeCard", "thumbnailCard",
          "lastModificationDate", "lastModifDate", "modifiedDateLocalized", "isFavoriteOnTheFly",
          "mainPasswordSecurityLevel", "mainPasswordSecurityLevelTooltip", "containAtLeastOnePasswordInformation",
          "mainLogin", "mainLoginWithIconCopy", "mainPassword", "mainPasswordWithIconEye", "mainPasswordWithIconCopy",
          "mainURL", "mainURLWithIcon"})
        triggerChangeValueForKey(QLatin1String(key));
}
