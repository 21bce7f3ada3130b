/*
 * Drives the welcome sheets, the help view and the credits sheet through the shared window
 * manager, with real mouse clicks and posted notifications. The welcome flow depends on flags in
 * the user defaults, which have to start unset: a prompt picks a sheet by them and Continue sets
 * them. After a prompt or a click the tests call settle() before reading the manager.
 */
#include "WizardFixture.h"

#include "shell/main/MainSplitController.h"
#include "shell/sheets/CreditsWindowController.h"
#include "shell/sheets/DropboxWelcomeWindowController.h"
#include "shell/sheets/HelpViewController.h"
#include "shell/sheets/ItemSharingWindowController.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QSplitter>

namespace {

using WelcomeSheetControllerTest = WizardFixture;

// After an unlock, the first welcome sheet not seen yet is shown, alone; Continue records it and closes it.
TEST_F(WelcomeSheetControllerTest, EachWelcomeSheetIsShownOnceAfterAnUnlock) {
    MainSplitController split;
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // The null string at the end stands for "no sheet": with both flags set, the third prompt must
    // show nothing, and the loop stops there.
    const QString expected[] = {QStringLiteral("DropboxWelcomeWindowController"),
                                QStringLiteral("ItemSharingWindowController"), QString()};
    for (const QString& name : expected) {
        split.promptInfoIfNecessary();
        settle();
        auto* sheet = qobject_cast<WelcomeSheetController*>(manager().sheet());
        ASSERT_EQ(sheet ? sheet->objectName() : QString(), name);
        if (!sheet)
            break;
        // Showing a sheet does not count as having seen it; the flag is still unset here and
        // changes only through the click below.
        EXPECT_FALSE(defaults.boolForKey(sheet->flagKey()));
        QTest::mouseClick(sheet->continueButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(manager().sheet(), nullptr);
        EXPECT_FALSE(manager().isMasked());
    }
    EXPECT_TRUE(defaults.boolForKey(DropboxWelcomeWindowController::FlagKey));
    EXPECT_TRUE(defaults.boolForKey(ItemSharingWindowController::FlagKey));
}

TEST_F(WelcomeSheetControllerTest, HelpIsLaidOverTheSplitAndTakenAwayOnTheSameRequest) {
    MainSplitController split;
    split.resize(900, 500);
    NotificationCenter::defaultCenter().post(QStringLiteral("displayHideHelpController"));
    ASSERT_TRUE(split.helpView());
    EXPECT_EQ(split.helpView()->geometry(), split.splitView()->geometry());
    NotificationCenter::defaultCenter().post(QStringLiteral("displayHideHelpController"));
    EXPECT_EQ(split.helpView(), nullptr);
}

TEST_F(WelcomeSheetControllerTest, CreditsOpenOnlyForTheExactPhrase) {
    // Case, accents and word order do not matter, so "quivern made who" opens the credits, but a
    // question mark or a missing letter does not.
    const struct {
        const char* text;
        bool opens;
    } cases[] = {{"who made quivern", true},   {"WHO MADE QUIVERN", true}, {"quivern made who", true},
                 {"who made quivern?", false}, {"who made quiver", false}, {"", false},
                 {"who máde quivern", true}};
    for (const auto& c : cases)
        EXPECT_EQ(CreditsWindowController::isCreditsPhrase(QString::fromUtf8(c.text)), c.opens) << c.text;

    // A text that is not the phrase returns false and leaves the manager without a sheet.
    EXPECT_FALSE(CreditsWindowController::showIfCreditsPhrase(QStringLiteral("who")));
    EXPECT_EQ(manager().sheet(), nullptr);
    ASSERT_TRUE(CreditsWindowController::showIfCreditsPhrase(QStringLiteral("Who made quiVern")));
    settle();
    auto* credits = qobject_cast<CreditsWindowController*>(manager().sheet());
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->okButton()->text(), QStringLiteral("OK"));
    QTest::mouseClick(credits->okButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(manager().sheet(), nullptr);
}

} // namespace
