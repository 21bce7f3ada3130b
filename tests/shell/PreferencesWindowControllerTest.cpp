/*
 * Exercises the preferences window from its pane registry and toolbar down to the settings its
 * panes write. The registry is static, so the fixture adds an extra pane before each test and
 * removes it afterwards, once any window left open is destroyed. Window tests either build the
 * window on the stack or open it through showPreferences, which makes it the manager's independent
 * window and reuses it on later requests. The last two tests build a pane without a window, act on
 * its controls and read UserDefaults back; stored values must be in place before the pane is
 * constructed.
 */
#include "WizardFixture.h"

#include "shell/preferences/AdvancedSecurityPreferenceViewController.h"
#include "shell/preferences/LocalizationPreferencesViewController.h"
#include "shell/preferences/PasswordPreferenceViewController.h"
#include "shell/preferences/PreferencesWindowController.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/PasswordClassMain.h"

#include <QAction>
#include <QComboBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>

namespace {

// A pane as another part of the application would register it.
class NamedPane : public PreferencesViewController {
public:
    // The object name is taken from the member because the parameter has already been moved from.
    // Tests recognise the shown pane by this name.
    explicit NamedPane(QString id) : id_(std::move(id)) { setObjectName(id_); }
    QString identifier() const override { return id_; }
    QIcon toolbarItemImage() const override { return {}; }
    QString toolbarItemLabel() const override { return id_; }

private:
    QString id_;
};

class PreferencesWindowControllerTest : public WizardFixture {
protected:
    // Order 2 puts this pane behind the shell's own two, at toolbar index 2. The factory makes a
    // new pane on each call, so a later window does not depend on a pane of an earlier one.
    PreferencesWindowControllerTest() {
        PreferencesWindowController::registerPane(QStringLiteral("Backup"), 2,
                                                  [] { return new NamedPane(QStringLiteral("Backup")); });
    }
    // A window left open would be handed to the next test by showPreferences, with its old panes
    // and selection, so it is deleted here and not merely closed.
    ~PreferencesWindowControllerTest() override {
        if (QObject* open = manager().independentWindow())
            delete open;
        PreferencesWindowController::unregisterPane(QStringLiteral("Backup"));
    }
    // Gives null both when no independent window is open and when the open one is of another
    // class.
    static PreferencesWindowController* openWindow() {
        return qobject_cast<PreferencesWindowController*>(manager().independentWindow());
    }
    // Triggering the action takes the same route as a click on the toolbar. The index must be
    // within the actions, since at() does not tolerate one outside.
    static void clickToolbarItem(PreferencesWindowController& window, int index) {
        window.preferencesToolbar()->actions().at(index)->trigger();
    }
};

TEST_F(PreferencesWindowControllerTest, OpensOnTheFirstPaneAndSwitchesByToolbar) {
    PreferencesWindowController window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(
        window.toolbarItemIdentifiers(),
        (QStringList{QStringLiteral("PasswordSetting"), QStringLiteral("AdvancedSecurity"), QStringLiteral("Backup")}));
    EXPECT_EQ(window.currentToolbarItem(), 0);
    EXPECT_EQ(window.shownView()->objectName(), QStringLiteral("PasswordPreferenceViewController"));
    EXPECT_EQ(window.selectedToolbarItemIdentifier(), QStringLiteral("PasswordSetting"));

    clickToolbarItem(window, 2);
    EXPECT_EQ(window.shownView()->objectName(), QStringLiteral("Backup"));
    clickToolbarItem(window, 1);
    clickToolbarItem(window, 1); // the same item twice keeps one copy of the pane
    EXPECT_EQ(window.currentToolbarItem(), 1);
    EXPECT_EQ(window.selectedToolbarItemIdentifier(), QStringLiteral("AdvancedSecurity"));
    // All three panes have been visited by now, so a fourth page could only be a duplicate.
    EXPECT_EQ(window.findChild<QStackedWidget*>()->count(), 3);
    EXPECT_EQ(window.findChildren<AdvancedSecurityPreferenceViewController*>().size(), 1);

    // Panes keep their state while the window lives.
    auto* advanced = qobject_cast<AdvancedSecurityPreferenceViewController*>(window.shownView());
    ASSERT_TRUE(advanced);
    // Changes the box away from its state so far; the same pane object must still hold that change
    // after another pane has been shown in between.
    advanced->sleepLockBox()->setChecked(false);
    clickToolbarItem(window, 0);
    clickToolbarItem(window, 1);
    EXPECT_FALSE(advanced->sleepLockBox()->isChecked());
    window.selectToolbarItemAndUpdateViewAtIndex(7); // outside the panes: the first
    EXPECT_EQ(window.currentToolbarItem(), 0);
}

TEST_F(PreferencesWindowControllerTest, ShowPreferencesOpensOneWindowOnThePaneAsked) {
    // The order of the cases matters: "Sharing" names no pane and follows a request for index 1,
    // so it shows that an unknown name leads back to the first pane instead of leaving the current
    // one shown.
    const struct {
        const char* pane;
        int index;
    } cases[] = {{"Backup", 2}, {"AdvancedSecurity", 1}, {"Sharing", 0}, {"", 0}, {"PasswordSetting", 0}};
    PreferencesWindowController* first = nullptr;
    for (const auto& c : cases) {
        PreferencesWindowController* window = PreferencesWindowController::showPreferences(QString::fromUtf8(c.pane));
        ASSERT_TRUE(window) << c.pane;
        // Remembers the window of the first case; later requests must return this very object and
        // only switch its pane.
        first = first ? first : window;
        EXPECT_EQ(window, first) << c.pane;
        EXPECT_EQ(window, openWindow());
        EXPECT_EQ(window->currentToolbarItem(), c.index) << c.pane;
        EXPECT_EQ(window->shownView(), window->viewControllers().at(c.index)) << c.pane;
        EXPECT_EQ(window->selectedToolbarItemIdentifier(), window->toolbarItemIdentifiers().at(c.index)) << c.pane;
    }
    // Through the notification, as other parts of the application ask.
    NotificationObserver observer = PreferencesWindowController::observeShowPreferences();
    // The window stands at index 0 after the last case, and the result is read right after the
    // post, so the observer must have switched to index 2 by the time post returns.
    NotificationCenter::defaultCenter().post(QStringLiteral("showPreferences"), QStringLiteral("Backup"));
    EXPECT_EQ(openWindow()->currentToolbarItem(), 2);
    // Closed, the window is forgotten; the next request opens a new one.
    openWindow()->close();
    settle();
    EXPECT_EQ(manager().independentWindow(), nullptr);
    EXPECT_TRUE(PreferencesWindowController::showPreferences(QStringLiteral("AdvancedSecurity")));
}

// The backup and synchronisation panes take their places after the shell's two, whatever the order they are
// registered in; the window opens over the main window.
TEST_F(PreferencesWindowControllerTest, LaterPanesTakeTheirOrderAndTheWindowOpensOverTheMainWindow) {
    // Registers order 3 before order 2, the reverse of the expected toolbar, so that the order
    // number and not the time of registration has to decide.
    PreferencesWindowController::unregisterPane(QStringLiteral("Backup"));
    PreferencesWindowController::registerPane(QStringLiteral("Synchronization Preferences"), 3, [] {
        return new NamedPane(QStringLiteral("Synchronization Preferences"));
    });
    PreferencesWindowController::registerPane(QStringLiteral("Backup"), 2,
                                              [] { return new NamedPane(QStringLiteral("Backup")); });
    window_.setGeometry(60, 80, 700, 600);
    PreferencesWindowController* window = PreferencesWindowController::showPreferences(QStringLiteral("Backup"));
    // Done before the first fatal check, because the fixture removes only the "Backup" pane and an
    // early return would leave this one registered for later tests. The open window keeps the pane
    // it already has.
    PreferencesWindowController::unregisterPane(QStringLiteral("Synchronization Preferences"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->toolbarItemIdentifiers(),
              (QStringList{QStringLiteral("PasswordSetting"), QStringLiteral("AdvancedSecurity"),
                           QStringLiteral("Backup"), QStringLiteral("Synchronization Preferences")}));
    EXPECT_EQ(window->currentToolbarItem(), 2);
    // The distance is the sum of the horizontal and vertical offsets: 6 and 4 still pass, 6 and 5
    // do not.
    const QPoint offCentre = window->frameGeometry().center() - window_.frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 10) << window->frameGeometry().x() << "," << window->frameGeometry().y();
}

TEST_F(PreferencesWindowControllerTest, PasscodePaneRunsItsWizardsOverTheWindowOnlyOnceSetUp) {
    PreferencesWindowController* window = PreferencesWindowController::showPreferences();
    ASSERT_TRUE(window);
    auto* pane = qobject_cast<PasswordPreferenceViewController*>(window->currentPane());
    ASSERT_TRUE(pane);
    // Without a main passcode there is nothing to change or reset: both calls must refuse, and no
    // wizard may appear.
    EXPECT_FALSE(pane->changePassword());
    EXPECT_FALSE(pane->resetPassword());
    EXPECT_EQ(wizard(), nullptr);

    ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(QStringLiteral("secret"),
                                                                          PasswordClass::LongPassword, {}, {}, {}, {}));
    QTest::mouseClick(pane->changeButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(wizard());
    EXPECT_EQ(stageName(), QStringLiteral("CPWFCheckCurrentPassword"));
    EXPECT_EQ(view()->parentWidget(), window);
    // End the first wizard before asking for the second, so that the stage name read below belongs
    // to the reset and not to the change still running.
    manager().endWorkFlow();
    settle();
    QTest::mouseClick(pane->resetButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(stageName(), QStringLiteral("CPWFAnswerSecreteQuestions"));
}

TEST_F(PreferencesWindowControllerTest, PeriodPopupsPlaceTheStoredValueAndWriteTheChoice) {
    // A stored value one minute above a row, such as 360 or 960, falls back to that row (300 or
    // 900) and adds none. Other unknown values get a seventh row at their sorted place: 45 lands
    // at index 2 behind 30, -1 at the front and 7200, shown as 120 minutes, at the end.
    const struct {
        int stored;
        int rows;
        int index;
        const char* shown;
    } cases[] = {
        {0, 6, 0, "Immediately"},  {30, 6, 1, "30 Seconds"}, {300, 6, 3, "5 Minutes"}, {360, 6, 3, "5 Minutes"},
        {960, 6, 5, "15 Minutes"}, {45, 7, 2, "45 seconds"}, {-1, 7, 0, "-1 seconds"}, {7200, 7, 6, "120 minutes"},
    };
    for (const auto& c : cases) {
        const auto rows = AdvancedSecurityPreferenceViewController::periodRows(c.stored);
        const int index = AdvancedSecurityPreferenceViewController::indexOfStoredPeriod(rows, c.stored);
        EXPECT_EQ(rows.size(), c.rows) << c.stored;
        // Fatal, because the index is used to read the row on the next line.
        ASSERT_EQ(index, c.index) << c.stored;
        EXPECT_EQ(rows.at(index).description, QString::fromUtf8(c.shown)) << c.stored;
    }

    UserDefaults& defaults = UserDefaults::sharedInstance();
    ASSERT_TRUE(defaults.setValue(AdvancedSecurityPreferenceViewController::IdleTimeKey, 960));
    AdvancedSecurityPreferenceViewController pane;
    EXPECT_EQ(pane.idleTimePopup()->currentText(), QStringLiteral("15 Minutes"));
    EXPECT_TRUE(pane.timeLockBox()->isChecked());    // absent: on
    EXPECT_FALSE(pane.copyOptionBox()->isChecked()); // absent: off
    EXPECT_FALSE(pane.copyChoicePopup()->isEnabled());

    // Emitting the signal does not move the popup, which still stands at 15 Minutes, so the 300
    // has to come from the row number passed along: row 3 is 5 Minutes.
    pane.idleTimePopup()->activated(3);
    EXPECT_EQ(defaults.integerForKey(AdvancedSecurityPreferenceViewController::IdleTimeKey), 300);
    pane.timeLockBox()->setChecked(false);
    // The fallback is true, so false proves that the setting was really written and is not just
    // absent.
    EXPECT_FALSE(defaults.boolForKey(AdvancedSecurityPreferenceViewController::IsTimeAutoLockKey, true));
    EXPECT_FALSE(pane.idleTimePopup()->isEnabled());
    pane.copyOptionBox()->setChecked(true);
    pane.copyChoicePopup()->activated(1);
    EXPECT_TRUE(defaults.boolForKey(AdvancedSecurityPreferenceViewController::CopyOptionKey));
    EXPECT_EQ(defaults.stringForKey(AdvancedSecurityPreferenceViewController::CopyOptionOnURLOpeningKey),
              QStringLiteral("loginCopy"));
}

TEST_F(PreferencesWindowControllerTest, LocalisationPaneListsGroupsWithTemplatesAndTogglesThem) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    ASSERT_TRUE(defaults.setValue(QStringLiteral("Localizations"), QStringList{"g-all", "g-fr"}));
    // The loader stands in for the store; each group has an identifier, a country code and a
    // template count, and the code is turned into the country name shown in the table.
    LocalizationPreferencesViewController pane([] {
        return QList<LocalizationCellData::Group>{
            {"g-all", "ALL", 9}, {"g-fr", "FR", 2}, {"g-de", "DE", 1}, {"g-es", "ES", 0}};
    });
    QTableWidget* table = pane.countriesTableView();
    ASSERT_EQ(table->rowCount(), 2); // neither the group for everyone nor an empty one
    QStringList names;
    for (int row = 0; row < 2; ++row)
        names << table->item(row, 0)->text();
    EXPECT_EQ(names, (QStringList{"France", "Germany"}));
    EXPECT_EQ(table->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(table->item(1, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("2 templates"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("1 template"));

    // Changing the check state in code makes the table report an item change just as a click does,
    // so the setting is written at once.
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    // "g-all" has no row of its own and must still survive the rewrite; a list built from the
    // checked rows alone would lose it.
    EXPECT_EQ(defaults.value(QStringLiteral("Localizations")).toStringList(), QStringList{"g-all"});
    table->item(1, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(defaults.value(QStringLiteral("Localizations")).toStringList(), (QStringList{"g-all", "g-de"}));
    EXPECT_EQ(pane.identifier(), QStringLiteral("LocalizationPreferences"));
}

} // namespace
