// The picture, pasteboard and clear-copy operations of the item controller.

#include "model/items/ItemInterationController.h"
#include "model/items/ItemPasteboard.h"
#include "model/items/ItemTemporaryFiles.h"
#include "model/pictures/CardLayoutPainter.h"
#include "model/pictures/CardLayouts.h"
#include "model/pictures/ItemICThumbnail.h"
#include "model/pictures/ItemStatusManager.h"
#include "platform/OperationQueue.h"
#include "store/crypto/Crypto.h"
#include "store/files/DocumentType.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/files/iOSMacImage.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <functional>

namespace {

// Pictures kept for the next commit, by item id. The commit writes a kept picture and then forgets it, unless a
// newer one replaced it meanwhile.
class KeptPictures {
public:
    // Replaces whatever was kept for the item, so one picture per id waits for the commit. A null
    // picture withdraws the kept one instead of being stored, which lets kept() use a null result
    // to mean that nothing is waiting.
    void keep(const QString& itemId, const QImage& picture) {
        QMutexLocker lock(&mutex_);
        if (picture.isNull()) {
            pictures_.remove(itemId);
        } else {
            pictures_.insert(itemId, picture);
        }
    }
    // Hands out a copy made under the lock. QImage shares its pixels between copies, so this is
    // cheap, and a later keep() does not disturb a caller still using the older picture. The
    // result is null when nothing is kept.
    [[nodiscard]] QImage kept(const QString& itemId) {
        QMutexLocker lock(&mutex_);
        return pictures_.value(itemId);
    }
    // Writes the kept picture; true when nothing was kept. A failed write keeps it for the next commit.
    bool commit(const QString& itemId, const std::function<bool(const QImage&)>& write) {
        // The picture is copied out and the lock released before the write starts: a slow write
        // then does not hold up keep() or kept() for other items, and the write callback may
        // itself use this object without a deadlock.
        const QImage picture = kept(itemId);
        if (picture.isNull()) {
            return true;
        }
        if (!write(picture)) {
            return false;
        }
        QMutexLocker lock(&mutex_);
        // Copies of a QImage share one cache key, so equal keys mean the written picture is still
        // the kept one. If A is being written while B is kept, the keys differ here and B stays
        // for the next commit; removing by id alone would lose it.
        if (pictures_.value(itemId).cacheKey() == picture.cacheKey()) {
            pictures_.remove(itemId);
        }
        return true;
    }

private:
    // Guards pictures_. It is held for single lookups and changes, not while a picture is being
    // written.
    QMutex mutex_;
    QHash<QString, QImage> pictures_;
};

// Cards rendered by a commit on the main thread, written with the item's files.
KeptPictures pendingCards;

// Icons chosen (or removed) and not written yet: item id -> pending change. A null picture is a removal.
struct PendingIcon {
    // Null when removal is true; otherwise the icon that the next commit writes.
    QImage image;
    bool removal = false;
};
// Guards pendingIcons. The lock is not recursive, so code holding it must not call the helpers
// below, which take it themselves.
QMutex pendingIconsMutex;
QHash<QString, PendingIcon> pendingIcons;

// Returns a copy, so the caller can write files without holding the lock. An empty optional means
// no change is waiting, which differs from a waiting removal: that one is returned with its flag
// set.
std::optional<PendingIcon> pendingIconOf(const QString& itemId) {
    QMutexLocker lock(&pendingIconsMutex);
    const auto it = pendingIcons.constFind(itemId);
    return it == pendingIcons.constEnd() ? std::nullopt : std::optional<PendingIcon>(*it);
}

// The last change wins: choosing an icon and then removing it before a commit leaves only the
// removal.
void setPendingIcon(const QString& itemId, const PendingIcon& icon) {
    QMutexLocker lock(&pendingIconsMutex);
    pendingIcons.insert(itemId, icon);
}

// Forgets the pending change once written, unless a newer one replaced it meanwhile.
void forgetPendingIcon(const QString& itemId, const PendingIcon& written) {
    // Takes the entry the caller has just written and compares it with the current one. Two
    // removals match because null images share the same key; an icon chosen while a removal was
    // being carried out differs in the flag and stays pending.
    QMutexLocker lock(&pendingIconsMutex);
    const auto it = pendingIcons.constFind(itemId);
    if (it != pendingIcons.constEnd() && it->removal == written.removal &&
        it->image.cacheKey() == written.image.cacheKey()) {
        pendingIcons.remove(itemId);
    }
}

// Document previews kept and not written yet.
KeptPictures pendingPreviews;

// The writing half of regenerations of items whose store has no file queue.
OperationQueue* pictureWriteQueue() {
    // The pointer clears itself when the queue is destroyed, so a later call makes a new one if an
    // application object exists. Without an application the result is null, and the caller has to
    // do the write itself.
    static QPointer<OperationQueue> queue;
    if (!queue && QCoreApplication::instance()) {
        queue = new OperationQueue(QStringLiteral("ItemPictureWrites"), 1, QCoreApplication::instance());
    }
    return queue;
}

// Field name -> text of a card data dictionary's "fieldInfo".
QHash<QString, QString> textsOf(const QVariantMap& cardData) {
    // Flattens the nested maps into what the painter takes: {"login": {"text": "anna"}} becomes
    // "login" -> "anna". A field without a "text" entry is still inserted, with an empty string.
    QHash<QString, QString> texts;
    const QVariantMap fields = cardData.value(QStringLiteral("fieldInfo")).toMap();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        texts.insert(it.key(), it.value().toMap().value(QStringLiteral("text")).toString());
    }
    return texts;
}

} // namespace

int ItemInterationController::macCardStyle() {
    return ItemPictures::macCardStyle(docType());
}

QRect ItemInterationController::standardMacCardRect() {
    return QRect(0, 0, CardLayoutPainter::kCardWidth, CardLayoutPainter::kCardHeight);
}

// Built anew on each call from the item's current identifiers and folders. Without a context both
// folder paths are empty strings, and an item without a category passes an empty one.
ItemPictures ItemInterationController::pictures() {
    return ItemPictures({itemID(), categoryID().value_or(QString()),
                         context_ ? context_->contextRootDirectoryPath() : QString(),
                         context_ ? context_->contextCacheRootDirectoryPath() : QString(), deviceID()});
}

int ItemInterationController::status() {
    return ItemStatusManager::statusForItem(itemID(), isEncryptionKeyAvailable(),
                                            AuthenticationManagement::isAuthenticated());
}

// The key is checked before the kind, so an item that cannot be decrypted gets the missing-key
// picture whatever it holds. A kind that matches none of the branches gives a null image.
QImage ItemInterationController::backgroundImage() {
    if (!isEncryptionKeyAvailable()) {
        return iOSMacImage::imageNamed(QStringLiteral("CardStatusMissingKey_iPad.png"));
    }
    const int kind = docType();
    if (kind == DocumentType::StandardCard) {
        return iOSMacImage::imageNamed(getBackgroundImageFile().value_or(QString()));
    }
    // A range test: it counts on the document kinds lying between Image and Other in DocumentType.
    // keepDocumentPreviewForCommit() and preparePictures() use the same range, so a new document
    // kind has to fall inside it or all three must change.
    if (kind >= DocumentType::Image && kind <= DocumentType::Other) {
        // Only a two-sided scan has a back. The kept preview is that of the front, so the back
        // skips it and reads its own stored file; without this test a turned card would show the
        // front until the next commit.
        const bool back = kind == DocumentType::ScanDoubleImage && !isFrontCardSide();
        if (const QImage kept = back ? QImage() : pendingPreviews.kept(itemID()); !kept.isNull()) {
            return kept; // a preview kept for the next commit is newer than the stored one
        }
        return pictures().getImageForDocumentType(back ? EncFileManagement::FileTypePreviewFileDocument2
                                                       : EncFileManagement::FileTypePreviewFileDocument);
    }
    if (kind == DocumentType::NotSupported) {
        return iOSMacImage::imageNamed(QStringLiteral("Card_Not_Supported.png"));
    }
    return {};
}

// Common to the plain and the protected card. A caller passes a background when the preview to
// show has just been made and is not on disk yet; a null one falls back to backgroundImage().
static QImage renderItemCard(ItemInterationController& item, bool protectedCard, const QImage& background = QImage()) {
    CardLayoutPainter::Options options;
    options.background = background.isNull() ? item.backgroundImage() : background;
    options.style = CardLayoutPainter::Style(item.macCardStyle());
    options.protectedCard = protectedCard;
    // Without the key no field can be read, so the card is drawn with an empty layout and no
    // texts. The background chosen above is then the whole picture, and the record's colours and
    // contents are not asked for.
    if (!item.isEncryptionKeyAvailable()) {
        return CardLayoutPainter::renderCard({}, {}, options);
    }
    options.labelsOnDarkBackground = item.labelIsOnDarkBackground();
    options.whiteBoxes = item.needBackgroundField();
    const QVariantMap layout = CardLayouts::layoutForPreviewID(item.structureID()).value_or(QVariantMap());
    // Items in this store are drawn with sample values and a placeholder picture made from the
    // layout, so their own contents are not read.
    const bool templatePreview =
        item.DEPRECTATED_CONTEXT() && item.DEPRECTATED_CONTEXT()->name() == QStringLiteral("FileContextConfig");
    if (templatePreview) {
        options.picture = iOSMacImage::imageNamed(QStringLiteral("NoImage-rectangle.png"));
        return CardLayoutPainter::renderCard(layout, CardLayoutPainter::sampleValues(layout), options);
    }
    const QVariantMap content = item.dataContentForMainCard();
    // The icon normally travels with the card data, and the item is asked for it only when that
    // entry is missing or null.
    options.picture =
        content.value(QStringLiteral("additionnalInfo")).toMap().value(QStringLiteral("iconImage")).value<QImage>();
    if (options.picture.isNull()) {
        options.picture = item.getIcon(); // card data without its icon entries
    }
    return CardLayoutPainter::renderCard(layout, textsOf(content), options);
}

QImage ItemInterationController::generateCardFullSize() {
    return renderItemCard(*this, false);
}

QImage ItemInterationController::generateProtectedCardFullSizeMac() {
    return renderItemCard(*this, true);
}

QImage ItemInterationController::errorCardStatus(int status, bool iPhone) {
    return ItemPictures::errorCardStatus(status, iPhone, context_ ? context_->thumbnailDifferenciator() : QString());
}

// Gives the path of the picture that explains the current status, for callers that need a file and
// not an image. It is empty when the status has no such picture.
QString ItemInterationController::urlCardThumbnailExplainingErrorInCaseCannotBeRead() {
    const QString name = ItemPictures::errorFileResourceForStatus(
        status(), false, context_ ? context_->thumbnailDifferenciator() : QString());
    return name.isEmpty() ? QString() : BundleResources::pathForImageNamed(name);
}

QImage ItemInterationController::cardThumbnailWithStatus(int status, bool listMode) {
    if (status != ItemStatusManager::OK) {
        return errorCardStatus(status, false);
    }
    return pictures().getImageForDocumentType(listMode ? EncFileManagement::FileTypeThumbnailCardListMode
                                                       : EncFileManagement::FileTypeThumbnailCardSpringBoard);
}

// A null card with status OK means that the picture is missing from the cache: only then is a
// regeneration requested. Any other status already yields its explanatory picture, and queueing
// work for it would not help.
QImage ItemInterationController::thumbnailCard() {
    const int current = status();
    const QImage card = cardThumbnailWithStatus(current, false);
    return card.isNull() && current == ItemStatusManager::OK ? errorThumbnailAndTriggerNecessaryActionInListMode(false)
                                                             : card;
}

// Answers at once with something to show and leaves the real rendering to the queue. The two
// checks come before queueing because neither an incomplete item nor one without its key can be
// rendered.
QImage ItemInterationController::errorThumbnailAndTriggerNecessaryActionInListMode(bool listMode) {
    // Files that have not all arrived yet would only make the regeneration fail again and again: the card says so
    // and nothing is queued until they are there.
    if (!isBundleFileComplete()) {
        return errorCardStatus(ItemStatusManager::CacheThumbnailErrorInGeneration, false);
    }
    if (!isEncryptionKeyAvailable()) {
        return errorCardStatus(ItemStatusManager::MissingKey, false);
    }
    // shared_from_this() needs the controller to be owned by a shared pointer already, so this
    // method must not be reached from a constructor or for a controller on the stack.
    const ThumbnailItemPtr thumbnail = ItemICThumbnail::forItem(shared_from_this());
    // The queue is also the timer's context object, so the delayed call is dropped if the queue is
    // destroyed first. The thumbnail is captured by value and stays valid until the timer fires.
    ItemStatusManager* queue = &ItemStatusManager::sharedInstance();
    // A view asks for many pictures while it lays itself out (and the queue's news would reach it in the middle
    // of that): they are queued once that pass is over.
    QTimer::singleShot(10, queue, [queue, thumbnail] { queue->queueItemForThumbnailGeneration(thumbnail); });
    // An outdated picture of the item is preferred to the generic one, so a list keeps showing the
    // card while its replacement is being made.
    const QImage stale = pictures().deprecateImageForListMode(listMode);
    return stale.isNull() ? errorCardStatus(ItemStatusManager::CacheThumbnailNeedToBeGenerated, false) : stale;
}

std::optional<QString> ItemInterationController::iconURL() {
    if (informationIsNotAvailable()) {
        return std::nullopt;
    }
    return dbItem()->decryptedText(QStringLiteral("encIconURL"));
}

// Both conditions are needed: a name whose picture is not among the application's resources counts
// as no default icon, and callers then go on to the icon file or the card.
bool ItemInterationController::hasDefaultIcon() {
    if (informationIsNotAvailable()) {
        return false;
    }
    const QString name = dbItem()->stringValue(QStringLiteral("defaultIcon"));
    return !name.isEmpty() && !BundleResources::pathForImageNamed(name).isEmpty();
}

// Returns whether the record or the pending icon was changed. A non-null icon with a new address
// is taken; a null icon removes the current one. Files are left alone here: the change waits in
// pendingIcons until commitOnDiskIcon() writes it, while getIcon() already shows a chosen icon.
bool ItemInterationController::setIcon(const QImage& icon, const QString& address) {
    // The address is stored encrypted: without the data key nothing is changed.
    if (informationIsNotAvailable() || !isEncryptionKeyAvailable()) {
        return false;
    }
    const ManagedObjectPtr record = dbItem();
    bool changed = false;
    // A default icon gives way to any call, even one that then rejects the new icon. That is why
    // the early exits below return changed and not false: an item with a default icon that is
    // given an already known address still reports a change.
    if (hasDefaultIcon()) {
        (void)record->setValue(QStringLiteral("defaultIcon"), QVariant());
        changeOccuredAndIsVisibleInThumbnail(true, false);
        changed = true;
    }
    if (!icon.isNull()) {
        // The address decides whether the icon is new, not its pixels: the same address with
        // another image leaves the stored icon in place.
        if (!ItemPictures::isNewIconAddress(address, iconURL().value_or(QString()))) {
            return changed;
        }
        // The address is encrypted before the icon becomes pending. If that fails, no icon is left
        // waiting for a commit without its address.
        if (!record->setEncryptedText(QStringLiteral("encIconURL"), address)) {
            return changed;
        }
        (void)record->setValue(QStringLiteral("HAS_CUSTOM_BACKGROUND"), true);
        setPendingIcon(itemID(), {icon, false});
        changeOccuredAndIsVisibleInThumbnail(true, false);
        return true;
    }
    if (hasIconFile()) {
        (void)record->setValue(QStringLiteral("HAS_CUSTOM_BACKGROUND"), false);
        // Recorded as a removal and not simply forgotten, because the files on disk have to be
        // deleted by the commit.
        setPendingIcon(itemID(), {QImage(), true});
        changeOccuredAndIsVisibleInThumbnail(true, false);
        changed = true;
    } else {
        // With no icon file there is nothing to delete, so whatever change was waiting is dropped.
        // The lock ends with this block, before the record is changed again.
        QMutexLocker lock(&pendingIconsMutex);
        pendingIcons.remove(itemID());
    }
    (void)record->setValue(QStringLiteral("encIconURL"), QVariant());
    return changed;
}

// A chosen icon that is not written yet comes first, then the icon file, then the default icon. A
// pending removal gives no picture of its own and leaves the choice to the checks below.
QImage ItemInterationController::getIcon() {
    if (const auto pending = pendingIconOf(itemID()); pending && !pending->removal) {
        return pending->image;
    }
    if (!hasIconFile()) {
        return hasDefaultIcon() ? iOSMacImage::imageNamed(dbItem()->stringValue(QStringLiteral("defaultIcon")))
                                : QImage();
    }
    // The icon file is a store file encrypted with the device id. Where the store needs
    // coordination it must be read through the coordinated variant, as other processes may be
    // changing it.
    const QString path = urlForFileType(EncFileManagement::FileTypeItemIcon);
    if (path.isEmpty()) {
        return {};
    }
    return needCoordination() ? FileStructure::coordonateImageEncryptedWithDeviceID(path, deviceID())
                              : FileStructure::imageEncryptedWithDeviceID(path, deviceID());
}

QImage ItemInterationController::getIconThumbnail() {
    return pictures().getImageForDocumentType(EncFileManagement::FileTypeItemIconCache);
}

bool ItemInterationController::generateCacheIconIfNecessary() {
    if (hasIconFile()) {
        const QImage icon = getIcon();
        if (!icon.isNull()) {
            (void)pictures().setIconCacheOnDisk(icon);
        }
    }
    return true;
}

// A null result with status OK means that the item has no icon or its cached icon is missing.
// Unlike thumbnailListModeCardOrIconIfAvailable(), this method does not ask for a regeneration.
QImage ItemInterationController::thumbnailListModeIcon() {
    const int current = status();
    if (current != ItemStatusManager::OK) {
        return errorCardStatus(current, true);
    }
    if (hasIconFile()) {
        return getIconThumbnail();
    }
    return hasDefaultIcon() ? getIcon() : QImage();
}

// The default icon is preferred, then the icon made for lists, and the card only when there is
// neither. A null picture from whichever branch was taken leads to the same fallback, so a missing
// icon cache also queues a regeneration.
QImage ItemInterationController::thumbnailListModeCardOrIconIfAvailable() {
    QImage picture;
    if (hasDefaultIcon()) {
        picture = getIcon();
    } else if (hasIconFile()) {
        picture = getIconThumbnail();
    } else {
        picture = thumbnailListModeCard();
    }
    return picture.isNull() ? errorThumbnailAndTriggerNecessaryActionInListMode(true) : picture;
}

// The preview is only kept in memory until the next commit. Passing a null image withdraws one
// kept earlier.
void ItemInterationController::setDocumentPreview(const QImage& preview) {
    pendingPreviews.keep(itemID(), preview);
}

QImage ItemInterationController::getDocumentPreview() {
    const QImage kept = pendingPreviews.kept(itemID());
    return kept.isNull() ? backgroundImage() : kept;
}

// Returns the decrypted contents of a stored file. An empty array stands both for an empty file
// and for one that could not be read or decrypted, so callers treat empty as nothing to show.
QByteArray ItemInterationController::documentClearBytes(int fileType) {
    if (fileType == EncFileManagement::FileTypeFileDocument && !fileToImport_.isEmpty()) {
        // Not moved in yet: the file waiting for the commit is still the user's clear file.
        QFile pending(fileToImport_);
        return pending.open(QIODevice::ReadOnly) ? pending.readAll() : QByteArray();
    }
    // The second face of a scan, and a document already moved in, are read from the store.
    // Decryption works on the buffer in place, so the buffer is returned only after that step has
    // succeeded.
    const QString path = pictures().pathForFileType(fileType);
    auto bytes = FileStructure::readDataCoordinated(path, needCoordination());
    if (!bytes || !Crypto::decryptWithDeviceIDIfNecessary(*bytes, deviceID())) {
        return {};
    }
    return *bytes;
}

// Makes sure a document has a preview before its card is drawn. False means only that the document
// could not be read; an item that is not a document, or already has a usable preview, gives true
// without any work.
bool ItemInterationController::keepDocumentPreviewForCommit() {
    const int kind = docType();
    if (kind < DocumentType::Image || kind > DocumentType::Other) {
        return true;
    }
    // A preview set by setDocumentPreview() is left alone, even when a new document is waiting:
    // generating one here would overwrite the caller's choice.
    if (!pendingPreviews.kept(itemID()).isNull()) {
        return true;
    }
    // A document waiting to be moved in replaces whatever preview was stored for the previous one.
    if (fileToImport_.isEmpty() && pictures().hasFileType(EncFileManagement::FileTypePreviewFileDocument)) {
        return true;
    }
    // For a waiting document this reads the clear file named by fileToImport_, so the preview
    // shows the new contents before they are moved into the store.
    const QByteArray clear = documentClearBytes(EncFileManagement::FileTypeFileDocument);
    // A package waiting as a folder has no bytes of its own: it gets the generic document picture.
    const bool packageWaiting = !fileToImport_.isEmpty() && QFileInfo(fileToImport_).isDir();
    if (clear.isEmpty() && !packageWaiting) {
        return false;
    }
    setDocumentPreview(ItemPictures::generateDocumentPreview(kind, clear));
    return true;
}

// Writes the kept document preview as kind 24; it stays kept when the write fails.
static bool commitOnDiskDocumentPreview(ItemInterationController& item) {
    // Runs in the commit's write step. An item with no kept preview passes as true, so committing
    // an item that is not a document does not fail here.
    return pendingPreviews.commit(item.itemID(), [&item](const QImage& preview) {
        return item.pictures().saveImageOnDisk(preview, FileStructure::CompressionPNG,
                                               EncFileManagement::FileTypePreviewFileDocument);
    });
}

// Writes the pending icon as the icon file (2) and the icon for lists (23), or removes both; the icon file is a
// store file (coordinated, handed over), the icon for lists a cache picture.
static bool commitOnDiskIcon(ItemInterationController& item) {
    const QString itemId = item.itemID();
    const auto pending = pendingIconOf(itemId);
    if (!pending) {
        return true;
    }
    if (!pending->removal) {
        // Both files have to be written before the change is forgotten. If the icon file succeeds
        // and the list icon fails, the next commit writes both again, which does no harm since the
        // picture is the same.
        if (!item.saveImageOnDisk(pending->image, FileStructure::CompressionPNG, EncFileManagement::FileTypeItemIcon) ||
            !item.pictures().setIconCacheOnDisk(pending->image)) {
            return false; // stays pending for the next commit
        }
        // The copy that was written is passed along, so an icon chosen during the two writes stays
        // pending.
        forgetPendingIcon(itemId, *pending);
        return true;
    }
    const QString icon = item.urlForFileType(EncFileManagement::FileTypeItemIcon);
    if (!icon.isEmpty() && QFileInfo::exists(icon)) {
        // The callback gets its own copies of the store pointer and the path, so it does not
        // depend on the controller still being there when it runs.
        const std::shared_ptr<ContextObject> store = item.DEPRECTATED_CONTEXT();
        FileStructure::removeFileCoordinated(icon, item.needCoordination(), [store, icon] {
            ItemInterationController::handOverToSynchronisation(store, icon, true);
        });
        if (QFileInfo::exists(icon)) {
            return false; // a removal that failed is not reported as done
        }
    }
    const QString cache = item.pictures().pathForFileType(EncFileManagement::FileTypeItemIconCache);
    // A list icon that does not exist counts as removed. This lets a removal interrupted after the
    // icon file was deleted be finished by a later commit.
    if (!cache.isEmpty() && QFileInfo::exists(cache) && !QFile::remove(cache)) {
        return false;
    }
    forgetPendingIcon(itemId, *pending);
    return true;
}

// Redraws only the card pictures and leaves previews and icon as they are. The outdated pictures
// go last, after the new ones are on disk: if the write fails, they can still be shown.
bool ItemInterationController::regenerateCardThumbnails() {
    if (informationIsNotAvailable() || !isEncryptionKeyAvailable()) {
        return false;
    }
    const ItemPictures itemPictures = pictures();
    if (!itemPictures.commitOnDiskCacheFullSizeCard(generateCardFullSize())) {
        return false;
    }
    itemPictures.removeDeprecatedImageIfNecessary();
    return true;
}

// What a regeneration writes, rendered on the main thread: the document previews when they are missing, the card
// and the icon. Writing it touches only the item's files, so it may run on the store's file queue.
struct ItemInterationController::PreparedPictures {
    // Holds the item's identifiers and paths, so write() can find the files without the controller
    // or its record.
    ItemPictures pictures;
    // Set when no front preview is stored. If it is false, front and back stay null and write()
    // leaves the stored previews untouched.
    bool previewsNeeded = false;
    QImage front;
    // Filled only for a two-sided scan, and null for the other kinds.
    QImage back;
    QImage card;
    QImage icon; // null without an icon file

    // Previews, card pictures and icon for lists, then the stale pictures go; false when a write failed.
    [[nodiscard]] bool write() const {
        // The previews go first and a failure stops the rest, so a card is not stored whose
        // document preview is missing from disk.
        if (previewsNeeded && !pictures.generateDocumentPreviews(front, back)) {
            return false;
        }
        if (!pictures.commitOnDiskCacheFullSizeCard(card)) {
            return false;
        }
        // The list icon can be made again from the icon file, so a failure here does not turn the
        // whole regeneration into a failure.
        if (!icon.isNull()) {
            (void)pictures.setIconCacheOnDisk(icon);
        }
        pictures.removeDeprecatedImageIfNecessary();
        return true;
    }
};

// Reads the record, decrypts and renders, which ties it to the record's thread; the result can
// then be written elsewhere. It gives nothing for an item that is still being created, has no
// readable record or lacks its key.
std::optional<ItemInterationController::PreparedPictures> ItemInterationController::preparePictures() {
    if (informationIsNotAvailable() || isItemInCreationState() || !isEncryptionKeyAvailable()) {
        return std::nullopt;
    }
    PreparedPictures prepared{pictures(), false, {}, {}, {}, {}};
    const int kind = docType();
    QImage background;
    // Only the front preview is looked for, but when it is missing both faces of a two-sided scan
    // are made again.
    if (kind >= DocumentType::Image && kind <= DocumentType::Other &&
        !prepared.pictures.hasFileType(EncFileManagement::FileTypePreviewFileDocument)) {
        prepared.previewsNeeded = true;
        prepared.front =
            ItemPictures::generateDocumentPreview(kind, documentClearBytes(EncFileManagement::FileTypeFileDocument));
        if (kind == DocumentType::ScanDoubleImage) {
            prepared.back =
                ItemPictures::documentThumbnail(documentClearBytes(EncFileManagement::FileTypeFileDocument2));
        }
        // The card shows the preview that is about to be written.
        background = kind == DocumentType::ScanDoubleImage && !isFrontCardSide() ? prepared.back : prepared.front;
    }
    // The background is null when the stored preview exists, and renderItemCard() then loads that
    // one itself.
    prepared.card = renderItemCard(*this, false, background);
    if (hasIconFile()) {
        prepared.icon = getIcon();
    }
    return prepared;
}

// Renders and writes on the calling thread, and returns once the files are done. The variant below
// moves the writing to a queue.
bool ItemInterationController::regenerateCacheInformation() {
    const auto prepared = preparePictures();
    return prepared && prepared->write();
}

void ItemInterationController::regenerateCacheInformationAsychWithCompletionBlock(
    const std::function<void(bool, const QString&)>& completion) {
    const QString itemId = itemID();
    // Each outcome, refusals included, is reported through the main queue. A caller can therefore
    // rely on the completion arriving there, and not in the middle of its own call.
    const auto answer = [completion, itemId](bool success) {
        MainQueue::async([completion, itemId, success] {
            if (completion) {
                completion(success, itemId);
            }
        });
    };
    // Relies on the numeric order of the statuses: MissingKey and all values below it are refused
    // before anything is rendered. Reordering the enumeration would change which items are
    // regenerated.
    if (ItemStatusManager::statusForItem(itemId, isEncryptionKeyAvailable(),
                                         AuthenticationManagement::isAuthenticated()) <=
        ItemStatusManager::MissingKey) {
        answer(false);
        return;
    }
    auto prepared = preparePictures();
    if (!prepared) {
        answer(false);
        return;
    }
    // Items of the configuration store write through the local store's queue.
    std::shared_ptr<ContextObject> store = context_;
    if (store && store->name() == QStringLiteral("FileContextConfig")) {
        store = ContextManagement::sharedInstance().fileContextWithName(QStringLiteral("FileContextDefault"));
    }
    // Captures the rendered pictures and the answer by value and nothing of the controller, which
    // may be dropped before the work runs. The pictures are moved in, and later copies of the
    // function share their pixels.
    const std::function<void()> work = [prepared = std::move(*prepared), answer] { answer(prepared.write()); };
    // A false result means that the store did not take the work, so it still has to be run by one
    // of the ways below. Returning only on true keeps the pictures from being written twice.
    if (store && store->addFileOperation(work)) {
        return;
    }
    // A store that is not watched has no file queue: its pictures are written on a queue of their own.
    if (OperationQueue* queue = pictureWriteQueue()) {
        queue->addOperation(work);
    } else {
        // Without an application there is no queue either, so the pictures are written before this
        // method returns.
        work();
    }
}

void ItemInterationController::deprecateThumbnailInformation() {
    pictures().deprecateThumbnailInformation();
}

QVariantMap ItemInterationController::pasteboardPropertyList() {
    return ItemPasteboard::pasteboardPropertyList(pasteboardEntry());
}

QList<ItemICPtr> ItemInterationController::itemsInPasteboard(const QMimeData* mimeData) {
    // The clipboard is outside input: only the stores of this session count (never the decoy safe's from the
    // real one or the reverse, nor a scratch store).
    const QList<std::shared_ptr<ContextObject>> stores = ContextManagement::sharedInstance().userAvailableFileContext();
    const auto storeNamed = [&stores](const QString& name) -> std::shared_ptr<ContextObject> {
        // Compares the names with the stores collected above and not with all known stores, so a
        // name outside the session yields a null pointer.
        for (const auto& store : stores) {
            if (store && store->name() == name) {
                return store;
            }
        }
        return nullptr;
    };
    // The clipboard's store name is checked while it is being parsed; the same lookup then
    // supplies the store for the fetch. Both use the one list taken above, so they cannot
    // disagree.
    const auto items =
        ItemPasteboard::itemsInPasteboard(mimeData, [&](const QString& name) { return storeNamed(name) != nullptr; });
    if (!items) {
        return {};
    }
    return itemICsFromItemIDs(items->itemIDs, storeNamed(items->context));
}

// Turns ids into controllers, keeping the order of the ids. Ids without a record, and records for
// which no controller can be made, are left out, so the result may be shorter than the request.
QList<ItemICPtr> ItemInterationController::itemICsFromItemIDs(const QStringList& itemIds,
                                                              const std::shared_ptr<ContextObject>& store) {
    if (!store || store->name() == u"FileContextError" || itemIds.isEmpty()) {
        return {};
    }
    QVariantList ids;
    for (const QString& id : itemIds) {
        ids.append(id);
    }
    QList<ItemICPtr> found;
    const auto records =
        ContextManagement::sharedInstance().itemInContext(store, Predicate::in(QStringLiteral("ITEM_ID"), ids));
    // A fetch that fails is treated like one that finds nothing, so the caller gets an empty list.
    for (const ManagedObjectPtr& record : records.value_or(QList<ManagedObjectPtr>())) {
        if (ItemICPtr itemIC = ItemInterationControllerWithItem(record)) {
            found.append(itemIC);
        }
    }
    // A fetch by a set of ids promises no order. For ids C, A, B the records may come as A, B, C;
    // they are put back as C, A, B.
    return ItemPasteboard::arrangedInOrderOfIds(itemIds, found,
                                                [](const ItemICPtr& itemIC) { return itemIC->itemID(); });
}

QString ItemInterationController::temporaryDirectory() {
    return ItemTemporaryFiles::temporaryDirectory(itemID());
}

QString ItemInterationController::exportFileName() {
    return EncFileManagement::exportNameForItem(fileName().value_or(QString()), title().value_or(QString()));
}

QString ItemInterationController::temporaryPath() {
    return ItemTemporaryFiles::temporaryPath(itemID(), exportFileName(), true);
}

QString ItemInterationController::fileNameForCardExportInMail() {
    return ItemTemporaryFiles::fileNameForCardExportInMail(title().value_or(QString()));
}

// Produces a clear file that a viewer can open, by one of three ways: a package is unpacked, a
// plain document is decrypted, and an item without a document is shown as a PNG of its card.
// Without the key there is no result.
std::optional<QString> ItemInterationController::previewItemURL() {
    if (!isEncryptionKeyAvailable()) {
        return std::nullopt;
    }
    if (hasFileDocument()) {
        const QString document = fileName().value_or(QString());
        // The empty name is tested first, so the record is asked about packages only for a named
        // document. An unnamed one is left to fileNotEncryptedOnDisk(), which may still find a
        // file waiting to be moved in.
        if (document.isEmpty() || !dbItem()->boolValue(QStringLiteral("isPackageFile"), false)) {
            return fileNotEncryptedOnDisk(false);
        }
        return ItemTemporaryFiles::packageNotEncryptedOnDisk(
            itemID(), document, pictures().pathForFileType(EncFileManagement::FileTypeFileDocument), deviceID(),
            dbItem()->dateValue(QStringLiteral("MODIFIED_DATE")));
    }
    const QString existing = temporaryPath();
    if (!existing.isEmpty() && QFileInfo::exists(existing)) {
        return existing; // the same file until the temporary folder is cleared
    }
    // The copy is named from the same id and file name as temporaryPath(), so a second preview can
    // find it there and skip the rendering.
    const QByteArray png = iOSMacImage::imagePNGRepresentation(generateCardFullSize());
    return ItemTemporaryFiles::writeClearCopy(itemID(), exportFileName(), true, png);
}

void ItemInterationController::clearFileNotEncryptedOnDiskIfNecessary() {
    ItemTemporaryFiles::clearFileNotEncryptedOnDiskIfNecessary(itemID());
}

// Gives the path of a clear copy of one face. The waiting file stands for the first face only; the
// second one comes from the store.
std::optional<QString> ItemInterationController::fileNotEncryptedOnDisk(bool secondFace) {
    if (!secondFace && !fileToImport_.isEmpty()) {
        return fileToImport_; // still the user's clear file until the commit moves it in
    }
    const QString document = fileName().value_or(QString());
    if (document.isEmpty() || !isEncryptionKeyAvailable()) {
        return std::nullopt;
    }
    const int type = secondFace ? EncFileManagement::FileTypeFileDocument2 : EncFileManagement::FileTypeFileDocument;
    const QString exported = exportFileName();
    // Both copies belong to the same item, so the prefix keeps them apart: "passport.jpg" for the
    // front and "2-passport.jpg" for the back. exportJobFor() builds its names in the same way,
    // and the two should stay in step.
    const QString name = secondFace ? QStringLiteral("2-") + ItemTemporaryFiles::sanitizedFileName(exported) : exported;
    // Stays a null date when the record cannot be read.
    QDateTime modified;
    if (!informationIsNotAvailable()) {
        modified = dbItem()->dateValue(QStringLiteral("MODIFIED_DATE"));
    }
    return ItemTemporaryFiles::fileNotEncryptedOnDisk(itemID(), name, pictures().pathForFileType(type), deviceID(),
                                                      modified);
}

namespace {

// One face of a document to export: the clear copy's name and the stored file it comes from.
struct ExportFace {
    QString name;
    QString encryptedPath;
};

// A snapshot of what an export needs, made by exportJobFor(). As it holds only values, it can
// outlive the controller and leave the record's thread.
struct ExportJob {
    QList<ExportFace> faces; // empty: nothing can be exported
    QString itemId;
    QString deviceId;
    QDateTime modified;

    // Touches files only, so it may run on any thread.
    [[nodiscard]] QList<ItemTemporaryFiles::ExportResult> runInto(const QString& directory) const {
        QList<ItemTemporaryFiles::ExportResult> results;
        ItemTemporaryFiles::ExportResult unreadable;
        unreadable.message = QStringLiteral("The document could not be read.");
        if (faces.isEmpty()) {
            results.append(unreadable);
        }
        for (const ExportFace& face : faces) {
            const auto clear =
                ItemTemporaryFiles::fileNotEncryptedOnDisk(itemId, face.name, face.encryptedPath, deviceId, modified);
            if (!clear) {
                results.append(unreadable);
                break;
            }
            results.append(ItemTemporaryFiles::exportFileWithURL(*clear, directory, itemId));
            // Only a failure ends the loop; after any other outcome the next face is still
            // exported.
            if (results.last().outcome == ItemTemporaryFiles::ExportResult::Failed) {
                break;
            }
        }
        return results;
    }
};

} // namespace

// What an export needs of the record, read on the record's (main) thread.
static ExportJob exportJobFor(ItemInterationController& item) {
    ExportJob job;
    job.itemId = item.itemID();
    job.deviceId = item.deviceID();
    const QString document = item.fileName().value_or(QString());
    // Returns the job without faces, which runInto() reports as a document that could not be read.
    // The caller needs no separate check for a missing key or file name.
    if (document.isEmpty() || !item.isEncryptionKeyAvailable()) {
        return job;
    }
    if (!item.informationIsNotAvailable()) {
        job.modified = item.dbItem()->dateValue(QStringLiteral("MODIFIED_DATE"));
    }
    const QString exported = item.exportFileName();
    job.faces.append({exported, item.pictures().pathForFileType(EncFileManagement::FileTypeFileDocument)});
    // The front was added first and the back follows, so results come in the order of the faces.
    if (item.docType() == DocumentType::ScanDoubleImage) {
        job.faces.append({QStringLiteral("2-") + ItemTemporaryFiles::sanitizedFileName(exported),
                          item.pictures().pathForFileType(EncFileManagement::FileTypeFileDocument2)});
    }
    return job;
}

QList<ItemTemporaryFiles::ExportResult>
ItemInterationController::exportFileInExternalDirectory(const QString& directory) {
    return exportJobFor(*this).runInto(directory);
}

QList<ItemTemporaryFiles::ExportResult> ItemInterationController::exportFileToDocumentDirectory() {
    return exportFileInExternalDirectory(EncFileManagement::dirPublicDocument());
}

void ItemInterationController::exportFileToDocumentDirectoryAsynch(
    const std::function<void(const QList<ItemTemporaryFiles::ExportResult>&)>& completion) {
    // The record is read here, before the work leaves this thread. The pool's task captures only
    // the job, the folder and the completion, so the controller may be dropped while the export
    // runs.
    const ExportJob job = exportJobFor(*this);
    const QString directory = EncFileManagement::dirPublicDocument();
    QThreadPool::globalInstance()->start([job, directory, completion] {
        const QList<ItemTemporaryFiles::ExportResult> results = job.runInto(directory);
        MainQueue::async([completion, results] {
            if (completion) {
                completion(results);
            }
        });
    });
}

// A two-sided scan consists of two files and this method can name only one, so it gives none.
std::optional<QString> ItemInterationController::printableFile() {
    if (docType() == DocumentType::ScanDoubleImage) {
        return std::nullopt;
    }
    return fileNotEncryptedOnDisk(false);
}

// Returns a path in the item's storage and not a clear copy. For an item without a document that
// is the cached card picture, whose existence is not checked here.
QString ItemInterationController::URLForFile() {
    return hasFileDocument() ? urlForFileType(EncFileManagement::FileTypeFileDocument)
                             : pictures().pathForFileType(EncFileManagement::FileTypeThumbnailCardSpringBoard);
}

QString ItemInterationController::URLForSecurePicture() {
    // The largest cached picture is used only if it is really on disk; otherwise the path of the
    // document file is returned, unchecked.
    const QString largest = pictures().pathForFileType(EncFileManagement::FileTypeImageMaxSize);
    if (!largest.isEmpty() && QFileInfo::exists(largest)) {
        return largest;
    }
    return urlForFileType(EncFileManagement::FileTypeFileDocument);
}

// Limited to the two kinds whose document is a single picture. Other kinds, and a document that
// cannot be read, give a null image.
QImage ItemInterationController::exportImage() {
    const int kind = docType();
    if (kind != DocumentType::Image && kind != DocumentType::ScanImage) {
        return {};
    }
    return iOSMacImage::imageWithData(documentClearBytes(EncFileManagement::FileTypeFileDocument));
}

QList<QImage> ItemInterationController::exportImages() {
    if (docType() != DocumentType::ScanDoubleImage) {
        const QImage image = exportImage();
        return image.isNull() ? QList<QImage>() : QList<QImage>{image};
    }
    QList<QImage> faces;
    // Front before back. A face that cannot be read is skipped, so a list with a single image may
    // hold the back alone, and the position does not tell which face it is.
    for (const int fileType : {EncFileManagement::FileTypeFileDocument, EncFileManagement::FileTypeFileDocument2}) {
        const QImage face = iOSMacImage::imageWithData(documentClearBytes(fileType));
        if (!face.isNull()) {
            faces.append(face);
        }
    }
    return faces;
}

void ItemInterationController::setCacheFullSizeCard(const QImage& card) {
    pendingCards.keep(itemID(), card);
}

// A card waiting for the commit is newer than the one on disk, so it is looked for first.
QImage ItemInterationController::getCacheFullSizeCard() {
    const QImage kept = pendingCards.kept(itemID());
    return kept.isNull() ? pictures().getImageForDocumentType(EncFileManagement::FileTypeImageFullScreen) : kept;
}

ItemPasteboard::Entry ItemInterationController::pasteboardEntry() {
    // Only the extension of the temporary path is used, as in "pdf" for "report.pdf"; the file
    // itself need not exist.
    return {itemID(), context_ ? context_->name() : QString(), QFileInfo(temporaryPath()).suffix()};
}

void ItemInterationController::writeItemsToPasteboard(QMimeData* mimeData, const QList<ItemICPtr>& items) {
    QList<ItemPasteboard::Entry> entries;
    for (const ItemICPtr& item : items) {
        if (item) {
            entries.append(item->pasteboardEntry());
        }
    }
    ItemPasteboard::writeItems(mimeData, entries);
}

// Connects the item's commit to the pending pictures in this file. The first function renders and
// keeps them; the other three write what is kept and return false when a write fails, leaving that
// picture for the next commit.
void ItemInterationController::installPictureCommitter() {
    PictureCommitter committer;
    committer.generateThumbnailAndOtherCache = [](ItemInterationController& item) {
        if (!item.isEncryptionKeyAvailable()) {
            return;
        }
        // The preview has to be kept before the card is rendered: generateCardFullSize() takes its
        // background from backgroundImage(), which looks for the kept preview first. In the
        // reverse order the card would show the previous document.
        if (!item.keepDocumentPreviewForCommit()) {
            // A document card is never drawn without its preview: the current pictures go stale instead, so the
            // lists ask for a regeneration once the document can be read.
            item.deprecateThumbnailInformation();
            return;
        }
        item.setCacheFullSizeCard(item.generateCardFullSize());
    };
    committer.commitOnDiskIcon = commitOnDiskIcon;
    committer.commitOnDiskDocumentPreview = commitOnDiskDocumentPreview;
    committer.commitOnDiskCacheFullSizeCard = [](ItemInterationController& item) {
        return pendingCards.commit(
            item.itemID(), [&item](const QImage& card) { return item.pictures().commitOnDiskCacheFullSizeCard(card); });
    };
    setPictureCommitter(std::move(committer));
}
