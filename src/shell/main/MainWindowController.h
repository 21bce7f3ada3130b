#pragma once

#include "shell/logic/ShellMenuValidation.h"

#include "platform/NotificationCenter.h"

#include <QMainWindow>

#include <map>

class DoorContainerController;
class MainSplitController;
class QAction;
class QActionGroup;
class QMenu;
class QToolBar;
class QToolButton;
class ToolbarSearchField;

// The application's main window: the main door around the main split, a toolbar shown only while the safe is
// open (category pane toggle, new item, the item action menu, view mode, search field, lock), and the commands
// that lock the safe and change its passcode. It registers itself with the window manager,
// which dims its content while an alert, a sheet or a wizard is up.
class MainWindowController : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindowController(QWidget* parent = nullptr);
    ~MainWindowController() override;

    [[nodiscard]] DoorContainerController* door() const { return door_; }
    [[nodiscard]] MainSplitController* mainSplit() const { return split_; }
    [[nodiscard]] QToolBar* toolbar() const { return toolbar_; }
    // The search field of the toolbar, which edits the current search text.
    [[nodiscard]] ToolbarSearchField* searchBar() const { return searchBar_; }
    [[nodiscard]] QAction* lockAction() const { return lockAction_; }
    // The toolbar's buttons (MainWindowToolbar.cpp). The action button opens actionMenu(), whose entries act on the
    // item list's selection and are enabled as the item list's right-click menu is, each time it opens.
    [[nodiscard]] QToolButton* toggleCategoryButton() const;
    [[nodiscard]] QToolButton* newItemButton() const;
    [[nodiscard]] QToolButton* actionButton() const { return actionButton_; }
    [[nodiscard]] QMenu* actionMenu() const { return actionMenu_; }
    // The button of a display mode (0 grid, 1 list, 2 extended list); nullptr for another value.
    [[nodiscard]] QToolButton* viewModeButton(int mode) const;
    [[nodiscard]] QToolButton* lockButton() const;
    [[nodiscard]] QAction* changePasscodeAction() const { return changePasscodeAction_; }
    [[nodiscard]] QAction* eraseAllAction() const { return commandAction(MenuCommand::resetquiVernDataContainer); }
    // The main menu's action of a command; the application delegate answers each.
    [[nodiscard]] QAction* commandAction(MenuCommand command) const;

    // Asks the application to lock (AppDelegate): every modal element closes through its cancel path, then the
    // door closes, the keys going as it starts.
    void lockSafe();
    // The toolbar's lock button: a fresh passcode entry waits behind the door, then the lock is asked for.
    void lockDoorButtonPressed();
    void changePasscode();
    // The unlock with a passcode that was just chosen (the door takes the new kind's keypad first).
    void openDoorWithPassword(const QString& passcode);
    // The window's frame is kept in the settings and taken back at the next start.
    void saveFrame();
    // Applies the commands' enabled states to the current state.
    void validateMenus();
    // Whether the item list has a selection, as the item list last said.
    void setHasItemsSelected(bool selected);
    // The toolbar's new-item command: nothing while the window is masked or the current category takes no new
    // items; otherwise the search ends and the new-item sheet opens.
    void newButtonPressed();
    // Whether the current category accepts new items.
    [[nodiscard]] static bool categoryTakesItems();
    // An item whose data key came from another device was chosen: unless a workflow is already up, the other
    // device's key workflow starts for it; when there is no key to ask for, the missing-key alert says so.
    void authenticateContextKey(const QVariant& item);

protected:
    // Quitting while batch work runs asks first, waiting by default.
    void closeEvent(QCloseEvent* event) override;
    // Mouse moves over the window are announced ("mouseMovedPoint", in window coordinates) for the views that
    // show a hover box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setToolbarShown(bool shown);
    void restoreFrame();
    void buildToolbar();
    // The toolbar's tooltips and the action menu's titles, in the current language.
    void translateToolbar();
    void showViewMode();
    // The toolbar buttons that mirror a command take its enabled state.
    void validateToolbar();
    void toggleCategoryPane();

    DoorContainerController* door_ = nullptr;
    MainSplitController* split_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    ToolbarSearchField* searchBar_ = nullptr;
    QAction* toggleCategoryAction_ = nullptr;
    QAction* newItemAction_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    QMenu* actionMenu_ = nullptr;
    QActionGroup* viewModes_ = nullptr;
    QAction* lockToolbarAction_ = nullptr;
    QAction* lockAction_ = nullptr;
    QAction* changePasscodeAction_ = nullptr;
    std::map<MenuCommand, QAction*> commands_;
    bool quitConfirmed_ = false;
    bool hasItemsSelected_ = false;
    NotificationObserver selectionObserver_;
    NotificationObserver showToolbar_;
    NotificationObserver hideToolbar_;
    NotificationObserver needAuthentication_;
};
