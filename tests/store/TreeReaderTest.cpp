#include "WatchFixture.h"

#include "store/stores/CategoryFileObject.h"
#include "store/stores/ContextFileObject.h"
#include "store/stores/ItemFileObject.h"
#include "store/stores/TreeRecordWriter.h"

#include <QTemporaryDir>

namespace {

// The readers work on a tree that no presenter watches (a restored backup, received shared items).
class TreeReaderTest : public WatchFixture {
protected:
    TreeReaderTest() {
        store_ = ContextObjectFactory::fileContextTest();
        moc_ = registry().userTestLocalManagedObjectContext();
        root_ = tree_.path() + QStringLiteral("/RootUserDocument");
    }
    QString writeCategory(const QString& id, const QString& name) {
        const QString dir = root_ + QStringLiteral("/c_") + id;
        EXPECT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(
            FileStructure::writeDictToFile(dir + QStringLiteral("/category-info.plist"), categoryInfo(id, name)));
        return dir;
    }
    QString writeItem(const QString& categoryId, const QString& id, const QVariantMap& extra = {}) {
        const QString dir = root_ + QStringLiteral("/c_") + categoryId + QStringLiteral("/i_") + id;
        EXPECT_TRUE(QDir().mkpath(dir));
        QVariantMap info = itemInfo(id);
        info.insert(extra);
        EXPECT_TRUE(FileStructure::writeDictToFile(dir + QStringLiteral("/item-info.plist"), info));
        return dir;
    }
    void readAll(bool notify) {
        const auto reader = ContextFileObject::fileObjectAtURL(root_, moc_, store_);
        ASSERT_TRUE(reader);
        reader->updateOrCreateInDBWithNotification(notify);
    }
    QList<ManagedObjectPtr> items() {
        return moc_->executeFetchRequest(FetchRequest{QStringLiteral("ITEM"), Predicate(), {}, 0, 0}).value();
    }

    QTemporaryDir tree_;
    QString root_;
    ContextObjectPtr store_;
    std::shared_ptr<ManagedObjectContext> moc_;
};

TEST_F(TreeReaderTest, WholeTreeBecomesRecordsAndRereadingChangesNothing) {
    setUpAndLogIn();
    const QString a = newId();
    const QString b = newId();
    writeCategory(a, QStringLiteral("Bank"));
    writeCategory(b, QStringLiteral("Travel"));
    for (int i = 0; i < 3; ++i)
        writeItem(a, newId(),
                  {{QStringLiteral("FIELD_VALUES"),
                    QVariantList{QVariantMap{{QStringLiteral("class"), QStringLiteral("FIELD_VALUE")},
                                             {QStringLiteral("FIELD_NAME"), QStringLiteral("login")}}}}});
    writeItem(b, newId());
    // Entries that are not category directories give no reader.
    for (const char* odd : {"c_", "x_3F2504E0-4F89-11D3-9A0C-0305E82C3301", "c_not-a-uuid"})
        ASSERT_TRUE(QDir().mkpath(root_ + QLatin1Char('/') + QLatin1String(odd)));
    const auto reader = ContextFileObject::fileObjectAtURL(root_, moc_, store_);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->categoryFileObjects().size(), 2);

    NotificationRecorder recorder;
    reader->updateOrCreateInDBWithNotification(true);
    EXPECT_EQ(items().size(), 4);
    EXPECT_EQ(recorder.count(Notifications::changeOnCategory), 2);
    EXPECT_EQ(recorder.count(Notifications::changeOnItem), 4);
    EXPECT_FALSE(moc_->hasChanges());

    recorder.received.clear();
    model_->deprecated.clear();
    reader->updateOrCreateInDBWithNotification(true);
    EXPECT_EQ(items().size(), 4);
    EXPECT_TRUE(recorder.received.empty());
    EXPECT_TRUE(model_->deprecated.isEmpty());
}

TEST_F(TreeReaderTest, LockedReadingCreatesWithoutAnnouncing) {
    const QString a = newId();
    writeCategory(a, QStringLiteral("Bank"));
    writeItem(a, newId());
    NotificationRecorder recorder;
    readAll(true);
    EXPECT_EQ(items().size(), 1);
    EXPECT_TRUE(recorder.received.empty());
}

// The directory decides: an item directory moved under another category moves the record, and an item whose
// file names another identifier keeps the directory's.
TEST_F(TreeReaderTest, DirectoriesDecideCategoryAndIdentifier) {
    const QString a = newId();
    const QString b = newId();
    const QString itemId = newId();
    writeCategory(a, QStringLiteral("A"));
    writeCategory(b, QStringLiteral("B"));
    const QString dir = writeItem(a, itemId, {{QStringLiteral("ITEM_ID"), newId()}});
    readAll(false);
    ASSERT_EQ(items().size(), 1);
    EXPECT_EQ(items().first()->stringValue(QStringLiteral("ITEM_ID")), itemId);

    ASSERT_TRUE(QDir().rename(dir, root_ + QStringLiteral("/c_") + b + QStringLiteral("/i_") + itemId));
    readAll(false);
    ASSERT_EQ(items().size(), 1);
    EXPECT_EQ(items().first()->stringValue(QStringLiteral("CAT_NAME")), b);
}

// A document an item names must be there in an iCloud store; elsewhere the item is read without it.
TEST_F(TreeReaderTest, MissingDocumentSkipsTheItemOnlyInAnICloudStore) {
    const QString a = newId();
    writeCategory(a, QStringLiteral("Docs"));
    const QString dir = writeItem(a, newId(), {{QStringLiteral("ENC_FILE_NAME"), QByteArray("name")}});
    const ContextObjectPtr iCloud = ContextObject::contextWithName(QStringLiteral("iCloud7"));
    ASSERT_TRUE(ItemFileObject::fileObjectAtURL(dir, moc_, iCloud));
    ItemFileObject::fileObjectAtURL(dir, moc_, iCloud)->updateOrCreateInDBWithNotification(false);
    EXPECT_TRUE(items().isEmpty());
    ItemFileObject::fileObjectAtURL(dir, moc_, store_)->updateOrCreateInDBWithNotification(false);
    EXPECT_EQ(items().size(), 1);
    // An item directory outside a category directory is not an item of the tree.
    EXPECT_FALSE(ItemFileObject::fileObjectAtURL(root_, moc_, store_));
}

// A tree from another device may hold links to any file of the user and files of any size: links are not
// followed, and files and field lists far beyond what a device writes are not read.
TEST_F(TreeReaderTest, LinksAndOversizedEntriesAreNotRead) {
    const QString a = newId();
    writeCategory(a, QStringLiteral("Bank"));
    const QString kept = newId();
    writeItem(a, kept);

    // Outside the tree: a category folder with an item, an item folder and an information file.
    QTemporaryDir outside;
    const QString outsideCategory = newId();
    const QString savedRoot = root_;
    root_ = outside.path();
    writeCategory(outsideCategory, QStringLiteral("Elsewhere"));
    const QString outsideItem = writeItem(outsideCategory, newId());
    root_ = savedRoot;
    const QString categoryDir = root_ + QStringLiteral("/c_") + a;
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/c_") + outsideCategory,
                            root_ + QStringLiteral("/c_") + outsideCategory));
    ASSERT_TRUE(QFile::link(outsideItem, categoryDir + QStringLiteral("/i_") + newId()));
    const QString linkedInfo = categoryDir + QStringLiteral("/i_") + newId();
    ASSERT_TRUE(QDir().mkpath(linkedInfo));
    ASSERT_TRUE(
        QFile::link(outsideItem + QStringLiteral("/item-info.plist"), linkedInfo + QStringLiteral("/item-info.plist")));

    // Too many fields; an information file beyond the size any device writes.
    QVariantList fields;
    for (int i = 0; i < 1001; ++i)
        fields << QVariantMap{{QStringLiteral("class"), QStringLiteral("FIELD_VALUE")},
                              {QStringLiteral("FIELD_NAME"), QStringLiteral("f%1").arg(i)}};
    writeItem(a, newId(), {{QStringLiteral("FIELD_VALUES"), fields}});
    writeItem(a, newId(), {{QStringLiteral("NOTE"), QString(17 * 1024 * 1024, QLatin1Char('n'))}});

    readAll(false);
    const QList<ManagedObjectPtr> read = items();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first()->stringValue(QStringLiteral("ITEM_ID")), kept);
    EXPECT_FALSE(TreeRecordWriter::categoryWithID(*moc_, outsideCategory));
}

} // namespace
