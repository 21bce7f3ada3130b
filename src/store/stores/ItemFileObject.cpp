/*
 * Brings one item directory into the database: the identifiers come from the directory names, the
 * values from the item's information file. A reading first makes sure that the files an iCloud
 * item needs are present, then creates or updates the record, saves it and, if asked, announces
 * the change. Saving is either immediate or left to the innermost batch on the current thread,
 * which is found through a thread-local pointer and not passed as an argument.
 */
#include "store/stores/ItemFileObject.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/services/ModelServices.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/TreeRecordWriter.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Null means that no batch is open and each changed item is saved at once. Being per thread, a
// batch never affects readers on other threads.
thread_local ItemFileObject::BatchedSaves* currentBatch = nullptr;
} // namespace

// Batches form a stack through previous_, so they must end in reverse order of creation, on the
// thread that created them. An interval below 1 becomes 1, which saves after every counted item.
ItemFileObject::BatchedSaves::BatchedSaves(std::shared_ptr<ManagedObjectContext> moc, int every)
    : moc_(std::move(moc)), every_(every > 0 ? every : 1), previous_(currentBatch) {
    currentBatch = this;
}

// Saves the remainder. With an interval of 500 and 1200 changed items, counted() saves at 500 and
// 1000, and the last 200 are saved here.
ItemFileObject::BatchedSaves::~BatchedSaves() {
    currentBatch = previous_;
    if (pending_ > 0)
        (void)ContextManagement::saveDBForMOC(moc_);
}

// Answers false for another context, which tells the caller to save for itself. Only the innermost
// batch is asked, even if an outer one holds that context.
bool ItemFileObject::BatchedSaves::counted(const std::shared_ptr<ManagedObjectContext>& moc) {
    if (moc != moc_)
        return false;
    if (++pending_ >= every_) {
        pending_ = 0;
        (void)ContextManagement::saveDBForMOC(moc_);
    }
    return true;
}

// Both levels must match: the last path component needs the "i_" prefix and its parent the "c_"
// prefix, as in "c_<UUID>/i_<UUID>". The category is thus known from the location alone, without
// opening a file.
std::unique_ptr<ItemFileObject> ItemFileObject::fileObjectAtURL(const QString& url,
                                                                const std::shared_ptr<ManagedObjectContext>& moc,
                                                                const ContextObjectPtr& context) {
    if (!isReadableLocation(url))
        return nullptr;
    const QFileInfo location(url);
    const std::optional<QString> itemId =
        TreeRecordWriter::idFromDirectoryName(location.fileName(), QStringLiteral("i_"));
    const std::optional<QString> categoryId =
        TreeRecordWriter::idFromDirectoryName(QFileInfo(location.path()).fileName(), QStringLiteral("c_"));
    if (!itemId || !categoryId)
        return nullptr;
    return std::unique_ptr<ItemFileObject>(new ItemFileObject(url, moc, context, *itemId, *categoryId));
}

QString ItemFileObject::infoURL() const {
    return QDir(url()).filePath(QStringLiteral("item-info.plist"));
}

bool ItemFileObject::isIcloudContext() const {
    return context() && context()->isICloudStore();
}

ManagedObjectPtr ItemFileObject::itemFromDBWithID(const QString& itemId) const {
    return moc() ? TreeRecordWriter::itemWithID(*moc(), itemId) : nullptr;
}

bool ItemFileObject::itemUpdateProcessWithItemID(const QString& itemId, const QString& categoryId,
                                                 const QVariantMap& itemInfo, bool notify) {
    if (!moc())
        return false;
    const TreeRecordWriter::Outcome outcome =
        TreeRecordWriter::updateOrCreateItem(*moc(), categoryId, itemId, itemInfo);
    // An unchanged record ends here, so reading the same tree again causes no save and no
    // notification.
    if (!outcome.record || !(outcome.created || outcome.changed))
        return false;
    // counted() both asks and acts: true means that the batch has taken over the save, possibly
    // for later. The notifications below can then go out before the change is on disk.
    if (!(currentBatch && currentBatch->counted(moc())))
        (void)ContextManagement::saveDBForMOC(moc());
    // Done even when notify is false, since the record has changed either way.
    ModelServices::instance()->deprecateThumbnailInformation(context(), outcome.record);
    if (notify && AuthenticationManagement::isAuthenticated()) {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        center.post(Notifications::changeOnItem, QVariant(),
                    {{Notifications::Key::catList, QStringList{categoryId}},
                     {Notifications::Key::itemList, QStringList{itemId}},
                     {Notifications::Key::itemChangeType, Notifications::ItemChangeType::itemChangeUpdateiCloud}});
        center.post(Notifications::triggerKVOOnItem, QVariant(), {{Notifications::Key::itemID, itemId}});
    }
    return true;
}

void ItemFileObject::updateOrCreateInDBWithNotification(bool notify) {
    const bool iCloud = isIcloudContext();
    // A missing information file gives an empty optional without attempting a coordinated read,
    // and the item is then left as the database has it.
    const std::optional<QVariantMap> info =
        QFileInfo(infoURL()).isFile() ? FileStructure::readDictCoordinated(infoURL(), iCloud) : std::nullopt;
    if (!info) {
        QV_LOG(QStringLiteral("itemInfo is missing for item :%1").arg(itemID_));
        return;
    }
    // Downloads come before the database step, so a failed one returns with the record untouched
    // and a later reading can try again.
    if (iCloud) {
        const QString icon = QDir(url()).filePath(QStringLiteral("icon"));
        // The icon is required only if the flag is set and the file is found; a flagged item
        // without an icon file is still read. The document below has no such existence test: a
        // non-empty ENC_FILE_NAME alone makes its download mandatory.
        if (info->value(QStringLiteral("HAS_CUSTOM_BACKGROUND")).toBool() && FileInformation::fileExist(icon) &&
            !FileStructure::downloadAndWait(icon)) {
            QV_LOG(QStringLiteral("itemIcon is missing for item:%1").arg(itemID_));
            return;
        }
        if (!info->value(QStringLiteral("ENC_FILE_NAME")).toByteArray().isEmpty() &&
            !FileStructure::downloadAndWait(QDir(url()).filePath(QStringLiteral("file")))) {
            QV_LOG(QStringLiteral("itemDocumentFile is missing for item:%1").arg(itemID_));
            return;
        }
    }
    (void)itemUpdateProcessWithItemID(itemID_, catID_, *info, notify);
}
