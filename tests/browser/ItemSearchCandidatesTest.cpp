#include "BrowserFixture.h"

#include "browser/search/ItemSearch.h"

namespace {

using ItemSearchCandidatesTest = BrowserFixture;

// A search over every category reads each category's items in their saved order and interleaves them into one
// list by that order; equal orders keep the order in which the records were made.
TEST_F(ItemSearchCandidatesTest, EveryCategoryInOneSavedOrder) {
    struct Case {
        const char* name;
        QList<QList<double>> ordersPerCategory;
        QStringList expected; // titles are "<category><order>"
    };
    const Case cases[] = {
        {"nothing", {{}}, {}},
        {"one category", {{1, 2, 3}}, {"a1", "a2", "a3"}},
        {"interleaved runs", {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}, {"a1", "b2", "c3", "a4", "b5", "c6", "a7", "b8", "c9"}},
        {"uneven runs and ties", {{5}, {1, 2, 5, 6}, {0.5}}, {"c0.5", "b1", "b2", "a5", "b5", "b6"}},
    };
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QStringList titles;
        for (qsizetype c = 0; c < test.ordersPerCategory.size(); ++c) {
            const QString letter = QString(QChar(char16_t(u'a' + c)));
            const CatICPtr category = makeCategory(QStringLiteral("Case %1 %2").arg(round).arg(letter), double(c + 1));
            for (const double order : test.ordersPerCategory.at(c)) {
                (void)makeItem(category, letter + QString::number(order), order);
            }
        }
        const QList<ManagedObjectPtr> candidates = ItemSearch::allCandidates();
        ASSERT_EQ(candidates.size(), test.expected.size());
        for (const ManagedObjectPtr& record : candidates) {
            titles.append(
                ItemInterationController::ItemInterationControllerWithItem(record)->title().value_or(QString()));
        }
        EXPECT_EQ(titles, test.expected);
        // The next case starts from an empty store.
        for (const ManagedObjectPtr& record : candidates) {
            const ItemICPtr item = ItemInterationController::ItemInterationControllerWithItem(record);
            ASSERT_TRUE(item->deleteItem());
            ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
        }
        ++round;
    }
}

} // namespace
