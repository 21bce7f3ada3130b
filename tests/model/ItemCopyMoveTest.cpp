#include "CommitRecorder.h"

#include "model/items/FileItemIC.h"
#include "model/items/ItemICFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// Items copied and moved between categories and stores with their document files.
class ItemCopyMoveTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        if (HasFatalFailure())
            return;
        decoy_ = ContextObjectFactory::fileContextFake();
        decoyMoc_ = ContextManagement::sharedInstance().managedObjectContextForType(decoy_, true);
        ASSERT_TRUE(decoyMoc_);
    }

    CatICPtr makeCategoryIn(const std::shared_ptr<ManagedObjectContext>& moc, const QString& name) {
        CatICPtr category = CategoryInteractionController::CatICNewinMoc(moc, 1.0);
        category->setName(name);
        EXPECT_TRUE(category->commitChangesWithChangeNotification(false));
        return category;
    }

    // A committed document item made from a small PDF file; `content` is what the file held.
    ItemICPtr makeDocumentItem(const CatICPtr& category, const QByteArray& content) {
        const QString path = QDir(home_->path()).filePath(QStringLiteral("statement.pdf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        ItemICPtr item =
            ItemICFactory::createNewItemICWithFileURL(path, QStringLiteral("statement.pdf"), category, true);
        EXPECT_TRUE(item);
        if (!item)
            return nullptr;
        EXPECT_TRUE(item->commitChangesWithChangeNotification(false));
        EXPECT_TRUE(QFile::exists(path)); // the copy option leaves the user's file in place
        return ItemICFactory::ItemInterationControllerWithItem(item->dbItem());
    }

    // Runs the import and waits for its completion.
    bool import(const CatICPtr& target, const ItemICPtr& item, bool copy) {
        std::optional<bool> result;
        target->importItems({item}, copy, [&result](bool success) { result = success; });
        EXPECT_TRUE(testsupport::waitUntil([&result] { return result.has_value(); }));
        return result.value_or(false);
    }

    static qint64 itemCount(const std::shared_ptr<ManagedObjectContext>& moc, const QString& categoryId) {
        return moc
            ->countForFetchRequest(
                FetchRequest{QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("CAT_NAME"), categoryId), {}})
            .value_or(-1);
    }

    ContextObjectPtr decoy_;
    std::shared_ptr<ManagedObjectContext> decoyMoc_;
};

TEST_F(ItemCopyMoveTest, DocumentItemsGetTheirController) {
    const CatICPtr category = makeCategory(QStringLiteral("Docs"));
    const ItemICPtr document = makeDocumentItem(category, QByteArrayLiteral("%PDF-1.4 hello"));
    ASSERT_TRUE(document);
    EXPECT_TRUE(dynamic_cast<FileItemIC*>(document.get()));
    EXPECT_EQ(document->title(), QStringLiteral("statement.pdf"));
    // Its strip offers to open the file.
    EXPECT_EQ(document->mainInformationToolBarIdentifiers(), QStringList{QStringLiteral("openFile")});
    EXPECT_TRUE(document->mainInformationHasActionForIdentifier(QStringLiteral("openFile")));
    EXPECT_TRUE(document->mainInformationTitleForIdentifier(QStringLiteral("openFile"))
                    .toString()
                    .startsWith(QStringLiteral("statement.pdf ")));
    CommitRecorder recorder;
    bool opened = false;
    const NotificationObserver observer = NotificationCenter::defaultCenter().addObserver(
        Notifications::openQuickLook, [&opened](const Notification&) { opened = true; });
    document->mainInformationExecuteActionForIdentifier(QStringLiteral("openFile"));
    EXPECT_TRUE(opened);
    const ItemICPtr card = ItemICFactory::ItemInterationControllerWithItem(makeWebAccount(category)->dbItem());
    EXPECT_FALSE(dynamic_cast<FileItemIC*>(card.get()));

    // Refused files: a backup, a folder that is no document package, a missing file.
    const QDir home(home_->path());
    QFile backup(home.filePath(QStringLiteral("old.qvbx")));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.close();
    ASSERT_TRUE(home.mkpath(QStringLiteral("folder")));
    ASSERT_TRUE(home.mkpath(QStringLiteral("report.pages")));
    for (const char* name : {"old.qvbx", "folder", "missing.pdf"})
        EXPECT_FALSE(ItemICFactory::createNewItemICWithFileURL(home.filePath(QLatin1String(name)), QLatin1String(name),
                                                               category, true))
            << name;
    EXPECT_TRUE(ItemICFactory::createNewItemICWithFileURL(home.filePath(QStringLiteral("report.pages")),
                                                          QStringLiteral("report.pages"), category, true));
}

// Copy and move into a category of another store: the document arrives and decrypts to the same bytes; a move
// leaves nothing of the source, a copy leaves it whole.
TEST_F(ItemCopyMoveTest, CopyAndMoveAcrossStores) {
    const QByteArray content = QByteArrayLiteral("%PDF-1.4 quarterly statement");
    const struct {
        bool copy;
        bool queued; // the target store has its file-access queue: the files are written there
    } cases[] = {{true, false}, {false, false}, {false, true}};
    for (const auto& [copy, queued] : cases) {
        SCOPED_TRACE(copy ? "copy" : queued ? "move through the file queue" : "move");
        if (queued)
            decoy_->startFilePresenter();
        ASSERT_EQ(decoy_->presentedItemOperationQueue() != nullptr, queued);
        const CatICPtr source = makeCategory(QStringLiteral("Docs"));
        const CatICPtr target = makeCategoryIn(decoyMoc_, QStringLiteral("Elsewhere"));
        const ItemICPtr item = makeDocumentItem(source, content);
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->setFavorite(true));
        ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
        const QString sourceDirectory = item->urlForItemDir();
        const QString sourceId = item->itemID();

        ASSERT_TRUE(import(target, item, copy));
        const QList<ItemICPtr> arrived = target->itemICInCategory();
        ASSERT_EQ(arrived.size(), 1);
        const ItemICPtr moved = arrived.first();
        EXPECT_NE(moved->itemID(), sourceId);
        EXPECT_EQ(moved->title(), QStringLiteral("statement.pdf"));
        EXPECT_TRUE(moved->isFavorite());
        EXPECT_TRUE(moved->isBundleFileComplete());
        EXPECT_EQ(FileStructure::unecryptedDataWithDeviceID(
                      moved->urlForFileType(EncFileManagement::FileTypeFileDocument), moved->deviceID()),
                  content);
        EXPECT_EQ(QFileInfo::exists(sourceDirectory), copy);
        EXPECT_EQ(itemCount(moc_, *source->catID()), copy ? 1 : 0);
    }
}

// A copy that fails midway reports NO, leaves the source whole and no part of the copy.
TEST_F(ItemCopyMoveTest, FailedMoveKeepsTheSource) {
    CommitRecorder recorder;
    const CatICPtr source = makeCategory(QStringLiteral("Docs"));
    const CatICPtr target = makeCategoryIn(decoyMoc_, QStringLiteral("Elsewhere"));
    const ItemICPtr item = makeDocumentItem(source, QByteArrayLiteral("%PDF-1.4 keep me"));
    ASSERT_TRUE(item);
    const QString sourceDocument = item->urlForFileType(EncFileManagement::FileTypeFileDocument);
    const QByteArray stored = FileStructure::readData(sourceDocument).value_or(QByteArray());
    ASSERT_FALSE(stored.isEmpty());

    // A file where the target category's directory must go: nothing can be written there.
    const QString blocked = FileStructure::URLForCategoryDir(*target->catID(), *decoy_, false);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(blocked).absolutePath()));
    QFile obstacle(blocked);
    ASSERT_TRUE(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();

    EXPECT_FALSE(import(target, item, false));
    EXPECT_EQ(FileStructure::readData(sourceDocument), stored);
    EXPECT_EQ(itemCount(moc_, *source->catID()), 1);
    EXPECT_EQ(itemCount(decoyMoc_, *target->catID()), 0);
    EXPECT_TRUE(source->itemICInCategory().first()->isBundleFileComplete());
    for (const CommitRecorder::HandOver& handOver : recorder.handOvers)
        EXPECT_FALSE(handOver.deletion && handOver.path.startsWith(item->urlForItemDir()))
            << handOver.path.toStdString();
}

// A favourite copied into a category with its own passcode is no favourite there; its source keeps the mark.
TEST_F(ItemCopyMoveTest, FavoriteCopiedIntoProtectedCategory) {
    const CatICPtr source = makeCategory(QStringLiteral("Web"));
    const CatICPtr target = makeCategory(QStringLiteral("Secret"));
    target->setDoubleProtected(true);
    ASSERT_TRUE(target->commitChangesWithChangeNotification(false));
    const ItemICPtr item = makeWebAccount(source);
    ASSERT_TRUE(item->setFavorite(true));
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));

    ASSERT_TRUE(import(target, item, true));
    ASSERT_EQ(target->itemICInCategory().size(), 1);
    EXPECT_FALSE(target->itemICInCategory().first()->isFavorite());
    EXPECT_TRUE(item->isFavorite());
}

// Items arrive smallest order first, each after the target's last item.
// The completion still owns what it captured when it runs at the end of the import (it used to run after the
// import had destroyed it).
TEST_F(ItemCopyMoveTest, CompletionRunsWithItsCapturesAlive) {
    const CatICPtr source = makeCategory(QStringLiteral("Web"));
    const CatICPtr target = makeCategory(QStringLiteral("Other"));
    const ItemICPtr item = makeWebAccount(source);
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));

    auto token = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = token;
    std::optional<bool> capturesAlive;
    target->importItems({item}, false, [token = std::move(token), &watch, &capturesAlive](bool) {
        capturesAlive = !watch.expired() && *token == 7;
    });
    ASSERT_TRUE(testsupport::waitUntil([&capturesAlive] { return capturesAlive.has_value(); }));
    EXPECT_TRUE(*capturesAlive);
    EXPECT_TRUE(testsupport::waitUntil([&watch] { return watch.expired(); })); // and released afterwards
}

// A lock during an import of several items does not lose any: the items go on arriving after the unlock. When
// the store drops the file work it still held (it stopped watching its files), the import ends with a failure,
// each item either arrived or still whole at its source. Either way the completion runs once and the import lets
// go of the category controller and everything else it held.
TEST_F(ItemCopyMoveTest, ImportCutByALockOrADroppedStepEndsOnceAndLetsGo) {
    enum class AfterLock { Unlock, StoreStopsWatching };
    const struct {
        const char* name;
        bool queued; // the target store writes through its file-access queue
        AfterLock after;
        bool success;
    } cases[] = {
        {"written at once, completion pending at the lock", false, AfterLock::Unlock, true},
        {"file work waiting in the queue, which the unlock resumes", true, AfterLock::Unlock, true},
        {"file work dropped by the queue", true, AfterLock::StoreStopsWatching, false},
    };
    for (const auto& [name, queued, after, success] : cases) {
        SCOPED_TRACE(name);
        if (queued)
            decoy_->startFilePresenter();
        const CatICPtr source = makeCategory(QStringLiteral("Web"));
        CatICPtr target = queued ? makeCategoryIn(decoyMoc_, QStringLiteral("Elsewhere")) : makeCategory("Other");
        const std::weak_ptr<CategoryInteractionController> targetWatch = target;
        const QString targetId = *target->catID();
        QList<ItemICPtr> items;
        for (int i = 0; i < 3; ++i) {
            items << makeWebAccount(source);
            items.last()->setOrder(i);
            ASSERT_TRUE(items.last()->commitChangesWithChangeNotification(false));
        }

        // The queue is held first, so that the first item's file work still waits in it when the lock comes.
        if (queued)
            decoy_->pauseOperationInFileAccessQueue();
        std::vector<bool> results;
        target->importItems(items, false, [&results](bool ok) { results.push_back(ok); });
        target.reset();
        (void)AuthenticationManagement::logOut();
        if (after == AfterLock::StoreStopsWatching)
            decoy_->stopSynchronization();
        ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));

        ASSERT_TRUE(testsupport::waitUntil([&results] { return !results.empty(); }));
        testsupport::processEventsFor(std::chrono::milliseconds(50));
        EXPECT_EQ(results, std::vector<bool>{success});
        const int arrived = itemCount(queued ? decoyMoc_ : moc_, targetId);
        if (success) {
            EXPECT_EQ(arrived, 3);
        }
        EXPECT_EQ(itemCount(moc_, *source->catID()), 3 - arrived) << "every item is either moved or kept";
        items.clear();
        EXPECT_TRUE(testsupport::waitUntil([&targetWatch] { return targetWatch.expired(); }));
    }
}

// An import whose next step is never delivered (the program ends with it still queued for the main loop) holds
// nothing afterwards: it used to keep itself, its category controller and its completion alive for ever.
TEST_F(ItemCopyMoveTest, ImportWhoseNextStepIsNeverDeliveredLetsGo) {
    const CatICPtr source = makeCategory(QStringLiteral("Web"));
    CatICPtr target = makeCategory(QStringLiteral("Other"));
    const std::weak_ptr<CategoryInteractionController> targetWatch = target;
    const QList<ItemICPtr> items{makeWebAccount(source), makeWebAccount(source)};
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> tokenWatch = token;
    bool completed = false;
    target->importItems(items, true, [token = std::move(token), &completed](bool) { completed = true; });
    target.reset();

    // What the main loop would have run next goes, undelivered, as it does when the application object goes.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    testsupport::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(completed);
    EXPECT_TRUE(targetWatch.expired());
    EXPECT_TRUE(tokenWatch.expired());
}

TEST_F(ItemCopyMoveTest, ItemsArriveInOrder) {
    const CatICPtr source = makeCategory(QStringLiteral("Web"));
    const CatICPtr target = makeCategory(QStringLiteral("Other"));
    const ItemICPtr a = makeWebAccount(source);
    const ItemICPtr b = makeWebAccount(source);
    ASSERT_TRUE(a->setTitle(QStringLiteral("A")));
    ASSERT_TRUE(b->setTitle(QStringLiteral("B")));
    a->setOrder(5.0);
    b->setOrder(2.0);
    ASSERT_TRUE(a->commitChangesWithChangeNotification(false));
    ASSERT_TRUE(b->commitChangesWithChangeNotification(false));

    std::optional<bool> result;
    target->importItems({a, b}, false, [&result](bool success) { result = success; });
    ASSERT_TRUE(testsupport::waitUntil([&result] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    const QList<ItemICPtr> arrived = target->itemICInCategory();
    ASSERT_EQ(arrived.size(), 2);
    EXPECT_EQ(arrived[0]->title(), QStringLiteral("B"));
    EXPECT_GE(arrived[0]->order(), 3.01 - 1e-9);
    EXPECT_LE(arrived[0]->order(), 4.00 + 1e-9);
    EXPECT_EQ(arrived[1]->title(), QStringLiteral("A"));
    EXPECT_GE(arrived[1]->order(), 6.01 - 1e-9);
    EXPECT_LE(arrived[1]->order(), 7.00 + 1e-9);
    EXPECT_TRUE(source->itemICInCategory().isEmpty());
}

} // namespace
