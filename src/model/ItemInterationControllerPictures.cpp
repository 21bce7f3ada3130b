// The picture, pasteboard and clear-copy operations of the item controller.

#include "model/CardLayoutPainter.h"
#include "model/CardLayouts.h"
#include "model/ItemICThumbnail.h"
#include "model/ItemInterationController.h"
#include "model/ItemPasteboard.h"
#include "model/ItemStatusManager.h"
#include "model/ItemTemporaryFiles.h"
#include "store/AuthenticationManagement.h"
#include "store/ContextManagement.h"
#include "store/ContextObject.h"
#include "store/Crypto.h"
#include "store/DocumentType.h"
#include "store/EncFileManagement.h"
#include "store/FileInformation.h"
#include "store/FileStructure.h"
#include "store/LocaleManager.h"
#include "store/iOSMacImage.h"

#include <QFileInfo>
#include <QMutex>

namespace {

// Cards rendered by a commit on the main thread, written with the item's files: item id -> card.
QMutex pendingCardsMutex;
// Shared by all item controllers, so each access takes the mutex. A second commit of the same item
// replaces its card, and only the newest one is kept.
QHash<QString, QImage> pendingCards;

// Field name -> text of a card data dictionary's "fieldInfo".
QHash<QString, QString> textsOf(const QVariantMap& cardData) {
    // A field without "text" stays in the result with an empty string; a missing "fieldInfo" gives
    // an empty hash.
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

// Built anew on each call from the current category, store paths and device id, so a result kept
// across a change of category still holds the old one. Without a store both paths are empty.
ItemPictures ItemInterationController::pictures() {
    return ItemPictures({itemID(), categoryID().value_or(QString()),
                         context_ ? context_->contextRootDirectoryPath() : QString(),
                         context_ ? context_->contextCacheRootDirectoryPath() : QString(), deviceID()});
}

int ItemInterationController::status() {
    return ItemStatusManager::statusForItem(itemID(), isEncryptionKeyAvailable(),
                                            AuthenticationManagement::isAuthenticated());
}

// The key is tested before the kind, so a locked item shows the missing-key picture whatever it
// holds. A kind that matches none of the branches gives a null image.
QImage ItemInterationController::backgroundImage() {
    if (!isEncryptionKeyAvailable()) {
        return iOSMacImage::imageNamed(QStringLiteral("CardStatusMissingKey_iPad.png"));
    }
    const int kind = docType();
    if (kind == DocumentType::StandardCard) {
        return iOSMacImage::imageNamed(getBackgroundImageFile().value_or(QString()));
    }
    // The range test relies on the document kinds lying together between Image and Other; a new
    // kind placed inside that range is treated as a document with a preview file.
    if (kind >= DocumentType::Image && kind <= DocumentType::Other) {
        const bool back = kind == DocumentType::ScanDoubleImage && !isFrontCardSide();
        return pictures().getImageForDocumentType(back ? EncFileManagement::FileTypePreviewFileDocument2
                                                       : EncFileManagement::FileTypePreviewFileDocument);
    }
    if (kind == DocumentType::NotSupported) {
        return iOSMacImage::imageNamed(QStringLiteral("Card_Not_Supported.png"));
    }
    return {};
}

// Shared by the clear and the protected card, which differ only in the flag handed to the painter.
static QImage renderItemCard(ItemInterationController& item, bool protectedCard) {
    CardLayoutPainter::Options options;
    options.background = item.backgroundImage();
    options.style = CardLayoutPainter::Style(item.macCardStyle());
    options.protectedCard = protectedCard;
    // The background is already the missing-key picture at this point. Returning with an empty
    // layout and no values keeps the code below from reading the content of an item that cannot be
    // decrypted.
    if (!item.isEncryptionKeyAvailable()) {
        return CardLayoutPainter::renderCard({}, {}, options);
    }
    options.labelsOnDarkBackground = item.labelIsOnDarkBackground();
    options.whiteBoxes = item.needBackgroundField();
    const QVariantMap layout = CardLayouts::layoutForPreviewID(item.structureID()).value_or(QVariantMap());
    // Items of the "FileContextConfig" store are drawn with sample values and a placeholder
    // picture, and their own content is not read.
    const bool templatePreview =
        item.DEPRECTATED_CONTEXT() && item.DEPRECTATED_CONTEXT()->name() == QStringLiteral("FileContextConfig");
    if (templatePreview) {
        options.picture = iOSMacImage::imageNamed(QStringLiteral("NoImage-rectangle.png"));
        return CardLayoutPainter::renderCard(layout, CardLayoutPainter::sampleValues(layout), options);
    }
    const QVariantMap content = item.dataContentForMainCard();
    options.picture =
        content.value(QStringLiteral("additionnalInfo")).toMap().value(QStringLiteral("iconImage")).value<QImage>();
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

QImage ItemInterationController::cardThumbnailWithStatus(int status, bool listMode) {
    if (status != ItemStatusManager::OK) {
        return errorCardStatus(status, false);
    }
    return pictures().getImageForDocumentType(listMode ? EncFileManagement::FileTypeThumbnailCardListMode
                                                       : EncFileManagement::FileTypeThumbnailCardSpringBoard);
}

QImage ItemInterationController::errorThumbnailAndTriggerNecessaryActionInListMode(bool listMode) {
    if (!isEncryptionKeyAvailable()) {
        return errorCardStatus(ItemStatusManager::MissingKey, false);
    }
    // shared_from_this() needs a controller that is already owned by a shared_ptr; on any other it
    // throws. The queue entry then keeps the controller alive.
    ItemStatusManager::sharedInstance().queueItemForThumbnailGeneration(ItemICThumbnail::forItem(shared_from_this()));
    const QImage stale = pictures().deprecateImageForListMode(listMode);
    return stale.isNull() ? errorCardStatus(ItemStatusManager::CacheThumbnailNeedToBeGenerated, false) : stale;
}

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

// Rebuilds in two steps whose order matters: document previews first, then the card thumbnails,
// since the card of a document item takes its background from the preview file. A failure in the
// first step leaves the thumbnails untouched.
bool ItemInterationController::regenerateCacheInformation() {
    if (informationIsNotAvailable() || isItemInCreationState() || !isEncryptionKeyAvailable()) {
        return false;
    }
    const ItemPictures itemPictures = pictures();
    // Previews are made only when the front one is missing; one that exists is reused without
    // decrypting the document again.
    const int kind = docType();
    if (kind >= DocumentType::Image && kind <= DocumentType::Other &&
        !itemPictures.hasFileType(EncFileManagement::FileTypePreviewFileDocument)) {
        const bool coordinated = context_ && context_->synchronized();
        // Reads a document file and decrypts it in place in memory. A failed read and a failed
        // decryption both give empty bytes, so the preview functions below must cope with empty
        // input.
        const auto clearDocument = [&](int fileType) -> QByteArray {
            const QString path = itemPictures.pathForFileType(fileType);
            auto bytes = FileStructure::readDataCoordinated(path, coordinated);
            if (!bytes || !Crypto::decryptWithDeviceIDIfNecessary(*bytes, deviceID())) {
                return {};
            }
            return *bytes;
        };
        const QImage front =
            ItemPictures::generateDocumentPreview(kind, clearDocument(EncFileManagement::FileTypeFileDocument));
        // Only a double scan has a second side; other kinds pass a null image for the back.
        const QImage back =
            kind == DocumentType::ScanDoubleImage
                ? ItemPictures::documentThumbnail(clearDocument(EncFileManagement::FileTypeFileDocument2))
                : QImage();
        if (!itemPictures.generateDocumentPreviews(front, back)) {
            return false;
        }
    }
    return regenerateCardThumbnails();
}

void ItemInterationController::deprecateThumbnailInformation() {
    pictures().deprecateThumbnailInformation();
}

// Only the item's id and the name of its store go on the pasteboard, not its content;
// itemsInPasteboard looks the item up again from these two.
QVariantMap ItemInterationController::pasteboardPropertyList() {
    return ItemPasteboard::pasteboardPropertyList({itemID(), context_ ? context_->name() : QString()});
}

QList<ItemICPtr> ItemInterationController::itemsInPasteboard(const QMimeData* mimeData) {
    ContextManagement& registry = ContextManagement::sharedInstance();
    // The callback accepts only store names the registry knows, so a paste naming an unknown store
    // is not matched to one.
    const auto items = ItemPasteboard::itemsInPasteboard(
        mimeData, [&registry](const QString& name) { return registry.fileContextWithName(name) != nullptr; });
    if (!items) {
        return {};
    }
    return itemICsFromItemIDs(items->itemIDs, registry.fileContextWithName(items->context));
}

// Fetches the records in one query rather than one per id, and skips records that yield no
// controller. A failed query, a missing store, the "FileContextError" store or an empty id list
// gives an empty list.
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
    for (const ManagedObjectPtr& record : records.value_or(QList<ManagedObjectPtr>())) {
        if (ItemICPtr itemIC = ItemInterationControllerWithItem(record)) {
            found.append(itemIC);
        }
    }
    // The query promises no order, so the controllers are put back in the order of the requested
    // ids.
    return ItemPasteboard::arrangedInOrderOfIds(itemIds, found,
                                                [](const ItemICPtr& itemIC) { return itemIC->itemID(); });
}

QString ItemInterationController::temporaryDirectory() {
    return ItemTemporaryFiles::temporaryDirectory(itemID());
}

// A document item is named after its file and any other item after its title; the last argument
// tells the two cases apart.
QString ItemInterationController::temporaryPath() {
    const QString document = fileName().value_or(QString());
    return document.isEmpty() ? ItemTemporaryFiles::temporaryPath(itemID(), title().value_or(QString()), false)
                              : ItemTemporaryFiles::temporaryPath(itemID(), document, true);
}

QString ItemInterationController::fileNameForCardExportInMail() {
    return ItemTemporaryFiles::fileNameForCardExportInMail(title().value_or(QString()));
}

// Gives the path of a PNG of the card with its values readable, for items without a file document.
// The copy stays on disk until it is cleared, so callers should see that
// clearFileNotEncryptedOnDiskIfNecessary runs afterwards.
std::optional<QString> ItemInterationController::previewItemURL() {
    if (hasFileDocument() || !isEncryptionKeyAvailable()) {
        return std::nullopt;
    }
    const QString existing = temporaryPath();
    if (!existing.isEmpty() && QFileInfo::exists(existing)) {
        return existing; // the same file until the temporary folder is cleared
    }
    const QByteArray png = iOSMacImage::imagePNGRepresentation(generateCardFullSize());
    return ItemTemporaryFiles::writeClearCopy(itemID(), title().value_or(QString()), false, png);
}

void ItemInterationController::clearFileNotEncryptedOnDiskIfNecessary() {
    ItemTemporaryFiles::clearFileNotEncryptedOnDiskIfNecessary(itemID());
}

// Writes a decrypted copy of one side of the document and returns its path; nothing when the item
// has no file name or its key is missing.
std::optional<QString> ItemInterationController::fileNotEncryptedOnDisk(bool secondFace) {
    const QString document = fileName().value_or(QString());
    if (document.isEmpty() || !isEncryptionKeyAvailable()) {
        return std::nullopt;
    }
    const int type = secondFace ? EncFileManagement::FileTypeFileDocument2 : EncFileManagement::FileTypeFileDocument;
    // The prefix keeps the two sides from sharing one file: "scan.jpg" becomes "2-scan.jpg" for
    // the second side.
    const QString name = secondFace ? QStringLiteral("2-") + ItemTemporaryFiles::sanitizedFileName(document) : document;
    // Stays a null date when the item's record is not available, as the record must not be read
    // then.
    QDateTime modified;
    if (!informationIsNotAvailable()) {
        modified = dbItem()->dateValue(QStringLiteral("MODIFIED_DATE"));
    }
    return ItemTemporaryFiles::fileNotEncryptedOnDisk(itemID(), name, pictures().pathForFileType(type), deviceID(),
                                                      modified);
}

// Exports the front and, for a double scan, the back, stopping at the first failure. A full double
// scan gives two results; if its front fails there is just one, so callers should look at the last
// result and not only count them.
QList<ItemTemporaryFiles::ExportResult>
ItemInterationController::exportFileInExternalDirectory(const QString& directory) {
    QList<ItemTemporaryFiles::ExportResult> results;
    const bool twoSided = docType() == DocumentType::ScanDoubleImage;
    for (bool second : {false, true}) {
        if (second && !twoSided) {
            break;
        }
        const auto clear = fileNotEncryptedOnDisk(second);
        if (!clear) {
            ItemTemporaryFiles::ExportResult failed;
            failed.message = QStringLiteral("The document could not be read.");
            results.append(failed);
            break;
        }
        results.append(ItemTemporaryFiles::exportFileWithURL(*clear, directory, itemID()));
        if (results.last().outcome == ItemTemporaryFiles::ExportResult::Failed) {
            break;
        }
    }
    return results;
}

// Splits the saving of a card into two callbacks, rendering and writing, which meet in
// pendingCards. Both take the item as an argument and capture nothing, so they serve any
// controller.
void ItemInterationController::installPictureCommitter() {
    PictureCommitter committer;
    committer.generateThumbnailAndOtherCache = [](ItemInterationController& item) {
        if (!item.isEncryptionKeyAvailable()) {
            return;
        }
        // Rendered before the lock is taken, so a writer waits only for the insertion and not for
        // the drawing.
        const QImage card = item.generateCardFullSize();
        QMutexLocker lock(&pendingCardsMutex);
        pendingCards.insert(item.itemID(), card);
    };
    committer.commitOnDiskCacheFullSizeCard = [](ItemInterationController& item) {
        const QString itemId = item.itemID();
        QImage card;
        {
            // The card is copied out and the lock released before the disk write; the copy is
            // cheap because QImage shares its pixels.
            QMutexLocker lock(&pendingCardsMutex);
            card = pendingCards.value(itemId);
        }
        if (card.isNull()) {
            return true; // nothing pending
        }
        if (!item.pictures().commitOnDiskCacheFullSizeCard(card)) {
            return false; // stays pending for the next commit
        }
        // A newer card may have been inserted during the write. Copies of one QImage share a cache
        // key, so equal keys mean the card just written is still the pending one; a different key
        // leaves the newer card for the next commit.
        QMutexLocker lock(&pendingCardsMutex);
        if (pendingCards.value(itemId).cacheKey() == card.cacheKey()) {
            pendingCards.remove(itemId);
        }
        return true;
    };
    setPictureCommitter(std::move(committer));
}
