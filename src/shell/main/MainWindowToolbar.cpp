/*
 * Builds the main window's toolbar and keeps its buttons in step with state that lives elsewhere.
 * The build adds the widgets from left to right, ties each to a window command or to the category
 * manager, and only then fills in tooltips and the checked view mode. A view mode goes round a
 * loop: a click stores it in the manager, whose change signal comes back to check the matching
 * button. Enabled states are copied from the current category and from the window's own lock
 * action, so that action must exist before the toolbar is validated.
 */
#include "shell/main/MainWindowController.h"
#include "store/resources/LocaleManager.h"

#include "shell/logic/WindowManager.h"
#include "shell/main/MainSplitController.h"
#include "shell/main/ToolbarSearchField.h"
#include "shell/menus/ContextualItemMenuManager.h"
#include "shell/menus/MenuIconFont.h"
#include "shell/menus/TooltipManager.h"
#include "shell/services/BrowserServices.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// Used both when an icon is requested and as the toolbar's icon size, so the two stay equal.
constexpr int kToolbarIconSize = 18;

// The display modes of the item list, in the order of their buttons.
struct ViewMode {
    // Stored as the action's data; lookups compare this number, not the position in the table.
    int mode;
    const char* name;
    const char* icon;
};
// The build loop walks this table, so reordering rows moves the buttons but leaves the mode
// numbers intact.
constexpr ViewMode kViewModes[] = {
    {0, "viewModeGrid", "icon-th-large"},
    {1, "viewModeList", "icon-list"},
    {2, "viewModeExtendedList", "icon-columns"},
};

// The toolbar creates the button only when the action is added, so the button can be looked up and
// named only after addAction. Action and button share one object name, and the toolbar is the
// action's parent.
QAction* toolbarAction(QToolBar* toolbar, const char* name, const char* icon) {
    auto* action = new QAction(toolbar);
    action->setObjectName(QString::fromLatin1(name));
    action->setIcon(MenuIconFont::iconForName(QString::fromLatin1(icon), kToolbarIconSize));
    toolbar->addAction(action);
    if (QWidget* button = toolbar->widgetForAction(action))
        button->setObjectName(QString::fromLatin1(name));
    return action;
}

// The action is tested first, so before the toolbar is built, when both pointers are still null,
// the result is nullptr and the toolbar is not touched.
QToolButton* buttonOf(const QToolBar* toolbar, QAction* action) {
    return action ? qobject_cast<QToolButton*>(toolbar->widgetForAction(action)) : nullptr;
}

QWidget* gap(QToolBar* toolbar, int width) {
    auto* space = new QWidget(toolbar);
    space->setFixedWidth(width);
    return space;
}

} // namespace

void MainWindowController::buildToolbar() {
    toolbar_ = addToolBar(QStringLiteral("toolbar"));
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    // The toggle action would let the user hide the toolbar, whose visibility the window decides
    // itself.
    toolbar_->toggleViewAction()->setEnabled(false);
    // Keeps a right click from being passed on to the main window, which would offer its own menu
    // for showing and hiding toolbars.
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar_->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    toolbar_->setContentsMargins(6, 2, 6, 2);

    toggleCategoryAction_ = toolbarAction(toolbar_, "toggleCategoryButton", "icon-indent-left");
    connect(toggleCategoryAction_, &QAction::triggered, this, &MainWindowController::toggleCategoryPane);
    newItemAction_ = toolbarAction(toolbar_, "newItemButton", "icon-plus");
    connect(newItemAction_, &QAction::triggered, this, &MainWindowController::newButtonPressed);

    // The action button: the item commands of the selection, enabled each time the menu opens.
    actionMenu_ = new QMenu(this);
    actionMenu_->setObjectName(QStringLiteral("actionMenu"));
    // Adding actions to a menu does not transfer ownership, so the menu is passed as their parent
    // as well. Their titles are still bare keys here; translateToolbar replaces them.
    actionMenu_->addActions(
        ContextualItemMenuManager::sharedInstance().menuItemsAvailableForMainToolBarActionButton(actionMenu_));
    // aboutToShow comes before the menu is drawn, so the entries reflect the selection and
    // clipboard of that moment.
    connect(actionMenu_, &QMenu::aboutToShow, this,
            [this] { ContextualItemMenuManager::sharedInstance().validateMenu(actionMenu_); });
    actionButton_ = new QToolButton(toolbar_);
    actionButton_->setObjectName(QStringLiteral("actionButton"));
    actionButton_->setIcon(MenuIconFont::iconForName(QStringLiteral("icon-cog"), kToolbarIconSize));
    // A button added as a widget does not follow the toolbar's icon size or flat look as the
    // generated ones do, so both are set by hand.
    actionButton_->setIconSize(toolbar_->iconSize());
    actionButton_->setAutoRaise(true);
    actionButton_->setMenu(actionMenu_);
    // A press opens the menu at once; the button has no action of its own to run.
    actionButton_->setPopupMode(QToolButton::InstantPopup);
    toolbar_->addWidget(actionButton_);

    toolbar_->addWidget(gap(toolbar_, 12));
    viewModes_ = new QActionGroup(this);
    viewModes_->setExclusive(true);
    for (const ViewMode& mode : kViewModes) {
        QAction* action = toolbarAction(toolbar_, mode.name, mode.icon);
        action->setCheckable(true);
        action->setData(mode.mode);
        viewModes_->addAction(action);
    }
    // The group's triggered signal comes from a user's choice, not from setChecked, so
    // showViewMode can check buttons without setting the mode again. Choosing the mode already in
    // use, say 1 while the manager holds 1, changes nothing.
    connect(viewModes_, &QActionGroup::triggered, this, [](QAction* action) {
        CurrentCategoryManager& manager = CurrentCategoryManager::sharedInstance();
        if (manager.viewMode() != action->data().toInt())
            manager.setViewMode(action->data().toInt());
    });
    connect(&CurrentCategoryManager::sharedInstance(), &CurrentCategoryManager::viewModeChanged, this,
            &MainWindowController::showViewMode);
    // Whether a new item is possible depends on the category, so each change of category works out
    // the enabled states again.
    connect(&CurrentCategoryManager::sharedInstance(), &CurrentCategoryManager::currentCategoryICChanged, this,
            &MainWindowController::validateToolbar);

    auto* stretch = new QWidget(toolbar_);
    // This empty widget takes up the spare width and so pushes the search field and the lock
    // button to the far end.
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(stretch);
    searchBar_ = new ToolbarSearchField(toolbar_);
    toolbar_->addWidget(searchBar_);
    toolbar_->addWidget(gap(toolbar_, 6));
    // A separate action from lockAction_; validateToolbar copies the enabled state across.
    lockToolbarAction_ = toolbarAction(toolbar_, "lockButton", "icon-lock");
    connect(lockToolbarAction_, &QAction::triggered, this, &MainWindowController::lockDoorButtonPressed);

    // These two use the toolbar's members without null checks, so they come after everything has
    // been created.
    translateToolbar();
    showViewMode();
}

// The view mode buttons all get the same tooltip, since that text does not depend on the mode.
void MainWindowController::translateToolbar() {
    toggleCategoryAction_->setToolTip(TooltipManager::tooltipForToggleCategoryButton());
    newItemAction_->setToolTip(TooltipManager::tooltipForCreateItemButton());
    actionButton_->setToolTip(TooltipManager::tooltipForMainActionButton());
    for (QAction* action : viewModes_->actions())
        action->setToolTip(TooltipManager::tooltipForViewMode());
    searchBar_->setToolTip(TooltipManager::tooltipForSearchField());
    lockToolbarAction_->setToolTip(TooltipManager::tooltipForLockButton());
    MenuIconFont::translate(actionMenu_);
}

// With mode 2, only the action whose data is 2 is checked. A value that matches no button leaves
// them all unchecked.
void MainWindowController::showViewMode() {
    const int mode = CurrentCategoryManager::sharedInstance().viewMode();
    for (QAction* action : viewModes_->actions())
        action->setChecked(action->data().toInt() == mode);
}

// Does nothing until the toolbar exists. Having no current category counts as accepting new items,
// the same rule as categoryTakesItems, and the two must stay alike or the button would disagree
// with its command.
void MainWindowController::validateToolbar() {
    if (!toolbar_)
        return;
    const CatICPtr& category = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    newItemAction_->setEnabled(!category || !category->isItemCreationNotPossible());
    lockToolbarAction_->setEnabled(lockAction_->isEnabled());
}

// The value stored is the opposite of what the split reports: with the pane visible,
// isCategoryListCollapsed() is false and true is stored. The setting is written before the split
// is told to act.
void MainWindowController::toggleCategoryPane() {
    // The toggle follows what is on screen, so a stored state that no longer matches never needs a second click.
    (void)UserDefaults::sharedInstance().setValue(QStringLiteral("isCategoryCollapsed"),
                                                  !split_->isCategoryListCollapsed());
    split_->collapseCategoryList();
}

bool MainWindowController::categoryTakesItems() {
    const CatICPtr& category = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    return !category || !category->isItemCreationNotPossible();
}

// Checks again what the button's enabled state already covers and adds the mask, which
// validateToolbar does not look at. When the sheet is refused and no alert is up, the message
// depends on whether batch work is running.
void MainWindowController::newButtonPressed() {
    WindowManager& manager = WindowManager::sharedInstance();
    if (manager.isMasked() || !categoryTakesItems())
        return;
    // The search ends before the sheet is requested, so it stays ended even if the sheet is then
    // refused.
    CurrentCategoryManager::sharedInstance().setCurrentSearchingCriteria(QString());
    // A refusal that has not said why yet (another window up says so itself) gets a word.
    if (!BrowserServices::instance()->newItemSheet(this) && !manager.hasAlert())
        manager.displayWarningWithMessage(LocaleManager::translate(
            manager.isAppInBatch()
                ? QStringLiteral("quiVern is busy. Please try again when the current work has ended.")
                : QStringLiteral("A new item cannot be added here. Choose a category first.")));
}

QToolButton* MainWindowController::toggleCategoryButton() const {
    return buttonOf(toolbar_, toggleCategoryAction_);
}

QToolButton* MainWindowController::newItemButton() const {
    return buttonOf(toolbar_, newItemAction_);
}

// Gives nullptr before the toolbar is built and for a number outside the table: 7, for instance,
// matches no action's data and falls through the loop.
QToolButton* MainWindowController::viewModeButton(int mode) const {
    if (!viewModes_)
        return nullptr;
    for (QAction* action : viewModes_->actions()) {
        if (action->data().toInt() == mode)
            return buttonOf(toolbar_, action);
    }
    return nullptr;
}

QToolButton* MainWindowController::lockButton() const {
    return buttonOf(toolbar_, lockToolbarAction_);
}
