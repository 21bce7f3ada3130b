#include "common/TestSupport.h"
#include "model/outline/DisplayModeFactory.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

using Sort = DisplayMode::SortDescriptor;

QStringList ids(const QList<DisplayModePtr>& modes) {
    QStringList out;
    for (const DisplayModePtr& mode : modes)
        out << mode->uniqueID();
    return out;
}

TEST(DisplayModeTest, TheNineModes) {
    const struct {
        DisplayModePtr mode;
        QString id;
        int type;
        Sort sort;
        Sort favoriteSort;
        QString grouping;
        QString secondary; // "-" for a mode that is no list
        bool secured;
    } cases[] = {
        {DisplayModeFactory::thumbnail(), "Thumbnails", 0, {"order", true}, {"favoriteOrder", true}, "", "-", false},
        {DisplayModeFactory::list(), "List", 1, {"order", true}, {"favoriteOrder", true}, "", "", false},
        {DisplayModeFactory::fullScreen(), "Diaporama", 2, {"order", true}, {"favoriteOrder", true}, "", "-", false},
        {DisplayModeFactory::alphabeticalList(),
         "Alphabetical",
         1,
         {"title", true, true},
         {"title", true, true},
         "title",
         "",
         false},
        {DisplayModeFactory::dashboardHistory(),
         "Historical",
         1,
         {"lastModifDate", false},
         {"lastModifDate", false},
         "lastGroupedModificationDate",
         "lastModificationDateShortFormat",
         false},
        {DisplayModeFactory::dashboardSecurity(),
         "Password strength",
         1,
         {"mainPasswordSecurityLevel", false},
         {"mainPasswordSecurityLevel", false},
         "mainPasswordSecurityLevelDescription",
         "mainPassword",
         true},
        {DisplayModeFactory::dashboardLogins(),
         "Username",
         1,
         {"mainLogin", true},
         {"mainLogin", true},
         "mainLogin",
         "mainLogin",
         false},
        {DisplayModeFactory::dashboardCreationDate(),
         "Historical",
         1,
         {"creationDate", false},
         {"creationDate", false},
         "lastGroupedCreationDate",
         "lastCreationDateShortFormat",
         false},
        {DisplayModeFactory::dashboardItemSize(),
         "Size",
         1,
         {"fileSize", true},
         {"fileSize", true},
         "groupedItemSize",
         "itemSize",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(c.mode->uniqueID(), c.id);
        EXPECT_EQ(c.mode->displayModeTitle(), c.id);
        EXPECT_FALSE(c.mode->displayModeDescription().isEmpty());
        EXPECT_EQ(c.mode->type(), c.type);
        EXPECT_EQ(c.mode->sortingDescriptor(), c.sort);
        EXPECT_EQ(c.mode->sortingFavoriteDescriptor(), c.favoriteSort);
        EXPECT_EQ(c.mode->groupingKey(), c.grouping);
        const auto* list = dynamic_cast<const ListDisplayMode*>(c.mode.get());
        EXPECT_EQ(list == nullptr, c.secondary == "-");
        if (list) {
            EXPECT_EQ(list->secondaryInformationKey(), c.secondary);
            EXPECT_EQ(list->isSecondaryInformationSecured(), c.secured);
        }
    }
    // Two modes share the title "Historical" and therefore compare equal.
    EXPECT_TRUE(DisplayModeFactory::dashboardCreationDate()->isEqual(*DisplayModeFactory::dashboardHistory()));
    EXPECT_FALSE(DisplayModeFactory::list()->isEqual(*DisplayModeFactory::thumbnail()));
}

TEST(DisplayModeTest, AModeWithoutSortingSortsByTitle) {
    const DisplayModePtr mode = DisplayMode::displayModeWithTitle("Custom", "x.png", DisplayMode::List);
    EXPECT_EQ(mode->sortingDescriptor(), (Sort{"title", true}));
    EXPECT_EQ(mode->sortingFavoriteDescriptor(), (Sort{"title", true}));
    mode->setSortingDescriptor({"order", false});
    EXPECT_EQ(mode->sortingFavoriteDescriptor(), (Sort{"order", false}));
}

TEST(DisplayModeTest, FamiliesAndAvailableModes) {
    const QList<DisplayModeFamilyPtr> families = DisplayModeFactory::availableFamilies();
    ASSERT_EQ(families.size(), 2);
    EXPECT_EQ(families[0]->title(), QStringLiteral("User-ordered views"));
    EXPECT_EQ(families[1]->title(), QStringLiteral("Other lists"));
    EXPECT_EQ(ids(DisplayModeFactory::availableDisplayMode()),
              (QStringList{"Thumbnails", "List", "Diaporama", "Alphabetical", "Historical", "Password strength",
                           "Username"}));
    EXPECT_EQ(DisplayModeFactory::displayModeWithUniqueID("Historical")->sortingDescriptor().key,
              QStringLiteral("lastModifDate"));
    EXPECT_EQ(DisplayModeFactory::displayModeWithUniqueID("Size"), nullptr);
    EXPECT_EQ(DisplayModeFactory::displayModeWithUniqueID(QString()), nullptr);
}

TEST(DisplayModeTest, CurrentModeAndItsFallBacks) {
    testsupport::ScopedHome home;
    UserDefaults& defaults = UserDefaults::sharedInstance();
    const struct {
        QVariant displayModeID;
        QVariant isListMode;
        QString expected;
    } cases[] = {
        {{}, {}, "Thumbnails"}, {{}, true, "List"},         {"Historical", {}, "Historical"},
        {"Size", true, "List"}, {"Size", {}, "Thumbnails"}, {"Username", true, "Username"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(defaults.setValue("displayModeID", c.displayModeID));
        ASSERT_TRUE(defaults.setValue("isListMode", c.isListMode));
        EXPECT_EQ(DisplayModeFactory::currentDisplayMode()->uniqueID(), c.expected)
            << c.displayModeID.toString().toStdString();
    }
    DisplayModeFactory::setCurrentDisplayMode(DisplayModeFactory::dashboardSecurity());
    EXPECT_EQ(defaults.stringForKey("displayModeID"), QStringLiteral("Password strength"));
    EXPECT_EQ(DisplayModeFactory::currentDisplayMode()->type(), DisplayMode::List);
}

} // namespace
