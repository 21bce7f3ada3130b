#include "ModelFixture.h"

#include "model/pictures/ItemICThumbnail.h"
#include "model/pictures/ItemStatusManager.h"
#include "store/errors/EncryptionError.h"

#include <QMap>

namespace {

class ItemStateTest : public ModelFixture {
protected:
    CatICPtr smartView(int type) {
        const CatICPtr view = CategoryInteractionController::CatICNewinMoc(moc_, 9.0);
        (void)view->coreDataCategory()->setValue(QStringLiteral("is_smartview"), true);
        (void)view->coreDataCategory()->setValue(QStringLiteral("smartview_type"), type);
        save();
        return view;
    }
};

// Tokens of a query and what each records on one item: a favourite web account titled "My Bank" in the category
// "Bank accounts", with "bank" once in its fields.
TEST_F(ItemStateTest, SearchTokens) {
    const CatICPtr category = makeCategory(QStringLiteral("Bank accounts"));
    const ItemICPtr item = makeWebAccount(category);
    ASSERT_TRUE(item->setTitle(QStringLiteral("My Bank")));
    ASSERT_TRUE(item->setValueForFieldName(QStringLiteral("bank-login"), QStringLiteral("Username")));
    ASSERT_TRUE(item->setFavorite(true));
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));

    using Found = QMap<QString, int>;
    const struct {
        const char* query;
        Found expected;
    } cases[] = {
        {"bank", {{"bank", 1}}},
        {"bank account", {{"bank", 2}}},
        {"bank ", {{"bank", 2}}}, // a trailing blank makes two pieces: occurrences are counted
        {"favorite:yes", {{"favorite:yes", 1}}},
        {"favorite:YES", {{"favorite:yes", 1}}},
        {"favorite:no", {}},
        {"favorite:maybe", {}},
        {"*", {{"*", 1}}},
        {"cat:bankaccounts", {{"cat:bankaccounts", 1}}},
        {"cat:travel", {}},
        {"kind:pdf", {}},
        {"kind:", {}},
        {"bank bank", {{"bank", 2}}}, // a token twice is recorded once
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(item->fullTextSearchWithString(QLatin1String(c.query)), c.expected) << c.query;
}

// Dropping an item between neighbours gives it the midpoint of the order its list sorts by.
TEST_F(ItemStateTest, ReorderMidpoint) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    QList<ItemICPtr> items;
    for (const double order : {2.0, 3.0, 4.0, 7.6}) {
        items.append(makeWebAccount(category));
        items.last()->setOrder(order);
        ASSERT_TRUE(items.last()->commitChangesWithChangeNotification(false));
    }
    const ItemICPtr moved = makeWebAccount(category);
    const struct {
        int previous; // index in items, -1 none
        int next;
        double expected;
    } cases[] = {
        {1, 2, 3.5}, {-1, 0, 1.0}, {3, -1, 7.8}, // the highest whole order is 7, plus 1
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(moved->reorderWithPreviousItemIC(c.previous < 0 ? nullptr : items[c.previous],
                                                     c.next < 0 ? nullptr : items[c.next], category));
        EXPECT_DOUBLE_EQ(moved->order(), c.expected);
    }

    // The favourites view changes only the favourites order; a search result list keeps every order.
    const double order = moved->order();
    const CatICPtr favorites = smartView(CategoryInteractionController::Favorites);
    items[0]->setFavoriteOrder(10.0);
    items[1]->setFavoriteOrder(11.0);
    ASSERT_TRUE(moved->reorderWithPreviousItemIC(items[0], items[1], favorites));
    EXPECT_DOUBLE_EQ(moved->favoriteOrder(), 10.5);
    EXPECT_DOUBLE_EQ(moved->order(), order);
    const CatICPtr search = smartView(CategoryInteractionController::Search);
    EXPECT_FALSE(moved->reorderWithPreviousItemIC(items[0], items[1], search));
    EXPECT_DOUBLE_EQ(moved->favoriteOrder(), 10.5);
}

// No favourite mark in a category with its own passcode.
TEST_F(ItemStateTest, FavoriteRefusedInProtectedCategory) {
    const CatICPtr category = makeCategory(QStringLiteral("Secret"));
    const ItemICPtr item = makeWebAccount(category);
    category->setDoubleProtected(true);
    ASSERT_TRUE(category->commitChangesWithChangeNotification(false));
    EXPECT_FALSE(item->setFavorite(true));
    EXPECT_FALSE(item->isFavorite());
}

// Grouping texts of the creation date.
TEST_F(ItemStateTest, CreationDateGroups) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        QDateTime date;
        const char* text;
    } cases[] = {
        {now, "Created today"},
        {now.addDays(-1), "Created yesteday"},
        {now.addYears(-2), "Created more than a year ago"},
        {now.addDays(3), "Created more than a year ago"}, // a date to come belongs to no recent period
    };
    for (const auto& c : cases) {
        (void)item->dbItem()->setValue(QStringLiteral("CREATED_DATE"), c.date);
        EXPECT_EQ(item->lastGroupedCreationDate(), QLatin1String(c.text)) << c.date.toString().toStdString();
    }
    (void)item->dbItem()->setValue(QStringLiteral("CREATED_DATE"), QVariant());
    EXPECT_EQ(item->lastGroupedCreationDate(), QString(""));

    // A commit stamps the modification date.
    item->setOrder(3.0);
    ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
    EXPECT_EQ(item->lastModificationDate(), QStringLiteral("Modified today"));
    EXPECT_EQ(item->lastGroupedModificationDate(), QStringLiteral("Modified today"));
    EXPECT_TRUE(item->modifiedDateLocalized()->startsWith(QStringLiteral("Modified: ")));
    EXPECT_FALSE(item->needUserToAuthenticate());
}

} // namespace

// Whether an item opens, and why not: its own key, another device's key in a watched store, a locked safe.
TEST_F(ItemStateTest, OpeningNeedsTheKeyAndSaysWhy) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    const ItemICPtr item = makeWebAccount(category);
    Error error;
    EXPECT_TRUE(item->canItemBeOpen(&error));
    EXPECT_TRUE(error.isNull());
    EXPECT_TRUE(item->canItemBeDeleted());

    const ManagedObjectPtr record = item->dbItem();
    ASSERT_TRUE(record->setValue(QStringLiteral("ENCRYPT_DEVICE"), CryptoHelper::getUUID()));
    const ItemICPtr foreign = ItemInterationController::ItemInterationControllerWithItem(record);
    EXPECT_FALSE(foreign->canItemBeOpen(&error));
    EXPECT_EQ(error.code(), 2); // authenticate the store that holds the key
    Error kept = EncryptionError::errorDocumentFileIsMissing();
    EXPECT_TRUE(foreign->errorMissingKey(&kept));
    EXPECT_EQ(kept.code(), 5); // an error already there is kept

    ASSERT_TRUE(record->setValue(QStringLiteral("ENCRYPT_DEVICE"), CryptoHelper::getDeviceID()));
    ASSERT_TRUE(AuthenticationManagement::logOut());
    const ItemICPtr locked = ItemInterationController::ItemInterationControllerWithItem(record);
    error = Error();
    EXPECT_FALSE(locked->canItemBeOpen(&error));
    EXPECT_EQ(error.code(), 4);
}

namespace {

// The badge of each synchronisation state is a shipped picture, distinct from the others; up to date shows none.
TEST_F(ItemStateTest, SynchronisationBadgeFollowsTheItemsState) {
    struct Reporting : SyncServices {
        int status = 100;
        [[nodiscard]] int dropboxStatusForItem(const QString&) const override { return status; }
    };
    auto sync = std::make_shared<Reporting>();
    SyncServices::setInstance(sync);
    local_->setIsInSynch(true);
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    QList<QImage> badges;
    for (const int status : {31, 32, 33, 34, 40}) {
        SCOPED_TRACE(status);
        sync->status = status;
        const QImage badge = item->iCloudStatusIcon();
        EXPECT_FALSE(badge.isNull());
        EXPECT_FALSE(badges.contains(badge));
        badges.append(badge);
    }
    sync->status = 100;
    EXPECT_TRUE(item->iCloudStatusIcon().isNull());
    local_->setIsInSynch(false);
}

// A category may be deleted, changed or moved when every item may; an item whose pictures are being made holds up
// only the deletion. Smart views refuse all three, even empty.
TEST_F(ItemStateTest, CategoryChecksFollowItsItems) {
    const CatICPtr view = smartView(1);
    EXPECT_FALSE(view->canBeDeleted());
    EXPECT_FALSE(view->canBeUpdated());
    EXPECT_FALSE(view->canBeMoved());

    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    EXPECT_TRUE(category->canBeDeleted());
    const ItemICPtr item = makeWebAccount(category);
    EXPECT_FALSE(item->thumbnailNeedActivityInProgress());
    EXPECT_TRUE(category->canBeDeleted());

    // Queued with nothing running, the item is the one being generated until the event loop runs.
    ItemStatusManager::sharedInstance().queueItemForThumbnailGeneration(ItemICThumbnail::forItem(item));
    EXPECT_TRUE(item->thumbnailNeedActivityInProgress());
    EXPECT_FALSE(category->canBeDeleted());
    EXPECT_TRUE(category->canBeUpdated());
    EXPECT_TRUE(category->canBeMoved());
    ItemStatusManager::sharedInstance().resetQueueForItemThumbnailGeneration();
    EXPECT_TRUE(category->canBeDeleted());
    ItemStatusManager::setSharedInstance(nullptr);
}

} // namespace
