#include "ShellFixture.h"

#include "shell/door/DoorContainerController.h"
#include "shell/logic/ShellMenuValidation.h"
#include "shell/main/AppDelegate.h"
#include "shell/main/MainSplitController.h"
#include "shell/main/MainWindowController.h"
#include "shell/services/BrowserServices.h"

#include "platform/AppActivity.h"
#include "platform/Notifications.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/upgrades/UpgradeManager.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

namespace {

// Stands for the item browser's preview panel, which the shell knows only by its class name.
class ItemPreviewDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
};

// The item browser's side of the shell's commands, as placeholders that write down what they were asked.
class RecordingBrowser : public BrowserServices {
public:
    QStringList* calls = nullptr;
    void focusSearchField() override { *calls << QStringLiteral("focusSearchField"); }
    void togglePreviewPanel() override { *calls << QStringLiteral("togglePreviewPanel"); }
    bool newItemSheet(QWidget*) override { return false; } // refused, without a word of its own
};

class MenuCommandsTest : public ShellFixture {
protected:
    MenuCommandsTest() {
        browser_->calls = &effects_;
        BrowserServices::setInstance(browser_);
        EXPECT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
            QStringLiteral("correct horse"), PasswordClass::LongPassword, QStringLiteral("Pet?"), QStringLiteral("Rex"),
            QStringLiteral("Town?"), QStringLiteral("Lyon")));
        UpgradeManager::markUpgradesDoneAtFirstSetUp(QCoreApplication::applicationVersion());
        window_ = std::make_unique<MainWindowController>();
        delegate_ = std::make_unique<AppDelegate>(*window_, std::make_shared<AppActivity>());
        // The item browser answers these; here they stand for what it then opens.
        for (const QString& name :
             {Notifications::CreateNewCategory, Notifications::exportCSV, Notifications::importCSV,
              Notifications::shareSelectedItems, Notifications::importSharedItems, Notifications::copySelectedItems,
              Notifications::pasteSelectedItems, Notifications::deleteSelectedItems, Notifications::selectAllItems})
            observers_.push_back(NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const Notification&) { effects_ << QStringLiteral("posted:") + name; }));
        window_->show();
    }
    ~MenuCommandsTest() override {
        observers_.clear();
        delegate_.reset();
        window_.reset();
        BrowserServices::setInstance(nullptr);
    }
    void unlock() {
        window_->mainSplit()->openDoorWithPassword(QStringLiteral("correct horse"), PasswordClass::LongPassword,
                                                   window_->door());
        ASSERT_TRUE(window_->door()->isDoorOpen());
    }
    // Runs every enabled command of the main menu alone and answers those that showed nothing.
    QStringList silentCommands(bool safeOpen) {
        QStringList silent;
        const int last = static_cast<int>(MenuCommand::quit);
        for (int i = 0; i <= last; ++i) {
            const auto command = static_cast<MenuCommand>(i);
            window_->validateMenus();
            QAction* action = window_->commandAction(command);
            if (!action || !action->isEnabled())
                continue;
            presenter_->log.clear();
            effects_.clear();
            const bool helpShown = window_->mainSplit()->helpView() != nullptr;
            const QWidgetList windowsBefore = QApplication::topLevelWidgets();
            action->trigger();
            QCoreApplication::processEvents();
            const bool somethingHappened = !presenter_->log.isEmpty() || !effects_.isEmpty() ||
                                           window_->door()->isDoorOpen() != safeOpen || !window_->isVisible() ||
                                           (window_->mainSplit()->helpView() != nullptr) != helpShown;
            if (!somethingHappened)
                silent << action->objectName();
            // Back to the state of the table's row. The recording presenter shows and closes nothing, so a window a
            // command opened on its own (the preferences) is dropped here.
            manager().closeAll();
            for (QWidget* opened : QApplication::topLevelWidgets()) {
                if (!windowsBefore.contains(opened) && !opened->parent())
                    opened->deleteLater();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!window_->isVisible())
                window_->show();
            if (safeOpen && !window_->door()->isDoorOpen())
                unlock();
        }
        return silent;
    }

    QStringList effects_;
    std::shared_ptr<RecordingBrowser> browser_ = std::make_shared<RecordingBrowser>();
    std::unique_ptr<MainWindowController> window_;
    std::unique_ptr<AppDelegate> delegate_;
    std::vector<NotificationObserver> observers_;
};

// Every command the menus offer opens a window, a sheet or a wizard, or says something, in both states of the
// safe; none does nothing.
TEST_F(MenuCommandsTest, EveryEnabledCommandShowsSomething) {
    EXPECT_EQ(silentCommands(false), QStringList()) << "safe closed";
    unlock();
    window_->setHasItemsSelected(true);
    EXPECT_EQ(silentCommands(true), QStringList()) << "safe open";
}

// The menus hold the commands a desktop user looks for, with their keys.
TEST_F(MenuCommandsTest, MenusHoldQuitAndTheEditCommands) {
    QStringList names;
    for (QAction* menu : window_->menuBar()->actions()) {
        for (QAction* action : menu->menu()->actions())
            names << action->objectName();
    }
    for (const char* wanted : {"quit", "copy", "paste", "deleteSelection", "selectAll", "search"})
        EXPECT_TRUE(names.contains(QLatin1String(wanted))) << wanted;
    EXPECT_EQ(window_->commandAction(MenuCommand::quit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Change Passcode asks for the current passcode first: it is there on a closed safe too.
    window_->validateMenus();
    EXPECT_TRUE(window_->commandAction(MenuCommand::changePassword)->isEnabled());
}

// File > Quit (Ctrl+Q) ends the application the way the window's close button does: while batch work runs it
// asks first, and otherwise the window closes.
TEST_F(MenuCommandsTest, QuitTakesTheNormalWayOut) {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    manager().setIsAppInBatch(true);
    QTest::keySequence(window_.get(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(manager().hasAlert());
    manager().closeAlert(); // "Wait"
    manager().setIsAppInBatch(false);
    QTest::keySequence(window_.get(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(window_->isVisible());
}

// Edit > Copy and Select All act on the focused text field, and on the items otherwise.
TEST_F(MenuCommandsTest, EditCommandsGoToTheFocusedField) {
    unlock();
    auto* field = new QLineEdit(window_.get());
    field->setText(QStringLiteral("plain words"));
    field->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    window_->validateMenus();
    window_->commandAction(MenuCommand::selectAll)->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("plain words"));
    EXPECT_TRUE(effects_.isEmpty());
    field->clearFocus();
    window_->commandAction(MenuCommand::selectAll)->trigger();
    EXPECT_EQ(effects_, QStringList{QStringLiteral("posted:") + Notifications::selectAllItems});
}

// The Quick Look item says whether it opens or closes the panel; mouse moves over the window are announced in
// window coordinates.
TEST_F(MenuCommandsTest, QuickLookTitleFollowsThePanelAndMouseMovesAreAnnounced) {
    QAction* quickLook = window_->commandAction(MenuCommand::togglePreviewPanel);
    window_->validateMenus();
    EXPECT_EQ(quickLook->text(), QStringLiteral("Open Quick Look panel"));
    ItemPreviewDialog panel(window_.get());
    panel.show();
    window_->validateMenus();
    EXPECT_EQ(quickLook->text(), QStringLiteral("Close Quick Look panel"));

    QList<QPointF> points;
    const NotificationObserver moves = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("mouseMovedPoint"), [&points](const Notification& note) { points << note.object.toPointF(); });
    QTest::mouseMove(window_->centralWidget(), QPoint(40, 30));
    ASSERT_FALSE(points.isEmpty());
    EXPECT_EQ(points.last(), QPointF(window_->centralWidget()->mapTo(window_.get(), QPoint(40, 30))));
}

} // namespace

#include "MenuCommandsTest.moc"
