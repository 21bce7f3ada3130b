#include "ModelFixture.h"

#include "model/services/ModelServicesProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/services/ModelServices.h"
#include "store/stores/SearchIndex.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class SearchIndexTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        ModelServicesProvider::install();
    }
    void TearDown() override {
        SearchIndex::sharedInstance().wipe();
        ModelServicesProvider::uninstall();
        ModelFixture::TearDown();
    }

    // A web account with a title and field values, saved.
    ItemICPtr makeItem(const CatICPtr& category, const QString& title, const QMap<QString, QString>& fields,
                       bool favorite = false) {
        ItemICPtr item = makeWebAccount(category);
        EXPECT_TRUE(item->setTitle(title));
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            EXPECT_TRUE(item->setValueForFieldName(it.value(), it.key()));
        }
        if (favorite) {
            EXPECT_TRUE(item->setFavorite(true));
        }
        EXPECT_TRUE(item->commitChangesWithChangeNotification(true));
        return item;
    }

    static QStringList titles(const QList<ManagedObjectPtr>& items) {
        QStringList out;
        for (const ManagedObjectPtr& item : items)
            out << ItemInterationController::ItemInterationControllerWithItem(item)->title().value_or(QString());
        return out;
    }

    static QList<ManagedObjectPtr> search(const QString& text, const QList<ManagedObjectPtr>& items) {
        return ContextManagement::itemsMatchingSearchString(text, items);
    }

    // Starts the index and waits until it went through every item.
    static void buildIndex() {
        SearchIndex& index = SearchIndex::sharedInstance();
        index.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return index.isBuilt(); }, 5000));
    }
};

// The index answers every kind of query with the same items in the same order as each item's own matching.
TEST_F(SearchIndexTest, IndexedSearchRanksLikeTheItemsOwnMatching) {
    const CatICPtr web = makeCategory(QStringLiteral("Web"));
    const CatICPtr bank = makeCategory(QStringLiteral("Bank accounts"), 2.0);
    makeItem(web, QStringLiteral("Café Société"), {{QStringLiteral("Username"), QStringLiteral("marie")}});
    makeItem(web, QStringLiteral("CAFE de la gare"), {{QStringLiteral("Url"), QStringLiteral("cafe.example")}}, true);
    makeItem(bank, QStringLiteral("My bank"), {{QStringLiteral("Username"), QStringLiteral("café bank café")}});
    makeItem(bank, QStringLiteral("Ｂａｎｋ online"), {{QStringLiteral("addNote"), QStringLiteral("second Bank")}});
    makeItem(web, QStringLiteral("Mail"), {{QStringLiteral("Email"), QStringLiteral("x@mail.example")}});
    const QList<ManagedObjectPtr> items = ContextManagement::sharedInstance().getAllItems();
    ASSERT_EQ(items.size(), 5);

    const char* const queries[] = {
        "cafe",     "CAFÉ", "bank cafe", "café  bank", "bank ", "e",        "favorite:yes", "favorite:yes bank",
        "cat:bank", "*",    "kind:jpg",  "nothing",    "",      "ＢＡＮＫ", "bank bank"};
    QList<QStringList> expected;
    SearchIndex::sharedInstance().wipe(); // each item matched on its own, as without the index
    for (const char* query : queries)
        expected << titles(search(QString::fromUtf8(query), items));
    buildIndex();
    EXPECT_EQ(SearchIndex::sharedInstance().size(), 5);
    for (qsizetype i = 0; i < std::ssize(queries); ++i)
        EXPECT_EQ(titles(search(QString::fromUtf8(queries[i]), items)), expected[i]) << queries[i];

    // What the ranking itself gives: both keywords first, then the most matches, ties in list order.
    EXPECT_EQ(titles(search(QStringLiteral("bank cafe"), items)),
              (QStringList{QStringLiteral("My bank"), QStringLiteral("CAFE de la gare"),
                           QStringLiteral("Ｂａｎｋ online"), QStringLiteral("Café Société")}));
    EXPECT_EQ(expected[6], QStringList{QStringLiteral("CAFE de la gare")});
}

// The index reads each item's text straight from its records: the text must be the one the item's controller
// folds, for saved and unsaved values, accents, case and width.
TEST_F(SearchIndexTest, IndexedTextIsTheItemsOwnFoldedText) {
    const CatICPtr web = makeCategory(QStringLiteral("Web"));
    makeItem(web, QStringLiteral("Café Société"),
             {{QStringLiteral("Username"), QStringLiteral("Zoë MÜLLER")},
              {QStringLiteral("Url"), QStringLiteral("Straße.example")}});
    makeItem(web, QStringLiteral("Ｂａｎｋ ½"), {{QStringLiteral("addNote"), QStringLiteral("ÀÉÎõü second")}});
    const ItemICPtr unsaved = makeItem(web, QStringLiteral("Plain"), {});
    ASSERT_TRUE(unsaved->setValueForFieldName(QStringLiteral("Ωμέγα unsaved"), QStringLiteral("Username")));
    (void)makeWebAccount(web); // neither title nor values
    buildIndex();
    SearchIndex& index = SearchIndex::sharedInstance();
    const QList<ManagedObjectPtr> items = ContextManagement::sharedInstance().getAllItems();
    ASSERT_EQ(items.size(), 4);
    for (const ManagedObjectPtr& item : items) {
        const std::optional<QString> expected =
            ItemInterationController::ItemInterationControllerWithItem(item)->foldedSearchText();
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(ModelServices::instance()->searchableText(item), expected);
        const QString* kept = index.textFor(item);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, *expected);
    }
}

// Changes reach the index through the item notifications; locking overwrites and forgets everything.
TEST_F(SearchIndexTest, IndexFollowsItemChangesAndForgetsEverythingAtLock) {
    const CatICPtr web = makeCategory(QStringLiteral("Web"));
    const ItemICPtr item = makeItem(web, QStringLiteral("Old title"), {});
    const QList<ManagedObjectPtr> items{item->dbItem()};
    buildIndex();
    SearchIndex& index = SearchIndex::sharedInstance();
    EXPECT_EQ(search(QStringLiteral("old"), items).size(), 1);

    ASSERT_TRUE(item->setTitle(QStringLiteral("New title")));
    ASSERT_TRUE(item->commitChangesWithChangeNotification(true));
    EXPECT_TRUE(search(QStringLiteral("old"), items).isEmpty());
    EXPECT_EQ(search(QStringLiteral("new"), items).size(), 1);

    // A change announced without a commit of the item is read again too.
    ASSERT_TRUE(item->setValueForFieldName(QStringLiteral("quietly"), QStringLiteral("Username")));
    save();
    NotificationCenter::defaultCenter().post(Notifications::changeOnItem, {},
                                             {{Notifications::Key::itemList, QStringList{item->itemID()}}});
    EXPECT_EQ(search(QStringLiteral("quietly"), items).size(), 1);

    const QString* kept = index.textFor(item->dbItem());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->contains(QStringLiteral("new title")));
    ASSERT_TRUE(AuthenticationManagement::logOut());
    EXPECT_FALSE(index.isActive());
    EXPECT_EQ(index.size(), 0);

    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));
    EXPECT_TRUE(index.isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return index.isBuilt(); }, 5000));
    EXPECT_EQ(index.size(), 1);
}

// A search asks for the texts of the same list at every keystroke: the answer kept for it must follow saves made
// without any notification, unsaved changes, and a list changed since.
TEST_F(SearchIndexTest, TextsKeptForAListFollowSavesAndTheList) {
    const CatICPtr web = makeCategory(QStringLiteral("Web"));
    const ItemICPtr first = makeItem(web, QStringLiteral("Alpha"), {});
    const ItemICPtr second = makeItem(web, QStringLiteral("Beta"), {});
    buildIndex();
    QList<ManagedObjectPtr> items{first->dbItem()};
    ASSERT_EQ(search(QStringLiteral("alpha"), items).size(), 1);
    ASSERT_EQ(search(QStringLiteral("alpha"), items).size(), 1); // answered from what was kept

    // Saved quietly: nothing tells the index, but the store moved on.
    ASSERT_TRUE(first->setTitle(QStringLiteral("Gamma")));
    first->dbItem()->setValue(QStringLiteral("MODIFIED_DATE"), QDateTime::currentDateTimeUtc().addDays(1));
    save();
    EXPECT_TRUE(search(QStringLiteral("alpha"), items).isEmpty());
    EXPECT_EQ(search(QStringLiteral("gamma"), items).size(), 1);

    // Not saved yet: the unsaved title is what is searched.
    ASSERT_TRUE(first->setTitle(QStringLiteral("Delta")));
    first->dbItem()->setValue(QStringLiteral("MODIFIED_DATE"), QDateTime::currentDateTimeUtc().addDays(2));
    EXPECT_EQ(search(QStringLiteral("delta"), items).size(), 1);
    save();

    // The caller's list changed: replaced in place, then grown.
    items[0] = second->dbItem();
    EXPECT_TRUE(search(QStringLiteral("delta"), items).isEmpty());
    EXPECT_EQ(search(QStringLiteral("beta"), items).size(), 1);
    items.append(first->dbItem());
    EXPECT_EQ(search(QStringLiteral("delta"), items), QList<ManagedObjectPtr>{first->dbItem()});
}

} // namespace
