#pragma once

#include "store/errors/Error.h"

#include "model/items/FieldInteractionController.h"
#include "model/items/ItemPasteboard.h"
#include "model/items/ItemTemporaryFiles.h"
#include "model/items/SubItemInteractionController.h"
#include "model/pictures/ItemPictures.h"
#include "platform/NotificationCenter.h"
#include "store/files/DocumentType.h"
#include "store/records/ManagedObject.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CategoryInteractionController;
class QMimeData;
class ManagedObjectContext;
class ContextObject;
class ItemInterationController;
class URLInteractionController;
using ItemICPtr = std::shared_ptr<ItemInterationController>;

// The controller of one item: its record in one store with its field values. Every other part of the program
// reads and changes items through it. Setters change the record in memory and raise change flags; the commit
// (database, files, notifications) is what makes them last. Made on demand for each query and never shared: two
// controllers over one record are equal but keep separate caches. Main thread only.
class ItemInterationController : public QObject,
                                 public std::enable_shared_from_this<ItemInterationController>,
                                 public SubItemInteractionController::Item {
    Q_OBJECT
public:
    // ---- Construction --------------------------------------------------------------------------------------
    // Nothing for no record; the store is the one owning the record's context.
    [[nodiscard]] static ItemICPtr ItemInterationControllerWithItem(const ManagedObjectPtr& item);
    ItemInterationController(ManagedObjectPtr item, std::shared_ptr<ContextObject> context);
    // The context a record lives in, as its owners hold it; nullptr for a record without one.
    [[nodiscard]] static std::shared_ptr<ManagedObjectContext> contextOfRecord(const ManagedObjectPtr& record);
    ~ItemInterationController() override;

    // Same class (or a derived one) over the same record.
    [[nodiscard]] bool isEqual(const ItemInterationController* other) const;

    // ---- Identity and availability ---------------------------------------------------------------------------
    // The record left its context, its store is not started, or a commit deleted it.
    [[nodiscard]] bool informationIsNotAvailable() const;
    [[nodiscard]] ManagedObjectPtr dbItem() const;
    [[nodiscard]] QString itemID();
    [[nodiscard]] QString deviceID();
    void setDeviceID(const QString& deviceId);
    [[nodiscard]] const std::shared_ptr<ContextObject>& DEPRECTATED_CONTEXT() const { return context_; }
    [[nodiscard]] bool hasBeenDeleted() const { return hasBeenDeleted_; }
    void setHasBeenDeleted(bool deleted) { hasBeenDeleted_ = deleted; }
    // Drops the record: the controller is unavailable from then on.
    void markAsUnusable();
    // The item is stored in clear or its device's data key is loaded.
    [[nodiscard]] bool isEncryptionKeyAvailable() const;
    [[nodiscard]] bool isProtectedByEncryption();

    // ---- Change flags (the commit reads and clears them) -----------------------------------------------------
    void changeOccuredAndIsVisibleInThumbnail(bool thumbnail, bool categoryCount, bool favorite = false);
    [[nodiscard]] bool shouldCommitDataChange() const { return hasBeenUpdated_; }
    [[nodiscard]] bool shouldRebuildThumbnail() const { return requiereThumbnailRegeneration_; }
    [[nodiscard]] bool shouldRefreshCategoryCount() const { return requiereCategoryCountRegeneration_; }
    [[nodiscard]] bool shouldRefreshFavorites() const { return requiereFavoriteCountChange_; }
    void clearChangeFlags();

    // ---- Fields ----------------------------------------------------------------------------------------------
    [[nodiscard]] const QList<FieldICPtr>& FieldInteractionControllers();
    [[nodiscard]] FieldICPtr getFieldInteractionControllerForFieldName(const QString& name);
    [[nodiscard]] QString getFieldNameForTag(int tag);
    [[nodiscard]] static QString getFieldNameForFieldID(int fieldId);
    [[nodiscard]] static QString getTitleForFieldID(int fieldId);
    [[nodiscard]] std::optional<QString> getValueForFieldName(const QString& name);
    [[nodiscard]] std::optional<QString> getValueForFieldID(int fieldId);
    [[nodiscard]] std::optional<QString> getValueForTag(int tag);
    [[nodiscard]] static bool isFieldIDVisibleInThumbnail(int) { return true; }
    [[nodiscard]] static bool isFieldWithTagVisibleInThumbnail(int) { return true; }
    // The core setter: exactly one value record of that name must exist. False when nothing was changed
    // (same text, no or several records, data key not loaded).
    bool setString(const QString& text, const QString& fieldName, bool isPartOfThumbnail);
    bool setValueForFieldName(const QString& text, const QString& fieldName);
    bool setValueForFieldID(const QString& text, int fieldId);
    bool setValueForTag(const QString& text, int tag);
    bool setValueForFieldIC(const QString& text, const FieldICPtr& field);
    void setSecureTextEntryForFieldIC(bool secure, const FieldICPtr& field);
    bool setJavaPathForFieldIC(const QString& path, const FieldICPtr& field);
    bool setURLForFieldIC(const QString& url, const FieldICPtr& field);
    bool setJavaPathForFieldName(const QString& path, const QString& name);
    bool setURLForFieldName(const QString& url, const QString& name);
    void resetURLJavaPathForFieldIC(const FieldICPtr& field);
    void resetURLjavaPathForFieldName(const QString& name);
    void resetURLJavaPathInNote(bool inNote);
    [[nodiscard]] int numberOfInformationInNoteContactAndWeb();
    [[nodiscard]] bool hasItemNoInformationInItsFields();

    // ---- Main login, password and address --------------------------------------------------------------------
    [[nodiscard]] static QString mainCardLoginFieldNameForXIBName(const QString& layout);
    [[nodiscard]] static QString mainCardPasswordFieldNameForXIBName(const QString& layout);
    [[nodiscard]] static QString mainCardUrlFieldNameForXIBName(const QString& layout);
    [[nodiscard]] static QString mainCardWebsiteLoginFieldNameForXIBName(const QString& layout);
    [[nodiscard]] static QString mainCardWebsitePasswordFieldNameForXIBName(const QString& layout);
    [[nodiscard]] static QString mainCardWebsiteUrlFieldNameForXIBName(const QString& layout);
    [[nodiscard]] static QStringList possibleFieldNameForLogin();
    [[nodiscard]] int mainPositionForFieldName(const QString& name, const QString& name2);
    [[nodiscard]] int mainPosition();
    [[nodiscard]] std::optional<QString> mainPassword();
    [[nodiscard]] std::optional<QString> mainLogin();
    [[nodiscard]] std::optional<QString> mainURL();
    // The main password or login to the clipboard guard; the main address opened in the browser (http, https and
    // ftp only). Nothing happens when the item has no such value.
    void copyPassword();
    void copyLogin();
    void urlClicked();
    [[nodiscard]] bool isMainURLAvailable();
    [[nodiscard]] bool containAtLeastOnePasswordInformation() { return mainPassword().has_value(); }
    [[nodiscard]] QStringList passwords();
    // Strength of the main password (0 without one), its label and the detail's tooltip.
    [[nodiscard]] int mainPasswordSecurityLevel();
    [[nodiscard]] QString mainPasswordSecurityLevelDescription();
    [[nodiscard]] QString mainPasswordSecurityLevelTooltip();
    // Other items of the store whose main password is too close to this one's; 0 without a main password.
    [[nodiscard]] int numberOfCompromisedPassword();
    [[nodiscard]] QString numberOfCompromisedPasswordDesc() { return QString::number(numberOfCompromisedPassword()); }
    [[nodiscard]] bool securityIsCompromised() { return numberOfCompromisedPassword() > 0; }
    // One other item of the store compared with this one's main password (a score below the threshold means
    // the passwords are too close).
    struct CompromisedCard {
        ItemICPtr itemIC;
        QString password;
        double score = 0.0;
    };
    // Every other item of the store that has a main password, scored; nothing without a main password.
    [[nodiscard]] std::optional<QList<CompromisedCard>> compromisedCards();
    [[nodiscard]] static QString mainPasswordWithCopyTooltip();
    [[nodiscard]] static QString mainPasswordWithEyeTooltip();
    [[nodiscard]] static QString mainLoginWithCopyTooltip();
    [[nodiscard]] static QString mainURLTooltip();
    [[nodiscard]] std::optional<QString> mainLoginWithIconCopy();
    [[nodiscard]] std::optional<QString> mainPasswordWithIconCopy();
    [[nodiscard]] std::optional<QString> mainPasswordWithIconEye();
    [[nodiscard]] std::optional<QString> mainURLWithIcon();
    void showPassword();
    // Address triples: the main card's, then the website tab's, each when its address is not empty and the
    // argument is empty or names that side's address field.
    [[nodiscard]] QList<std::shared_ptr<URLInteractionController>> arrayOfICs(const QString& fieldName = QString());
    [[nodiscard]] std::shared_ptr<URLInteractionController> mainURLIC();

    // ---- Title and file name -------------------------------------------------------------------------------
    // Nothing while unavailable; "" without the data key.
    [[nodiscard]] std::optional<QString> title();
    // False when unavailable, equal, or the data key is not loaded (the stored title is then kept).
    bool setTitle(const QString& title);
    bool setTitleFromFilePath(const QString& path);
    [[nodiscard]] std::optional<QString> titleOnTheFly() { return title(); }
    // Sets the title and commits it at once, without change notifications; false while unavailable or when
    // nothing was written.
    bool setTitleOnTheFly(const QString& title);
    [[nodiscard]] bool isItemInCreationState() const;
    void setItemInNormalState();
    [[nodiscard]] bool titleMustBeEditedOnNextEdition() const;
    void setTitleMustBeEditedOnNextEdition(bool mustBeEdited);
    [[nodiscard]] std::optional<QString> fileName() const;
    // The name the item's document (or, without one, its card picture) takes when it leaves the safe: exports,
    // clear copies for previews and drags.
    [[nodiscard]] QString exportFileName();
    bool setFileName(const QString& name);
    // The document kind from the file name alone; a standard card without one.
    [[nodiscard]] DocumentType documentType() const;
    [[nodiscard]] int docType() const { return documentType().docType(); }
    // The picture file type for an image ratio (0 to 4) of this kind of document; 0 when there is none.
    [[nodiscard]] int fileTypeForImageRatio(int ratio) const;
    // The item carries a document.
    [[nodiscard]] bool hasFileDocument() const { return docType() != DocumentType::StandardCard; }

    // ---- Card data, tab, side and layout ---------------------------------------------------------------------
    [[nodiscard]] QVariantMap dataContentForMainCard();
    [[nodiscard]] QVariantMap dataFieldContentForMainCard();
    [[nodiscard]] QVariantMap additionnalContentForMainCard();
    [[nodiscard]] QVariantMap dataContentForNoteAndMore();
    [[nodiscard]] QVariantMap dataFieldContentForNoteAndMore();
    [[nodiscard]] QVariantMap additionnalContentNoteAndMore();
    void setValueForDataContent(const QVariantMap& content) override;
    void setValueForNoteContent(const QVariantMap& content) override;
    // The name of the item's store ("" without one): tells a template or an import record from a stored item.
    [[nodiscard]] QString contextName() const override;
    // The faces the detail panel shows: main card, the second face of a two-sided scan, the note card.
    [[nodiscard]] QList<SubItemInteractionController> subItemICs();
    [[nodiscard]] QString structureID();
    [[nodiscard]] std::optional<QString> XIBName() const;
    [[nodiscard]] static QString upgradeXibNameFor(const QString& name);
    [[nodiscard]] bool isXIBtemplateAvailable() { return DefaultConfigItem() != nullptr; }
    [[nodiscard]] std::optional<QString> tabSelected() const;
    void setTabSelected(const QString& tab);
    [[nodiscard]] std::optional<QString> cardSide() const;
    void setCardSide(const QString& side);
    [[nodiscard]] bool isFrontCardSide() const { return cardSide() != QStringLiteral("backSide"); }
    [[nodiscard]] static bool isMainFaceDisplayed() { return true; }

    // ---- Background and labels -----------------------------------------------------------------------------
    [[nodiscard]] std::optional<QString> getBackgroundImageFile();
    void setCustomBackgoundImageFile(const QString& name);
    void resetCustomBackground();
    [[nodiscard]] bool hasCustomCardBackground() { return getBackgroundImageFile().has_value(); }
    [[nodiscard]] bool canBackgroundCardBeModified() const { return !hasFileDocument(); }
    [[nodiscard]] bool needBackgroundField();
    [[nodiscard]] bool labelIsOnDarkBackground();
    [[nodiscard]] QColor labelTextColor();
    [[nodiscard]] static QColor whiteColor() { return QColor(Qt::white); }
    [[nodiscard]] static QColor blackColor() { return QColor(Qt::black); }

    // ---- Orders and category -------------------------------------------------------------------------------
    [[nodiscard]] double order() const;
    [[nodiscard]] double allOrder() const;
    [[nodiscard]] double favoriteOrder() const;
    void setOrder(double order);
    void setAllOrder(double order);
    void setFavoriteOrder(double order);
    [[nodiscard]] std::optional<QString> categoryID() const;

    // ---- Creation from templates ---------------------------------------------------------------------------
    [[nodiscard]] static ItemICPtr
    createNewItemInterationControllerIntoCatIC(const std::shared_ptr<CategoryInteractionController>& categoryIC,
                                               const ItemICPtr& templateIC, qint64 fileSize = 0);
    [[nodiscard]] static ItemICPtr
    createNewItemInterationControllerGenericIntoCatIC(const std::shared_ptr<CategoryInteractionController>& categoryIC);
    [[nodiscard]] static ManagedObjectPtr getSpecificItemGenericPicture();
    bool initEncryptionPropertiesWithFileSize(qint64 fileSize);
    [[nodiscard]] ManagedObjectPtr DefaultConfigItem();
    [[nodiscard]] ManagedObjectPtr TemplateConfigItem();
    [[nodiscard]] ItemICPtr templateConfigItemIC();
    [[nodiscard]] std::optional<QString> defaultTemplateTitle();
    bool upgradeTemplateName();
    [[nodiscard]] std::optional<QList<ManagedObjectPtr>> itemInConfigHavingName(const QString& name);
    [[nodiscard]] QString expectedTitleFromTemplate();
    [[nodiscard]] bool isDefaultConfig() const;
    [[nodiscard]] bool isTemplateConfig() const;
    [[nodiscard]] bool templateIsGeneric() const;

    // ---- Pictures, pasteboard and clear copies (ItemInterationControllerPictures.cpp) --------------------------
    // 0 plain rectangle, 1 rounded, 2 no frame, by document kind.
    [[nodiscard]] int macCardStyle();
    [[nodiscard]] static QRect standardMacCardRect();
    // The item's pictures in its store's cache tree.
    [[nodiscard]] ItemPictures pictures();
    // 1 or 2 without the key (locked / open safe), else 61, 62 or 100 from the picture queue.
    [[nodiscard]] int status();
    // The card's background: the key-missing picture, the template's background or the document preview.
    [[nodiscard]] QImage backgroundImage();
    // The card as the detail shows it, 392 x 247, headless; a template of the configuration store shows its
    // sample values.
    [[nodiscard]] QImage generateCardFullSize();
    // The same card with every value replaced by the same fixed row of bullets.
    [[nodiscard]] QImage generateProtectedCardFullSizeMac();
    [[nodiscard]] QImage errorCardStatus(int status, bool iPhone);
    // Where the application's resources hold the picture that explains the item's current status (its large form);
    // "" when the status needs no explanation (100) or the picture is not shipped.
    [[nodiscard]] QString urlCardThumbnailExplainingErrorInCaseCannotBeRead();
    // The decrypted grid (or list-mode) picture with status 100, else the status's error card.
    [[nodiscard]] QImage cardThumbnailWithStatus(int status, bool listMode);
    // The grid's picture; when the item has none yet (it arrived from a backup, a share or a peer, with no
    // picture made here) it is queued for one, as below.
    [[nodiscard]] QImage thumbnailCard();
    [[nodiscard]] QImage thumbnailListModeCard() { return cardThumbnailWithStatus(status(), true); }
    // No current picture: the item is queued for regeneration a moment later (a view asks for many pictures while
    // it lays itself out) and its stale picture (else the error card 60) is shown; without its key the error card
    // 2; with files still missing the error card 62, and nothing is queued.
    [[nodiscard]] QImage errorThumbnailAndTriggerNecessaryActionInListMode(bool listMode);
    // Sets (or, with a null picture, removes) the custom icon; written at the next commit. A picture whose address
    // is the current one is ignored; an empty address is never taken for the current one. False when nothing
    // changed.
    bool setIcon(const QImage& icon, const QString& address);
    // The decrypted address of the custom icon; none while the item's information is not available.
    [[nodiscard]] std::optional<QString> iconURL();
    // The item's icon names an image of the application.
    [[nodiscard]] bool hasDefaultIcon();
    // The pending icon, else the application image of a default icon, else the decrypted icon file.
    [[nodiscard]] QImage getIcon();
    // The decrypted icon for lists (57 x 36).
    [[nodiscard]] QImage getIconThumbnail();
    // With an icon file, the icon for lists is written again from the icon; true without one.
    bool generateCacheIconIfNecessary();
    // The icon for lists with status 100 (the icon cache, else the default icon), else the status's error card.
    [[nodiscard]] QImage thumbnailListModeIcon();
    // The default icon, else the icon for lists, else the list-mode card; else the stale picture or error card.
    [[nodiscard]] QImage thumbnailListModeCardOrIconIfAvailable();
    // Keeps the document preview; a non-null one is written (kind 24) at the next commit.
    void setDocumentPreview(const QImage& preview);
    // The kept preview, else the stored one (kind 25 for the back of a two-sided scan).
    [[nodiscard]] QImage getDocumentPreview();
    // The clear bytes of a document kind (3 or 4): the file waiting to be moved in at the next commit, else the
    // stored file decrypted in memory; empty when neither can be read.
    [[nodiscard]] QByteArray documentClearBytes(int fileType);
    // Before a commit draws a document's card: keeps a preview made from the document (written as kind 24 by the
    // commit) unless a current one exists. False when the document cannot be read: no card should be drawn.
    [[nodiscard]] bool keepDocumentPreviewForCommit();
    // Renders the card and writes the grid and list-mode pictures; false without the key or on a failed write.
    bool regenerateCardThumbnails();
    // The document previews (when missing, from the document decrypted in memory), the card pictures, then the
    // removal of the stale ones; false when the item is being created, its key is missing or a write failed.
    bool regenerateCacheInformation();
    // The same regeneration: rendered at once on the calling (main) thread, written on the store's file queue; the
    // completion gets the outcome and the item's id on the main thread. An item being created, locked or without
    // its key answers false without anything rendered or written.
    void regenerateCacheInformationAsychWithCompletionBlock(
        const std::function<void(bool success, const QString& itemId)>& completion);
    void deprecateThumbnailInformation();
    // {"itemID", "context"} for the clipboard.
    [[nodiscard]] QVariantMap pasteboardPropertyList();
    // The items named on the clipboard, from the first open store it names, in copied order; none without any.
    [[nodiscard]] static QList<ItemICPtr> itemsInPasteboard(const QMimeData* mimeData);
    // The store's items of those ids, in the order of the ids; ids without an item are skipped.
    [[nodiscard]] static QList<ItemICPtr> itemICsFromItemIDs(const QStringList& itemIds,
                                                             const std::shared_ptr<ContextObject>& store);
    [[nodiscard]] QString temporaryDirectory();
    // The document's name, or the title with ".png" for a card, inside the item's temporary folder.
    [[nodiscard]] QString temporaryPath();
    [[nodiscard]] QString fileNameForCardExportInMail();
    // A document item: its clear copy (a package unpacked as its folder); a card item: its full card as a PNG in
    // the temporary folder (made when missing).
    [[nodiscard]] std::optional<QString> previewItemURL();
    void clearFileNotEncryptedOnDiskIfNecessary();
    // The document's clear copy (of its second face with `secondFace`) in the temporary folder; none without a
    // document, without the key or for a damaged file.
    [[nodiscard]] std::optional<QString> fileNotEncryptedOnDisk(bool secondFace);
    // Exports the document (both faces of a two-sided scan) into the folder; the results say what happened.
    [[nodiscard]] QList<ItemTemporaryFiles::ExportResult> exportFileInExternalDirectory(const QString& directory);
    // The same export into the user's documents folder.
    [[nodiscard]] QList<ItemTemporaryFiles::ExportResult> exportFileToDocumentDirectory();
    // The export into the documents folder on a background thread; the completion gets the results on the main
    // thread. What the export needs of the record is read here, on the calling (main) thread.
    void exportFileToDocumentDirectoryAsynch(
        const std::function<void(const QList<ItemTemporaryFiles::ExportResult>&)>& completion);
    // The clear copy to print; none for a two-sided scan (two pages) or when no copy can be made.
    [[nodiscard]] std::optional<QString> printableFile();
    // The stored (encrypted) file that stands for the item: its document, or its grid picture for a card.
    [[nodiscard]] QString URLForFile();
    // The largest stored picture of the item (kind 42) when there is one, else its document file.
    [[nodiscard]] QString URLForSecurePicture();
    // The decrypted picture of an image or scanned-image item (kinds 1 and 2); null for other items.
    [[nodiscard]] QImage exportImage();
    // Both faces of a two-sided scan, the one picture of kinds 1 and 2; empty for other items.
    [[nodiscard]] QList<QImage> exportImages();
    // The full-size card kept for the next commit (which writes the grid and list pictures from it), else the
    // stored full-screen picture; null when neither exists.
    void setCacheFullSizeCard(const QImage& card);
    [[nodiscard]] QImage getCacheFullSizeCard();
    // This item's clipboard entry, with the extension its promised file will have ("png" for a card).
    [[nodiscard]] ItemPasteboard::Entry pasteboardEntry();
    // Puts the items on the clipboard data: our own type first, then the promised files' extensions.
    static void writeItemsToPasteboard(QMimeData* mimeData, const QList<ItemICPtr>& items);
    // Installs the picture work of commits: the card is rendered on the main thread when the change shows in
    // the thumbnail, and its grid and list pictures are written with the item's files.
    static void installPictureCommitter();
    // What a regeneration writes, rendered on the main thread; none when the item cannot be regenerated.
    struct PreparedPictures;
    [[nodiscard]] std::optional<PreparedPictures> preparePictures();
    // ---- End of pictures ---------------------------------------------------------------------------------------

    // Announces that an observable property changed.
    // Emits valueChanged, and repeats it through ItemValueChanges for the views that follow every item.
    void triggerChangeValueForKey(const QString& key);

    // ==== Commit, files on disk, notifications, state, search (ItemInterationControllerCommit.cpp,
    // ItemInterationControllerState.cpp) ==========================================================================
    // The four stages of a commit, each callable alone. The commit answers false when nothing was committed or
    // when a write failed; a failed step stays pending for the next commit.
    bool commitChangesWithChangeNotification(bool notify, const QString& fromContext = QString());
    bool firstMainThreadCommitOperation();
    bool saveChangeOnDisk();
    void sendNecessaryNotificationFromContext(const QString& fromContext);
    void dataChangesAndThumbnailAreUpToDateNowWithSendNotification(bool notify);
    // Marks the item for deletion at the next commit; the hand-over to synchronisation follows the removal.
    bool deleteItem();
    [[nodiscard]] bool mustBeDeleted() const { return mustBeDeleted_; }
    void removeCacheFile();
    [[nodiscard]] QString urlForFileType(int type);
    [[nodiscard]] QString urlForItemDir();
    [[nodiscard]] bool fileExistForType(int type);
    [[nodiscard]] qint64 fileSizeForFileType(int type);
    [[nodiscard]] qint64 fileSize();
    [[nodiscard]] std::optional<QVariantMap> fileInfo();
    void updateCountInfo();
    [[nodiscard]] bool needCoordination() const;
    bool createItemDirIfNecessary();
    [[nodiscard]] bool saveFileInfo();
    [[nodiscard]] bool commitOnDiskFileInfo();
    [[nodiscard]] bool commitOnDiskImageDocFile();
    [[nodiscard]] bool commitOnDiskImageDocFile2();
    [[nodiscard]] bool commitOnDiskImportDoc();
    [[nodiscard]] bool saveImageOnDisk(const QImage& image, int compression, int type);
    [[nodiscard]] int compressionTypeForFile() const;
    void setDocFileNamed(const QString& name, const QString& path);
    [[nodiscard]] bool isBundleFileComplete();
    [[nodiscard]] QString urlForDeprecateThumbnailImageForListMode(bool listMode);
    void removeDeprecatedImageIfNecessary();
    void sendChangeStatusNotificationFromContext(const QString& fromContext);
    void sendRefreshCategoryContentFromCat(const QString& categoryId, const QString& itemId);
    static void sendRefreshFavoriteCat();
    void triggerKVosNotifications();
    // Hands a changed (or removed) location of the item's store over to synchronisation.
    using SyncHandOver =
        std::function<void(const std::shared_ptr<ContextObject>& store, const QString& path, bool deletion)>;
    static void setSyncHandOver(SyncHandOver handOver);
    static void handOverToSynchronisation(const std::shared_ptr<ContextObject>& store, const QString& path,
                                          bool deletion);
    // The picture work of a commit (thumbnails, icon, previews, card images), installed by the picture layer.
    struct PictureCommitter {
        std::function<void(ItemInterationController&)> generateThumbnailAndOtherCache;
        std::function<bool(ItemInterationController&)> commitOnDiskIcon;
        std::function<bool(ItemInterationController&)> commitOnDiskDocumentPreview;
        std::function<bool(ItemInterationController&)> commitOnDiskCacheFullSizeCard;
    };
    static void setPictureCommitter(PictureCommitter committer);
    void setCacheImageDoc(const QImage& image, bool secondFace);

    // State, favourites, orders, dates and search matching.
    [[nodiscard]] bool isFavorite() const;
    [[nodiscard]] bool isFavoriteOnTheFly() const { return isFavorite(); }
    [[nodiscard]] bool isFavoriteOptionAvailable();
    bool setFavorite(bool favorite);
    bool setIsFavorite(bool favorite) { return setFavorite(favorite); }
    void setIsFavoriteOnTheFly(bool favorite);
    void setCategoryID(const QString& categoryId);
    [[nodiscard]] std::shared_ptr<CategoryInteractionController> categoryIC() const;
    // Moves the item between its neighbours in the order the category's list sorts by; false (nothing changed)
    // where the list does not sort by an order of the item.
    bool reorderWithPreviousItemIC(const ItemICPtr& previous, const ItemICPtr& next,
                                   const std::shared_ptr<CategoryInteractionController>& category);
    [[nodiscard]] bool hasIconFile() const;
    [[nodiscard]] bool hasFileDocument2() const override;
    [[nodiscard]] bool hasInfoFile() const;
    // The item's store is watched and its data key is missing: the user must open that store's keys.
    [[nodiscard]] bool needUserToAuthenticate() const;
    [[nodiscard]] static bool canItemBeMoved() { return true; }
    [[nodiscard]] static bool canItemBeUpdated() { return true; }
    // Fills `error` (required) with why the item's data key is missing — unless it already holds an error, which
    // is kept and answers true — and answers false.
    bool errorMissingKey(Error* error);
    // Whether the item can be opened now; otherwise false with the reason in `error` (none while its picture is
    // being made or failed). An item in creation always opens.
    bool canItemBeOpen(Error* error);
    // Not while its picture is being made.
    [[nodiscard]] bool canItemBeDeleted();
    // While its pictures are being made the lists show an activity indicator on the card.
    [[nodiscard]] bool thumbnailNeedActivityInProgress();
    [[nodiscard]] bool hasIcon() { return hasDefaultIcon() || hasIconFile(); }
    [[nodiscard]] QDateTime creationDate() const;
    [[nodiscard]] static QString shortDateFormat(const QDateTime& date);
    [[nodiscard]] static QString dateFormat(const QDateTime& date);
    [[nodiscard]] QString lastModificationDateShortFormat() const { return shortDateFormat(lastModifDate()); }
    [[nodiscard]] QString lastCreationDateShortFormat() const { return shortDateFormat(creationDate()); }
    [[nodiscard]] std::optional<QString> creationDateLocalized() const;
    [[nodiscard]] std::optional<QString> modifiedDateLocalized() const;
    [[nodiscard]] QDateTime lastModifDate() const;
    [[nodiscard]] QString lastModificationDate() const;
    [[nodiscard]] QString lastGroupedModificationDate() const;
    [[nodiscard]] QString lastGroupedCreationDate() const;
    [[nodiscard]] QString itemSize();
    [[nodiscard]] QString groupedItemSize();
    [[nodiscard]] static QString groupedSizeText(qint64 bytes);
    [[nodiscard]] bool isMatchingFileType(const QString& kind);
    [[nodiscard]] bool contains(const QString& text);
    [[nodiscard]] int nbOccurrencesOfString(const QString& text);
    [[nodiscard]] QMap<QString, int> fullTextSearchWithString(const QString& query);
    // The title and the field values folded for search, each followed by SearchIndex::kSeparator (what
    // `contains` and `nbOccurrencesOfString` look through); none while the item's information is not available.
    [[nodiscard]] std::optional<QString> foldedSearchText();
    [[nodiscard]] int iCloudStatus() const;
    [[nodiscard]] static QString icloudStatusIconImageNameWithStatus(int status);
    [[nodiscard]] static QString iCloudStatusIconStringWithStatus(int status);
    [[nodiscard]] QString iCloudStatusIconString() const { return iCloudStatusIconStringWithStatus(iCloudStatus()); }
    // The badge picture of the synchronisation state; null when there is nothing to show.
    [[nodiscard]] QImage iCloudStatusIcon() const;
    [[nodiscard]] static QString icloudStatusImageNameWithStatus(int status);
    // The main-information strip of the detail panel: a document item offers "openFile", others their fields.
    [[nodiscard]] QList<FieldICPtr> mainInformationItemFields();
    [[nodiscard]] QStringList mainInformationToolBarIdentifiers();
    [[nodiscard]] bool mainInformationHasActionForIdentifier(const QString& identifier);
    void mainInformationExecuteActionForIdentifier(const QString& identifier);
    [[nodiscard]] QVariant mainInformationImageForIdentifier(const QString& identifier);
    [[nodiscard]] QVariant mainInformationTitleForIdentifier(const QString& identifier);
    [[nodiscard]] QVariant mainInformationTooltipForIdentifier(const QString& identifier);

private:
    bool writeInfoFile(const QVariantMap& info, bool handOver);
    [[nodiscard]] bool commitWaitingImage(std::optional<QImage>& waiting, int type);
    [[nodiscard]] FieldICPtr mainInformationField(const QString& identifier);
    std::optional<QVariantMap> cacheFileInfo_;
    QString fileToImport_;
    std::optional<QImage> cacheImageDoc_;
    std::optional<QImage> cacheImageDoc2_;
    // Set by deleteItem and never cleared.
    bool mustBeDeleted_ = false;
    // A step of the last disk save failed: the change flags stay up so that the next commit tries again.
    bool diskWorkPending_ = false;
    // ==== end of the commit section ===============================================================================

signals:
    // An observable property ("title", "order", "iCloudStatusIcon", ...) changed.
    void valueChanged(const QString& key);

private:
    // The live controllers, linked through themselves in the order they were made, share one pair of observers
    // (ItemInterationControllerObservers.cpp).
    struct LiveControllers;
    void joinLiveControllers();
    void leaveLiveControllers();
    [[nodiscard]] bool isConfigStore() const;
    [[nodiscard]] std::optional<QString> currentTab() const;
    void storeTab(const QString& text);
    void setOrderValue(const QString& attribute, double order);
    [[nodiscard]] std::optional<QString> mainValue(const QString& mainName, const QString& websiteName);
    // The other items of the store with a main password, each with its score against `password`.
    [[nodiscard]] QList<CompromisedCard> scoredOtherItems(const QString& password);
    [[nodiscard]] QVariantMap fieldContent(bool noteCard);
    void setFieldContent(const QVariantMap& content, bool visibleInThumbnail);
    [[nodiscard]] std::optional<QString> templateBackground();

    QString itemID_;
    QString deviceID_;
    bool deviceIDHasBeenCopyed_ = false;
    ManagedObjectPtr item_;
    std::shared_ptr<ContextObject> context_;
    bool hasBeenUpdated_ = false;
    bool requiereThumbnailRegeneration_ = false;
    bool requiereCategoryCountRegeneration_ = false;
    bool requiereFavoriteCountChange_ = false;
    ManagedObjectPtr DefaultConfigItem_;
    ManagedObjectPtr templateConfigItem_;
    std::optional<QList<FieldICPtr>> fieldInteractionControllers_;
    bool hasBeenDeleted_ = false;
    // Links in the list of live controllers, and the rank of this one in the order they were made.
    ItemInterationController* previousLive_ = nullptr;
    ItemInterationController* nextLive_ = nullptr;
    quint64 liveSerial_ = 0;
};
