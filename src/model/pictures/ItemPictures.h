#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

// Cache-tree pictures of one item: card thumbnail (20), list-mode card (21), list icon (23) and document
// previews (24, 25). They are encrypted with the data key of the device that owns the item, written without
// coordination and never passed to synchronisation. Out-of-date pictures are renamed with a "deprecated_"
// prefix so lists keep something to show until the replacement is drawn.
//
// Document thumbnails are made from the document's clear bytes in memory: pictures are decoded under the
// allocation limit, a PDF's first page is rendered where the PDF module is available, and anything else gets the
// generic document picture. No clear copy is written for them.
class ItemPictures {
public:
    struct Location {
        QString itemId;
        QString categoryId;
        QString storeRoot; // the store's "RootUserDocument" tree
        QString cacheRoot; // the store's cache tree
        QString deviceId;  // the device whose data key encrypts the item
    };

    explicit ItemPictures(Location location);

    [[nodiscard]] const Location& location() const { return location_; }
    // The file of a kind for this item; "" when the ids do not have the UUID form.
    [[nodiscard]] QString pathForFileType(int fileType) const;
    [[nodiscard]] bool hasFileType(int fileType) const;

    // Stores a cache picture: resized to the kind's expected size if it has one and the image does not match,
    // encoded (0 PNG, 1 JPEG), encrypted, written. Fails for non-cache kinds, a null image or no key.
    bool saveImageOnDisk(const QImage& image, int compression, int fileType) const;
    // The picture as a kind stores it: scaled to fit the kind's expected size (exactly, for a card).
    [[nodiscard]] static QImage scaledForFileType(const QImage& image, int fileType);
    // The decrypted picture of a cache kind; null when missing or undecryptable.
    [[nodiscard]] QImage getImageForDocumentType(int fileType) const;

    // Kinds 20 and 21 from the full-size card.
    bool commitOnDiskCacheFullSizeCard(const QImage& fullSizeCard) const;
    // Kind 23 from the icon; true without an icon (nothing to write).
    bool setIconCacheOnDisk(const QImage& icon) const;
    // Kinds 24 and 25, only when kind 24 does not exist yet; each when there is one.
    bool generateDocumentPreviews(const QImage& front, const QImage& back) const;

    // Moves the kind's picture aside as "deprecated_<name>", replacing an older stale one.
    void deprecateFileType(int fileType) const;
    // Kinds 23, 20 and 21 go stale, and the cached rendering (51) is removed.
    void deprecateThumbnailInformation() const;
    // The stale list-mode (21) or grid (20) picture.
    [[nodiscard]] QImage deprecateImageForListMode(bool listMode) const;
    // Called once regeneration succeeded: deletes the out-of-date grid and list-mode pictures.
    void removeDeprecatedImageIfNecessary() const;
    void removeItemPreviewCache() const;

    // Card style by document kind: 0 plain rectangle, 1 rounded, 2 no frame.
    [[nodiscard]] static int macCardStyle(int documentKind);
    // "CardStatus<name>_<iPhone|iPad>.png"; "" for status 100. `differentiator` names the shared store's variant
    // of the missing-thumbnail card ("" for "ThumbnailMissing").
    [[nodiscard]] static QString errorFileResourceForStatus(int status, bool iPhone,
                                                            const QString& differentiator = QString());
    // The error card of a status: a rounded card over the bundle picture of that name, made once per name.
    [[nodiscard]] static QImage errorCardStatus(int status, bool iPhone, const QString& differentiator = QString());
    static void clearErrorCardCache();

    // A picture of the document from its clear bytes: the picture itself, the first page of a PDF, else the
    // generic document picture. At most 540 x 540.
    [[nodiscard]] static QImage documentThumbnail(const QByteArray& clearBytes);
    // 540 x 340 preview for document kinds 1-6; the frame depends on the kind (photo for 1, video for 5, icon for
    // 4 and 6, none for 2 and 3). Other kinds give a null image.
    [[nodiscard]] static QImage generateDocumentPreview(int documentKind, const QByteArray& clearBytes);
    // The same styles showing none of the content: generic document pictures only.
    [[nodiscard]] static QImage generateProtectedDocumentPreview(int documentKind, const QString& fileName);
    // The generic picture's name by the file name's ending (case-sensitive).
    [[nodiscard]] static QString matchingDocumentGenericThumbnailName(const QString& fileName);
    // A new icon replaces the current one when its address differs; an empty address never counts as the same
    // (two pictures without address are two different pictures).
    [[nodiscard]] static bool isNewIconAddress(const QString& newAddress, const QString& currentAddress);

private:
    Location location_;
};
