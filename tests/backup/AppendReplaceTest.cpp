/*
 * Exercises putting a restored backup into the local store, by append and by replace, along with
 * the count texts shown for a backup. Most tests fill the local store, back it up, read the backup
 * into the separate import store, change the local store and then run the import. Asynchronous
 * calls write their result into an optional that the test waits on. After a replace the managed
 * context is fetched again before anything is read, since moc_ belongs to the store as it was
 * before.
 */
#include "BackupFixture.h"

#include "model/services/ModelServicesProvider.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"

#include <QDir>
#include <QDirIterator>
#include <QTimer>

using backuptest::Outcome;

namespace {

const QString kPassword = QStringLiteral("append and replace");

class AppendReplaceTest : public BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        ModelServicesProvider::install();
    }
    // Uninstalled in the destructor, which the test framework runs after TearDown, so the provider
    // is still there while the base fixture cleans up.
    ~AppendReplaceTest() override { ModelServicesProvider::uninstall(); }

    // Writes the category's file as well as its record, because the replace test later looks for
    // that file on disk. With name "A" and two items the secrets are "A secret 0" and "A secret
    // 1".
    CatICPtr category(const QString& name, double order, int items) {
        const CatICPtr made = makeCategory(name, order);
        EXPECT_TRUE(made->writeCategoryFile());
        for (int i = 0; i < items; ++i)
            makeCommittedItem(made, QStringLiteral("%1 secret %2").arg(name).arg(i));
        return made;
    }
    // Backs the safe up and reads the backup back into the import store.
    QString backUpAndRestore() {
        // EXPECT is used throughout because the ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        Outcome written;
        const ImportExportResult backup = backUp(kPassword, written);
        EXPECT_TRUE(backup.success) << backup.error.toStdString();
        Outcome read;
        EXPECT_TRUE(restore(backup.path, kPassword, read).success);
        return backup.path;
    }
    // Keeps the order in which the store lists its categories, which the append test depends on. A
    // failed read looks the same as an empty store.
    QStringList localCategoryNames() {
        QStringList names;
        for (const auto& record : ContextManagement::categoryInManagedContext(moc_).value_or(QList<ManagedObjectPtr>()))
            names << CategoryInteractionController::CategoryInteractionControllerWithCat(record)
                         ->localizedName()
                         .value_or(QString());
        return names;
    }
    // Sorted because directory iteration promises no order. Only relative paths are collected, so
    // a comparison notices added or missing files but not changed contents.
    static QStringList treeOf(const QString& root) {
        QStringList files;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(root).relativeFilePath(it.next());
        files.sort();
        return files;
    }
    static ContextObjectPtr importStore() { return ContextObjectFactory::fileContextImportBackup(); }
};

TEST(BackupInformation, CountTexts) {
    struct Case {
        qint64 count;
        const char* categories;
        const char* items;
    };
    // Covers the three wordings: zero is written as "No", one takes the singular and twelve the
    // plural.
    for (const Case& c :
         {Case{0, "No category", "No card"}, Case{1, "1 category", "1 card"}, Case{12, "12 categories", "12 cards"}}) {
        EXPECT_EQ(ImportExportUtil::localizedTextForCategoryCount(c.count), QLatin1String(c.categories));
        EXPECT_EQ(ImportExportUtil::localizedTextForItemCount(c.count), QLatin1String(c.items));
    }
}

// One category without items makes the two counts differ, 1 and 0, so a mix-up between them would
// show.
TEST_F(AppendReplaceTest, InformationCountsTheRestoredStore) {
    category(QStringLiteral("Empty"), 1.0, 0);
    const QString path = backUpAndRestore();
    std::optional<std::pair<bool, QVariantMap>> info;
    ImportExportUtil::retrieveBackupInfoAtPath(
        path, importStore(), [&info](bool ok, const QVariantMap& values) { info = std::make_pair(ok, values); });
    // Has to be an ASSERT: the lines below dereference the optional, which is undefined while it
    // is empty.
    ASSERT_TRUE(testsupport::waitUntil([&info] { return info.has_value(); }));
    ASSERT_TRUE(info->first);
    EXPECT_EQ(info->second.value(QStringLiteral("categoryCount")).toInt(), 1);
    EXPECT_EQ(info->second.value(QStringLiteral("categoryLocalCount")).toString(), QStringLiteral("1 category"));
    EXPECT_EQ(info->second.value(QStringLiteral("itemCount")).toInt(), 0);
    EXPECT_EQ(info->second.value(QStringLiteral("itemLocalCount")).toString(), QStringLiteral("No card"));
    // Only checked for being present, since the size depends on the backup that was written.
    EXPECT_FALSE(info->second.value(QStringLiteral("fileSize")).toString().isEmpty());
}

// Item copies that succeed but report only after the append has given up on them.
class LateImports : public ModelServicesProvider {
public:
    void importItems(const std::shared_ptr<ContextObject>& targetStore, const ManagedObjectPtr& targetCategory,
                     const QList<ManagedObjectPtr>& items, int copyOption,
                     const ImportCompletion& completion) override {
        // The real copy starts at once and only its report is held back by 300 ms, so the records
        // can exist before the append hears of them.
        ModelServicesProvider::importItems(targetStore, targetCategory, items, copyOption, [completion](bool all) {
            QTimer::singleShot(300, [completion, all] { completion(all); });
        });
    }
};

TEST_F(AppendReplaceTest, ACopyThatReportsAfterTheTimeOutLeavesNothingBehind) {
    category(QStringLiteral("A"), 1.0, 1);
    backUpAndRestore();
    // Taken after the restore, when the local store holds one category and one item. Both counts
    // must be the same again at the end.
    const qint64 categoriesBefore = ContextManagement::categoryCountInManagedContext(moc_);
    const qint64 itemsBefore = ContextManagement::itemCountInManagedContext(moc_);
    const auto late = std::make_shared<LateImports>();
    ModelServices::setInstance(late);

    std::optional<std::pair<bool, QString>> done;
    // The last argument, 50, is far below the 300 ms delay of LateImports, so the append gives up
    // before the report arrives.
    ImportExportUtil::importInAppendModeFromBackupContext(
        importStore(), local_,
        [&done](bool ok, const QStringList&, const QString& error) {
            done = {ok, error};
        },
        nullptr, 50);
    ASSERT_TRUE(testsupport::waitUntil([&done] { return done.has_value(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(done->first);
    EXPECT_TRUE(done->second.contains(QStringLiteral("too long"))) << done->second.toStdString();
    // The late copy arrives, and is taken away again.
    testsupport::processEventsFor(std::chrono::milliseconds(800));
    // Events have run for 800 ms by now, well past the 300 ms delay. Without that wait the counts
    // could be compared before the late copy had come in and been removed.
    EXPECT_EQ(ContextManagement::categoryCountInManagedContext(moc_), categoriesBefore);
    EXPECT_EQ(ContextManagement::itemCountInManagedContext(moc_), itemsBefore);
}

TEST_F(AppendReplaceTest, AppendPutsTheBackupsCategoriesOnTopInItsOrder) {
    category(QStringLiteral("A"), 1.0, 1);
    category(QStringLiteral("B"), 2.0, 2);
    category(QStringLiteral("C"), 3.0, 0);
    backUpAndRestore();
    // Order -100 puts X ahead of A, B and C, so the append must place its copies before even a
    // negative order to pass.
    category(QStringLiteral("X"), -100.0, 0);
    ASSERT_EQ(localCategoryNames().first(), QStringLiteral("X"));

    std::optional<std::tuple<bool, QStringList, QString>> done;
    ImportExportUtil::importInAppendModeFromBackupContext(
        importStore(), local_,
        [&done](bool ok, const QStringList& ids, const QString& error) { done = std::make_tuple(ok, ids, error); });
    ASSERT_TRUE(testsupport::waitUntil([&done] { return done.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(std::get<0>(*done)) << std::get<2>(*done).toStdString();
    EXPECT_EQ(std::get<1>(*done).size(), 3);
    // The originals of A, B and C are still there below X, making seven categories, so only the
    // first four names are compared.
    EXPECT_EQ(localCategoryNames().mid(0, 4),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("X")}));
    // A, B and C hold 1, 2 and 0 items: three originals plus three copies.
    EXPECT_EQ(ContextManagement::itemCountInManagedContext(moc_), 6);
}

TEST_F(AppendReplaceTest, ReplacePutsTheBackupInPlace) {
    const CatICPtr kept = category(QStringLiteral("Kept"), 1.0, 1);
    backUpAndRestore();
    // Exists only in the local store, so its absence after the import shows that replace does not
    // merge.
    category(QStringLiteral("Added later"), 2.0, 1);

    QString error;
    ASSERT_TRUE(ImportExportUtil::importInReplaceModeFromBackupContext(importStore(), local_, &error))
        << error.toStdString();
    // The replace swapped the database underneath, so the old context must not be used for the
    // checks that follow.
    moc_ = ContextManagement::sharedInstance().managedObjectContextForType(local_, true);
    EXPECT_EQ(localCategoryNames(), QStringList{QStringLiteral("Kept")});
    const auto items = ContextManagement::itemInManagedObject(moc_).value_or(QList<ManagedObjectPtr>());
    ASSERT_EQ(items.size(), 1);
    // Reads the field's value and not just the record, which shows that the item's content can
    // still be opened after the swap.
    EXPECT_EQ(ItemInterationController::ItemInterationControllerWithItem(items.first())
                  ->getValueForFieldName(QStringLiteral("Password"))
                  .value_or(QString()),
              QStringLiteral("Kept secret 0"));
    // Uses the ID from before the backup, so this also checks that the category kept its ID.
    EXPECT_TRUE(QFileInfo::exists(FileStructure::URLForCategoryInfo(kept->catID().value(), *local_)));
    // Nothing is left beside the store's folder.
    EXPECT_EQ(QDir(local_->containerDirectoryPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(local_->directoryPath()).fileName()});
}

TEST_F(AppendReplaceTest, AFailedReplaceLeavesTheStoreAsItWas) {
    category(QStringLiteral("Mine"), 1.0, 2);
    // Paths and names are recorded before the attempt, so that the failed import can be compared
    // with the untouched store.
    const QStringList filesBefore = treeOf(local_->directoryPath());
    const QStringList namesBefore = localCategoryNames();
    // Nothing was restored: the import store has no database to put in place.
    QString error;
    EXPECT_FALSE(ImportExportUtil::importInReplaceModeFromBackupContext(importStore(), local_, &error));
    EXPECT_FALSE(error.isEmpty());
    // Fetched anew, so that the checks read the store as the failed attempt left it and not
    // through a context opened earlier.
    moc_ = ContextManagement::sharedInstance().managedObjectContextForType(local_, true);
    EXPECT_EQ(treeOf(local_->directoryPath()), filesBefore);
    EXPECT_EQ(localCategoryNames(), namesBefore);
    EXPECT_EQ(ContextManagement::itemCountInManagedContext(moc_), 2);
}

} // namespace
