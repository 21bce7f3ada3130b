/*
 * Presses the toolbar's buttons and menu entries and reads the effect in an item list, in
 * CurrentCategoryManager and in the split view. The list and the main window are built as two
 * separate widgets that the fixture never joins; they work together through shared instances and
 * the clipboard. That is why these are set up before the widgets are built and taken away after
 * the widgets are gone. A test first shows a category, which sets it for both sides, and then
 * acts.
 */
#include "BrowserFixture.h"

#include "browser/list/MainContentViewController.h"
#include "platform/NotificationCenter.h"
#include "shell/RecordingPresenter.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainSplitController.h"
#include "shell/main/MainWindowController.h"
#include "shell/main/ToolbarSearchField.h"
#include "shell/menus/ContextualItemMenuManager.h"
#include "shell/menus/TooltipManager.h"
#include "shell/services/BrowserServices.h"
#include "store/passcodes/CategoryPasswordController.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// The main window's toolbar beside a real item list, which answers the toolbar's item commands.
class MainToolbarTest : public BrowserFixture {
protected:
    // Resets the shared state an earlier test may have left before any widget can use it. A failed
    // ASSERT here skips the test body, but TearDown() still runs.
    void SetUp() override {
        BrowserFixture::SetUp();
        CategoryPasswordController::setCurrentCategoryProvider(
            [] { return CurrentCategoryManager::sharedInstance().currentCategoryIC(); });
        ContextualItemMenuManager::setSharedInstance(nullptr);
        WindowManager::setSharedInstance(std::make_unique<WindowManager>());
        WindowManager::sharedInstance().setPresenter(std::make_shared<RecordingPresenter>());
        // The system clipboard outlives a test; content left on it could turn Paste on where the
        // test expects it off.
        QGuiApplication::clipboard()->clear();
        list_ = std::make_unique<MainContentViewController>();
        list_->resize(900, 600);
        list_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
        window_ = std::make_unique<MainWindowController>();
        window_->show();
        // Posted only once the window exists, so that the window can receive it.
        NotificationCenter::defaultCenter().post(QStringLiteral("displayBarButtonWithAnimation"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Widgets go first, while the shared instances they may use are still there. Resetting an
    // empty pointer does nothing, so this also holds when SetUp() stopped halfway.
    void TearDown() override {
        window_.reset();
        list_.reset();
        QGuiApplication::clipboard()->clear();
        WindowManager::setSharedInstance(nullptr);
        ContextualItemMenuManager::setSharedInstance(nullptr);
        BrowserFixture::TearDown();
    }
    // The manager and the list are told separately: makeCurrent() sets what the toolbar's side
    // sees, setCategory() what the list shows. Events are then processed so that both are up to
    // date on return.
    void show(const CatICPtr& category) {
        makeCurrent(category);
        list_->setCategory(category);
        QCoreApplication::processEvents();
    }
    // The action menu's entries as they are when it opens, "(off)" after a disabled one.
    QStringList entries() const {
        QMenu* menu = window_->actionMenu();
        // Sent by hand to make the menu refresh its entries without opening a popup. A disabled
        // Paste then reads "Paste (off)".
        emit menu->aboutToShow();
        QStringList shown;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                shown << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
        return shown;
    }
    // Finds an entry by its command, kept in the object name, so a translated text doesn't matter.
    // It doesn't refresh the menu; call entries() first if the state has to be current. Null if
    // there is no such command.
    QAction* entry(const QString& command) const {
        for (QAction* action : window_->actionMenu()->actions()) {
            if (action->objectName() == command)
                return action;
        }
        return nullptr;
    }

    std::unique_ptr<MainContentViewController> list_;
    std::unique_ptr<MainWindowController> window_;
};

// The action button opens the item commands, translated and enabled for the selection each time the menu opens;
// its entries act on the item list's selection.
TEST_F(MainToolbarTest, ActionButtonActsOnTheSelection) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr a = makeItem(bank, QStringLiteral("A"), 1);
    const ItemICPtr b = makeItem(bank, QStringLiteral("B"), 2);
    show(bank);
    QToolButton* button = window_->actionButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->menu(), window_->actionMenu());
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    EXPECT_TRUE(window_->toolbar()->isAncestorOf(button));

    // Nothing is selected and the clipboard is empty, so only Select All, which needs neither, is
    // on.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Copy (off)"), QStringLiteral("Paste (off)"),
                                      QStringLiteral("Delete (off)"), QStringLiteral("Select All")}));
    int separators = 0;
    for (QAction* action : window_->actionMenu()->actions()) {
        if (action->isSeparator()) {
            ++separators;
            // entries() leaves separators out, so they are checked here: translating the menu must
            // not give them a text.
            EXPECT_TRUE(action->text().isEmpty()) << action->text().toStdString();
        }
    }
    EXPECT_EQ(separators, 2);
    list_->selectItems({a});
    // The selection turns on Copy and Delete; Paste waits for something to be copied, which the
    // trigger below provides.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Copy"), QStringLiteral("Paste (off)"), QStringLiteral("Delete"),
                                      QStringLiteral("Select All")}));
    ASSERT_TRUE(entry(QStringLiteral("copySelectedItems")));
    entry(QStringLiteral("copySelectedItems"))->trigger();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Delete"),
                                      QStringLiteral("Select All")}));

    ASSERT_TRUE(entry(QStringLiteral("selectAllItems")));
    entry(QStringLiteral("selectAllItems"))->trigger();
    QCoreApplication::processEvents();
    // Only A was selected before, so 2 shows that the entry reached the list and added B.
    EXPECT_EQ(list_->selectedItems().size(), 2);
    // Without a selection and nothing to paste, only Select All stays on.
    list_->selectItems({});
    QGuiApplication::clipboard()->clear();
    // Copy, Paste and Delete are the three; the filter keeps the texts that contain "(off)".
    EXPECT_EQ(entries().filter(QStringLiteral("(off)")).size(), 3);
    (void)b;
}

// Every control of the toolbar and of the outline's bar says what it does; the view-mode buttons show and change
// the display mode; the toggle folds and unfolds the category pane.
TEST_F(MainToolbarTest, ControlsHaveTooltipsAndAct) {
    struct Case {
        QWidget* control;
        QString tooltip;
    };
    const Case cases[] = {
        {window_->toggleCategoryButton(), QStringLiteral("Toggle category side bar")},
        {window_->newItemButton(), QStringLiteral("Create a new item")},
        {window_->actionButton(), QStringLiteral("Actions")},
        {window_->viewModeButton(0), QStringLiteral("Display items as icons, in a list or in columns")},
        {window_->viewModeButton(1), QStringLiteral("Display items as icons, in a list or in columns")},
        {window_->viewModeButton(2), QStringLiteral("Display items as icons, in a list or in columns")},
        {window_->searchBar(), TooltipManager::tooltipForSearchField()},
        {window_->lockButton(), QStringLiteral("Lock quiVern")},
    };
    for (const Case& c : cases) {
        // Stops at a missing control, since the next line would call through a null pointer.
        ASSERT_TRUE(c.control) << c.tooltip.toStdString();
        EXPECT_EQ(c.control->toolTip(), c.tooltip);
        EXPECT_TRUE(window_->toolbar()->isAncestorOf(c.control)) << c.tooltip.toStdString();
    }
    // The loop compares the search field with the manager's own text, which proves the wiring but
    // not the wording; this looks at the wording.
    EXPECT_TRUE(TooltipManager::tooltipForSearchField().contains(QStringLiteral("'kind:'")));
    // The modes are 0 to 2; an index past them gives null.
    EXPECT_EQ(window_->viewModeButton(3), nullptr);

    // Checked in both directions: mode 0 set in the manager checks button 0, a click on button 2
    // sets the manager to 2, and mode 1 set in the manager moves the check from button 2 to button
    // 1.
    CurrentCategoryManager::sharedInstance().setViewMode(0);
    EXPECT_TRUE(window_->viewModeButton(0)->isChecked());
    QTest::mouseClick(window_->viewModeButton(2), Qt::LeftButton);
    EXPECT_EQ(CurrentCategoryManager::sharedInstance().viewMode(), 2);
    EXPECT_FALSE(window_->viewModeButton(0)->isChecked());
    CurrentCategoryManager::sharedInstance().setViewMode(1);
    EXPECT_TRUE(window_->viewModeButton(1)->isChecked());
    EXPECT_FALSE(window_->viewModeButton(2)->isChecked());

    MainSplitController* split = window_->mainSplit();
    // The clicks toggle, so the pane must start unfolded or both waits below would look for the
    // wrong state.
    ASSERT_FALSE(split->isCategoryListCollapsed());
    QTest::mouseClick(window_->toggleCategoryButton(), Qt::LeftButton);
    // The pane may take a while to fold, so the state is polled for up to 3000 ms.
    EXPECT_TRUE(QTest::qWaitFor([split] { return split->isCategoryListCollapsed(); }, 3000));
    QTest::mouseClick(window_->toggleCategoryButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([split] { return !split->isCategoryListCollapsed(); }, 3000));
}

// The new-item button ends the search and opens the new-item sheet; nothing while a sheet masks the window, and
// the button is off in a category that takes no new items.
TEST_F(MainToolbarTest, NewItemButtonOpensTheSheet) {
    // Counts the requests for a new-item sheet and opens none, so the window isn't masked by the
    // first click.
    struct RecordingBrowser : BrowserServices {
        int sheets = 0;
        bool newItemSheet(QWidget*) override {
            ++sheets;
            return true;
        }
    };
    auto browser = std::make_shared<RecordingBrowser>();
    BrowserServices::setInstance(browser);
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    show(bank);
    // Set to something first, as an empty search would make the check after the click pass without
    // proof.
    CurrentCategoryManager::sharedInstance().setCurrentSearchingCriteria(QStringLiteral("mail"));
    QToolButton* button = window_->newItemButton();
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(browser->sheets, 1);
    EXPECT_TRUE(CurrentCategoryManager::sharedInstance().currentSearchingCriteria().isEmpty());

    auto* sheet = new QDialog;
    ASSERT_TRUE(WindowManager::sharedInstance().displaySheet(sheet));
    ASSERT_TRUE(WindowManager::sharedInstance().isMasked());
    // Calls the handler directly to show that it refuses by itself while the window is masked; the
    // count stays at 1.
    window_->newButtonPressed();
    EXPECT_EQ(browser->sheets, 1);
    // Lifts the mask, so that the next refusal can come only from the category.
    WindowManager::sharedInstance().closeSheet();

    const CatICPtr saved = CategoryInteractionController::CatICNewinMoc(moc_, 9);
    (void)saved->coreDataCategory()->setValue(QStringLiteral("is_smartview"), true);
    (void)saved->coreDataCategory()->setValue(QStringLiteral("smartview_type"), 6);
    show(saved);
    EXPECT_FALSE(button->isEnabled());
    // A click on a disabled button would never arrive, so the handler is called directly again. Of
    // three requests only the first was let through.
    window_->newButtonPressed();
    EXPECT_EQ(browser->sheets, 1);
    // Takes the recorder out of the shared place, so it doesn't answer for the tests that follow.
    BrowserServices::setInstance(nullptr);
}

} // namespace
