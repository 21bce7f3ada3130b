/*
 * Checks the display modes that the factory provides: their sorting, grouping and masking rules,
 * their families, and the choice of the current mode from the user defaults. A mode's title serves
 * as its unique id, and the same id is used for comparison, for lookup and for the stored setting.
 * A change to a title therefore affects all three.
 */
#include "common/TestSupport.h"
#include "model/outline/DisplayModeFactory.h"
#include "model/outline/DisplayModeFamily.h"
#include "model/outline/ListDisplayMode.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

using Sort = DisplayMode::SortDescriptor;

// Keeps the order of the modes, so comparing the result with a list checks order as well as
// content.
QStringList ids(const QList<DisplayModePtr>& modes) {
    QStringList out;
    for (const DisplayModePtr& mode : modes)
        out << mode->uniqueID();
    return out;
}

// Rules every mode keeps, whatever its keys: a list that shows a secret masks it (and masks nothing else); the
// user-ordered views keep favourites in their own order while every other mode sorts them like the main list;
// only lists group; a mode is known by its title.
TEST(DisplayModeTest, EveryModeKeepsTheRulesOfItsKind) {
    // The list is written out by hand and also holds modes that availableDisplayMode() does not
    // offer. A new mode must be added here to be covered.
    const QList<DisplayModePtr> all{DisplayModeFactory::thumbnail(),        DisplayModeFactory::list(),
                                    DisplayModeFactory::fullScreen(),       DisplayModeFactory::alphabeticalList(),
                                    DisplayModeFactory::dashboardHistory(), DisplayModeFactory::dashboardSecurity(),
                                    DisplayModeFactory::dashboardLogins(),  DisplayModeFactory::dashboardCreationDate(),
                                    DisplayModeFactory::dashboardItemSize()};
    // Taken from the standard family, so a mode that joins that family is at once held to the
    // rules for user-ordered views.
    const QStringList userOrdered = ids(DisplayModeFactory::standardFamily()->displayModes());
    const QStringList secrets{QStringLiteral("mainPassword")};
    int secured = 0;
    for (const DisplayModePtr& mode : all) {
        SCOPED_TRACE(mode->uniqueID().toStdString());
        EXPECT_EQ(mode->displayModeTitle(), mode->uniqueID());
        EXPECT_FALSE(mode->displayModeDescription().isEmpty());
        // The cast gives null for other classes. The next check works both ways: a mode of type
        // List must be a ListDisplayMode, and a ListDisplayMode must have that type.
        const auto* list = dynamic_cast<const ListDisplayMode*>(mode.get());
        EXPECT_EQ(list != nullptr, mode->type() == DisplayMode::List);
        if (!list) {
            EXPECT_TRUE(mode->groupingKey().isEmpty());
        } else {
            const bool showsSecret = secrets.contains(list->secondaryInformationKey());
            EXPECT_EQ(list->isSecondaryInformationSecured(), showsSecret);
            secured += showsSecret ? 1 : 0;
        }
        if (userOrdered.contains(mode->uniqueID())) {
            EXPECT_EQ(mode->sortingDescriptor(), (Sort{"order", true}));
            EXPECT_EQ(mode->sortingFavoriteDescriptor(), (Sort{"favoriteOrder", true}));
        } else {
            // Covers modes with no favourite order of their own; they must not use "order" either,
            // since that key belongs to the user-ordered views.
            EXPECT_EQ(mode->sortingFavoriteDescriptor(), mode->sortingDescriptor());
            EXPECT_NE(mode->sortingDescriptor().key, QStringLiteral("order"));
        }
    }
    EXPECT_EQ(secured, 1); // the password-strength list is the one that shows passwords
    // Two modes share the title "Historical" and therefore compare equal.
    EXPECT_TRUE(DisplayModeFactory::dashboardCreationDate()->isEqual(*DisplayModeFactory::dashboardHistory()));
    EXPECT_FALSE(DisplayModeFactory::list()->isEqual(*DisplayModeFactory::thumbnail()));
}

TEST(DisplayModeTest, AModeWithoutSortingSortsByTitle) {
    const DisplayModePtr mode = DisplayMode::displayModeWithTitle("Custom", "x.png", DisplayMode::List);
    EXPECT_EQ(mode->sortingDescriptor(), (Sort{"title", true}));
    EXPECT_EQ(mode->sortingFavoriteDescriptor(), (Sort{"title", true}));
    // No favourite sorting was set, so it follows the main one even when that changes later: first
    // title ascending, then order descending.
    mode->setSortingDescriptor({"order", false});
    EXPECT_EQ(mode->sortingFavoriteDescriptor(), (Sort{"order", false}));
}

TEST(DisplayModeTest, FamiliesAndAvailableModes) {
    const QList<DisplayModeFamilyPtr> families = DisplayModeFactory::availableFamilies();
    ASSERT_EQ(families.size(), 2);
    EXPECT_EQ(families[0]->title(), QStringLiteral("User-ordered views"));
    EXPECT_EQ(families[1]->title(), QStringLiteral("Other lists"));
    // The order counts here: the modes of the first family come before the other lists.
    EXPECT_EQ(ids(DisplayModeFactory::availableDisplayMode()),
              (QStringList{"Thumbnails", "List", "Diaporama", "Alphabetical", "Historical", "Password strength",
                           "Username"}));
    // Two modes bear this title, and the lookup must return the one sorted by last modification.
    EXPECT_EQ(DisplayModeFactory::displayModeWithUniqueID("Historical")->sortingDescriptor().key,
              QStringLiteral("lastModifDate"));
    // An id that is not among the available modes, or a null one, gives a null pointer and not a
    // default; the fallback belongs to currentDisplayMode().
    EXPECT_EQ(DisplayModeFactory::displayModeWithUniqueID("Size"), nullptr);
    EXPECT_EQ(DisplayModeFactory::displayModeWithUniqueID(QString()), nullptr);
}

TEST(DisplayModeTest, CurrentModeAndItsFallBacks) {
    // Set up before the defaults are first used, because the test writes to them.
    testsupport::ScopedHome home;
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // A stored id that is available wins, whatever the flag says: "Username" with true stays
    // "Username". Otherwise the flag decides: "Size" with true gives "List", and "Size" without a
    // flag gives "Thumbnails".
    const struct {
        QVariant displayModeID;
        QVariant isListMode;
        QString expected;
    } cases[] = {
        {{}, {}, "Thumbnails"}, {{}, true, "List"},         {"Historical", {}, "Historical"},
        {"Size", true, "List"}, {"Size", {}, "Thumbnails"}, {"Username", true, "Username"},
    };
    for (const auto& c : cases) {
        // Both keys are written in each pass, also when the value is empty, so nothing is left
        // over from the case before.
        ASSERT_TRUE(defaults.setValue("displayModeID", c.displayModeID));
        ASSERT_TRUE(defaults.setValue("isListMode", c.isListMode));
        EXPECT_EQ(DisplayModeFactory::currentDisplayMode()->uniqueID(), c.expected)
            << c.displayModeID.toString().toStdString();
    }
    // The setter is checked twice: through the raw stored title, and by reading the mode back
    // through the factory.
    DisplayModeFactory::setCurrentDisplayMode(DisplayModeFactory::dashboardSecurity());
    EXPECT_EQ(defaults.stringForKey("displayModeID"), QStringLiteral("Password strength"));
    EXPECT_EQ(DisplayModeFactory::currentDisplayMode()->type(), DisplayMode::List);
}

} // namespace
