#include "BrowserFixture.h"

#include "browser/list/ItemListModel.h"
#include "browser/search/ItemSearch.h"
#include "model/services/ModelServicesProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

#include <QItemSelectionModel>

#include <functional>

namespace {

// The rows of a list hold records: a row's controller is made only when something reads the row, and then it is
// the controller of that row's record, kept for the next reads and across a merge.
class ItemListLazyRowsTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        ModelServicesProvider::install();
        ASSERT_TRUE(ContextManagement::sharedInstance().managedObjectContextForType(
            ContextObjectFactory::fileContextSmartViews(), true));
        model_.setItemMaker([this](const ManagedObjectPtr& record) {
            ++made_;
            return ItemInterationController::ItemInterationControllerWithItem(record);
        });
    }
    void TearDown() override {
        ModelServices::setInstance(nullptr);
        BrowserFixture::TearDown();
    }

    ItemListModel model_;
    int made_ = 0;
};

TEST_F(ItemListLazyRowsTest, RowsMakeTheirControllerOnlyWhenRead) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr a = makeItem(bank, QStringLiteral("Alpha bank"), 1);
    const ItemICPtr b = makeItem(bank, QStringLiteral("Beta"), 2);
    const ItemICPtr c = makeItem(bank, QStringLiteral("Gamma bank"), 3);

    struct Case {
        const char* name;
        // Shows the list; answers the records its rows must hold, in order, and how many controllers the
        // showing itself may have made (rows it read on purpose).
        std::function<std::pair<QList<ManagedObjectPtr>, int>()> show;
    };
    const Case cases[] = {
        {"category",
         [&] {
             model_.setCategory(bank);
             return std::make_pair(QList<ManagedObjectPtr>{a->dbItem(), b->dbItem(), c->dbItem()}, 0);
         }},
        {"saved search",
         [&] {
             const CatICPtr view = CategoryInteractionController::CatICNewinMoc(
                 ContextManagement::sharedInstance().userSmartViewsManagedObjectContext(), 10);
             view->setName(QStringLiteral("Banks"));
             const ManagedObjectPtr& record = view->coreDataCategory();
             (void)record->setValue(QStringLiteral("is_smartview"), true);
             (void)record->setValue(QStringLiteral("smartview_type"), int(CategoryInteractionController::SavedSearch));
             (void)record->setValue(QStringLiteral("search_text"), QStringLiteral("bank"));
             EXPECT_TRUE(view->commitChangesWithChangeNotification(false));
             model_.setCategory(CategoryInteractionController::CategoryInteractionControllerWithCat(record));
             return std::make_pair(QList<ManagedObjectPtr>{a->dbItem(), c->dbItem()}, 0);
         }},
        {"search, a repeated id shown once",
         [&] {
             model_.setCategory(bank);
             const ItemICPtr copy = makeItem(bank, QStringLiteral("Alpha bank copy"), 4);
             (void)copy->dbItem()->setValue(QStringLiteral("ITEM_ID"), a->itemID());
             model_.setSearchActive(true);
             ItemSearch search;
             const QList<ManagedObjectPtr> candidates{a->dbItem(), b->dbItem(), copy->dbItem()};
             model_.showDistinctRecordsInGivenOrder(search.recordsAt(candidates, {2, 1, 0}));
             return std::make_pair(QList<ManagedObjectPtr>{copy->dbItem(), b->dbItem()}, 0);
         }},
        {"after a merge",
         [&] {
             model_.setCategory(bank);
             (void)model_.itemAt(1); // b's row read before the merge keeps its controller
             const ItemICPtr early = makeItem(bank, QStringLiteral("Early"), 0.5);
             model_.reload();
             return std::make_pair(QList<ManagedObjectPtr>{early->dbItem(), a->dbItem(), b->dbItem(), c->dbItem()}, 1);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        model_.setSearchActive(false);
        model_.clear();
        made_ = 0;
        const auto [expected, readOnPurpose] = test.show();
        ASSERT_EQ(model_.rowCount(), expected.size());
        EXPECT_EQ(made_, readOnPurpose);

        // Ids and selection by id come from the records alone.
        QItemSelectionModel selection(&model_);
        for (int row = 0; row < expected.size(); ++row) {
            const QString id = ItemSearch::itemIdOf(expected.at(row));
            EXPECT_EQ(model_.rowOfItemId(id), row);
            EXPECT_EQ(model_.index(row, 0).data(ItemListModel::ItemIdRole).toString(), id);
            selection.select(model_.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        EXPECT_EQ(selection.selectedRows().size(), expected.size());
        EXPECT_EQ(made_, readOnPurpose);

        // Reading a row gives its record's controller, once; the next reads of the row reuse it.
        for (int row = 0; row < expected.size(); ++row) {
            const ItemListModel::ItemPtr item = model_.itemAt(row);
            ASSERT_TRUE(item);
            EXPECT_EQ(item->dbItem(), expected.at(row));
            EXPECT_EQ(model_.index(row, 0).data().toString(), item->title().value_or(QString()));
            EXPECT_EQ(model_.index(row, 0).data(ItemListModel::ItemRole).value<ItemListModel::ItemPtr>(), item);
        }
        EXPECT_EQ(made_, int(expected.size()));
        EXPECT_EQ(model_.items().size(), expected.size());
        EXPECT_EQ(made_, int(expected.size()));
    }
}

// A record changed under an unread row (as an incoming change does) moves the row to its new place, still without
// making its controller.
TEST_F(ItemListLazyRowsTest, AnUnreadRowFollowsItsChangedRecord) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    QStringList ids;
    QList<ManagedObjectPtr> records;
    for (const char* title : {"A", "B", "C"}) {
        // No controller of these items stays alive to pass a change on.
        const ItemICPtr item = makeItem(bank, QLatin1String(title), double(ids.size() + 1));
        ids.append(item->itemID());
        records.append(item->dbItem());
    }
    model_.setCategory(bank);
    const auto shownIds = [this] {
        QStringList shown;
        for (int row = 0; row < model_.rowCount(); ++row) {
            shown.append(model_.index(row, 0).data(ItemListModel::ItemIdRole).toString());
        }
        return shown;
    };
    ASSERT_EQ(shownIds(), ids);

    ASSERT_TRUE(records.at(2)->setValue(QStringLiteral("ORDER"), 0.5));
    NotificationCenter::defaultCenter().post(Notifications::triggerKVOOnItem, QVariant(),
                                             {{Notifications::Key::itemID, ids.at(2)}});
    EXPECT_EQ(shownIds(), (QStringList{ids.at(2), ids.at(0), ids.at(1)}));
    EXPECT_EQ(made_, 0);
}

} // namespace
