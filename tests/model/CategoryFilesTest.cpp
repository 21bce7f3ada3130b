/*
 * Exercises categories from end to end: their information file and icon on disk, deletion with
 * their items, the confirmation texts, the pasteboard payload, file import and the services used
 * by the store layer. The tests build categories and items through the fixture, act on them, and
 * then read the result back from disk, from the record store or through the model objects. The
 * fixture supplies the context `local_`, its object context `moc_` and the directory `home_`.
 * Paths and ids needed after a deletion are read before it.
 */
#include "CommitRecorder.h"

#include "model/items/ItemICFactory.h"
#include "model/services/ModelServicesProvider.h"
#include "platform/PropertyList.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"

#include <QDir>
#include <QFile>

namespace {

class CategoryFilesTest : public ModelFixture {};

// The information file is written before the icon; the icon decrypts with the built-in key to a 42 x 42 PNG.
TEST_F(CategoryFilesTest, InformationFileAndIcon) {
    // The recorder must exist before the category is made and written, because it only sees
    // hand-overs that happen during its lifetime.
    CommitRecorder recorder;
    const CatICPtr category = makeCategory(QStringLiteral("Travel"));
    // The picture is neither square nor 42 pixels wide, so the size checked below can only come
    // from a conversion made on the way to the file.
    QImage picture(100, 80, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    category->setIconImage(picture);
    // The pending flag is raised by hand here; a successful write is expected to lower it again,
    // which is checked further down.
    category->setIconImageNeedToBeSaved(true);

    ASSERT_TRUE(category->writeCategoryFile());
    const QString info = FileStructure::URLForCategoryInfo(*category->catID(), *local_);
    const auto parsed = PropertyList::readFile(info);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->toMap().value(QStringLiteral("categoryId")).toString(), *category->catID());
    // An unreadable icon file gives an empty array, which also passes the next check. The
    // decryption that follows is what shows that there is real content.
    const QByteArray stored = FileStructure::readData(category->iconURL()).value_or(QByteArray());
    // These four bytes begin a PNG file. The hexadecimal escape ends before the P, which is not a
    // hexadecimal digit.
    EXPECT_FALSE(stored.startsWith("\x89PNG")); // never in clear
    const std::optional<QByteArray> png =
        FileStructure::unecryptedDataWithDeviceID(category->iconURL(), DataKeyFactory::ConfigurationDeviceID);
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    const QImage icon = QImage::fromData(*png, "PNG");
    EXPECT_EQ(icon.size(), QSize(42, 42));
    EXPECT_FALSE(category->iconImageNeedToBeSaved());
    // The information file may be handed over more than once, since the recorder already listens
    // while the category is made. The icon must be handed over exactly once.
    ASSERT_GE(recorder.handOversOf(info, false), 1);
    ASSERT_EQ(recorder.handOversOf(category->iconURL(), false), 1);
    // Finds the first hand-over of the information file and the one of the icon. The two
    // assertions above guarantee that both are found, so neither index stays at -1. With the
    // information at 0 and the icon at 1, the check is 0 < 1.
    qsizetype infoAt = -1, iconAt = -1;
    for (qsizetype i = 0; i < recorder.handOvers.size(); ++i) {
        if (recorder.handOvers[i].path == info && infoAt < 0)
            infoAt = i;
        if (recorder.handOvers[i].path == category->iconURL())
            iconAt = i;
    }
    EXPECT_LT(infoAt, iconAt);
}

// Deleting a category removes its items, its directories and its record.
TEST_F(CategoryFilesTest, DeleteWithItems) {
    const CatICPtr category = makeCategory(QStringLiteral("Old"));
    ASSERT_TRUE(category->writeCategoryFile());
    QStringList itemDirectories;
    for (int i = 0; i < 2; ++i) {
        const ItemICPtr item = makeWebAccount(category);
        // Each item is committed so that the deletion has stored items to remove, not just objects
        // in memory.
        ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
        itemDirectories.append(item->urlForItemDir());
    }
    EXPECT_EQ(category->shouldDeleteCategory(),
              QStringLiteral("Old contains 2 cards.\nAre you sure you want to delete this category?"));
    // Directory and id are taken now, so that the checks after the deletion do not have to ask a
    // deleted category for them.
    const QString directory = FileStructure::URLForCategoryDir(*category->catID(), *local_, false);
    const QString id = *category->catID();

    ASSERT_TRUE(category->deleteCatWithDBCommit(true, true));
    EXPECT_FALSE(QFileInfo::exists(directory));
    for (const QString& itemDirectory : itemDirectories)
        EXPECT_FALSE(QFileInfo::exists(itemDirectory));
    // A count that fails becomes -1, so a broken request cannot pass for the expected 0.
    const auto count = [this](const QString& entity, const QString& key, const QString& value) {
        return moc_->countForFetchRequest(FetchRequest{entity, Predicate::equal(key, value), {}}).value_or(-1);
    };
    EXPECT_EQ(count(QStringLiteral("CATEGORY"), QStringLiteral("categoryId"), id), 0);
    // Items point to their category through CAT_NAME, which is matched against the category's id
    // here, not against its displayed name.
    EXPECT_EQ(count(QStringLiteral("ITEM"), QStringLiteral("CAT_NAME"), id), 0);
}

// The category text has three forms: no items asks a plain question, one item says "1 card", and
// more say "2 cards", as in the deletion test. The item texts depend on the length of the list
// and, for a single item, on its title.
TEST_F(CategoryFilesTest, ConfirmationTexts) {
    const CatICPtr empty = makeCategory(QStringLiteral("Empty"));
    EXPECT_EQ(empty->shouldDeleteCategory(), QStringLiteral("Do you really want to delete Empty ?"));
    const CatICPtr one = makeCategory(QStringLiteral("One"));
    // The item is not committed in this test, and the category counts it all the same.
    const ItemICPtr item = makeWebAccount(one);
    EXPECT_EQ(one->shouldDeleteCategory(),
              QStringLiteral("One contains 1 card.\nAre you sure you want to delete this category?"));

    // The item has no title of its own yet, so the single case falls back to "this item". The pair
    // holds the same item twice and still says 2: entries are counted, not distinct items. An
    // empty list takes the plural form with 0.
    const struct {
        QList<ItemICPtr> items;
        const char* message;
        const char* title;
    } cases[] = {
        {{item}, "Are you sure you want to delete this item ?", "Delete the card"},
        {{item, item}, "Are you sure you want to delete 2 selected items?", "Delete the items"},
        {{}, "Are you sure you want to delete 0 selected items?", "Delete the items"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CategoryInteractionController::shouldDeleteMessageWarningForItemsIC(c.items),
                  QLatin1String(c.message));
        EXPECT_EQ(CategoryInteractionController::shouldDeleteTitleWarningForItemsIC(c.items), QLatin1String(c.title));
    }
    // Once a title is set, the message for a single item names it, without a commit in between.
    ASSERT_TRUE(item->setTitle(QStringLiteral("Bank")));
    EXPECT_EQ(CategoryInteractionController::shouldDeleteMessageWarningForItemsIC({item}),
              QStringLiteral("Are you sure you want to delete Bank ?"));
}

// Pasted categories are looked up each in its own store; malformed entries are left out.
TEST_F(CategoryFilesTest, PasteboardPayload) {
    // A second context with its own store, so that the payload mixes categories from two stores
    // and each entry has to carry the name of its context.
    const ContextObjectPtr decoy = ContextObjectFactory::fileContextFake();
    const auto decoyMoc = ContextManagement::sharedInstance().managedObjectContextForType(decoy, true);
    ASSERT_TRUE(decoyMoc);
    const CatICPtr local = makeCategory(QStringLiteral("Here"));
    const CatICPtr other = CategoryInteractionController::CatICNewinMoc(decoyMoc, 1.0);
    other->setName(QStringLiteral("There"));
    ASSERT_TRUE(other->commitChangesWithChangeNotification(false));

    // The category of the second store goes first. The checks by index below therefore also show
    // that pasting keeps the order of the payload.
    const QByteArray both = CategoryInteractionController::pasteboardDataForCategories({other, local});
    ASSERT_TRUE(CategoryInteractionController::isPasteBoardContainingCategoryInformation(both));
    const QList<CatICPtr> pasted = CategoryInteractionController::catICsFromPastedBoard(both);
    ASSERT_EQ(pasted.size(), 2);
    EXPECT_TRUE(pasted[0]->isEqual(other.get()));
    EXPECT_TRUE(pasted[1]->isEqual(local.get()));

    // Builds payloads by hand in the shape the reader expects: a list of dictionaries with the
    // keys "catID" and "context".
    const auto payload = [](const QVariant& value) { return PropertyList::toXml(value).value_or(QByteArray()); };
    const QString id = *local->catID();
    const QString store = local_->name();
    // The dictionary entries use the real id and store name except for the part under test, so a
    // refusal can be put down to that part. The path-like id matters because category ids are also
    // used to build file locations.
    const struct {
        const char* what;
        QByteArray data;
    } refused[] = {
        {"not a property list", QByteArrayLiteral("catID=1")},
        {"empty", QByteArray()},
        {"a dictionary, not a list", payload(QVariantMap{{"catID", id}, {"context", store}})},
        {"an entry that is no dictionary", payload(QVariantList{id})},
        {"an id that is no UUID", payload(QVariantList{QVariantMap{{"catID", "../../etc"}, {"context", store}}})},
        {"no id", payload(QVariantList{QVariantMap{{"context", store}}})},
        {"an id of another type", payload(QVariantList{QVariantMap{{"catID", 7}, {"context", store}}})},
    };
    // The quick check and the actual reading must agree: what the first refuses, the second must
    // turn into an empty list.
    for (const auto& c : refused) {
        EXPECT_FALSE(CategoryInteractionController::isPasteBoardContainingCategoryInformation(c.data)) << c.what;
        EXPECT_TRUE(CategoryInteractionController::catICsFromPastedBoard(c.data).isEmpty()) << c.what;
    }
    // A store that is not open gives nothing.
    EXPECT_TRUE(CategoryInteractionController::catICsFromPastedBoard(
                    payload(QVariantList{QVariantMap{{"catID", id}, {"context", "FileContextNowhere"}}}))
                    .isEmpty());
}

// Files dropped on a category: one item per accepted file, placed at the drop position; a smart view refuses.
TEST_F(CategoryFilesTest, ImportFiles) {
    const CatICPtr category = makeCategory(QStringLiteral("Docs"));
    const ItemICPtr first = makeWebAccount(category);
    // Fixed orders 1 and 2 make the positions predictable: a drop at index 1 lies between these
    // two items.
    first->setOrder(1.0);
    const ItemICPtr last = makeWebAccount(category);
    last->setOrder(2.0);
    ASSERT_TRUE(first->commitChangesWithChangeNotification(false));
    ASSERT_TRUE(last->commitChangesWithChangeNotification(false));
    const QDir home(home_->path());
    for (const char* name : {"a.pdf", "b.png"}) {
        QFile file(home.filePath(QLatin1String(name)));
        // The write is only tried after a successful open, and 4 is the length of "data". The file
        // is closed at the end of each pass, so its content is on disk before the import.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("data") == 4);
    }
    ASSERT_TRUE(home.mkpath(QStringLiteral("plain folder")));
    // The folder stands between the two files to show that an entry that is refused does not stop
    // the ones after it.
    const QStringList files{home.filePath(QStringLiteral("a.pdf")), home.filePath(QStringLiteral("plain folder")),
                            home.filePath(QStringLiteral("b.png"))};

    // Stays empty until the callback runs. The assertion straight after the call requires that the
    // callback has run before importFiles returns.
    std::optional<std::pair<bool, QString>> result;
    category->importFiles(files, 1, [&result](bool ok, const QString& message) { result = {ok, message}; });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->first);
    const QList<ItemICPtr> items = category->itemICInCategory();
    // Two items were there and two of the three paths are accepted, which makes four. The new ones
    // keep the order of the list between the old ones, titled by file name without extension.
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[0]->isEqual(first.get()));
    EXPECT_EQ(items[1]->title(), QStringLiteral("a"));
    EXPECT_EQ(items[2]->title(), QStringLiteral("b"));
    EXPECT_TRUE(items[3]->isEqual(last.get()));
    EXPECT_TRUE(items[1]->isBundleFileComplete());

    // With nothing importable in the list the result is a failure with a message, unlike the mixed
    // list above, which succeeds.
    category->importFiles({home.filePath(QStringLiteral("plain folder"))}, 0,
                          [&result](bool ok, const QString& message) {
                              result = {ok, message};
                          });
    EXPECT_EQ(*result, std::make_pair(false, QStringLiteral("File format not supported")));

    const CatICPtr view = CategoryInteractionController::CatICNewinMoc(moc_, 9.0);
    (void)view->coreDataCategory()->setValue(QStringLiteral("is_smartview"), true);
    (void)view->coreDataCategory()->setValue(QStringLiteral("smartview_type"), 2);
    // The same files were accepted by the ordinary category above, so the refusal comes from the
    // kind of category and not from the files.
    view->importFiles(files, 0, [&result](bool ok, const QString& message) { result = {ok, message}; });
    EXPECT_EQ(*result, std::make_pair(false, QStringLiteral("Files cannot be imported into this category")));
}

// Once installed, the store layer's requests reach the model: category files, deletions and search matching.
TEST_F(CategoryFilesTest, InstalledForTheStoreLayer) {
    // The services must be installed before the instance is fetched and before saveCatFile is
    // called; uninstalling at the end keeps them out of later tests.
    ModelServicesProvider::install();
    const CatICPtr category = makeCategory(QStringLiteral("Bank accounts"));
    const ItemICPtr item = makeWebAccount(category);
    ASSERT_TRUE(item->setTitle(QStringLiteral("My Bank")));
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
    const std::shared_ptr<ModelServices> services = ModelServices::instance();

    EXPECT_TRUE(category->saveCatFile());
    EXPECT_TRUE(PropertyList::readFile(FileStructure::URLForCategoryInfo(*category->catID(), *local_)));
    // The search ignores case, as "bank" finds "My Bank", and the result is keyed by the word as
    // it was searched.
    EXPECT_EQ(services->fullTextSearchWithString(item->dbItem(), QStringLiteral("bank")),
              (QMap<QString, int>{{QStringLiteral("bank"), 1}}));
    EXPECT_FALSE(services->isDoubleProtected(category->coreDataCategory()));

    // A file of the item changed on another device: its pictures are set aside until new ones are made.
    ASSERT_TRUE(item->regenerateCardThumbnails());
    // The thumbnails were made just before, so there is something to set aside. Afterwards the
    // springboard type is gone, while the old picture can still be had for the list at 200 x 126.
    services->deprecateThumbnailInformation(local_, item->dbItem());
    EXPECT_FALSE(item->pictures().hasFileType(EncFileManagement::FileTypeThumbnailCardSpringBoard));
    EXPECT_EQ(item->pictures().deprecateImageForListMode(false).size(), QSize(200, 126));

    const QString directory = item->urlForItemDir();
    EXPECT_TRUE(services->deleteCategory(local_, category->coreDataCategory(), true, true));
    EXPECT_FALSE(QFileInfo::exists(directory));
    ModelServicesProvider::uninstall();
}

} // namespace
