/*
 * Runs the larger operations on a category, which touch records, files and the pasteboard
 * together. An item import goes step by step: a new record is made on the main thread, the store's
 * file queue copies and checks the files, and back on the main queue the copy is either kept or
 * undone before the next item starts. Deletion works from the outside in, with items and bound
 * saved searches first, then directories, and the category's record last. Writing the category
 * file creates the directory, writes the information and then the pending icon, which the
 * controller holds until it is saved. The pasteboard carries only ids and store names, so pasting
 * looks the records up again.
 */
#include "model/categories/CategoryInteractionController.h"

#include "model/items/ItemICFactory.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "platform/PropertyList.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/files/iOSMacImage.h"
#include "store/records/FileRepresentation.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

// What changes more than a category's own record: items and files brought in, the category deleted with what
// hangs on it, its information file and icon in the store's tree, and its pasteboard payload.

namespace {

QString localized(const QString& text) {
    return LocaleManager::translate(text);
}

// Fills each "%@" (then "%d") of a format in turn.
QString fill(QString format, const QStringList& values) {
    // Each value goes to the leftmost placeholder still in the text, whichever kind it is: "%@
    // contains %d cards." with "Work" and "3" gives "Work contains 3 cards." Values left over once
    // no placeholder remains are ignored, and placeholders without a value stay in the text.
    // Translations must therefore keep the placeholders in the order of the values.
    for (const QString& value : values) {
        qsizetype at = format.indexOf(QStringLiteral("%@"));
        const qsizetype number = format.indexOf(QStringLiteral("%d"));
        if (at < 0 || (number >= 0 && number < at))
            at = number;
        if (at < 0)
            break;
        // Both placeholder kinds are two characters long, so one fixed length serves for either.
        format.replace(at, 2, value);
    }
    return format;
}

// Turns the record's raw context pointer into an owning one, so that the context stays alive
// across queued steps. Null for no record and for a record that no longer belongs to a context;
// callers test for both at once.
std::shared_ptr<ManagedObjectContext> contextOf(const ManagedObjectPtr& record) {
    ManagedObjectContext* context = record ? record->managedObjectContext() : nullptr;
    return context ? context->shared_from_this() : nullptr;
}

// Runs file work on the store's file-access queue and its completion back on the main queue; a store without
// a queue runs the work at once, so that nothing waits for ever. Work the queue drops before it ran (the store
// stopped watching its files) completes as a failure, so the completion always runs, once.
void runFileWork(const std::shared_ptr<ContextObject>& store, std::function<bool()> work,
                 std::function<void(bool)> completion) {
    OperationQueue* queue = store ? store->presentedItemOperationQueue() : nullptr;
    if (!queue) {
        // The work blocks the caller here, but the completion is still posted, so callers get
        // their answer later on both paths and need not expect it before this function returns.
        const bool done = work();
        MainQueue::async([completion = std::move(completion), done] { completion(done); });
        return;
    }
    // Shared by the work and the completion, which run at different times. It starts as false and
    // is read only when the queue reports that the work ran.
    auto result = std::make_shared<bool>(false);
    queue->addOperation([work = std::move(work), result] { *result = work(); },
                        [completion = std::move(completion), result](bool ran) { completion(ran && *result); });
}

// One import of several items, handed from one item's step to the next. Only the step waiting to run holds it:
// an import whose next step never comes (its file work dropped, the main loop gone) is released with everything
// it holds instead of keeping itself alive.
struct ItemImportChain {
    // Owning, so the target category outlives the caller's own reference while items are still on
    // their way.
    CatICPtr target;
    bool copyOption = false;
    CategoryInteractionController::ImportCompletion completion;
    // Sources not started yet. An item is taken out before its import begins, so the list shrinks
    // at every step and the chain must end.
    QList<ItemICPtr> rest;
    // Only ever goes from true to false: one failed item marks the whole import, but the remaining
    // items are still tried.
    bool allArrived = true;
};

// Handles one item and passes the chain to that item's completion, which calls this again. Items
// thus never overlap, and each new ORDER is computed after the previous item has been placed. With
// an empty list it refreshes the count and completes.
void importNextItem(const std::shared_ptr<ItemImportChain>& chain) {
    if (chain->rest.isEmpty()) {
        chain->target->sendNotificationForCountCategoryToBeRefresh();
        // Taken out of the chain first: it runs once even if it starts something that reaches here again.
        const CategoryInteractionController::ImportCompletion done = std::exchange(chain->completion, nullptr);
        if (done)
            done(chain->allArrived);
        return;
    }
    // The search runs again over what is left at each step, so the items arrive in ascending ORDER
    // whatever the order of the list. A negative index means no smallest item was found, and the
    // first one is taken instead.
    const int smallest = CategoryInteractionController::indexForSmallestOrderItem(chain->rest);
    const ItemICPtr source = chain->rest.takeAt(smallest < 0 ? 0 : smallest);
    const ManagedObjectPtr record = source ? CategoryInteractionController::itemForObject(source) : nullptr;
    // An entry without a record counts as a failure and is passed over, so one bad entry does not
    // hold up the rest.
    if (!record) {
        chain->allArrived = false;
        importNextItem(chain);
        return;
    }
    // Fetched before the import starts: a completed move deletes the record, and a deleted record
    // no longer leads to its context, so the deletion could not be saved afterwards.
    const std::shared_ptr<ManagedObjectContext> sourceContext = contextOf(record);
    chain->target->importItem(record, chain->copyOption, [chain, sourceContext](const ItemICPtr& item, bool success) {
        bool saved = true;
        if (sourceContext)
            saved = ContextManagement::saveDBForMOC(sourceContext);
        // The save stands on the left of the && so that the target's context is saved even when
        // saving the source's context failed.
        if (item && contextOf(item->dbItem()))
            saved = ContextManagement::saveDBForMOC(contextOf(item->dbItem())) && saved;
        chain->allArrived = chain->allArrived && success && saved;
        importNextItem(chain);
    });
}

constexpr int kIconSide = 42;

} // namespace

// ---- Import of files -------------------------------------------------------------------------------------------

void CategoryInteractionController::importFiles(const QStringList& paths, int index,
                                                const FilesCompletion& completion) {
    // Smart views and placeholders have no record of their own to hold new items. The completion
    // is called before this method returns, here and on the other paths.
    if (isSmartView() || !cat_) {
        completion(false, localized(QStringLiteral("Files cannot be imported into this category")));
        return;
    }
    const CatICPtr self = shared_from_this();
    QList<ItemICPtr> made;
    for (const QString& path : paths) {
        // A file that yields no item is skipped without a message. Of three paths with one
        // unsupported, two items are made and the completion reports success; only when no item at
        // all was made does it report failure.
        const ItemICPtr item = ItemICFactory::createNewItemICWithFileURL(path, QFileInfo(path).fileName(), self, true);
        if (!item)
            continue;
        (void)item->setTitleFromFilePath(path);
        (void)item->commitChangesWithChangeNotification(false);
        made.append(item);
    }
    if (made.isEmpty()) {
        completion(false, localized(QStringLiteral("File format not supported")));
        return;
    }
    // Placed together after all have been made, so they stand next to each other in the order of
    // the paths. Neither the commits above nor this move notify, so the single notification below
    // covers the whole batch.
    moveItemICs(made, index);
    sendNotificationForCountCategoryToBeRefresh();
    completion(true, QString());
}

// ---- Import of items -------------------------------------------------------------------------------------------

void CategoryInteractionController::importItems(const QList<ItemICPtr>& items, bool copyOption,
                                                const ImportCompletion& completion) {
    // An empty list completes at once with true, before this method returns. The controller must
    // already be owned by a shared pointer, as the chain takes one to it.
    auto chain = std::make_shared<ItemImportChain>();
    chain->target = shared_from_this();
    chain->copyOption = copyOption;
    chain->completion = completion;
    chain->rest = items;
    importNextItem(chain);
}

// Works in three stages: the new record is created and filled here, the files are copied on the
// target store's queue, and the completion keeps or deletes the record. The context is not saved
// here; that is left to the caller, as importNextItem does after each item. The completion is
// always queued, even for an early failure.
void CategoryInteractionController::importItem(const ManagedObjectPtr& record, bool copyOption,
                                               const ItemImportCompletion& completion) {
    const ItemICPtr source = ItemICFactory::ItemInterationControllerWithItem(record);
    const CatICPtr self = shared_from_this();
    const ItemICPtr copy = source ? ItemICFactory::createNewItemICFromItemIC(source, self) : nullptr;
    if (!copy) {
        MainQueue::async([completion] { completion(nullptr, false); });
        return;
    }
    const ManagedObjectPtr created = copy->dbItem();
    // Items of a protected category never count as favourites; the source keeps its own mark.
    if (isDoubleProtected())
        (void)created->setValue(QStringLiteral("IS_FAVORITE"), QStringLiteral("N"));
    // Puts the item behind all others, with a random fraction from 0.01 to 1.00. With a maxOrder
    // of 7 and a remainder of 24, the fraction is 0.25 and the ORDER 8.25; the possible range is
    // 8.01 to 9.00.
    const double fraction = static_cast<double>(QRandomGenerator::global()->generate() % 100 + 1) / 100.0;
    (void)created->setValue(QStringLiteral("ORDER"), static_cast<double>(maxOrder() + 1) + fraction);
    (void)created->setValue(QStringLiteral("MODIFIED_DATE"), FileRepresentation::timeStamp());
    // Taken only after the attributes above are set, because this dictionary becomes the
    // information file, which has to carry the new order, date and favourite mark.
    const std::optional<QVariantMap> info = copy->fileInfo();

    // Both places are captured as ids and stores while the two records still exist, so the file
    // work can find its paths without touching a record.
    const ItemICFactory::ItemPlace from{source->itemID(), source->categoryID().value_or(QString()),
                                        source->DEPRECTATED_CONTEXT()};
    const ItemICFactory::ItemPlace to{copy->itemID(), catID().value_or(QString()), context()};
    // Removes only the new record. Files are dealt with inside the file work, where they are
    // written.
    const auto undoCopy = [created] {
        if (const auto moc = contextOf(created))
            moc->deleteObject(created);
    };
    if (!info || !from.store || !to.store) {
        undoCopy();
        MainQueue::async([completion] { completion(nullptr, false); });
        return;
    }
    // Snapshots only cross to the file queue: no record leaves the main thread.
    const QVariantMap itemInfo = *info;
    // Tells whether the source needs no further handling. A copy has nothing to remove and starts
    // as true; a move starts as false and becomes true only when its source files are gone.
    auto sourceRemoved = std::make_shared<bool>(copyOption);
    runFileWork(
        to.store,
        [from, to, itemInfo, copyOption, sourceRemoved] {
            // The order of the steps protects the source: the copied files come first, then the
            // information file, then the check that it reads back, and only then the removal of
            // the source files. Any failure before that last step leaves the source as it was.
            if (!ItemICFactory::copyFilesAssociatedWithItem(from, to))
                return false;
            const QString infoPath =
                FileStructure::URLForItem(to.itemId, to.categoryId, EncFileManagement::FileTypeItemInfo, *to.store);
            const QString directory = QFileInfo(infoPath).absolutePath();
            const bool coordinated = to.store->synchronized();
            // The callbacks below hold their own reference to the store, so it stays alive even if
            // one runs after this work has ended.
            const std::shared_ptr<ContextObject> store = to.store;
            (void)FileStructure::createDirIfNecessaryCoordinated(directory, coordinated, [store, directory] {
                ItemInterationController::handOverToSynchronisation(store, directory, false);
            });
            const bool written = !infoPath.isEmpty() &&
                                 FileStructure::writeDictToFile(infoPath, itemInfo, coordinated, [store, infoPath] {
                                     ItemInterationController::handOverToSynchronisation(store, infoPath, false);
                                 });
            // The information file must read back before anything of the source goes.
            const std::optional<QVariantMap> readBack =
                written ? FileStructure::readDictCoordinated(infoPath, coordinated) : std::nullopt;
            // Comparing the ITEM_ID proves that the file holds this item and not just something
            // readable. If it does not, the files already placed at the target are taken away
            // again, since the completion will delete their record.
            if (!readBack || readBack->value(QStringLiteral("ITEM_ID")) != itemInfo.value(QStringLiteral("ITEM_ID"))) {
                (void)ItemICFactory::removeFilesAssociatedWithItem(to);
                return false;
            }
            if (!copyOption)
                *sourceRemoved = ItemICFactory::removeFilesAssociatedWithItem(from);
            return true;
        },
        [completion, copy, record, copyOption, sourceRemoved, undoCopy](bool arrived) {
            // Reached both when the work returned false and when the queue dropped it without
            // running it.
            if (!arrived) {
                QV_WARN(QStringLiteral("Import of an item failed; its source is kept"));
                undoCopy();
                completion(nullptr, false);
                return;
            }
            // A move whose source could not be removed keeps the source's record with its files.
            if (!copyOption && *sourceRemoved)
                if (const auto moc = contextOf(record))
                    moc->deleteObject(record);
            // For a move whose source files could not be removed, the caller gets the new item
            // together with false: the copy is complete and usable, and the original exists beside
            // it.
            completion(copy, *sourceRemoved);
        });
}

// ---- Deletion --------------------------------------------------------------------------------------------------

bool CategoryInteractionController::deleteCatWithDBCommit(bool save, bool notifyRemoteSynchSystem) {
    // Of the smart views only a saved search has a record that can be deleted; the built-in ones
    // and placeholders are refused.
    if (!cat_ || (isSmartView() && smartViewType() != SavedSearch))
        return false;
    // Context, store and id are read up front because they are needed after the items are gone,
    // and the record is the way to all three.
    const std::shared_ptr<ManagedObjectContext> moc = contextOf(cat_);
    const std::shared_ptr<ContextObject> store = context();
    const QString categoryId = catID().value_or(QString());
    if (!isSmartView()) {
        // Each item is deleted and committed by itself. The first refusal ends the method while
        // the category's record and directory are still in place, so the remaining items keep
        // their category; items already deleted are not brought back.
        for (const ManagedObjectPtr& record : itemInCategory()) {
            const ItemICPtr item = ItemICFactory::ItemInterationControllerWithItem(record);
            if (!item || !item->deleteItem() || !item->commitChangesWithChangeNotification(false))
                return false;
        }
        // A saved search limited to this category would have nothing to search in once it is gone.
        // The recursion is one level deep, because a saved search is itself a smart view and skips
        // this block.
        for (const ManagedObjectPtr& view : ContextManagement::sharedInstance().getAllSmartViews()) {
            if (view->stringValue(QStringLiteral("catID_search")) != categoryId)
                continue;
            const CatICPtr saved = CategoryInteractionControllerWithCat(view);
            if (!saved || !saved->deleteCatWithDBCommit(save, notifyRemoteSynchSystem))
                return false;
        }
    }
    if (store) {
        const QString directory = FileStructure::URLForCategoryDir(categoryId, *store, false);
        // Success is judged below by whether the directory still exists, not by what this call
        // reports.
        if (!directory.isEmpty() && QFileInfo::exists(directory))
            FileStructure::removeFileCoordinated(directory, true, {});
        const QString cache = FileStructure::URLForCategoryDir(categoryId, *store, true);
        if (!cache.isEmpty() && QFileInfo::exists(cache))
            (void)FileStructure::removeFile(cache);
        if (!directory.isEmpty() && QFileInfo::exists(directory))
            return false; // files left behind keep their record
        // Handed over only once the directory is known to be gone. The last argument is true here
        // for a removal, and false where this code hands over something it has just written.
        if (notifyRemoteSynchSystem && !directory.isEmpty())
            ItemInterationController::handOverToSynchronisation(store, directory, true);
    }
    if (moc)
        moc->deleteObject(cat_);
    // Without save the deletion stays pending in the context, and the caller has to save it.
    if (save && moc)
        (void)EncFileManagement::sharedInstance().saveDBInContext(moc);
    return true;
}

QString CategoryInteractionController::shouldDeleteCategory() const {
    const QString name = localizedName().value_or(QString());
    // A smart view only shows items that belong to other categories, and deleting it leaves them
    // alone, so it gets the plain question without a count. An empty category gets the same one.
    const qint64 count = isSmartView() ? 0 : itemCount();
    // Singular and plural are separate texts so that each can be translated as a whole sentence.
    if (count == 1)
        return fill(localized(QStringLiteral("%@ contains %d card.\nAre you sure you want to delete this category?")),
                    {name, QStringLiteral("1")});
    if (count >= 2)
        return fill(localized(QStringLiteral("%@ contains %d cards.\nAre you sure you want to delete this category?")),
                    {name, QString::number(count)});
    return fill(localized(QStringLiteral("Do you really want to delete %@ ?")), {name});
}

QString CategoryInteractionController::shouldDeleteMessageWarningForItemsIC(const QList<ItemICPtr>& items) {
    if (items.size() == 1) {
        // A missing item or an empty title falls back to a general wording, so the question never
        // has a gap where the name belongs.
        const QString title = items.first() ? items.first()->title().value_or(QString()) : QString();
        return fill(localized(QStringLiteral("Are you sure you want to delete %@ ?")),
                    {title.isEmpty() ? localized(QStringLiteral("this item")) : title});
    }
    return fill(localized(QStringLiteral("Are you sure you want to delete %d selected items?")),
                {QString::number(items.size())});
}

QString CategoryInteractionController::shouldDeleteTitleWarningForItemsIC(const QList<ItemICPtr>& items) {
    return localized(items.size() == 1 ? QStringLiteral("Delete the card") : QStringLiteral("Delete the items"));
}

void CategoryInteractionController::sendNotificationForCountCategoryToBeRefresh() {
    NotificationCenter::defaultCenter().post(Notifications::changeOnItem, {},
                                             {{QStringLiteral("catList"), QStringList{catID().value_or(QString())}}});
}

qint64 CategoryInteractionController::fileSize() const {
    qint64 size = 0;
    // Builds a controller for each item and asks it for its size, so the cost grows with the
    // number of items.
    for (const ItemICPtr& item : itemICInCategory())
        size += item->fileSize();
    return size;
}

// ---- Category files --------------------------------------------------------------------------------------------

QString CategoryInteractionController::iconURL() const {
    const std::shared_ptr<ContextObject> store = context();
    // Empty without a store, which saveIcon takes as nowhere to write and answers with false.
    return store ? FileStructure::URLForCategoryIcon(catID().value_or(QString()), *store) : QString();
}

bool CategoryInteractionController::isImageFile(const QString& name) {
    // Looks at the directory part of the name, not at its extension: "IMG_UUID/a.png" is an image
    // file of the category, while "a.png" (path ".") and "x/IMG_UUID/a.png" are not.
    return QFileInfo(name).path() == QLatin1String("IMG_UUID");
}

bool CategoryInteractionController::isIconFile() const {
    return isImageFile(iconName().value_or(QString()));
}

bool CategoryInteractionController::writeCategoryFile() {
    const std::shared_ptr<ContextObject> store = context();
    const std::optional<QVariantMap> info = catInfo();
    if (!store || !info)
        return false;
    // A null image means that the icon is unchanged: the information file is written and the icon
    // file on disk is left alone.
    const QImage icon = iconImageNeedToBeSaved() ? iconImage_ : QImage();
    return saveCategoryInfo(*info, icon, FileStructure::URLForCategoryInfo(catID().value_or(QString()), *store));
}

bool CategoryInteractionController::saveCategoryInfo(const QVariantMap& info, const QImage& icon, const QString& path) {
    const std::shared_ptr<ContextObject> store = context();
    if (!store || path.isEmpty())
        return false;
    // A synchronised store needs its file access coordinated with other processes that may use the
    // same tree; the callbacks then hand the new paths over to synchronisation.
    const bool coordinated = store->synchronized();
    const QString directory = QFileInfo(path).absolutePath();
    (void)FileStructure::createDirIfNecessaryCoordinated(directory, coordinated, [store, directory] {
        ItemInterationController::handOverToSynchronisation(store, directory, false);
    });
    if (!FileStructure::writeDictToFile(path, info, coordinated, [store, path] {
            ItemInterationController::handOverToSynchronisation(store, path, false);
        }))
        return false;
    // Reached only once the information file is written. False here can therefore mean that the
    // information is on disk and only the icon is not.
    return icon.isNull() || saveIcon(icon, iconURL());
}

bool CategoryInteractionController::saveIcon(const QImage& image, const QString& path) {
    const std::shared_ptr<ContextObject> store = context();
    bool saved = false;
    if (store && !path.isEmpty()) {
        // Fitted inside the square and centred on a clear background: the icon is always 42 x 42.
        const QImage fitted = iOSMacImage::resizeImage(image, QSize(kIconSide, kIconSide));
        // A 100 x 50 picture that keeps its proportions is fitted to 42 x 21 and drawn at (0, 10),
        // as the odd remainder of 21 is halved downwards.
        QImage scaled(kIconSide, kIconSide, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without this the margins around the picture
        // would show random content.
        scaled.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is read for saving; an image
            // should not be used elsewhere while a painter is active on it.
            QPainter painter(&scaled);
            painter.drawImage((kIconSide - fitted.width()) / 2, (kIconSide - fitted.height()) / 2, fitted);
        }
        (void)FileStructure::coordonateCreateDirIfNecessaryWithCompletion(QFileInfo(path).absolutePath(), {});
        // PNG keeps the transparent margins, which a format without an alpha channel would lose.
        saved = FileStructure::coordinateSaveImage(
            path, scaled, FileStructure::CompressionPNG, DataKeyFactory::ConfigurationDeviceID,
            [store, path] { ItemInterationController::handOverToSynchronisation(store, path, false); });
    }
    // The pending picture is used up here, so later writes pass a null image and leave the icon
    // file alone until a new icon is set.
    iconImage_ = QImage();
    setIconImageNeedToBeSaved(false);
    return saved;
}

void CategoryInteractionController::saveCategoryInfoWithCompletionHandler(const QVariantMap& info, const QImage& icon,
                                                                          const QString& path,
                                                                          const ImportCompletion& completion) {
    // The queued work holds this reference, so the controller cannot be destroyed before its file
    // has been written.
    const CatICPtr self = shared_from_this();
    runFileWork(
        context(), [self, info, icon, path] { return self->saveCategoryInfo(info, icon, path); }, completion);
}

void CategoryInteractionController::commitChangesWithCompletionHandler(const ImportCompletion& completion) {
    const std::shared_ptr<ContextObject> store = context();
    const std::optional<QVariantMap> info = FileRepresentation::toDictionary(cat_);
    // With no recorded change, no store or no record there is nothing to write; the completion
    // then gets false at once, before this method returns.
    if (!shouldCommitDataChange() || !store || !info) {
        completion(false);
        return;
    }
    const QImage icon = iconImageNeedToBeSaved() ? iconImage_ : QImage();
    const CatICPtr self = shared_from_this();
    // The file is written first, and the record's context is saved in the completion, because
    // records are used on the main thread only.
    saveCategoryInfoWithCompletionHandler(
        *info, icon, FileStructure::URLForCategoryInfo(catID().value_or(QString()), *store),
        [self, completion](bool written) {
            (void)EncFileManagement::sharedInstance().saveDBInContext(contextOf(self->coreDataCategory()));
            completion(written);
        });
}

QStringList CategoryInteractionController::catIconAvailable() {
    QStringList names;
    const QDir resources(BundleResources::resourceDirectory());
    for (const QString& name : resources.entryList(QDir::Files, QDir::NoSort))
        if (QFileInfo(name).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0 &&
            !name.contains(QLatin1String("@2x")) && name.contains(QLatin1String("IconCategory_")))
            names.append(name);
    return names;
}

// ---- Pasteboard ------------------------------------------------------------------------------------------------

QVariantMap CategoryInteractionController::pasteboardPropertyList() const {
    const std::shared_ptr<ContextObject> store = context();
    // Holds only what is needed to find the category again, not its name or items. An empty store
    // name is possible here, but pastedEntries rejects such an entry when it is read.
    return {{QStringLiteral("catID"), catID().value_or(QString())},
            {QStringLiteral("context"), store ? store->name() : QString()}};
}

QByteArray CategoryInteractionController::pasteboardDataForCategories(const QList<CatICPtr>& categories) {
    QVariantList entries;
    // Placeholders without an id are left out, as a paste could not look them up.
    for (const CatICPtr& category : categories)
        if (category && category->catID())
            entries.append(category->pasteboardPropertyList());
    return PropertyList::toXml(entries).value_or(QByteArray());
}

namespace {

// The valid entries of a payload: dictionaries whose "catID" has the UUID form and whose "context" is a text.
QList<QVariantMap> pastedEntries(const QByteArray& data) {
    QList<QVariantMap> entries;
    const std::optional<QVariant> root = data.isEmpty() ? std::nullopt : PropertyList::fromData(data);
    // The root must be a list; a single dictionary that is not wrapped in one counts as no
    // entries.
    if (!root || root->typeId() != QMetaType::QVariantList)
        return entries;
    for (const QVariant& value : root->toList()) {
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = value.toMap();
        const QVariant id = entry.value(QStringLiteral("catID"));
        const QVariant store = entry.value(QStringLiteral("context"));
        // The types are tested before the texts are used because QVariant converts silently: a
        // number would otherwise pass as a text. The id must also have the UUID form before it
        // goes into a query.
        if (id.typeId() == QMetaType::QString && CryptoHelper::isUUIDString(id.toString()) &&
            store.typeId() == QMetaType::QString && !store.toString().isEmpty())
            entries.append(entry);
    }
    return entries;
}

} // namespace

bool CategoryInteractionController::isPasteBoardContainingCategoryInformation(const QByteArray& data) {
    // Tests only the form of the payload. A true result does not promise that the categories still
    // exist or that their store is open, so catICsFromPastedBoard can still return nothing.
    return !pastedEntries(data).isEmpty();
}

QList<CatICPtr> CategoryInteractionController::catICsFromPastedBoard(const QByteArray& data) {
    QList<CatICPtr> categories;
    // One lookup per entry keeps the order of the payload and lets entries come from different
    // stores. An entry listed twice gives two controllers for the same record.
    for (const QVariantMap& entry : pastedEntries(data)) {
        const std::shared_ptr<ContextObject> store =
            ContextManagement::sharedInstance().fileContextWithName(entry.value(QStringLiteral("context")).toString());
        categories += categoryICsFromCatIDs({entry.value(QStringLiteral("catID")).toString()}, store);
    }
    return categories;
}

QList<CatICPtr> CategoryInteractionController::categoryICsFromCatIDs(const QStringList& ids,
                                                                     const std::shared_ptr<ContextObject>& store) {
    QList<CatICPtr> categories;
    // Covers both ways in which a store can be unusable, a null pointer and a context bearing the
    // error name, so callers can pass on the result of a lookup by name unchecked.
    if (!store || store->name() == QLatin1String("FileContextError") || !store->moc() || ids.isEmpty())
        return categories;
    QVariantList values;
    for (const QString& id : ids)
        values.append(id);
    // The result follows ORDER and not the order of the ids; categoryId settles equal orders, so
    // the result is the same each time. Ids without a record are simply absent, and an id given
    // twice still matches its record once.
    const auto found = store->moc()->executeFetchRequest(
        FetchRequest{QStringLiteral("CATEGORY"),
                     Predicate::in(QStringLiteral("categoryId"), values),
                     {{QStringLiteral("ORDER"), true}, {QStringLiteral("categoryId"), true}}});
    // A failed fetch is treated like one that found nothing.
    for (const ManagedObjectPtr& record : found.value_or(QList<ManagedObjectPtr>()))
        if (const CatICPtr category = CategoryInteractionControllerWithCat(record))
            categories.append(category);
    return categories;
}
