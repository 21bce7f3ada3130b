#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

// The pictures of one item that live in its store's cache tree: the card thumbnail (20), the list-mode card (21),
// the icon for lists (23) and the document previews (24, 25). Every one is written encrypted under the data key of
// the item's device, without file coordination and without hand-over to synchronisation. Pictures that no longer
// match the item are moved aside as "deprecated_" files so the lists can show them until new ones exist.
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

    // A cache picture: scaled to fit the kind's expected size when it has one and differs, encoded (0 PNG,
    // 1 JPEG), encrypted and written. False for a kind outside the cache, a null image or a missing key.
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
    // After a successful regeneration: the stale grid and list-mode pictures are removed.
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
    // The preview of a document kind (1 photo border, 2 and 3 no style, 4 and 6 icon style, 5 video border),
    // drawn at 540 x 340; null for other kinds.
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
