#pragma once

#include "model/items/ItemInterationController.h"
#include "platform/NotificationCenter.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/records/FetchRequest.h"
#include "store/records/ManagedObject.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ContextObject;
class CategoryInteractionController;
using CatICPtr = std::shared_ptr<CategoryInteractionController>;

// The model object of one category or smart view: its identity and type, texts and badge, its store, its own
// passcode and the logged-in state of that passcode (held by this controller, not by the record), change
// tracking and commit, the one-time upgrade of older records, and the queries over its items with their orders.
// Made on demand around a record; a controller without a record is a placeholder. Main thread only.
class CategoryInteractionController : public QObject,
                                      public CategoryPasswordController,
                                      public std::enable_shared_from_this<CategoryInteractionController> {
    Q_OBJECT
public:
    enum SmartViewType {
        Ordinary = 0,
        Search = 1,
        AllItems = 2,
        Favorites = 3,
        Conflicts = 4,
        NothingSelected = 5,
        SavedSearch = 6,
    };

    // ---- Construction --------------------------------------------------------------------------------------
    // Nothing for no record. Runs the record's upgrade (saving the record when it changed).
    [[nodiscard]] static CatICPtr CategoryInteractionControllerWithCat(const ManagedObjectPtr& category);
    // A placeholder without a record.
    [[nodiscard]] static CatICPtr CategoryInteractionControllerSmartView(int type);
    // With a record as above; without one, a placeholder of the type the identifier names.
    [[nodiscard]] static CatICPtr CategoryInteractionControllerWithCat(const ManagedObjectPtr& category,
                                                                       const QString& catID);
    // A new category record in the context with the defaults of a user-made category; nothing is saved.
    [[nodiscard]] static CatICPtr CatICNewinMoc(const std::shared_ptr<ManagedObjectContext>& moc, double order);
    explicit CategoryInteractionController(ManagedObjectPtr category, int smartViewType = 0);
    ~CategoryInteractionController() override;

    // ---- Identity and type ---------------------------------------------------------------------------------
    [[nodiscard]] const ManagedObjectPtr& coreDataCategory() const { return cat_; }
    [[nodiscard]] std::optional<QString> catID() const;
    [[nodiscard]] int smartViewType() const;
    [[nodiscard]] bool isSmartView() const;
    [[nodiscard]] QString smartViewDescription() const;
    [[nodiscard]] static int smartViewFromDescription(const QString& description);
    [[nodiscard]] QString description() const;
    // The record's file representation; nothing for a placeholder.
    [[nodiscard]] std::optional<QVariantMap> catInfo() const;
    // Same class and type; ordinary categories and saved searches must also stand for the same record.
    [[nodiscard]] bool isEqual(const CategoryInteractionController* other) const;

    // ---- Store -----------------------------------------------------------------------------------------------
    [[nodiscard]] std::shared_ptr<ContextObject> context() const;
    [[nodiscard]] QList<std::shared_ptr<ContextObject>> listOfContext() const;
    [[nodiscard]] bool isConfigCategory() const;
    // The record was deleted (it no longer belongs to a context); NO for a placeholder.
    [[nodiscard]] bool informationIsNotAvailable() const;
    [[nodiscard]] bool isShareAccrossMultipleDevice() const;
    [[nodiscard]] QString syncImage() const;

    // ---- Texts and images --------------------------------------------------------------------------------------
    [[nodiscard]] std::optional<QString> localizedName() const;
    [[nodiscard]] std::optional<QString> categoryNameOnTheFly() const { return localizedName(); }
    [[nodiscard]] QString localizedDescription() const;
    [[nodiscard]] QString longDescription() const;
    [[nodiscard]] std::optional<QString> iconName() const;
    [[nodiscard]] QString searchingPlaceholderText() const;
    [[nodiscard]] QString backgroundForiPad() const;
    [[nodiscard]] QString backgroundForiPhone() const;
    [[nodiscard]] QString backgroundName() const { return backgroundForiPad(); }
    [[nodiscard]] QString pageControllerImage() const;
    [[nodiscard]] QString categoryBadgeIconMoon();
    // The pending icon, else the application picture named by the icon name (a category's own picture file is
    // read with the category files).
    [[nodiscard]] QImage iconImage() const;
    void setIconImage(const QImage& image) { iconImage_ = image; }
    [[nodiscard]] bool iconImageNeedToBeSaved() const { return iconImageNeedToBeSaved_; }
    void setIconImageNeedToBeSaved(bool needed) { iconImageNeedToBeSaved_ = needed; }

    // ---- Setters (none saves) ------------------------------------------------------------------------------
    void setName(const QString& name);
    void setDescription(const QString& description);
    void setLongDescription(const QString& description);
    void setIcon(const QString& icon);
    void setBackgroundForiPad(const QString& name);
    void setBackgroundForiPhone(const QString& name);
    void setDoubleProtected(bool on);
    // Renames, writes the category file and commits at once; false when the file could not be written.
    bool setCategoryNameOnTheFly(const QString& name);

    // ---- Change tracking and commit ------------------------------------------------------------------------
    void changesOccuredImpactingCatContent(bool impacting) override;
    [[nodiscard]] bool shouldCommitDataChange() const { return catHasBeenUpdated_; }
    [[nodiscard]] bool needContentRefresh() const { return catContentHasBeenUpdated_; }
    // Saves the record's store when something changed; notifications only with `notify` and the safe open.
    [[nodiscard]] bool commitChangesWithChangeNotification(bool notify) override;
    // Writes the category's information file into its store's tree.
    [[nodiscard]] bool saveCatFile() override;
    void triggerChangeValueForKey(const QString& key) { emit valueChanged(key); }

    // ---- Passcode of the category --------------------------------------------------------------------------
    [[nodiscard]] bool isDoubleProtected() const override;
    [[nodiscard]] std::optional<QString> getPasswordImageWithKey(const QString& deviceRef) const;
    [[nodiscard]] std::optional<QString> getSecondSecurityQuestionWithKey(const QString& deviceRef) const;
    [[nodiscard]] bool isPasswordSetup() const;
    [[nodiscard]] bool isPasswordGood(const QString& password) override;
    bool authenticatePassword(const QString& password) override;
    void logOut() { internalIsLoggued_ = false; }
    [[nodiscard]] bool isUserLoggued() const;
    [[nodiscard]] bool internalIsLoggued() const { return internalIsLoggued_; }
    void setInternalIsLoggued(bool loggued) { internalIsLoggued_ = loggued; }
    [[nodiscard]] bool isItemActionNotPossible() const;
    [[nodiscard]] bool isItemCreationNotPossible() const;
    [[nodiscard]] bool isItemCreationNotPossible1() const { return isItemCreationNotPossible(); }
    // What the passcode object of the category reads and writes.
    [[nodiscard]] std::optional<QString> decryptedAttribute(const QString& attribute) const override;
    void setEncryptedAttribute(const QString& attribute, const QString& text) override;
    void setPasswordLastChangedDate(const QDateTime& date) override;
    [[nodiscard]] QDateTime passwordLastChangedDate() const override;

    // ---- Upgrade -------------------------------------------------------------------------------------------
    void checkPossibleUpgrade();
    // Whether the record changed.
    bool upgradeCat();
    void setCurrentOpenByUser() {}

    // ---- Item queries ----------------------------------------------------------------------------------------
    // The items of the category in that store; nothing means every item of the store.
    [[nodiscard]] std::optional<Predicate> queryPredicateInContext(const std::shared_ptr<ContextObject>& store) const;
    [[nodiscard]] static QStringList notDoubleProtectedCategoryIds(const std::shared_ptr<ContextObject>& store);
    [[nodiscard]] static QStringList categoryIdsInContext(const std::shared_ptr<ContextObject>& store);
    [[nodiscard]] SortDescriptor sortDescriptor() const;
    [[nodiscard]] QList<ManagedObjectPtr> itemInCategory() const;
    [[nodiscard]] QList<ItemICPtr> itemICInCategory() const;
    // Whether the whole category may be deleted, changed or moved: never a smart view (even an empty one),
    // always an empty category, otherwise only when every item allows it.
    [[nodiscard]] bool canBeDeleted() const;
    [[nodiscard]] bool canBeUpdated() const;
    [[nodiscard]] bool canBeMoved() const;
    [[nodiscard]] qint64 itemCount() const;
    [[nodiscard]] bool isCategoryEmpty() const { return itemCount() == 0; }
    [[nodiscard]] std::optional<QString> itemCountDescription() const;
    [[nodiscard]] qint64 maxOrder() const;
    [[nodiscard]] qint64 maxFavoriteOrder() const;
    [[nodiscard]] qint64 maxAllOrder() const;
    [[nodiscard]] static double maxCategoryOrder();
    [[nodiscard]] static ManagedObjectPtr itemForObject(const ManagedObjectPtr& record) { return record; }
    [[nodiscard]] static ManagedObjectPtr itemForObject(const ItemICPtr& itemIC);
    [[nodiscard]] bool isItemICInSameSectionIC(const ItemICPtr& itemIC) const;
    [[nodiscard]] static int indexForSmallestOrderItem(const QList<ItemICPtr>& items);

    // ---- Orders ------------------------------------------------------------------------------------------------
    [[nodiscard]] double catOrder() const;
    void setCatOrder(double order);
    void reorderWithPreviousItemIC(const CatICPtr& previous, const CatICPtr& next);
    // Moves the items, in the order given, to a position of the shown list (0 to the number of items; clamped):
    // each takes the middle of its neighbours' orders, 0 before the first and the largest + 1 after the last, and
    // is committed without change notification.
    void moveItemICs(const QList<ItemICPtr>& items, int position);
    // Numbers the items in their on-screen order (ORDER 0, 1, 2, ...) and commits each with a notification.
    void saveOrdersFromArrayController(const QList<ItemICPtr>& arrangedItems);

    // ==== Import, deletion, category files and pasteboard (CategoryInteractionControllerFiles.cpp) ==========
    // One document item per file, placed at the position of the list; (false, message) when none was made.
    using FilesCompletion = std::function<void(bool success, const QString& errorMessage)>;
    void importFiles(const QStringList& paths, int index, const FilesCompletion& completion);
    // Copies (copyOption true) or moves the items here one after the other, smallest ORDER first; the
    // completion runs once on the main queue with whether every item arrived. A moved item's source goes only
    // once its copy is complete; a failed item leaves its source whole and no part of a copy. A lock does not end
    // an import: items the store's queue holds back while locked go on after the unlock.
    using ImportCompletion = std::function<void(bool success)>;
    void importItems(const QList<ItemICPtr>& items, bool copyOption, const ImportCompletion& completion);
    // One item; the completion gets the new item (nothing when it failed) and whether everything was done.
    using ItemImportCompletion = std::function<void(const ItemICPtr& newItem, bool success)>;
    void importItem(const ManagedObjectPtr& record, bool copyOption, const ItemImportCompletion& completion);
    // Deletes the category with its items and the saved searches bound to it; false when an item refused.
    [[nodiscard]] bool deleteCatWithDBCommit(bool save, bool notifyRemoteSynchSystem);
    [[nodiscard]] QString shouldDeleteCategory() const;
    [[nodiscard]] static QString shouldDeleteMessageWarningForItemsIC(const QList<ItemICPtr>& items);
    [[nodiscard]] static QString shouldDeleteTitleWarningForItemsIC(const QList<ItemICPtr>& items);
    void sendNotificationForCountCategoryToBeRefresh();
    [[nodiscard]] qint64 fileSize() const;
    // category-info.plist (and the 42 x 42 icon when one is given) in the store's tree.
    [[nodiscard]] bool saveCategoryInfo(const QVariantMap& info, const QImage& icon, const QString& path);
    void saveCategoryInfoWithCompletionHandler(const QVariantMap& info, const QImage& icon, const QString& path,
                                               const ImportCompletion& completion);
    [[nodiscard]] bool saveIcon(const QImage& image, const QString& path);
    [[nodiscard]] bool writeCategoryFile();
    void commitChangesWithCompletionHandler(const ImportCompletion& completion);
    [[nodiscard]] QString iconURL() const;
    [[nodiscard]] bool isIconFile() const;
    [[nodiscard]] static bool isImageFile(const QString& name);
    [[nodiscard]] static QStringList catIconAvailable();
    // The pasteboard payload: an XML property list of {"catID", "context"} entries under a private type.
    static inline const QString CategoryPasteboardType = QStringLiteral("application/x-quivern-category");
    [[nodiscard]] QVariantMap pasteboardPropertyList() const;
    [[nodiscard]] static QByteArray pasteboardDataForCategories(const QList<CatICPtr>& categories);
    [[nodiscard]] static bool isPasteBoardContainingCategoryInformation(const QByteArray& data);
    // Each valid entry is looked up in its own open store; anything malformed is left out.
    [[nodiscard]] static QList<CatICPtr> catICsFromPastedBoard(const QByteArray& data);
    [[nodiscard]] static QList<CatICPtr> categoryICsFromCatIDs(const QStringList& ids,
                                                               const std::shared_ptr<ContextObject>& store);

    // ==== end of the import section ===============================================================================

signals:
    // An observable property ("itemCount", "isUserLoggued", "localizedName", ...) changed.
    void valueChanged(const QString& key);

private:
    [[nodiscard]] QString recordText(const QString& attribute) const;
    bool setRecordText(const QString& attribute, const QString& value, const QString& current);
    [[nodiscard]] qint64 maxOf(const QString& attribute) const;
    // Protected categories of the store that are not open here: items a saved search must not show.
    [[nodiscard]] static QStringList lockedProtectedCategoryIds(const std::shared_ptr<ContextObject>& store);

    ManagedObjectPtr cat_;
    int smartViewType_ = 0;
    bool catHasBeenUpdated_ = false;
    bool catContentHasBeenUpdated_ = false;
    bool internalIsLoggued_ = false;
    bool iconImageNeedToBeSaved_ = false;
    QImage iconImage_;
    NotificationObserver itemObserver_;
};
