/*
 * Keeps the cached pictures of one item on disk and makes the pictures that stand for documents
 * and error states. Saving goes through saveImageOnDisk(), which checks the file type, scales the
 * image to that type's size and writes it with the location's device id; reading uses the same
 * path and id. Outdated pictures are first renamed to a stale name, from which they can still be
 * read until they are removed. Document previews are made in two steps: documentThumbnail() turns
 * clear bytes into a bounded picture, and CardLayoutPainter sets it into the frame for its kind.
 */
#include "model/pictures/ItemPictures.h"

#include "model/pictures/CardLayoutPainter.h"
#include "platform/Log.h"
#include "store/errors/Error.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/DocumentType.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileCacheManager.h"
#include "store/files/FileStructure.h"
#include "store/files/iOSMacImage.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>

#include <QPainter>
#include <cmath>

#ifdef QUIVERN_HAVE_QTPDF
#include <QEventLoop>
#include <QPdfDocument>
#include <QTimer>
#endif

namespace {

constexpr int kThumbnailEdge = 540;
const QSize kPreviewSize(540, 340);

QImage fitInside(const QImage& image, const QSize& bounds) {
    // Pictures that already fit are returned unchanged, so small ones are not enlarged.
    if (image.width() <= bounds.width() && image.height() <= bounds.height()) {
        return image;
    }
    return iOSMacImage::resizeImage(image, bounds);
}

QImage decodePicture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    if (!reader.canRead()) {
        return {};
    }
    // The size is read before the picture is decoded, so a small file that declares a huge picture
    // is refused without its pixels being unpacked. The product is taken in 64 bits because 100000
    // x 100000 would overflow an int. A format that does not tell its size goes on to the decoder.
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > iOSMacImage::maximumPixelCount) {
        return {};
    }
    return iOSMacImage::imageWithData(bytes);
}

#ifdef QUIVERN_HAVE_QTPDF
QImage firstPdfPage(const QByteArray& bytes) {
    // The document reads from this buffer, so the buffer is declared first and thereby destroyed
    // last.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // Loading may already be over when load() returns, and waiting for a status change would then
    // only run into the timeout.
    if (document.status() == QPdfDocument::Status::Loading) {
        QEventLoop loop;
        QObject::connect(&document, &QPdfDocument::statusChanged, &loop, [&loop](QPdfDocument::Status status) {
            if (status != QPdfDocument::Status::Loading) {
                loop.quit();
            }
        });
        // Gives up after five seconds; the status is then still not Ready and the result is a null
        // image. Other events of this thread are handled while the loop runs.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        return {};
    }
    const QSizeF page = document.pagePointSize(0);
    if (page.isEmpty()) {
        return {};
    }
    // The longer side becomes 540, whether that enlarges or shrinks the page: 595 x 842 points
    // give 382 x 540 pixels. Raising each side to at least 1 keeps an extremely narrow page from
    // rounding to nothing.
    const QSize size = page.scaled(QSizeF(kThumbnailEdge, kThumbnailEdge), Qt::KeepAspectRatio).toSize();
    QImage rendered = document.render(0, size.expandedTo(QSize(1, 1)));
    if (rendered.isNull()) {
        return {};
    }
    // Pages are transparent where nothing is printed: put them on paper.
    QImage paper(rendered.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, rendered);
    painter.end();
    return paper;
}
#endif

QImage bundleImage(const QString& name) {
    return iOSMacImage::imageNamed(name);
}

} // namespace

ItemPictures::ItemPictures(Location location) : location_(std::move(location)) {}

QString ItemPictures::pathForFileType(int fileType) const {
    return FileStructure::URLForItem(location_.itemId, location_.categoryId, fileType, location_.storeRoot,
                                     location_.cacheRoot);
}

// An empty path means there is no place for this file type, and counts as not present.
bool ItemPictures::hasFileType(int fileType) const {
    const QString path = pathForFileType(fileType);
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool ItemPictures::saveImageOnDisk(const QImage& image, int compression, int fileType) const {
    // Only types that count as cache are written, so a call with another type returns false and
    // leaves the disk untouched.
    if (image.isNull() || !EncFileManagement::documentTypeIsCache(fileType)) {
        return false;
    }
    const QString path = pathForFileType(fileType);
    if (path.isEmpty()) {
        return false;
    }
    // The item's folder may not exist yet when its first picture is saved.
    QDir().mkpath(QFileInfo(path).path());
    return FileStructure::saveImage(path, scaledForFileType(image, fileType), compression, location_.deviceId, false,
                                    {});
}

QImage ItemPictures::scaledForFileType(const QImage& image, int fileType) {
    const QSize expected = EncFileManagement::expectedSizeForDocType(fileType).toSize();
    // Types without an expected size keep the image as it is. Sending null images back here also
    // keeps the height below from being zero.
    if (image.isNull() || expected.isEmpty() || image.size() == expected) {
        return image;
    }
    // With an expected size of 540 x 340, a 392 x 247 card differs in proportion by less than 0.1
    // percent and is stretched to exactly 540 x 340. A square picture differs by about 37 percent
    // and goes to resizeImage() instead.
    const double ratio = double(image.width()) / image.height();
    const double expectedRatio = double(expected.width()) / expected.height();
    // A card has the proportions of the kind's size but for rounding: it gets the exact size.
    return std::abs(ratio / expectedRatio - 1.0) < 0.02
               ? image.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               : iOSMacImage::resizeImage(image, expected);
}

QImage ItemPictures::getImageForDocumentType(int fileType) const {
    const QString path = pathForFileType(fileType);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return {};
    }
    return FileStructure::imageEncryptedWithDeviceID(path, location_.deviceId);
}

// Both card types start from the same full-size image, and saveImageOnDisk() scales it for each.
// The list mode picture is not attempted when the first save fails.
bool ItemPictures::commitOnDiskCacheFullSizeCard(const QImage& fullSizeCard) const {
    return saveImageOnDisk(fullSizeCard, FileStructure::CompressionPNG,
                           EncFileManagement::FileTypeThumbnailCardSpringBoard) &&
           saveImageOnDisk(fullSizeCard, FileStructure::CompressionPNG,
                           EncFileManagement::FileTypeThumbnailCardListMode);
}

bool ItemPictures::setIconCacheOnDisk(const QImage& icon) const {
    // Having no icon counts as success, as there is nothing to store.
    return icon.isNull() ||
           saveImageOnDisk(icon, FileStructure::CompressionPNG, EncFileManagement::FileTypeItemIconCache);
}

bool ItemPictures::generateDocumentPreviews(const QImage& front, const QImage& back) const {
    // The front preview's presence alone decides: once it exists nothing is written, so new pages
    // take effect only after that file has been removed.
    if (hasFileType(EncFileManagement::FileTypePreviewFileDocument)) {
        return true;
    }
    bool written = true;
    if (!front.isNull()) {
        written = saveImageOnDisk(front, FileStructure::CompressionPNG, EncFileManagement::FileTypePreviewFileDocument);
    }
    // The back is attempted when there is no front image, but not after a front that failed to
    // save.
    if (written && !back.isNull()) {
        written = saveImageOnDisk(back, FileStructure::CompressionPNG, EncFileManagement::FileTypePreviewFileDocument2);
    }
    return written;
}

void ItemPictures::deprecateFileType(int fileType) const {
    const QString path = pathForFileType(fileType);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return;
    }
    // An older stale copy is removed before the move, so at most one is kept for each type. A
    // failed move is only reported; the caller gets no result.
    const QString stale = FileStructure::deprecateFileURL(path);
    FileStructure::removeFile(stale);
    if (!FileStructure::moveToURL(path, stale)) {
        ErrorManagement::silentCriticalError(
            Error::fileError(QFileDevice::RenameError, QStringLiteral("cannot set the picture aside"), path),
            QStringLiteral("deprecate File"));
    }
}

// The icon and both card pictures are set aside and stay readable under their stale names, whereas
// the controller cache is deleted outright. The document previews are not touched.
void ItemPictures::deprecateThumbnailInformation() const {
    deprecateFileType(EncFileManagement::FileTypeItemIconCache);
    deprecateFileType(EncFileManagement::FileTypeThumbnailCardSpringBoard);
    deprecateFileType(EncFileManagement::FileTypeThumbnailCardListMode);
    removeItemPreviewCache();
}

// Reads the copy that deprecateFileType() set aside and changes nothing on disk. The result is
// null when no such copy exists.
QImage ItemPictures::deprecateImageForListMode(bool listMode) const {
    const QString path = pathForFileType(listMode ? EncFileManagement::FileTypeThumbnailCardListMode
                                                  : EncFileManagement::FileTypeThumbnailCardSpringBoard);
    if (path.isEmpty()) {
        return {};
    }
    const QString stale = FileStructure::deprecateFileURL(path);
    return QFileInfo::exists(stale) ? FileStructure::imageEncryptedWithDeviceID(stale, location_.deviceId) : QImage();
}

// Ends the time in which deprecateImageForListMode() can return an old card, for both card types.
void ItemPictures::removeDeprecatedImageIfNecessary() const {
    for (int type : {int(EncFileManagement::FileTypeThumbnailCardSpringBoard),
                     int(EncFileManagement::FileTypeThumbnailCardListMode)}) {
        const QString path = pathForFileType(type);
        if (!path.isEmpty()) {
            const QString stale = FileStructure::deprecateFileURL(path);
            if (QFileInfo::exists(stale)) {
                FileStructure::removeFile(stale);
            }
        }
    }
}

void ItemPictures::removeItemPreviewCache() const {
    const QString path = pathForFileType(EncFileManagement::FileTypeItemControllerCache);
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        FileStructure::removeFile(path);
    }
}

// The numbers match CardLayoutPainter::Style: 0 is Rectangle, 1 is Rounded and 2 is Frameless.
// Scans take the default and are rounded.
int ItemPictures::macCardStyle(int documentKind) {
    switch (documentKind) {
    case DocumentType::Image:
    case DocumentType::Video:
        return 0;
    case DocumentType::PDF:
    case DocumentType::Other:
        return 2;
    default:
        return 1;
    }
}

QString ItemPictures::errorFileResourceForStatus(int status, bool iPhone, const QString& differentiator) {
    QString name;
    switch (status) {
    case 1:
        name = QStringLiteral("UnknowAsNotAuthenticated");
        break;
    case 2:
        name = QStringLiteral("MissingKey");
        break;
    case 60:
    case 61:
        // The differentiator replaces the general name for these two statuses only; the others
        // ignore it.
        name = differentiator.isEmpty() ? QStringLiteral("ThumbnailMissing") : differentiator;
        break;
    case 62:
        name = QStringLiteral("CacheThumbnailErrorInGeneration");
        break;
    default:
        return QString();
    }
    // Status 2 without the iPhone flag gives "CardStatusMissingKey_iPad.png". Both parts are
    // filled in by one arg() call, so a "%2" inside the name would not be taken for a placeholder.
    return QStringLiteral("CardStatus%1_%2.png").arg(name, iPhone ? QStringLiteral("iPhone") : QStringLiteral("iPad"));
}

QImage ItemPictures::errorCardStatus(int status, bool iPhone, const QString& differentiator) {
    const QString name = errorFileResourceForStatus(status, iPhone, differentiator);
    // Statuses without a picture of their own give a null image rather than a blank card.
    if (name.isEmpty()) {
        return {};
    }
    return FileCacheManager::imageForResourceName(
        name, [](const QString& resource) { return CardLayoutPainter::renderPictureCard(bundleImage(resource)); });
}

void ItemPictures::clearErrorCardCache() {
    FileCacheManager::forgetMemoryCache();
}

QImage ItemPictures::documentThumbnail(const QByteArray& clearBytes) {
    // Decoding as a picture is tried first, then the PDF reader where it is built in, and the
    // generic icon stands in when neither gives a result. Broken or oversized data therefore ends
    // up as that icon.
    QImage picture = decodePicture(clearBytes);
#ifdef QUIVERN_HAVE_QTPDF
    // The signature has to be the very first bytes; a PDF with anything in front of it gets the
    // generic icon.
    if (picture.isNull() && clearBytes.startsWith("%PDF")) {
        picture = firstPdfPage(clearBytes);
    }
#endif
    if (picture.isNull()) {
        return bundleImage(QStringLiteral("doctypeIcon_other.png"));
    }
    return fitInside(picture, QSize(kThumbnailEdge, kThumbnailEdge));
}

QImage ItemPictures::generateDocumentPreview(int documentKind, const QByteArray& clearBytes) {
    using Style = CardLayoutPainter::PreviewStyle;
    switch (documentKind) {
    case DocumentType::Image:
        return CardLayoutPainter::renderDocumentPreview(
            Style::PhotoBorder, documentThumbnail(clearBytes), bundleImage(QStringLiteral("PictureMaskIpad.png")),
            bundleImage(QStringLiteral("PictureShadowIpad.png")), kPreviewSize);
    case DocumentType::ScanImage:
    case DocumentType::ScanDoubleImage:
        // A scan fills the whole preview and is cropped where its proportions differ, so it needs
        // neither mask nor shadow.
        return CardLayoutPainter::renderDocumentPreview(Style::NoStyle, documentThumbnail(clearBytes), {}, {},
                                                        kPreviewSize);
    case DocumentType::PDF:
    case DocumentType::Other:
        return CardLayoutPainter::renderDocumentPreview(Style::IconStyle, documentThumbnail(clearBytes), {}, {},
                                                        kPreviewSize);
    case DocumentType::Video:
        return CardLayoutPainter::renderDocumentPreview(
            Style::VideoBorder, documentThumbnail(clearBytes), bundleImage(QStringLiteral("VideoMaskIpad.png")),
            bundleImage(QStringLiteral("VideoShadowIpad.png")), kPreviewSize);
    default:
        // Kinds not listed above have no preview, and callers must expect a null image.
        return {};
    }
}

// Mirrors generateDocumentPreview() without taking the document's bytes: the picture depends only
// on the kind and, for PDF, other and unsupported files, on the ending of the file name. A kind
// added to one of the two functions usually needs a case in the other.
QImage ItemPictures::generateProtectedDocumentPreview(int documentKind, const QString& fileName) {
    using Style = CardLayoutPainter::PreviewStyle;
    const QImage other = bundleImage(QStringLiteral("doctypeIcon_other.png"));
    switch (documentKind) {
    case DocumentType::Image:
        return CardLayoutPainter::renderDocumentPreview(
            Style::PhotoBorder, other, bundleImage(QStringLiteral("PictureMaskIpad.png")),
            bundleImage(QStringLiteral("PictureShadowIpad.png")), kPreviewSize);
    case DocumentType::ScanImage:
    case DocumentType::ScanDoubleImage:
        return CardLayoutPainter::renderDocumentPreview(Style::NoStyle, other, {}, {}, kPreviewSize);
    case DocumentType::PDF:
    case DocumentType::Other:
    case DocumentType::NotSupported:
        return CardLayoutPainter::renderDocumentPreview(
            Style::IconStyle, bundleImage(matchingDocumentGenericThumbnailName(fileName)), {}, {}, kPreviewSize);
    case DocumentType::Video:
        return CardLayoutPainter::renderDocumentPreview(
            Style::VideoBorder, other, bundleImage(QStringLiteral("VideoMaskIpad.png")),
            bundleImage(QStringLiteral("VideoShadowIpad.png")), kPreviewSize);
    default:
        return {};
    }
}

QString ItemPictures::matchingDocumentGenericThumbnailName(const QString& fileName) {
    static const struct {
        const char* ending;
        const char* picture;
    } table[] = {
        {".pages", "doctypeIcon_Pages.png"},       {".numbers", "doctypeIcon_Numbers.png"},
        {".key", "doctypeIcon_Keynote.png"},       {".doc", "doctypeIcon_MSWord.png"},
        {".docx", "doctypeIcon_MSWord.png"},       {".xls", "doctypeIcon_MSExcel.png"},
        {".xlsx", "doctypeIcon_MSExcel.png"},      {".ppt", "doctypeIcon_MSPowerpoint.png"},
        {".pptx", "doctypeIcon_MSPowerpoint.png"}, {".pps", "doctypeIcon_MSPowerpoint.png"},
        {".ppsx", "doctypeIcon_MSPowerpoint.png"}, {".pdf", "doctypeIcon_txt.png"},
    };
    for (const auto& row : table) {
        // The comparison is case-sensitive, so "report.pdf" finds its row while "report.PDF" gets
        // the generic icon. The order of the rows does not matter, because a name ending in
        // ".docx" does not end in ".doc".
        if (fileName.endsWith(QLatin1String(row.ending), Qt::CaseSensitive)) {
            return QLatin1String(row.picture);
        }
    }
    return QStringLiteral("doctypeIcon_other.png");
}

bool ItemPictures::isNewIconAddress(const QString& newAddress, const QString& currentAddress) {
    // Only two equal addresses that are not empty count as unchanged. Two empty ones count as new,
    // although they are equal.
    return newAddress.isEmpty() || currentAddress.isEmpty() || newAddress != currentAddress;
}
