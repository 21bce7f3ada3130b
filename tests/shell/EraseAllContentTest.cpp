/*
 * Checks erasing in two parts: the function that removes the stores through a callback and then
 * the settings, and the sheet that demands a typed word first. The result value tells a full erase
 * from a refusal and from settings that stayed.
 */
#include "ShellFixture.h"

#include "shell/logic/EraseAllContent.h"
#include "shell/windows/EraseAllConfirmation.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class EraseAllContentTest : public ShellFixture {
protected:
    // This setting serves as a marker: whether it is still there tells if the settings were
    // erased.
    EraseAllContentTest() { EXPECT_TRUE(UserDefaults::sharedInstance().setValue("idleTime", 120)); }
};

TEST_F(EraseAllContentTest, StoresGoBeforeTheSettings) {
    // Filled in inside the callback, the only moment at which the order of the two removals can be
    // seen.
    bool settingsThereWhileStoresWent = false;
    EXPECT_EQ(EraseAllContent::erase(
                  [&] { settingsThereWhileStoresWent = UserDefaults::sharedInstance().contains("idleTime"); }),
              EraseAllContent::Result::Erased);
    EXPECT_TRUE(settingsThereWhileStoresWent);
    EXPECT_FALSE(UserDefaults::sharedInstance().contains("idleTime"));
}

TEST_F(EraseAllContentTest, RefusedWhileBusyTouchesNothing) {
    manager().setIsAppInBatch(true);
    bool storesRemoved = false;
    EXPECT_EQ(EraseAllContent::erase([&] { storesRemoved = true; }), EraseAllContent::Result::RefusedWhileBusy);
    EXPECT_FALSE(storesRemoved);
    EXPECT_TRUE(UserDefaults::sharedInstance().contains("idleTime"));
    // Cleared again so that the busy state does not outlast the test.
    manager().setIsAppInBatch(false);
}

TEST_F(EraseAllContentTest, ASettingsFileThatCannotBeRewrittenIsReported) {
    const QString path = UserDefaults::sharedInstance().filePath();
    // A directory takes the place of the settings file, so writing a file under that name fails
    // whatever the user's permissions are.
    ASSERT_TRUE(QFile::rename(path, path + ".aside"));
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_EQ(EraseAllContent::erase([] {}), EraseAllContent::Result::SettingsKept);
    ASSERT_TRUE(QDir().rmdir(path));
}

TEST_F(EraseAllContentTest, TheSheetErasesOnlyAfterTheTypedWord) {
    EraseAllConfirmation sheet;
    sheet.show();
    QSignalSpy confirmed(&sheet, &EraseAllConfirmation::eraseConfirmed);
    EXPECT_TRUE(sheet.cancelButton()->isDefault());
    const struct {
        const char* typed;
        bool enabled;
    } cases[] = {{"", false}, {"ERAS", false}, {"erase", true}, {"  ERASE ", true}, {"ERASE!", false}};
    // Case and surrounding spaces do not matter, so "  ERASE " passes, but an extra character as
    // in "ERASE!" does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        sheet.confirmationField()->clear();
        QTest::keyClicks(sheet.confirmationField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet.eraseButton()->isEnabled(), c.enabled);
    }
    // Return goes to Cancel, never to the erase button.
    QTest::keyClick(sheet.confirmationField(), Qt::Key_Return);
    EXPECT_EQ(confirmed.count(), 0);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);

    // Return has rejected and closed the dialog, so it is shown again before the click.
    sheet.show();
    sheet.confirmationField()->setText("ERASE");
    QTest::mouseClick(sheet.eraseButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed.count(), 1);
}

} // namespace
