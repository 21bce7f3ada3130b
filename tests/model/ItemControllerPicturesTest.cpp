#include "CommitRecorder.h"
#include "ModelFixture.h"

#include "model/items/ItemPasteboard.h"
#include "model/items/ItemTemporaryFiles.h"
#include "model/pictures/ItemICThumbnail.h"
#include "model/pictures/ItemStatusManager.h"
#include "model/pictures/ThumbnailCardManager.h"
#include "model/templates/PreviewFactory.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"
#include "store/files/PackageDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>

#include <optional>

namespace {

class ItemControllerPicturesTest : public ModelFixture {
protected:
    void TearDown() override {
        ItemInterationController::setPictureCommitter({});
        ItemStatusManager::setSharedInstance(nullptr);
        ItemPictures::clearErrorCardCache();
    }
};

// A real item of the shipped web-account template: its card is rendered headless, its grid and list pictures are
// written encrypted into the store's cache tree and read back; while locked it shows the locked error card.
TEST_F(ItemControllerPicturesTest, WebAccountThumbnailsFromItsCard) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    ASSERT_TRUE(item);
    for (const FieldICPtr& field : item->FieldInteractionControllers()) {
        (void)item->setValueForFieldIC(QStringLiteral("jane"), field);
    }
    save();
    EXPECT_EQ(item->docType(), 0);
    EXPECT_EQ(item->macCardStyle(), 1);
    const QImage card = item->generateCardFullSize();
    EXPECT_EQ(card.size(), ItemInterationController::standardMacCardRect().size());
    EXPECT_NE(item->generateProtectedCardFullSizeMac(), card);

    EXPECT_EQ(item->status(), ItemStatusManager::OK);
    ASSERT_TRUE(item->regenerateCardThumbnails());
    EXPECT_EQ(item->thumbnailCard().size(), QSize(200, 126));
    EXPECT_EQ(item->thumbnailListModeCard().size(), QSize(57, 36));
    const QString grid = item->pictures().pathForFileType(EncFileManagement::FileTypeThumbnailCardSpringBoard);
    EXPECT_TRUE(grid.startsWith(local_->contextCacheRootDirectoryPath())) << qPrintable(grid);
    EXPECT_FALSE(grid.startsWith(local_->contextRootDirectoryPath()));

    EXPECT_EQ(item->urlCardThumbnailExplainingErrorInCaseCannotBeRead(), QString());

    ASSERT_TRUE(AuthenticationManagement::logOut());
    EXPECT_EQ(item->status(), ItemStatusManager::UnknownAsNotAuthenticated);
    EXPECT_EQ(item->thumbnailCard(), ItemPictures::errorCardStatus(1, false));
    // The explaining picture is the large form of the status's card, shipped with the application.
    const QString explaining = item->urlCardThumbnailExplainingErrorInCaseCannotBeRead();
    EXPECT_EQ(QFileInfo(explaining).fileName(), QStringLiteral("CardStatusUnknowAsNotAuthenticated_iPad.png"));
    EXPECT_TRUE(QFileInfo(explaining).isFile()) << qPrintable(explaining);
}

TEST_F(ItemControllerPicturesTest, PasteboardEntryAndClearCopiesOfACard) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->setTitle(QStringLiteral("../../outside")));
    save();
    const QVariantMap entry = item->pasteboardPropertyList();
    EXPECT_EQ(entry.value("itemID"), item->itemID());
    EXPECT_EQ(entry.value("context"), local_->name());
    const ItemICPtr second = makeWebAccount(makeCategory(QStringLiteral("More")));
    QMimeData clipboard;
    ItemPasteboard::writeItems(&clipboard, {{second->itemID(), local_->name()},
                                            {QStringLiteral("00000000-0000-4000-8000-000000000000"), local_->name()},
                                            {item->itemID(), local_->name()}});
    QStringList pasted;
    for (const ItemICPtr& itemIC : ItemInterationController::itemsInPasteboard(&clipboard)) {
        pasted.append(itemIC->itemID());
    }
    EXPECT_EQ(pasted, (QStringList{second->itemID(), item->itemID()}));

    EXPECT_EQ(item->temporaryPath(), item->temporaryDirectory() + QStringLiteral("/outside.png"));
    const auto preview = item->previewItemURL();
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(QImage(*preview).size(), QSize(392, 247));
    EXPECT_EQ(item->previewItemURL(), preview); // the same file until the folder is cleared
    item->clearFileNotEncryptedOnDiskIfNecessary();
    EXPECT_FALSE(QFileInfo::exists(*preview));
    EXPECT_EQ(item->fileNameForCardExportInMail(), QStringLiteral("outside.jpg"));
}

} // namespace

namespace {

// The queue runs a real item: its pictures are written, its status is announced with its store, and locking the
// safe empties the queue and removes the clear copies.
TEST_F(ItemControllerPicturesTest, QueueRegeneratesARealItemAndLockClearsEverything) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    ASSERT_TRUE(item);
    QStringList announced;
    auto observer =
        NotificationCenter::defaultCenter().addObserver(Notifications::StatusItemChanged, [&](const Notification& n) {
            announced.append(n.userInfo.value(Notifications::Key::itemID).toString());
        });
    ItemStatusManager& queue = ItemStatusManager::sharedInstance();
    queue.queueItemForThumbnailGeneration(ItemICThumbnail::forItem(item));
    ASSERT_TRUE(testsupport::waitUntil([&] { return announced.size() >= 2; }));
    EXPECT_EQ(announced, (QStringList{item->itemID(), item->itemID()})); // generating, then done
    EXPECT_EQ(item->thumbnailCard().size(), QSize(200, 126));
    EXPECT_FALSE(ItemStatusManager::isInError(item->itemID()));

    // The batch at unlock regenerates from records.
    item->deprecateThumbnailInformation();
    EXPECT_TRUE(item->cardThumbnailWithStatus(ItemStatusManager::OK, false).isNull());
    QObject owner;
    bool done = false;
    ThumbnailCardManager::generateThumbnailForItems(
        ThumbnailCardManager::regenerationsForItems({item->dbItem()}), {},
        [&](const ThumbnailCardManager::BatchResult& result) { done = result.success(); }, &owner);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_EQ(item->thumbnailListModeCard().size(), QSize(57, 36));

    ASSERT_TRUE(item->previewItemURL().has_value());
    queue.lockItemForThumbnailGeneration(false);
    queue.queueItemForThumbnailGeneration(ItemICThumbnail::forItem(makeWebAccount(makeCategory("Other"))));
    ASSERT_TRUE(AuthenticationManagement::logOut());
    EXPECT_EQ(queue.queueLength(), 0);
    EXPECT_FALSE(QFileInfo::exists(item->temporaryDirectory()));
}

// A missing picture: an item whose files have all arrived is queued for a new one (once the asking view's layout
// pass is over), with the stale picture or the "to be made" card meanwhile; one whose files are still missing gets
// the card that says so and is never queued, since its regeneration could only fail.
TEST_F(ItemControllerPicturesTest, AMissingPictureIsQueuedOnlyWhenTheItemsFilesAreComplete) {
    const struct {
        const char* name;
        bool filesComplete;
        bool listMode;
    } cases[] = {
        {"complete, grid", true, false},
        {"complete, list", true, true},
        {"incomplete, grid", false, false},
        {"incomplete, list", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemStatusManager::setSharedInstance(nullptr);
        const ItemICPtr item = makeWebAccount(makeCategory(QString::fromLatin1(c.name)));
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->setValueForFieldName(QStringLiteral("s3cret"), QStringLiteral("Password")));
        ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
        ASSERT_TRUE(item->isBundleFileComplete());
        if (!c.filesComplete) {
            ASSERT_TRUE(QFile::remove(item->urlForFileType(EncFileManagement::FileTypeItemInfo)));
        }
        int announced = 0;
        auto observer = NotificationCenter::defaultCenter().addObserver(Notifications::StatusItemChanged,
                                                                        [&](const Notification&) { ++announced; });

        const QImage shown = item->errorThumbnailAndTriggerNecessaryActionInListMode(c.listMode);
        const int expectedCard = c.filesComplete ? ItemStatusManager::CacheThumbnailNeedToBeGenerated
                                                 : ItemStatusManager::CacheThumbnailErrorInGeneration;
        EXPECT_EQ(shown, item->errorCardStatus(expectedCard, false));
        // Nothing is queued during the call itself: the view that asked is laying itself out.
        EXPECT_EQ(announced, 0);
        const bool queued = testsupport::waitUntil([&] { return announced > 0; }, std::chrono::milliseconds(300));
        EXPECT_EQ(queued, c.filesComplete);
    }
}

// An item that arrives from outside (a restored backup, a share, a peer's files) brings no pictures of this
// computer: the grid's first look at it queues it like an item whose pictures went stale, and its card is drawn.
TEST_F(ItemControllerPicturesTest, AnItemWithoutPicturesGetsThemWhenTheGridAsks) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Arrived")));
    ASSERT_TRUE(item && item->setTitle(QStringLiteral("From elsewhere")));
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
    // Without the application's picture committer, the commit wrote the item's files and no picture.
    const ItemPictures pictures = item->pictures();
    ASSERT_FALSE(pictures.hasFileType(EncFileManagement::FileTypeThumbnailCardSpringBoard));

    EXPECT_EQ(item->thumbnailCard(), item->errorCardStatus(ItemStatusManager::CacheThumbnailNeedToBeGenerated, false));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return pictures.hasFileType(EncFileManagement::FileTypeThumbnailCardSpringBoard); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !ItemStatusManager::isGeneratingThumbnail(item->itemID()); }));
    EXPECT_EQ(item->thumbnailCard().size(), QSize(200, 126));
    EXPECT_EQ(item->thumbnailListModeCard().size(), QSize(57, 36));
}

} // namespace

namespace {

// A PDF item: kind 4, frameless card, preview from the document decrypted in memory; its export finds a free name
// and reports a document already there.
TEST_F(ItemControllerPicturesTest, DocumentItemPreviewAndExport) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Docs")));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->setFileName(QStringLiteral("../lease.pdf")));
    save();
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 3), Qt::black);
    }
    const QString stored = item->pictures().pathForFileType(EncFileManagement::FileTypeFileDocument);
    QDir().mkpath(QFileInfo(stored).path());
    ASSERT_TRUE(FileStructure::encryptAndWrite(stored, pdf, item->deviceID()));
    EXPECT_EQ(item->docType(), 4);
    EXPECT_EQ(item->macCardStyle(), 2);
    ASSERT_TRUE(item->regenerateCacheInformation());
    EXPECT_EQ(item->backgroundImage().size(), QSize(540, 340));
    EXPECT_TRUE(QDir(item->temporaryDirectory()).isEmpty()); // no clear copy for the preview

    const QString out = home_->filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(out));
    auto results = item->exportFileInExternalDirectory(out);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].outcome, ItemTemporaryFiles::ExportResult::Exported);
    EXPECT_EQ(results[0].path, out + QStringLiteral("/lease.pdf"));
    QFile exported(results[0].path);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), pdf);
    results = item->exportFileInExternalDirectory(out);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].outcome, ItemTemporaryFiles::ExportResult::AlreadyExported);

    // The preview location of a document is its clear copy in the temporary folder.
    const auto preview = item->previewItemURL();
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(QFileInfo(*preview).path(), item->temporaryDirectory());
    QFile copy(*preview);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), pdf);
}

// A scanned picture keeps the generic name it was taken under; it leaves the safe under the item's title instead,
// and the process never hands out the same export name twice.
TEST_F(ItemControllerPicturesTest, AScannedPictureIsExportedUnderTheItemsTitle) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Scans")));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->setTitle(QStringLiteral("Passport")));
    ASSERT_TRUE(item->setFileName(QStringLiteral("scan.jpg")));
    save();
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        ASSERT_TRUE(picture.save(&buffer, "JPG"));
    }
    const QString stored = item->pictures().pathForFileType(EncFileManagement::FileTypeFileDocument);
    QDir().mkpath(QFileInfo(stored).path());
    ASSERT_TRUE(FileStructure::encryptAndWrite(stored, jpeg, item->deviceID()));

    EXPECT_EQ(item->exportFileName(), QStringLiteral("Passport.jpg"));
    const QString out = home_->filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(out));
    const auto results = item->exportFileInExternalDirectory(out);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].path, out + QStringLiteral("/Passport.jpg"));
    EXPECT_EQ(QFileInfo(item->previewItemURL().value_or(QString())).fileName(), QStringLiteral("Passport.jpg"));

    EncFileManagement& layout = EncFileManagement::sharedInstance();
    const QString first = layout.fileNameForItem(item->dbItem());
    EXPECT_TRUE(first.endsWith(QStringLiteral("Passport.jpg"))) << qPrintable(first);
    EXPECT_NE(layout.fileNameForItem(item->dbItem()), first);
}

// A package is previewed as its folder, unpacked inside the item's temporary folder; a damaged archive gives no
// location and leaves nothing behind.
TEST_F(ItemControllerPicturesTest, PackageDocumentPreviewIsItsFolder) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Docs")));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->setFileName(QStringLiteral("My Plan.pages")));
    ASSERT_TRUE(item->dbItem()->setValue(QStringLiteral("isPackageFile"), true));
    save();
    const QString source = home_->filePath(QStringLiteral("My Plan.pages"));
    ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("/Data")));
    QFile page(source + QStringLiteral("/Data/index.xml"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<plan/>");
    page.close();
    const QString archive = home_->filePath(QStringLiteral("plan.zip"));
    ASSERT_TRUE(PackageDocument::zipDirectory(source, archive));
    QFile zipped(archive);
    ASSERT_TRUE(zipped.open(QIODevice::ReadOnly));
    const QString stored = item->pictures().pathForFileType(EncFileManagement::FileTypeFileDocument);
    QDir().mkpath(QFileInfo(stored).path());
    ASSERT_TRUE(FileStructure::encryptAndWrite(stored, zipped.readAll(), item->deviceID()));

    const auto preview = item->previewItemURL();
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(*preview, item->temporaryDirectory() + QStringLiteral("/My Plan.pages"));
    EXPECT_TRUE(QFileInfo(*preview + QStringLiteral("/Data/index.xml")).isFile());
    EXPECT_EQ(QDir(item->temporaryDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("My Plan.pages")}); // no archive or staging left
    EXPECT_EQ(item->previewItemURL(), preview);

    item->clearFileNotEncryptedOnDiskIfNecessary();
    ASSERT_TRUE(FileStructure::encryptAndWrite(stored, QByteArray("not a zip archive"), item->deviceID()));
    EXPECT_FALSE(item->previewItemURL().has_value());
    EXPECT_TRUE(QDir(item->temporaryDirectory()).isEmpty());
}

} // namespace

namespace {

// An imported picture document: the commit that moves it in also writes its preview, and the grid card is drawn
// over that preview, not over an empty background.
TEST_F(ItemControllerPicturesTest, AnImportedDocumentIsDrawnOverItsPreview) {
    ItemInterationController::installPictureCommitter();
    const CatICPtr category = makeCategory(QStringLiteral("Photos"));
    const QString path = home_->filePath(QStringLiteral("red.png"));
    QImage red(300, 300, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path));

    std::optional<bool> imported;
    category->importFiles({path}, 0, [&imported](bool ok, const QString&) { imported = ok; });
    ASSERT_EQ(imported, std::optional<bool>(true));
    const QList<ItemICPtr> items = category->itemICInCategory();
    ASSERT_EQ(items.size(), 1);
    const ItemICPtr item = items.first();
    EXPECT_EQ(item->docType(), 1);
    EXPECT_TRUE(item->pictures().hasFileType(EncFileManagement::FileTypePreviewFileDocument));
    const QImage grid = item->thumbnailCard();
    ASSERT_EQ(grid.size(), QSize(200, 126));
    const QColor centre = grid.pixelColor(100, 63);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 80);

    // Without a readable document no card is drawn: the current one is set aside so the lists ask for a new one.
    for (const int kind : {EncFileManagement::FileTypeFileDocument, EncFileManagement::FileTypePreviewFileDocument}) {
        ASSERT_TRUE(QFile::remove(item->pictures().pathForFileType(kind)));
    }
    item->changeOccuredAndIsVisibleInThumbnail(true, false);
    (void)item->commitChangesWithChangeNotification(false);
    EXPECT_FALSE(item->pictures().hasFileType(EncFileManagement::FileTypeThumbnailCardSpringBoard));
    EXPECT_EQ(item->pictures().deprecateImageForListMode(false).size(), QSize(200, 126));
}

// With the picture work installed, a commit whose change shows in the thumbnail writes the new grid picture.
TEST_F(ItemControllerPicturesTest, CommitWritesTheCardPictures) {
    ItemInterationController::installPictureCommitter();
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    ASSERT_TRUE(item);
    (void)item->commitChangesWithChangeNotification(false);
    const QImage before = item->thumbnailCard();
    ASSERT_EQ(before.size(), QSize(200, 126));
    for (const FieldICPtr& field : item->FieldInteractionControllers()) {
        (void)item->setValueForFieldIC(QStringLiteral("a value long enough to show"), field);
    }
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
    EXPECT_NE(item->thumbnailCard(), before);
}

} // namespace

namespace {

QImage filled(QColor colour, QSize size = QSize(300, 300)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A custom icon replaces the default one, is written encrypted in the store tree (handed over) with its list icon
// in the cache tree, shows in the lists, and its removal deletes both files at the next commit.
TEST_F(ItemControllerPicturesTest, CustomIconLifecycle) {
    ItemInterationController::installPictureCommitter();
    CommitRecorder recorder;
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    ASSERT_TRUE(item);
    (void)item->dbItem()->setValue(QStringLiteral("defaultIcon"), QStringLiteral("Card_Not_Supported.png"));
    ASSERT_TRUE(item->hasDefaultIcon());
    EXPECT_FALSE(item->thumbnailListModeIcon().isNull());

    ASSERT_TRUE(item->setIcon(filled(Qt::green), QStringLiteral("https://a/x.png")));
    EXPECT_FALSE(item->hasDefaultIcon());
    EXPECT_TRUE(item->hasIconFile());
    EXPECT_EQ(item->iconURL(), QStringLiteral("https://a/x.png"));
    EXPECT_FALSE(item->setIcon(filled(Qt::red), QStringLiteral("https://a/x.png"))); // same address: ignored
    EXPECT_EQ(item->getIcon().pixelColor(0, 0), QColor(Qt::green));
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));

    const QString icon = item->urlForFileType(EncFileManagement::FileTypeItemIcon);
    ASSERT_TRUE(QFileInfo::exists(icon));
    EXPECT_TRUE(icon.startsWith(local_->contextRootDirectoryPath()));
    EXPECT_TRUE(QImage(icon).isNull()); // encrypted
    EXPECT_TRUE(std::any_of(recorder.handOvers.begin(), recorder.handOvers.end(),
                            [&](const auto& h) { return h.path == icon && !h.deletion; }));
    EXPECT_EQ(item->getIcon().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(item->getIconThumbnail().size(), QSize(36, 36));
    EXPECT_EQ(item->thumbnailListModeIcon(), item->getIconThumbnail());
    EXPECT_EQ(item->thumbnailListModeCardOrIconIfAvailable(), item->getIconThumbnail());
    const QString cache = item->pictures().pathForFileType(EncFileManagement::FileTypeItemIconCache);
    EXPECT_TRUE(cache.startsWith(local_->contextCacheRootDirectoryPath()));
    EXPECT_FALSE(std::any_of(recorder.handOvers.begin(), recorder.handOvers.end(),
                             [&](const auto& h) { return h.path == cache; }));

    // Two pictures without an address are two different pictures.
    ASSERT_TRUE(item->setIcon(filled(Qt::blue), QString()));
    ASSERT_TRUE(item->setIcon(filled(Qt::yellow), QString()));
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
    EXPECT_EQ(item->getIcon().pixelColor(0, 0), QColor(Qt::yellow));

    ASSERT_TRUE(item->setIcon(QImage(), QString()));
    EXPECT_FALSE(item->hasIconFile());
    EXPECT_EQ(item->iconURL().value_or(QString()), QString());
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
    EXPECT_FALSE(QFileInfo::exists(icon));
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_TRUE(std::any_of(recorder.handOvers.begin(), recorder.handOvers.end(),
                            [&](const auto& h) { return h.path == icon && h.deletion; }));
    EXPECT_TRUE(item->getIcon().isNull());
    EXPECT_FALSE(item->setIcon(QImage(), QString())); // nothing left to remove
}

// A kept document preview is written at the commit as an encrypted cache picture that fits 540 x 340.
TEST_F(ItemControllerPicturesTest, KeptDocumentPreviewIsWrittenAtCommit) {
    ItemInterationController::installPictureCommitter();
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Docs")));
    ASSERT_TRUE(item);
    item->setDocumentPreview(filled(Qt::red, QSize(1080, 680)));
    EXPECT_EQ(item->getDocumentPreview().size(), QSize(1080, 680));
    (void)item->setTitle(QStringLiteral("Lease"));
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
    const QImage stored = item->pictures().getImageForDocumentType(EncFileManagement::FileTypePreviewFileDocument);
    EXPECT_EQ(stored.size(), QSize(540, 340));
    EXPECT_TRUE(item->pictures()
                    .pathForFileType(EncFileManagement::FileTypePreviewFileDocument)
                    .startsWith(local_->contextCacheRootDirectoryPath()));
}

// The asynchronous regeneration writes off the main thread and answers on it; an item being created answers false
// without anything written.
TEST_F(ItemControllerPicturesTest, AsynchronousRegenerationAnswersOnTheMainThread) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->regenerateCacheInformation());
    for (const bool creating : {true, false}) {
        item->deprecateThumbnailInformation();
        ASSERT_TRUE(item->dbItem()->setValue(QStringLiteral("STATUS"), creating ? 0 : 1));
        std::optional<bool> answer;
        bool onMainThread = false;
        item->regenerateCacheInformationAsychWithCompletionBlock([&](bool success, const QString& itemId) {
            EXPECT_EQ(itemId, item->itemID());
            onMainThread = MainQueue::isMainThread();
            answer = success;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(onMainThread);
        EXPECT_EQ(*answer, !creating);
        EXPECT_EQ(item->pictures().hasFileType(EncFileManagement::FileTypeThumbnailCardSpringBoard), !creating);
        // Stale pictures stay until a regeneration succeeds.
        EXPECT_EQ(item->pictures().deprecateImageForListMode(true).isNull(), !creating);
    }
}

} // namespace

namespace {

QByteArray pngOf(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What leaves the safe for one item: the stored file that stands for it, its pictures decrypted in memory, a clear
// copy to print and the export into the documents folder, both at once and in the background.
TEST_F(ItemControllerPicturesTest, WhatAnItemHandsOutByKind) {
    const CatICPtr category = makeCategory(QStringLiteral("Docs"));
    const ItemICPtr card = makeWebAccount(category);
    EXPECT_EQ(card->URLForFile(),
              card->pictures().pathForFileType(EncFileManagement::FileTypeThumbnailCardSpringBoard));
    EXPECT_TRUE(card->exportImage().isNull());
    EXPECT_TRUE(card->exportImages().isEmpty());
    EXPECT_FALSE(card->printableFile().has_value());

    const ItemICPtr scan = makeWebAccount(category);
    ASSERT_TRUE(scan->setFileName(QStringLiteral("scanDoubleFace.jpg")));
    save();
    ASSERT_EQ(scan->docType(), DocumentType::ScanDoubleImage);
    const QByteArray front = pngOf(Qt::red, QSize(40, 30));
    const QByteArray back = pngOf(Qt::blue, QSize(30, 40));
    for (const auto& [type, bytes] : {std::pair{int(EncFileManagement::FileTypeFileDocument), front},
                                      std::pair{int(EncFileManagement::FileTypeFileDocument2), back}}) {
        const QString path = scan->urlForFileType(type);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(FileStructure::encryptAndWrite(path, bytes, scan->deviceID()));
    }
    EXPECT_FALSE(scan->printableFile().has_value()); // two pages do not print as one file
    const QList<QImage> faces = scan->exportImages();
    ASSERT_EQ(faces.size(), 2);
    EXPECT_EQ(faces[0].size(), QSize(40, 30));
    EXPECT_EQ(faces[1].size(), QSize(30, 40));
    EXPECT_TRUE(scan->exportImage().isNull()); // one picture only for kinds 1 and 2

    const ItemICPtr photo = makeWebAccount(category);
    ASSERT_TRUE(photo->setFileName(QStringLiteral("red.png")));
    save();
    ASSERT_EQ(photo->docType(), DocumentType::Image);
    const QString stored = photo->urlForFileType(EncFileManagement::FileTypeFileDocument);
    QDir().mkpath(QFileInfo(stored).path());
    ASSERT_TRUE(FileStructure::encryptAndWrite(stored, front, photo->deviceID()));
    EXPECT_EQ(photo->URLForFile(), stored);
    EXPECT_EQ(photo->URLForSecurePicture(), stored);
    const QString largest = photo->pictures().pathForFileType(EncFileManagement::FileTypeImageMaxSize);
    ASSERT_TRUE(photo->pictures().saveImageOnDisk(QImage::fromData(front), FileStructure::CompressionPNG,
                                                  EncFileManagement::FileTypeImageMaxSize));
    EXPECT_EQ(photo->URLForSecurePicture(), largest);
    EXPECT_EQ(photo->exportImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(photo->exportImages().size(), 1);
    const auto printable = photo->printableFile();
    ASSERT_TRUE(printable.has_value());
    QFile clear(*printable);
    ASSERT_TRUE(clear.open(QIODevice::ReadOnly));
    EXPECT_EQ(clear.readAll(), front);
    clear.close();
    photo->clearFileNotEncryptedOnDiskIfNecessary();

    const QString documents = EncFileManagement::dirPublicDocument();
    auto results = photo->exportFileToDocumentDirectory();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].outcome, ItemTemporaryFiles::ExportResult::Exported);
    EXPECT_EQ(results[0].path, documents + QStringLiteral("/red.png"));
    std::optional<QList<ItemTemporaryFiles::ExportResult>> later;
    photo->exportFileToDocumentDirectoryAsynch([&later](const auto& answer) { later = answer; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return later.has_value(); }));
    ASSERT_EQ(later->size(), 1);
    EXPECT_EQ(later->first().outcome, ItemTemporaryFiles::ExportResult::AlreadyExported);

    // A document waiting for its commit is still the user's own file.
    const QString waiting = home_->filePath(QStringLiteral("waiting.png"));
    QFile file(waiting);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(back) == back.size());
    file.close();
    photo->setDocFileNamed(QStringLiteral("waiting.png"), waiting);
    EXPECT_EQ(photo->fileNotEncryptedOnDisk(false), std::optional<QString>(waiting));
}

// Copying a document item and a card puts both on the clipboard under our type, then the extensions of the files
// a drop outside would make; reading gives them back in copied order.
TEST_F(ItemControllerPicturesTest, CopiedItemsAnnounceTheirFiles) {
    const CatICPtr category = makeCategory(QStringLiteral("Docs"));
    const ItemICPtr document = makeWebAccount(category);
    ASSERT_TRUE(document->setFileName(QStringLiteral("lease.pdf")));
    save();
    const ItemICPtr card = makeWebAccount(category);
    QMimeData data;
    ItemInterationController::writeItemsToPasteboard(&data, {document, card});
    EXPECT_EQ(ItemPasteboard::writableTypes(),
              (QStringList{ItemPasteboard::ItemPasteboardType, ItemPasteboard::FilePromiseType}));
    EXPECT_EQ(ItemPasteboard::promisedFileExtensions(&data),
              (QStringList{QStringLiteral("pdf"), QStringLiteral("png")}));
    const QList<ItemICPtr> read = ItemInterationController::itemsInPasteboard(&data);
    ASSERT_EQ(read.size(), 2);
    EXPECT_TRUE(read[0]->isEqual(document.get()));
    EXPECT_TRUE(read[1]->isEqual(card.get()));
    EXPECT_TRUE(QDir(document->temporaryDirectory()).isEmpty()); // announcing writes no clear file
}

// A full card kept for the commit is what the commit turns into the grid and list pictures; afterwards nothing is
// kept.
TEST_F(ItemControllerPicturesTest, KeptFullCardIsWrittenAtCommit) {
    ItemInterationController::installPictureCommitter();
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    const QImage green = QImage::fromData(pngOf(Qt::green, ItemInterationController::standardMacCardRect().size()));
    item->setCacheFullSizeCard(green);
    EXPECT_EQ(item->getCacheFullSizeCard(), green);
    ASSERT_TRUE(item->saveChangeOnDisk());
    EXPECT_EQ(item->thumbnailCard().pixelColor(100, 63), QColor(Qt::green));
    EXPECT_TRUE(item->getCacheFullSizeCard().isNull());
}

// At unlock the stores whose pictures are out of date are found, with their items; once recorded as regenerated
// they are not asked for again.
TEST_F(ItemControllerPicturesTest, StoresToRegenerateAndTheirItems) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    const QList<ContextObjectPtr> stores = ThumbnailCardManager::contextRequiringThumbnailRegeneration();
    QStringList names;
    for (const ContextObjectPtr& store : stores) {
        names.append(store->name());
    }
    EXPECT_TRUE(names.contains(local_->name()));
    EXPECT_TRUE(names.contains(ContextObjectFactory::configName()));
    const QList<ManagedObjectPtr> localItems = ThumbnailCardManager::itemsForContexts({local_});
    ASSERT_EQ(localItems.size(), 1);
    EXPECT_EQ(localItems.first()->stringValue(QStringLiteral("ITEM_ID")), item->itemID());
    EXPECT_EQ(ThumbnailCardManager::itemsForContexts(
                  {ContextManagement::sharedInstance().fileContextWithName(ContextObjectFactory::configName())})
                  .size(),
              PreviewFactory::previewAvailableForUser().size());

    ThumbnailCardManager::contextsHaveBeenRegenerated(names);
    EXPECT_TRUE(ThumbnailCardManager::contextRequiringThumbnailRegeneration().isEmpty());
}

// The batch at unlock over real stores: an item whose pictures cannot be made yet (still being created) keeps its
// store due, while the templates store is recorded; once every item succeeds the store is recorded too.
TEST_F(ItemControllerPicturesTest, StoreWithAFailedItemStaysDueForRegeneration) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    (void)makeWebAccount(category);
    const ItemICPtr unfinished =
        ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC(kWebAccount));
    ASSERT_TRUE(unfinished);
    save();
    const auto config = ContextManagement::sharedInstance().fileContextWithName(ContextObjectFactory::configName());
    const QStringList names{local_->name(), config->name()};
    const auto runBatch = [&] {
        QObject owner;
        std::optional<ThumbnailCardManager::BatchResult> result;
        ThumbnailCardManager::generateThumbnailForItems(
            ThumbnailCardManager::regenerationsForContexts({local_, config}), {},
            [&](const ThumbnailCardManager::BatchResult& r) { result = r; }, &owner);
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, std::chrono::seconds(20)));
        return ThumbnailCardManager::contextsHaveBeenRegenerated(names,
                                                                 result.value_or(ThumbnailCardManager::BatchResult{}));
    };

    EXPECT_EQ(runBatch(), QStringList{config->name()});
    EXPECT_TRUE(ThumbnailCardManager::cacheNeedToBeRegeneratedForContext(local_->name()));

    unfinished->setItemInNormalState();
    save();
    EXPECT_EQ(runBatch(), names);
    EXPECT_FALSE(ThumbnailCardManager::cacheNeedToBeRegeneratedForContext(local_->name()));
}

} // namespace
