#include "browser/list/ItemChangeDecision.h"

#include "platform/Notifications.h"

#include <gtest/gtest.h>

namespace {

using ItemChangeDecision::Action;
namespace T = Notifications::ItemChangeType;

// Change type x what is shown x search: the whole table the item list follows.
TEST(ItemChangeDecisionTest, Table) {
    const QString bank = QStringLiteral("bank");
    struct Case {
        QString type;
        QStringList changed;
        QString shownId;
        bool smart;
        int smartType;
        bool search;
        Action expected;
    };
    const Case cases[] = {
        // Created, or changed or removed by another device: the shown category merges when it is concerned.
        {T::itemChangeCreation, {bank}, bank, false, 0, false, Action::Merge},
        {T::itemChangeCreation, {bank}, bank, false, 0, true, Action::Search},
        {T::itemChangeCreation, {QStringLiteral("other")}, bank, false, 0, false, Action::Nothing},
        {T::itemChangeUpdateiCloud, {bank}, bank, false, 0, false, Action::Merge},
        {T::itemChangeDeleteiCloud, {}, bank, false, 0, false, Action::Nothing},
        {T::itemChangeCreation, {}, QString(), false, 0, false, Action::Nothing}, // no id is never a match
        // Smart views take every creation and remote change.
        {T::itemChangeCreation, {QStringLiteral("other")}, QString(), true, 2, false, Action::Merge},
        {T::itemChangeDeleteiCloud, {}, QString(), true, 6, true, Action::Search},
        // Local updates: ordinary categories, "All" and favourites follow the items' own signals.
        {T::itemChangeUpdate, {bank}, bank, false, 0, false, Action::Nothing},
        {T::itemChangeUpdate, {}, QString(), true, 2, false, Action::Nothing},
        {T::itemChangeUpdate, {}, QString(), true, 3, false, Action::Nothing},
        {T::itemChangeUpdate, {}, QString(), true, 4, false, Action::Rebuild},
        {T::itemChangeUpdate, {}, QString(), true, 6, false, Action::Rebuild},
        {T::itemChangeUpdate, {bank}, bank, false, 0, true, Action::Search},
        // A count refresh without a type, or an unknown type.
        {QString(), {bank}, bank, false, 0, false, Action::Nothing},
        {QStringLiteral("somethingElse"), {bank}, QString(), true, 6, true, Action::Nothing},
    };
    for (const Case& c : cases) {
        const Action got = ItemChangeDecision::decide(c.type, c.changed, {c.shownId, c.smart, c.smartType, c.search});
        EXPECT_EQ(int(got), int(c.expected))
            << c.type.toStdString() << " smart " << c.smart << " type " << c.smartType << " search " << c.search;
    }
}

} // namespace
