/*
 * Checks the rows offered for choosing localisations and the record of a custom storage directory.
 * The rows take their checked state from the "Localizations" list in the shared defaults and write
 * changes straight back to it. The directory tests go through the shared
 * CustomContextSettingManager, which is dropped before and after each test along with the shared
 * locale manager, so that no test sees an instance left by another.
 */
#include "store/stores/CustomContextSettingManager.h"
#include "store/resources/LocaleManager.h"
#include "store/resources/LocalizationCellData.h"

#include "common/TestSupport.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LocalizationPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US")));
        CustomContextSettingManager::resetSharedInstance();
    }
    void TearDown() override {
        CustomContextSettingManager::resetSharedInstance();
        LocaleManager::resetSharedManager();
    }
    // Built before SetUp and destroyed after TearDown, so the shared instances are reset while
    // this home is still in place.
    testsupport::ScopedHome home;
};

TEST_F(LocalizationPaneTest, RowsLeaveOutAllAndEmptyGroupsAndSortByCountry) {
    UserDefaults::sharedInstance().setValue(QStringLiteral("Localizations"), QStringList{"G-ALL", "G-FR"});
    // Each entry holds a group, a country and a template count. ALL is dropped despite its 20
    // templates and IT because it has none. The order follows the displayed name: France comes
    // before Germany, whereas sorting by code would put DE before FR.
    const auto rows = LocalizationCellData::allLocalizationCellDatas({
        {QStringLiteral("G-ALL"), QStringLiteral("ALL"), 20},
        {QStringLiteral("G-FR"), QStringLiteral("FR"), 2},
        {QStringLiteral("G-DE"), QStringLiteral("DE"), 1},
        {QStringLiteral("G-IT"), QStringLiteral("IT"), 0},
    });
    // Fatal on purpose, since the checks below index both rows.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].countryName(), QStringLiteral("France"));
    EXPECT_TRUE(rows[0].checked());
    EXPECT_EQ(rows[0].countryIcon(), QStringLiteral("flag_fr.png"));
    EXPECT_EQ(rows[0].templatesCount().section(u' ', 0, 0), QStringLiteral("2"));
    EXPECT_EQ(rows[1].countryName(), QStringLiteral("Germany"));
    EXPECT_FALSE(rows[1].checked());
    EXPECT_EQ(rows[1].templatesCount(), QStringLiteral("1 template"));
}

TEST_F(LocalizationPaneTest, CheckingAppendsAndUncheckingRemovesAtOnce) {
    UserDefaults::sharedInstance().setValue(QStringLiteral("Localizations"), QStringList{"G-ALL", "G-DE"});
    auto row = LocalizationCellData::dataWithCountryName(QStringLiteral("Germany"), QStringLiteral("flag_de.png"), true,
                                                         QStringLiteral("G-DE"), 3);
    // Checking appends without looking for an existing entry, so G-DE is listed twice here.
    // Unchecking then removes both copies, and no separate save step is needed for either change.
    row.setChecked(true);
    EXPECT_EQ(UserDefaults::sharedInstance().value(QStringLiteral("Localizations")).toStringList(),
              (QStringList{"G-ALL", "G-DE", "G-DE"}));
    row.setChecked(false);
    EXPECT_EQ(UserDefaults::sharedInstance().value(QStringLiteral("Localizations")).toStringList(),
              QStringList{"G-ALL"});
}

TEST_F(LocalizationPaneTest, CustomDirectoryIsRecordedAndForgotten) {
    // This reference stays valid through the test because the shared instance is reset only in
    // TearDown.
    auto& manager = CustomContextSettingManager::sharedInstance();
    EXPECT_FALSE(manager.URLCustomDirectory().has_value());
    QTemporaryDir chosen;
    ASSERT_TRUE(chosen.isValid());
    // Naming a directory also creates RootUserDocument inside it, stores its absolute path under
    // the name and makes that name the current one.
    ASSERT_TRUE(manager.setCustomName(QStringLiteral("Work"), chosen.path()));
    EXPECT_TRUE(QFileInfo(chosen.filePath(QStringLiteral("RootUserDocument"))).isDir());
    EXPECT_EQ(manager.URLCustomDirectory().value_or(QString()), QFileInfo(chosen.path()).absoluteFilePath());
    EXPECT_EQ(manager.getCustomContextName(), QStringLiteral("Work"));
    EXPECT_EQ(manager.getCustomContexts().value(QStringLiteral("Work")).toString(),
              QFileInfo(chosen.path()).absoluteFilePath());

    // A directory that does not exist is refused.
    EXPECT_FALSE(manager.setURLCustomDirectory(chosen.filePath(QStringLiteral("missing"))));
    // "Work" is the current name, so deleting it must empty the current name and path as well as
    // the list of contexts.
    manager.deleteCustomName(QStringLiteral("Work"));
    EXPECT_TRUE(manager.getCustomContexts().isEmpty());
    EXPECT_TRUE(manager.getCustomContextName().isEmpty());
    EXPECT_TRUE(manager.getCustomContextPath().isEmpty());

    // The flag can be turned on with no custom context recorded.
    manager.setIsCustomActivated(true);
    EXPECT_TRUE(manager.isCustomActivated());
}

} // namespace
