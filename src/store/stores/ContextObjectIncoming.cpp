// Incoming file changes: what the store's presenter hears of its tree becomes records, and the whole database can
// be brought in line with the tree.
#include "store/stores/ContextObject.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/stores/ContextManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileOperations.h"
#include "store/files/FileStructure.h"
#include "store/records/ManagedObjectContext.h"
#include "store/services/ModelServices.h"
#include "store/stores/TreeRecordWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// Names inside the store's tree and fields of its records. The tree is built as
// c_<category>/i_<item>, with an information file at each level.
const QString kCategoryInfo = QStringLiteral("category-info.plist");
const QString kCategoryIcon = QStringLiteral("categoryIcon");
const QString kItemInfo = QStringLiteral("item-info.plist");
const QString kCategoryId = QStringLiteral("categoryId");
const QString kItemId = QStringLiteral("ITEM_ID");
const QString kCatName = QStringLiteral("CAT_NAME");

// A file the record needs: downloaded and waited for in a store shared and in synchronisation, present otherwise.
bool isFilePresent(const ContextObject& store, const QString& path) {
    // May block the calling thread until the download ends, so the callers do this check before
    // they move to the main queue.
    if (store.shareAcrossMultipleDevice() && store.isInSynch())
        return FileStructure::downloadAndWait(path);
    return FileInformation::fileExist(path);
}

std::optional<QVariantMap> readInformationFile(const QString& path) {
    // A missing file gives no value before any coordinated read is tried. Callers treat this as
    // "not readable now" and leave the records as they are.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return FileStructure::coordonateReadDict(path);
}

// The identifiers of the entries of a listing that are tree directories with the prefix.
QSet<QString> directoryIds(const QStringList& entries, const QString& prefix, QStringList* directories) {
    // An entry may be a full path: the identifier comes from its last component, while
    // `directories` receives the entry as listed. Entries of any other form are left out of both
    // results.
    QSet<QString> ids;
    for (const QString& entry : entries) {
        if (const std::optional<QString> id =
                TreeRecordWriter::idFromDirectoryName(QFileInfo(entry).fileName(), prefix)) {
            ids.insert(*id);
            directories->append(entry);
        }
    }
    return ids;
}

// Runs a database step on the main queue (the context's), while the store is still open.
void inContext(const std::shared_ptr<ContextObject>& store,
               const std::function<void(const std::shared_ptr<ManagedObjectContext>&)>& step) {
    // The database is fetched when the step runs, not when it is queued, so a store closed in
    // between drops the step. The captured pointer keeps the store alive until then.
    MainQueue::async([store, step] {
        if (const std::shared_ptr<ManagedObjectContext> moc = store->moc())
            step(moc);
    });
}

void post(const QString& name, const QVariantMap& userInfo) {
    NotificationCenter::defaultCenter().post(name, QVariant(), userInfo);
}

} // namespace

// Works on the text of the path alone, so it also classifies what has already been deleted. Below
// the root, "c_A" is a category directory, "c_A/category-info.plist" its information, "c_A/i_B" an
// item directory and "c_A/i_B/file" an item file. A path that fits nothing keeps the default kind.
ContextObject::TreeLocation ContextObject::classifyTreePath(const QString& path) const {
    TreeLocation location;
    const QString root = QDir::cleanPath(contextRootDirectoryPath_);
    const QString clean = QDir::cleanPath(path);
    // The added slash keeps a sibling such as "/data/tree2" from passing as part of "/data/tree",
    // and it also excludes the root itself.
    if (root.isEmpty() || !clean.startsWith(root + QLatin1Char('/')))
        return location;
    const QStringList parts = clean.mid(root.size() + 1).split(QLatin1Char('/'));
    const std::optional<QString> categoryId =
        TreeRecordWriter::idFromDirectoryName(parts.first(), QStringLiteral("c_"));
    // A category, an item and a file name make three components at most; whatever lies deeper is
    // not part of the tree's form.
    if (!categoryId || parts.size() > 3)
        return location;
    // Filled in before the kind is known, so a location of the default kind can still carry
    // identifiers. Callers that need a certain kind must test `kind`.
    location.categoryId = *categoryId;
    location.categoryDirectory = root + QLatin1Char('/') + parts.first();
    if (parts.size() == 1) {
        location.kind = TreeLocation::CategoryDirectory;
        return location;
    }
    const std::optional<QString> itemId = TreeRecordWriter::idFromDirectoryName(parts.at(1), QStringLiteral("i_"));
    // If the second component is no item directory, it can only be one of the category's two
    // files, and then it must also be the last component.
    if (!itemId) {
        if (parts.size() == 2 && parts.at(1) == kCategoryInfo)
            location.kind = TreeLocation::CategoryInfo;
        else if (parts.size() == 2 && parts.at(1) == kCategoryIcon)
            location.kind = TreeLocation::CategoryIcon;
        return location;
    }
    location.itemId = *itemId;
    location.itemDirectory = location.categoryDirectory + QLatin1Char('/') + parts.at(1);
    if (parts.size() == 2) {
        location.kind = TreeLocation::ItemDirectory;
        return location;
    }
    const QString& name = parts.at(2);
    if (name == kItemInfo)
        location.kind = TreeLocation::ItemInfo;
    else if (name == QLatin1String("icon"))
        location.kind = TreeLocation::ItemIcon;
    else if (name == QLatin1String("file") || name == QLatin1String("file2"))
        location.kind = TreeLocation::ItemFile;
    return location;
}

bool ContextObject::isCategoryIconFile(const QString& icon) {
    const qsizetype slash = icon.lastIndexOf(QLatin1Char('/'));
    // "IMG_UUID/abc" has its last slash at 8, and the 8 characters before it match; "IMG_UUID/a/b"
    // fails. Without the slash test, a bare "IMG_UUID" would pass, because left(-1) returns the
    // whole string.
    return !icon.isEmpty() && slash > 0 && icon.left(slash) == QLatin1String("IMG_UUID");
}

void ContextObject::presentedSubitemDidAppearAtURL(const QString& path) {
    // Only a category's information file counts here. It is enough to bring in the whole category,
    // since categoryDidUpdateAtUrl() goes on to its items.
    if (classifyTreePath(path).kind == TreeLocation::CategoryInfo)
        categoryDidUpdateAtUrl(path);
}

void ContextObject::presentedSubitemDidChangeAtURL(const QString& path) {
    // The queued operation holds only a weak pointer, so waiting work does not keep a released
    // store alive; it then does nothing.
    std::weak_ptr<ContextObject> weak = weak_from_this();
    (void)addFileOperation([weak, path] {
        if (const std::shared_ptr<ContextObject> store = weak.lock())
            store->analyseChangeAtURL(path);
    });
}

void ContextObject::analyseChangeAtURL(const QString& path) {
    const TreeLocation location = classifyTreePath(path);
    // The notice does not say what happened: a path that is still there is read as an update, a
    // missing one as a deletion.
    const bool exists = FileOperations::exists(path);
    switch (location.kind) {
    case TreeLocation::None:
        // Key files, the store's own files and anything not in the tree's form: nothing to read.
        return;
    case TreeLocation::CategoryDirectory:
    case TreeLocation::CategoryInfo:
    case TreeLocation::CategoryIcon:
        // The delete handlers check the kind again. A missing icon or item file alone therefore
        // removes no record; only a missing directory or information file does.
        exists ? categoryDidUpdateAtUrl(path) : categoryDidDeleteAtUrl(path);
        return;
    case TreeLocation::ItemDirectory:
    case TreeLocation::ItemInfo:
    case TreeLocation::ItemIcon:
    case TreeLocation::ItemFile:
        exists ? itemDidUpdateAtUrl(path) : itemDidDeleteAtUrl(path);
        return;
    }
}

// Reads the files on the calling thread, writes the record on the main queue, then queues a file
// operation for the items. The record step thus comes before the items are read, and a closed
// store ends the chain at the second stage.
void ContextObject::categoryDidUpdateAtUrl(const QString& path) {
    const TreeLocation location = classifyTreePath(path);
    if (location.kind != TreeLocation::CategoryDirectory && location.kind != TreeLocation::CategoryInfo &&
        location.kind != TreeLocation::CategoryIcon)
        return;
    const std::optional<QVariantMap> dictionary = readInformationFile(location.categoryDirectory + '/' + kCategoryInfo);
    if (!dictionary)
        return;
    // Only an icon value of the form "IMG_UUID/..." has a file of its own to wait for. If that
    // file cannot be had, the record stays unchanged and the items are not visited either.
    if (isCategoryIconFile(dictionary->value(QStringLiteral("ICON")).toString()) &&
        !isFilePresent(*this, location.categoryDirectory + '/' + kCategoryIcon)) {
        QV_LOG(QStringLiteral("icon is missing for cat:%1").arg(location.categoryId));
        return;
    }
    // A new icon file can arrive while the dictionary stays the same. Without this flag the change
    // would be neither saved nor announced.
    const bool isIcon = location.kind == TreeLocation::CategoryIcon;
    const std::shared_ptr<ContextObject> self = shared_from_this();
    inContext(self, [self, location, dictionary, isIcon](const std::shared_ptr<ManagedObjectContext>& moc) {
        const TreeRecordWriter::Outcome outcome =
            TreeRecordWriter::updateOrCreateCategory(*moc, location.categoryId, *dictionary);
        if (outcome.record && (outcome.created || outcome.changed || isIcon)) {
            (void)ContextManagement::saveDBForMOC(moc);
            // The record is saved in any case; only the notification depends on the safe being
            // unlocked and on list refreshes being allowed.
            if (AuthenticationManagement::isAuthenticated() && self->isCategoryListRefreshAllowed())
                post(Notifications::changeOnCategory,
                     {{Notifications::Key::catList, QStringList{location.categoryId}},
                      {Notifications::Key::changeType, Notifications::ChangeType::update}});
        }
        // Queued whether or not the category itself changed, because its items may have. It goes
        // back to a file operation so that reading them does not hold up the main queue.
        const QString directory = location.categoryDirectory;
        std::weak_ptr<ContextObject> weak = self;
        (void)self->addFileOperation([weak, directory] {
            if (const std::shared_ptr<ContextObject> store = weak.lock())
                store->synchronizeItemsInCategoryAtURL(directory);
        });
    });
}

void ContextObject::categoryDidDeleteAtUrl(const QString& path) {
    const TreeLocation location = classifyTreePath(path);
    // The icon kind is left out on purpose of the check: losing "categoryIcon" does not delete the
    // category.
    if (location.kind != TreeLocation::CategoryDirectory && location.kind != TreeLocation::CategoryInfo)
        return;
    const std::shared_ptr<ContextObject> self = shared_from_this();
    inContext(self, [self, location](const std::shared_ptr<ManagedObjectContext>& moc) {
        // Looked up again on the main queue, since the category may already be gone. This also
        // makes a second notice harmless, for example one for the directory after one for its
        // information file.
        const ManagedObjectPtr category = self->catFromDBWithID(location.categoryId);
        if (!category)
            return;
        (void)ModelServices::instance()->deleteCategory(self, category, false, false);
        // The cached copy goes along with the record; an empty path means there is nothing to
        // remove.
        const QString cache = FileStructure::URLForCategoryDir(location.categoryId, *self, true);
        if (!cache.isEmpty() && QFileInfo::exists(cache))
            (void)FileOperations::remove(cache);
        (void)ContextManagement::saveDBForMOC(moc);
        if (AuthenticationManagement::isAuthenticated() && self->isCategoryListRefreshAllowed())
            post(Notifications::changeOnCategory,
                 {{Notifications::Key::catList, QStringList{location.categoryId}},
                  {Notifications::Key::changeType, Notifications::ChangeType::deletion}});
    });
}

void ContextObject::itemDidUpdateAtUrl(const QString& path) {
    const TreeLocation location = classifyTreePath(path);
    // Tests the identifier, not the kind, so the item's directory or any path directly inside it
    // leads to the same information file.
    if (location.itemId.isEmpty())
        return;
    const std::optional<QVariantMap> dictionary = readInformationFile(location.itemDirectory + '/' + kItemInfo);
    // An item without readable information is left alone. Its existing record, if there is one, is
    // neither changed nor deleted here.
    if (!dictionary) {
        QV_LOG(QStringLiteral("itemInfo is missing for item :%1").arg(location.itemId));
        return;
    }
    // The icon and the document are required only when the dictionary says they exist. Each is
    // waited for in turn, and the record is written only once both are present, so it does not
    // point to content that has not arrived.
    if (dictionary->value(QStringLiteral("HAS_CUSTOM_BACKGROUND")).toBool() &&
        !isFilePresent(*this, location.itemDirectory + QStringLiteral("/icon"))) {
        QV_LOG(QStringLiteral("itemIcon is missing for item:%1").arg(location.itemId));
        return;
    }
    if (!dictionary->value(QStringLiteral("ENC_FILE_NAME")).toByteArray().isEmpty() &&
        !isFilePresent(*this, location.itemDirectory + QStringLiteral("/file"))) {
        QV_LOG(QStringLiteral("itemDocumentFile is missing for item:%1").arg(location.itemId));
        return;
    }
    // The content can change while the dictionary does not. The item then still has to be saved,
    // have its thumbnail information deprecated and be announced.
    const bool isDocument = location.kind == TreeLocation::ItemIcon || location.kind == TreeLocation::ItemFile;
    const std::shared_ptr<ContextObject> self = shared_from_this();
    inContext(self, [self, location, dictionary, isDocument](const std::shared_ptr<ManagedObjectContext>& moc) {
        const TreeRecordWriter::Outcome outcome =
            TreeRecordWriter::updateOrCreateItem(*moc, location.categoryId, location.itemId, *dictionary);
        // Stops when no record could be made or when nothing is new, which keeps repeated scans
        // from saving and posting for unchanged items.
        if (!outcome.record || (!outcome.created && !outcome.changed && !isDocument))
            return;
        (void)ContextManagement::saveDBForMOC(moc);
        if (self->canDepreciateThumbnails())
            ModelServices::instance()->deprecateThumbnailInformation(self, outcome.record);
        if (!AuthenticationManagement::isAuthenticated())
            return;
        if (self->isCategoryListRefreshAllowed())
            post(Notifications::changeOnItem,
                 {{Notifications::Key::catList, QStringList{location.categoryId}},
                  {Notifications::Key::itemList, QStringList{location.itemId}},
                  {Notifications::Key::itemChangeType, Notifications::ItemChangeType::itemChangeUpdateiCloud}});
        // Sent even when list refreshes are not allowed, but not while the safe is locked, as the
        // return above ends the step first.
        post(Notifications::triggerKVOOnItem, {{Notifications::Key::itemID, location.itemId}});
    });
}

void ContextObject::itemDidDeleteAtUrl(const QString& path) {
    const TreeLocation location = classifyTreePath(path);
    if (location.kind != TreeLocation::ItemDirectory && location.kind != TreeLocation::ItemInfo)
        return;
    const std::shared_ptr<ContextObject> self = shared_from_this();
    inContext(self, [self, location](const std::shared_ptr<ManagedObjectContext>& moc) {
        // Example: item B moves from category A to C. Once its record says C, the notice that
        // "c_A/i_B" has gone finds a different category and leaves the record alone. The
        // comparison ignores case.
        const ManagedObjectPtr item = self->itemFromDBWithID(location.itemId);
        // An item that now lives in another category was moved there: the old directory going is no deletion.
        if (!item || item->stringValue(kCatName).compare(location.categoryId, Qt::CaseInsensitive) != 0)
            return;
        const QString cache =
            FileStructure::URLForItemParentDirectoryForItemID(location.itemId, location.categoryId, *self, true);
        // Only the cached directory of this category is removed, using the category from the path,
        // which the check above has matched to the record.
        if (!cache.isEmpty() && QFileInfo::exists(cache))
            (void)FileOperations::remove(cache);
        moc->deleteObject(item);
        (void)ContextManagement::saveDBForMOC(moc);
        // A deletion is announced even while the safe is locked, so that no view keeps showing a deleted item.
        if (self->isCategoryListRefreshAllowed())
            post(Notifications::changeOnItem,
                 {{Notifications::Key::catList, QStringList{location.categoryId}},
                  {Notifications::Key::itemList, QStringList{location.itemId}},
                  {Notifications::Key::itemChangeType, Notifications::ItemChangeType::itemChangeDeleteiCloud}});
    });
}

// Brings one category's records in line with its directory in two passes: each listed item is
// updated or created, then records with no listed directory are deleted.
void ContextObject::synchronizeItemsInCategoryAtURL(const QString& categoryDirectory) {
    const TreeLocation location = classifyTreePath(categoryDirectory);
    if (location.kind != TreeLocation::CategoryDirectory)
        return;
    const std::optional<QStringList> entries = FileStructure::coordinateContentOfDirectory(categoryDirectory);
    // A listing that failed is not the same as an empty one. Going on without entries would delete
    // every item record of the category.
    if (!entries)
        return;
    QStringList itemDirectories;
    // Taken from the directory names alone. An item whose information or document has not arrived
    // yet is still listed, so its record survives the second pass.
    const QSet<QString> listed = directoryIds(*entries, QStringLiteral("i_"), &itemDirectories);
    for (const QString& directory : std::as_const(itemDirectories))
        itemDidUpdateAtUrl(directory);
    const std::shared_ptr<ContextObject> self = shared_from_this();
    const QString categoryId = location.categoryId;
    inContext(self, [self, categoryId, listed](const std::shared_ptr<ManagedObjectContext>& moc) {
        // A failed fetch becomes an empty list, and then nothing is deleted.
        const QList<ManagedObjectPtr> items =
            moc->executeFetchRequest(
                   FetchRequest{QStringLiteral("ITEM"), Predicate::equal(kCatName, categoryId), {}, 0, 0})
                .value_or(QList<ManagedObjectPtr>());
        bool deleted = false;
        for (const ManagedObjectPtr& item : items) {
            // The set lookup is case sensitive and the record's identifier is upper-cased first,
            // so the listed identifiers must be in upper case too. Otherwise present items would
            // count as missing.
            if (!listed.contains(item->stringValue(kItemId).toUpper())) {
                moc->deleteObject(item);
                deleted = true;
            }
        }
        // One save covers all the deletions, and none is made when every record was found in the
        // listing.
        if (deleted)
            (void)ContextManagement::saveDBForMOC(moc);
    });
}

bool ContextObject::startSynchCategoriesAndItems() {
    const QString root = contextRootDirectoryPath_;
    // A root that is no directory and a listing that fails both end without a value. The function
    // then returns false before any category can be taken for deleted.
    const std::optional<QStringList> entries =
        QFileInfo(root).isDir() ? FileStructure::coordinateContentOfDirectory(root) : std::nullopt;
    if (!entries)
        return false;
    QStringList categoryDirectories;
    const QSet<QString> listed = directoryIds(*entries, QStringLiteral("c_"), &categoryDirectories);
    // Each category update also queues the pass over its items, so this loop covers the whole
    // tree. A category without a readable information file is skipped here but remains in
    // `listed`.
    for (const QString& directory : std::as_const(categoryDirectories))
        categoryDidUpdateAtUrl(directory + '/' + kCategoryInfo);
    const std::shared_ptr<ContextObject> self = shared_from_this();
    inContext(self, [self, listed](const std::shared_ptr<ManagedObjectContext>& moc) {
        // The empty predicate fetches all categories, which are then compared with the directories
        // found above.
        const QList<ManagedObjectPtr> categories =
            moc->executeFetchRequest(FetchRequest{QStringLiteral("CATEGORY"), Predicate(), {}, 0, 0})
                .value_or(QList<ManagedObjectPtr>());
        QStringList deleted;
        for (const ManagedObjectPtr& category : categories) {
            const QString categoryId = category->stringValue(kCategoryId);
            // Same rule as for items: the record's identifier is upper-cased to match the listed
            // ones. A match means the directory exists, even if its contents could not be read.
            if (listed.contains(categoryId.toUpper()))
                continue;
            QV_LOG(QStringLiteral("startSynchCategoriesAndItems Did Delete Category :%1").arg(categoryId));
            deleted.append(categoryId);
            (void)ModelServices::instance()->deleteCategory(self, category, true, false);
        }
        // One notification carries all deleted identifiers, instead of one being posted for each
        // category.
        if (!deleted.isEmpty() && AuthenticationManagement::isAuthenticated() && self->isCategoryListRefreshAllowed())
            post(Notifications::changeOnCategory,
                 {{Notifications::Key::catList, deleted},
                  {Notifications::Key::changeType, Notifications::ChangeType::deletion}});
    });
    // True means that the listing was read and the work was queued. The records may still be out
    // of date when the caller gets this answer.
    return true;
}

// Gives null both when the store is closed and when no record is found, so callers cannot tell the
// two apart.
ManagedObjectPtr ContextObject::catFromDBWithID(const QString& categoryId) const {
    const std::shared_ptr<ManagedObjectContext> context = moc();
    return context ? TreeRecordWriter::categoryWithID(*context, categoryId) : nullptr;
}

ManagedObjectPtr ContextObject::itemFromDBWithID(const QString& itemId) const {
    const std::shared_ptr<ManagedObjectContext> context = moc();
    return context ? TreeRecordWriter::itemWithID(*context, itemId) : nullptr;
}
