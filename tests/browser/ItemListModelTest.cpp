#include "BrowserFixture.h"

#include "browser/list/ItemListModel.h"
#include "browser/list/OrderingModel.h"
#include "browser/search/ItemSearch.h"
#include "model/text/iconFont.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/services/SyncServices.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>

namespace {

class ItemListModelTest : public BrowserFixture {
protected:
    QStringList titles() const {
        QStringList result;
        for (int row = 0; row < model_->rowCount(); ++row) {
            result.append(model_->index(row, 0).data().toString());
        }
        return result;
    }
    std::unique_ptr<ItemListModel> model_ = std::make_unique<ItemListModel>();
    QAbstractItemModelTester tester_{model_.get(), QAbstractItemModelTester::FailureReportingMode::Warning};
};

// Merging again matches rows by item id: rows that stay keep their selection, gone items leave, new ones come in
// at their sorted place.
TEST_F(ItemListModelTest, MergeMatchesByItemIdAndKeepsTheSelection) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    const ItemICPtr a = makeItem(bank, QStringLiteral("A"), 1);
    const ItemICPtr b = makeItem(bank, QStringLiteral("B"), 2);
    const ItemICPtr c = makeItem(bank, QStringLiteral("C"), 3);
    model_->setCategory(bank);
    ASSERT_EQ(titles(), (QStringList{"A", "B", "C"}));

    QItemSelectionModel selection(model_.get());
    selection.select(model_->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Fresh controllers over the same records (as every query gives) must not duplicate rows.
    const ItemICPtr d = makeItem(bank, QStringLiteral("D"), 0.5);
    QList<ItemICPtr> again = {ItemInterationController::ItemInterationControllerWithItem(c->dbItem()), d,
                              ItemInterationController::ItemInterationControllerWithItem(a->dbItem())};
    model_->mergeItems(again);
    EXPECT_EQ(titles(), (QStringList{"D", "A", "C"}));
    const QModelIndexList selected = selection.selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().data().toString(), "C");
    EXPECT_EQ(model_->rowOfItemId(b->itemID()), -1);
}

// Rows whose items are gone leave a run of neighbours at a time, whatever their number, and the rows that stay
// keep their order and selection.
TEST_F(ItemListModelTest, GoneRowsLeaveOneRunAtATime) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    QList<ItemICPtr> items;
    for (const char* title : {"A", "B", "C", "D", "E", "F", "G", "H"}) {
        items.append(makeItem(bank, QLatin1String(title), double(items.size() + 1)));
    }
    model_->setCategory(bank);
    ASSERT_EQ(titles(), (QStringList{"A", "B", "C", "D", "E", "F", "G", "H"}));
    QItemSelectionModel selection(model_.get());
    for (const int row : {2, 5}) {
        selection.select(model_->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QSignalSpy removed(model_.get(), &QAbstractItemModel::rowsRemoved);
    model_->mergeItems({items[1], items[2], items[5]});
    EXPECT_EQ(titles(), (QStringList{"B", "C", "F"}));
    QList<std::pair<int, int>> runs;
    for (const QList<QVariant>& signal : removed) {
        runs.append({signal.at(1).toInt(), signal.at(2).toInt()});
    }
    EXPECT_EQ(runs, (QList<std::pair<int, int>>{{6, 7}, {3, 4}, {0, 0}}));
    QStringList selected;
    for (const QModelIndex& index : selection.selectedRows()) {
        selected.append(index.data().toString());
    }
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"C", "F"}));
    EXPECT_EQ(model_->rowOfItemId(items[5]->itemID()), 2);

    model_->mergeItems({});
    EXPECT_EQ(model_->rowCount(), 0);
}

// The list modes sort by the ordering model; "apple" and "Apple" sort together, whatever their case.
TEST_F(ItemListModelTest, SortsByTheChosenKeyIgnoringCase) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    makeItem(bank, QStringLiteral("banana"), 1);
    makeItem(bank, QStringLiteral("Apple"), 2);
    makeItem(bank, QStringLiteral("cherry"), 3);
    makeItem(bank, QStringLiteral("apple"), 4);
    model_->setCategory(bank);
    EXPECT_EQ(titles(), (QStringList{"banana", "Apple", "cherry", "apple"}));
    model_->setSortKey(QStringLiteral("title"), true);
    const QStringList ascending = titles();
    EXPECT_EQ(ascending.mid(0, 2).join(',').toLower(), "apple,apple");
    EXPECT_EQ(ascending.mid(2), (QStringList{"banana", "cherry"}));
    model_->setSortKey(QStringLiteral("title"), false);
    EXPECT_EQ(titles().first(), "cherry");
    model_->setSortKey(QStringLiteral("not a key"), true); // falls back to the user's order
    EXPECT_EQ(model_->sortKey(), "order");
    EXPECT_EQ(titles(), (QStringList{"banana", "Apple", "cherry", "apple"}));
}

// A list filled anew holds one row per item id (the first record met of an id keeps the row) and ends sorted by its
// key with equal values ordered by item id, whether the records come in that order already, in another, or from the
// store (which gives equal orders in the order the items were made).
TEST_F(ItemListModelTest, AFilledListHoldsEachIdOnceInSortedOrder) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    struct Made {
        const char* title;
        double order;
        const char* id; // chosen so that the ids do not follow the order in which the items are made
    };
    const Made made[] = {{"A", 1, "id-3"}, {"B", 2, "id-2"}, {"C", 2, "id-1"}, {"D", 3, "id-4"}, {"A copy", 4, "id-3"}};
    QHash<QString, ManagedObjectPtr> records;
    for (const Made& item : made) {
        const ItemICPtr made = makeItem(bank, QLatin1String(item.title), item.order);
        ASSERT_TRUE(made->dbItem()->setValue(QStringLiteral("ITEM_ID"), QLatin1String(item.id)));
        ASSERT_EQ(made->dbItem()->managedObjectContext()->save(), ManagedObjectContext::SaveResult::Saved);
        records.insert(QLatin1String(item.title), made->dbItem());
    }

    struct Case {
        const char* name;
        const char* key;
        bool ascending;
        QStringList given; // empty: the category's records, as the store gives them
        QStringList expected;
    };
    const Case cases[] = {
        {"from the store", "order", true, {}, {"A", "C", "B", "D"}},
        {"in order already", "order", true, {"A", "C", "B", "D"}, {"A", "C", "B", "D"}},
        {"equal orders not by id", "order", true, {"A", "B", "C", "D"}, {"A", "C", "B", "D"}},
        {"reversed", "order", true, {"D", "C", "B", "A"}, {"A", "C", "B", "D"}},
        {"an id met twice", "order", true, {"A copy", "B", "A", "C", "D"}, {"C", "B", "D", "A copy"}},
        {"descending", "order", false, {"A", "C", "B", "D"}, {"D", "C", "B", "A"}},
        {"by title", "title", true, {"D", "B", "A copy", "C", "A"}, {"A copy", "B", "C", "D"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        model_->setSortKey(QLatin1String(test.key), test.ascending);
        model_->clear();
        if (test.given.isEmpty()) {
            model_->setCategory(bank);
        } else {
            QList<ManagedObjectPtr> given;
            for (const QString& title : test.given) {
                given.append(records.value(title));
            }
            model_->mergeRecords(given);
        }
        EXPECT_EQ(titles(), test.expected);
        for (int row = 0; row < model_->rowCount(); ++row) {
            const QString id = model_->index(row, 0).data(ItemListModel::ItemIdRole).toString();
            EXPECT_EQ(id, ItemSearch::itemIdOf(records.value(test.expected.value(row))));
            EXPECT_EQ(model_->rowOfItemId(id), row);
        }
    }
}

// A category with its own passcode shows nothing and allows no command until the passcode is given.
TEST_F(ItemListModelTest, ALockedCategoryShowsNoItems) {
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"));
    makeItem(vault, QStringLiteral("Secret"), 1);
    vault->logOut();
    model_->setCategory(vault);
    EXPECT_TRUE(model_->isLocked());
    EXPECT_FALSE(model_->commandsAllowed());
    EXPECT_EQ(model_->rowCount(), 0);
    model_->mergeItems(vault->itemICInCategory()); // a refresh from elsewhere is refused too
    EXPECT_EQ(model_->rowCount(), 0);
    NotificationCenter::defaultCenter().post(
        Notifications::changeOnItem, {},
        {{Notifications::Key::itemChangeType, Notifications::ItemChangeType::itemChangeCreation},
         {Notifications::Key::catList, QStringList{vault->catID().value_or(QString())}}});
    EXPECT_EQ(model_->rowCount(), 0);

    ASSERT_TRUE(vault->authenticatePassword(QStringLiteral("1234")));
    model_->reload();
    EXPECT_FALSE(model_->isLocked());
    EXPECT_EQ(titles(), QStringList{"Secret"});
}

// Item changes announced for another category leave the list alone; a creation in the shown one comes in.
TEST_F(ItemListModelTest, ItemChangeNotificationsRefreshOnlyTheConcernedCategory) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    const CatICPtr mail = makeCategory(QStringLiteral("Mail"), 2);
    makeItem(bank, QStringLiteral("A"), 1);
    model_->setCategory(bank);
    QSignalSpy resets(model_.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model_.get(), &QAbstractItemModel::rowsInserted);
    const auto post = [](const CatICPtr& category) {
        NotificationCenter::defaultCenter().post(
            Notifications::changeOnItem, {},
            {{Notifications::Key::itemChangeType, Notifications::ItemChangeType::itemChangeCreation},
             {Notifications::Key::catList, QStringList{category->catID().value_or(QString())}}});
    };
    makeItem(mail, QStringLiteral("Elsewhere"), 1);
    post(mail);
    EXPECT_EQ(inserts.count(), 0);
    makeItem(bank, QStringLiteral("B"), 2);
    post(bank);
    EXPECT_EQ(titles(), (QStringList{"A", "B"}));
    EXPECT_EQ(resets.count(), 0); // merged, not rebuilt
}

// A row of a store in synchronisation carries the glyph of its item's state, none once up to date, and follows the
// state's announcement without the list being rebuilt.
TEST_F(ItemListModelTest, RowsCarryTheirSyncStateGlyph) {
    struct ListSyncStates : SyncServices {
        int status = 100;
        [[nodiscard]] int dropboxStatusForItem(const QString&) const override { return status; }
    };
    auto sync = std::make_shared<ListSyncStates>();
    SyncServices::setInstance(sync);
    local_->setIsInSynch(true);
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    const ItemICPtr a = makeItem(bank, QStringLiteral("A"), 1);
    model_->setCategory(bank);
    const QModelIndex row = model_->index(0, ItemListModel::TitleColumn);
    EXPECT_TRUE(row.data(ItemListModel::SyncStatusGlyphRole).toString().isEmpty());

    QSignalSpy changes(model_.get(), &QAbstractItemModel::dataChanged);
    sync->status = 34; // uploading
    NotificationCenter::defaultCenter().post(Notifications::StatusItemChanged, {},
                                             {{Notifications::Key::itemID, a->itemID()}});
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(row.data(ItemListModel::SyncStatusGlyphRole).toString(),
              iconFont::stringForIconName(QStringLiteral("icon-arrow-up")));
    sync->status = 40;
    EXPECT_EQ(row.data(ItemListModel::SyncStatusGlyphRole).toString(),
              iconFont::stringForIconName(QStringLiteral("icon-warning-sign")));

    local_->setIsInSynch(false); // a store that is not synchronised shows nothing, whatever is reported
    EXPECT_TRUE(row.data(ItemListModel::SyncStatusGlyphRole).toString().isEmpty());
    SyncServices::setInstance(nullptr);
}

// Results in a given order: a repeated id shows once, in its first place; rows that stay keep following their item
// after the list changed under them; every new list starts the views again, even the same one (the selection goes).
TEST_F(ItemListModelTest, ResultsInGivenOrderFollowTheirItems) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    const ItemICPtr a = makeItem(bank, QStringLiteral("A"), 1);
    const ItemICPtr b = makeItem(bank, QStringLiteral("B"), 2);
    const ItemICPtr c = makeItem(bank, QStringLiteral("C"), 3);
    model_->setCategory(bank);
    model_->setSearchActive(true);
    const ItemICPtr cAgain = ItemInterationController::ItemInterationControllerWithItem(c->dbItem());
    model_->showItemsInGivenOrder({c, a, cAgain, b});
    ASSERT_EQ(titles(), (QStringList{"C", "A", "B"}));
    const ItemICPtr shownC = model_->itemAt(0);
    model_->showItemsInGivenOrder({b, cAgain, a}); // a shown item keeps its row and controller
    ASSERT_EQ(titles(), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(model_->itemAt(1), shownC);
    model_->showItemsInGivenOrder({c, a, b});

    QItemSelectionModel selection(model_.get());
    selection.select(model_->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy resets(model_.get(), &QAbstractItemModel::modelReset);
    model_->showDistinctItemsInGivenOrder(model_->items());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_FALSE(selection.hasSelection());
    EXPECT_EQ(titles(), (QStringList{"C", "A", "B"}));

    model_->showDistinctItemsInGivenOrder({a, c});
    EXPECT_EQ(titles(), (QStringList{"A", "C"}));
    EXPECT_EQ(model_->rowOfItemId(b->itemID()), -1);
    EXPECT_EQ(model_->rowOfItemId(c->itemID()), 1);

    QSignalSpy changes(model_.get(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(c->setTitle(QStringLiteral("Cherry")));
    ASSERT_GE(changes.count(), 1);
    EXPECT_EQ(changes.first().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(titles(), (QStringList{"A", "Cherry"}));
    EXPECT_EQ(model_->index(1, 0).data(ItemListModel::SortValueRole), QVariant(3.0));
}

// An in-place title edit commits only a real change: an unchanged title would date the item anew.
TEST_F(ItemListModelTest, TitleEditsCommitOnlyChanges) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    const ItemICPtr item = makeItem(bank, QStringLiteral("<b>Bank</b>"), 1);
    model_->setCategory(bank);
    const QModelIndex title = model_->index(0, ItemListModel::TitleColumn);
    EXPECT_EQ(title.data().toString(), "<b>Bank</b>"); // plain text, as typed
    ASSERT_TRUE(model_->flags(title) & Qt::ItemIsEditable);
    EXPECT_FALSE(model_->flags(model_->index(0, ItemListModel::LoginColumn)) & Qt::ItemIsEditable);

    int commits = 0;
    const NotificationObserver observer = NotificationCenter::defaultCenter().addObserver(
        Notifications::changeOnItem, [&commits](const Notification&) { ++commits; });
    EXPECT_FALSE(model_->setData(title, QStringLiteral("<b>Bank</b>"), Qt::EditRole));
    EXPECT_EQ(commits, 0);

    EXPECT_TRUE(model_->setData(title, QStringLiteral("Savings"), Qt::EditRole));
    EXPECT_GE(commits, 1);
    EXPECT_EQ(title.data().toString(), "Savings");
    EXPECT_EQ(ItemInterationController::ItemInterationControllerWithItem(item->dbItem())->title(),
              QStringLiteral("Savings"));
}

} // namespace
