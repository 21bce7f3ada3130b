/*
 * Checks how the sections that group the categories are ordered, named, stored and collapsed. The
 * first two tests exercise plain calculations and need no store. The others run on StoreFixture
 * and drive SectionCategoryDataSource or a controller built from a section key, then read the
 * shared preferences to see what was written. A list that is merely answered can thus be told from
 * one that was also stored. Within a test the order of calls matters, because some calls write the
 * default list or change the stored one.
 */
#include "store/StoreFixture.h"

#include "model/outline/SectionCategoryDataSource.h"
#include "platform/UserDefaults.h"

namespace {

using Section = SectionCategoryInteractionController;

class SectionCategoryTest : public StoreFixture {
protected:
    UserDefaults& defaults() { return UserDefaults::sharedInstance(); }
    // Reads the raw preference without going through SectionCategoryDataSource, so looking at the
    // stored order can't itself upgrade it or fill in a default.
    QStringList storedOrder() {
        QStringList keys;
        for (const QVariant& key : defaults().arrayForKey("SectionCatOrder"))
            keys << key.toString();
        return keys;
    }
    // Reduces controllers to their keys in list order, so one comparison checks both which
    // sections are present and how they are sorted.
    static QStringList keysOf(const QList<SectionICPtr>& sections) {
        QStringList keys;
        for (const SectionICPtr& section : sections)
            keys << section->sectionKey();
        return keys;
    }
};

// Repaired orders are positive and strictly increasing, and a list that already is so stays
// unchanged. In {0, 0, 4, 6} the second zero becomes 2, halfway to 4, and the first becomes 1,
// halfway to 2. In {3, 3, 3} the last 3 stays, the first becomes 1.5 and the middle one 2.25,
// halfway between 1.5 and 3.
TEST(SectionOrders, RepairGivesZeroAndEqualOrdersPlacesOfTheirOwn) {
    const struct {
        QList<double> orders;
        QList<double> repaired;
    } cases[] = {
        {{0, 0, 4, 6}, {1, 2, 4, 6}},
        {{3, 3, 3}, {1.5, 2.25, 3}},
        {{0, 0}, {0.25, 0.5}},
        {{1, 2, 3}, {1, 2, 3}},
        {{0}, {0.5}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Section::repairedOrders(c.orders), c.repaired);
}

// Moves themselves are checked on real categories (OutlineTest); here, which neighbour is the closest.
TEST(SectionOrders, ClosestNeighbour) {
    // The arguments are a count and a position in it. The last of three has index 1 before it and
    // the first has index 1 after it; a single entry, or a position past the end, has no
    // neighbour.
    EXPECT_EQ(Section::closestIndex(3, 2), 1);
    EXPECT_EQ(Section::closestIndex(3, 0), 1);
    EXPECT_FALSE(Section::closestIndex(1, 0));
    EXPECT_FALSE(Section::closestIndex(3, 3));
}

TEST_F(SectionCategoryTest, NothingStoredShowsTheUserCategoriesThenTheSmartViews) {
    EXPECT_EQ(keysOf(SectionCategoryDataSource::visibleSections()),
              (QStringList{Section::CatSectionLocalName, Section::CatSectionSearchViews}));
    // This test wrote no list itself, so the default must have been stored by now. The whole list
    // is compared, including keys that the visible sections above leave out.
    EXPECT_EQ(storedOrder(), SectionCategoryDataSource::defaultSection());
    EXPECT_EQ(keysOf(SectionCategoryDataSource::visibleSectionsWithNoSearchView()),
              QStringList{Section::CatSectionLocalName});
    // These controllers are built from a key alone, so being first can't come from their place in
    // a list the caller holds.
    EXPECT_TRUE(Section(Section::CatSectionLocalName).isFirstSection());
    EXPECT_FALSE(Section(Section::CatSectionSearchViews).isFirstSection());
}

TEST_F(SectionCategoryTest, AShortStoredListIsAnsweredUpgradedAndNotStored) {
    const QStringList stored = {Section::CatSectionLocalName, Section::CatSectionSearchViews};
    ASSERT_TRUE(defaults().setValue("SectionCatOrder", stored));
    // The two stored keys keep their places and the missing ones are appended behind them, so an
    // order chosen by the user survives the upgrade.
    EXPECT_EQ(SectionCategoryDataSource::fullSectionList(),
              (QStringList{Section::CatSectionLocalName, Section::CatSectionSearchViews, Section::CatSectionConfigDB,
                           Section::CatSectionFakeName}));
    EXPECT_EQ(storedOrder(), stored);
    // The flag is worded as a negative: false keeps the smart views. The two keys added by the
    // upgrade give no visible section here.
    EXPECT_EQ(keysOf(SectionCategoryDataSource::SectionCategoryDataSourceWithNoSearchView(false)->sectionICs()),
              stored);
    // Unknown keys go.
    EXPECT_EQ(SectionCategoryDataSource::upgradeCurrentSectionListFromArray({"Old", Section::CatSectionSearchViews}),
              (QStringList{Section::CatSectionSearchViews, Section::CatSectionConfigDB, Section::CatSectionLocalName,
                           Section::CatSectionFakeName}));
}

TEST_F(SectionCategoryTest, TheDecoySafeShowsItsOwnSection) {
    // The state has to be set before the sections are requested, since the list is built from it:
    // the fake section then stands where the local one would.
    ContextManagement::sharedInstance().setFakeSafeState(true);
    const QList<SectionICPtr> sections = SectionCategoryDataSource::visibleSections();
    EXPECT_EQ(keysOf(sections), (QStringList{Section::CatSectionFakeName, Section::CatSectionSearchViews}));
    EXPECT_EQ(sections.first()->title(), QStringLiteral(".."));
}

TEST_F(SectionCategoryTest, SectionReorderAndStoredListOnFirstUse) {
    // With nothing stored the move works on the default list. Moving up lands before the target:
    // SearchViews goes from behind LocalName to just ahead of it, while ConfigDB stays first.
    SectionCategoryDataSource::changeOrderFromSection(Section::CatSectionSearchViews, Section::CatSectionLocalName);
    EXPECT_EQ(storedOrder(), (QStringList{Section::CatSectionConfigDB, Section::CatSectionSearchViews,
                                          Section::CatSectionLocalName, Section::CatSectionFakeName}));
    // Moving down lands after the target.
    SectionCategoryDataSource::changeOrderFromSection(Section::CatSectionConfigDB, Section::CatSectionLocalName);
    EXPECT_EQ(storedOrder(), (QStringList{Section::CatSectionSearchViews, Section::CatSectionLocalName,
                                          Section::CatSectionConfigDB, Section::CatSectionFakeName}));
    // An unknown source key is ignored, so the section that was first stays first.
    SectionCategoryDataSource::changeOrderFromSection("Unknown", Section::CatSectionLocalName);
    EXPECT_EQ(storedOrder().first(), Section::CatSectionSearchViews);
    EXPECT_EQ(SectionCategoryDataSource::indexOfSectionName("Unknown", storedOrder()), -1);

    // Removing the preference brings back the first-use state. The answer then has three keys,
    // without the fake section, and is stored as it stands.
    ASSERT_TRUE(defaults().removeObjectForKey("SectionCatOrder"));
    EXPECT_EQ(SectionCategoryDataSource::getSectionListOrder(),
              (QStringList{Section::CatSectionConfigDB, Section::CatSectionLocalName, Section::CatSectionSearchViews}));
    EXPECT_EQ(storedOrder().size(), 3);
}

TEST_F(SectionCategoryTest, TitlesPicturesAndCollapseState) {
    const struct {
        QString key;
        QString title;
        QString icon;
        // Tells whether the section has a character in the icon font; the fake, configuration and
        // test sections have only a picture or nothing at all.
        bool glyph;
    } cases[] = {
        {Section::CatSectionLocalName, "CATEGORIES", "IconSectionCategory_iPad.png", true},
        {Section::CatSectionFakeName, "..", "IconCategory_Box.png", false},
        {Section::CatSectionConfigDB, "Config DB", "IconType_Generic.png", false},
        {Section::CatSectionTest, "Test section", "", false},
        {Section::CatSectionSearchViews, "Smart View", "IconSectionCategory_SmartView.png", true},
        {Section::CatSectionNotFound, "", "", false},
    };
    for (const auto& c : cases) {
        const Section section(c.key);
        EXPECT_EQ(section.title(), c.title) << c.key.toStdString();
        EXPECT_EQ(section.icon(), c.icon);
        EXPECT_EQ(section.iconForIcoMoon().isEmpty(), !c.glyph);
        // The two spaces are there even when the glyph or the title is empty, so the text for
        // CatSectionNotFound still ends with them.
        EXPECT_TRUE(section.titleWithIcon().endsWith("  " + c.title));
    }
    // The dark variant puts "-dark" ahead of the extension rather than at the end of the name.
    EXPECT_EQ(Section(Section::CatSectionFakeName).darkIcon(), QStringLiteral("IconCategory_Box-dark.png"));
    EXPECT_EQ(Section::nbCategoryNbItem(3, 12), QStringLiteral("3 categories,12 cards"));
    EXPECT_EQ(Section::SectionCategoryInteractionControllerWithSectionKey(QString()), nullptr);
    EXPECT_TRUE(Section(Section::CatSectionTest).isEqual(Section(Section::CatSectionTest)));

    Section views(Section::CatSectionSearchViews);
    EXPECT_FALSE(views.isCollapsed());
    views.setCollapsed(true);
    // The flag is stored per section under this exact spelling. Changing the prefix would make
    // states saved earlier unreadable.
    EXPECT_TRUE(defaults().boolForKey("isSectionCollasped-CatSectionSearchViews"));
    // A second controller for the same key sees the change, so the state lives in the preferences
    // and not in the object.
    EXPECT_TRUE(Section(Section::CatSectionSearchViews).isCollapsed());
    EXPECT_FALSE(Section(Section::CatSectionLocalName).isCollapsed());
}

} // namespace
