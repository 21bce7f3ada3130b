#include "ModelFixture.h"

#include "model/ItemICThumbnail.h"
#include "model/ItemPasteboard.h"
#include "model/ItemStatusManager.h"
#include "model/ItemTemporaryFiles.h"
#include "model/ThumbnailCardManager.h"
#include "platform/Notifications.h"
#include "store/EncFileManagement.h"
#include "store/FileStructure.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>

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

    ASSERT_TRUE(AuthenticationManagement::logOut());
    EXPECT_EQ(item->status(), ItemStatusManager::UnknownAsNotAuthenticated);
    EXPECT_EQ(item->thumbnailCard(), ItemPictures::errorCardStatus(1, false));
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
    EXPECT_TRUE(item->thumbnailCard().isNull());
    QObject owner;
    bool done = false;
    ThumbnailCardManager::generateThumbnailForItems(
        ThumbnailCardManager::regenerationsForItems({item->dbItem()}), {}, [&](bool) { done = true; }, &owner);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_EQ(item->thumbnailListModeCard().size(), QSize(57, 36));

    ASSERT_TRUE(item->previewItemURL().has_value());
    queue.lockItemForThumbnailGeneration(false);
    queue.queueItemForThumbnailGeneration(ItemICThumbnail::forItem(makeWebAccount(makeCategory("Other"))));
    ASSERT_TRUE(AuthenticationManagement::logOut());
    EXPECT_EQ(queue.queueLength(), 0);
    EXPECT_FALSE(QFileInfo::exists(item->temporaryDirectory()));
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
}

} // namespace

namespace {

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
