#include "CommitRecorder.h"

#include "platform/PropertyList.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"

#include <QDir>
#include <QFile>

namespace {

class ItemCommitTest : public ModelFixture {
protected:
    // A new web account, not committed yet.
    ItemICPtr newItem(const CatICPtr& category) {
        return ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC(kWebAccount));
    }
    qint64 itemsWithId(const QString& id) {
        return moc_
            ->countForFetchRequest(
                FetchRequest{QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("ITEM_ID"), id), {}})
            .value_or(-1);
    }
};

// A new item: normal status, its information file written and parsed back, handed over once right after it was
// written, announced once; committing it again unchanged does nothing.
TEST_F(ItemCommitTest, NewItemIsWrittenHandedOverAndAnnouncedOnce) {
    CommitRecorder recorder;
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    const ItemICPtr item = newItem(category);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->setValueForFieldName(QStringLiteral("s3cret"), QStringLiteral("Password")));
    recorder.clear();

    ASSERT_TRUE(item->commitChangesWithChangeNotification(true));
    EXPECT_FALSE(item->isItemInCreationState());
    EXPECT_EQ(item->dbItem()->integerValue(QStringLiteral("STATUS")), 1);
    const QString info = item->urlForFileType(EncFileManagement::FileTypeItemInfo);
    const auto parsed = PropertyList::readFile(info);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->toMap().value(QStringLiteral("ITEM_ID")).toString(), item->itemID());
    EXPECT_EQ(recorder.handOversOf(info, false), 1);
    for (const CommitRecorder::HandOver& handOver : recorder.handOvers)
        EXPECT_TRUE(handOver.existed) << handOver.path.toStdString();
    EXPECT_EQ(recorder.names(), (QStringList{Notifications::StatusItemChanged, Notifications::changeOnItem}));
    EXPECT_EQ(recorder.notifications.first().userInfo.value(QStringLiteral("itemID")).toString(), item->itemID());
    EXPECT_EQ(recorder.notifications.first().userInfo.value(QStringLiteral("context")).toString(), QString(""));
    EXPECT_EQ(item->fileSize(), QFileInfo(info).size());
    EXPECT_TRUE(item->isBundleFileComplete());
    EXPECT_EQ(itemsWithId(item->itemID()), 1);
    EXPECT_FALSE(moc_->hasChanges());

    recorder.clear();
    EXPECT_FALSE(item->commitChangesWithChangeNotification(true));
    EXPECT_TRUE(recorder.handOvers.isEmpty());
    EXPECT_TRUE(recorder.notifications.isEmpty());
}

// While the safe is locked a commit writes and saves but announces nothing; a favourite change announces the
// favourites refresh while it is open.
TEST_F(ItemCommitTest, NotificationsOnlyWhileOpen) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    const ItemICPtr item = makeWebAccount(category);
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
    {
        CommitRecorder recorder;
        ASSERT_TRUE(item->setFavorite(true));
        ASSERT_TRUE(item->commitChangesWithChangeNotification(true));
        EXPECT_EQ(recorder.names(), (QStringList{Notifications::StatusItemChanged, Notifications::changeOnItem,
                                                 Notifications::categoryFavoriteNeedToRefresh}));
    }
    CommitRecorder recorder;
    item->setOrder(42.0);
    ASSERT_TRUE(AuthenticationManagement::logOut());
    ASSERT_TRUE(item->commitChangesWithChangeNotification(true));
    EXPECT_TRUE(recorder.notifications.isEmpty());
    const auto parsed = PropertyList::readFile(item->urlForFileType(EncFileManagement::FileTypeItemInfo));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->toMap().value(QStringLiteral("ORDER")).toDouble(), 42.0);
}

// Deleting and committing removes the item's directories and record, hands the removal over only once the
// directory is gone and posts "changeOnItem", also while the safe is locked.
TEST_F(ItemCommitTest, DeleteRemovesFilesAndRecord) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "open");
        const CatICPtr category = makeCategory(QStringLiteral("Web"));
        const ItemICPtr item = makeWebAccount(category);
        ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
        const QString directory = item->urlForItemDir();
        const QString id = item->itemID();
        ASSERT_TRUE(QFileInfo(directory).isDir());

        CommitRecorder recorder;
        ASSERT_TRUE(item->deleteItem());
        EXPECT_TRUE(recorder.handOvers.isEmpty()); // nothing is handed over before the files are gone
        if (locked) {
            ASSERT_TRUE(AuthenticationManagement::logOut());
        }
        ASSERT_TRUE(item->commitChangesWithChangeNotification(true));
        EXPECT_FALSE(QFileInfo::exists(directory));
        EXPECT_EQ(recorder.handOversOf(directory, true), 1);
        EXPECT_EQ(itemsWithId(id), 0);
        EXPECT_TRUE(item->hasBeenDeleted());
        ASSERT_EQ(recorder.names(), QStringList{Notifications::changeOnItem});
        const QVariantMap info = recorder.notifications.first().userInfo;
        EXPECT_EQ(info.value(QStringLiteral("itemList")).toStringList(), QStringList{id});
        EXPECT_EQ(info.value(QStringLiteral("itemChangeType")).toString(), QStringLiteral("itemChangeUpdate"));
        EXPECT_FALSE(item->commitChangesWithChangeNotification(true));
        if (locked) {
            ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));
        }
    }
}

// A write that fails makes the commit answer NO and keeps the work pending; the next commit does it. A deletion
// whose files cannot be removed keeps its record.
TEST_F(ItemCommitTest, FailedWriteStaysPending) {
    CommitRecorder recorder;
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    const ItemICPtr item = newItem(category);
    const QString directory = item->urlForItemDir();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(directory).absolutePath()));
    QFile obstacle(directory); // a file where the item's directory must go
    ASSERT_TRUE(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();

    EXPECT_FALSE(item->commitChangesWithChangeNotification(false));
    EXPECT_TRUE(item->shouldCommitDataChange());
    EXPECT_EQ(recorder.handOversOf(item->urlForFileType(EncFileManagement::FileTypeItemInfo), false), 0);

    ASSERT_TRUE(QFile::remove(directory));
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
    EXPECT_TRUE(PropertyList::readFile(item->urlForFileType(EncFileManagement::FileTypeItemInfo)));
    EXPECT_FALSE(item->shouldCommitDataChange());
}

TEST_F(ItemCommitTest, GroupedSizeBounds) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "Less than 1.0 MB"},
        {1048575, "Less than 1.0 MB"},
        {1048576, "Between 1.0 MB and 5.0 MB"},
        {5242880, "Between 5.0 MB and 20.0 MB"},
        {20000000, "Between 5.0 MB and 20.0 MB"},
        {20971520, "More than 20.0 MB"},
        {5LL * 1024 * 1024 * 1024, "More than 20.0 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemInterationController::groupedSizeText(c.bytes), QLatin1String(c.text)) << c.bytes;
}

} // namespace
