#pragma once

// Which of the shell's commands may run, from a snapshot of the application's state. One pure function, so the
// menus, the toolbar and keyboard shortcuts all agree and a table of cases checks it.
struct ShellMenuState {
    bool safeOpen = false;          // the main door is open (logged in)
    bool passcodeSetUp = false;     // a main passcode exists
    bool busy = false;              // batch work runs
    bool workflowRunning = false;   // a wizard is up
    bool itemsSelected = false;     // the item list has a selection
    bool textFocused = false;       // a text field has the keyboard focus (the Edit menu acts on its text)
    bool categoryTakesItems = true; // the current category accepts new items
};

// Every command of the main menu.
enum class MenuCommand {
    openPreferences,
    showHideHelpView,
    createNewCreation,
    createNewCategory,
    lockDoor,
    importBackup,
    exportBackup,
    importKeyChains,
    exportCSVAll,
    exportCSVSelected,
    importCSV,
    shareSelected,
    importItems,
    search,
    togglePreviewPanel,
    changePassword,
    resetPassword,
    resetquiVernDataContainer,
    connectWithUs,
    rateInMacAppStore,
    openOnlineUserGuide,
    contactUs,
    // The Edit menu's standard entries: a focused text field answers them, else the outline or the item list.
    copy,
    paste,
    deleteSelection,
    selectAll,
    // File > Quit: the window closes as with its close button, which ends the application normally.
    quit,
};

struct ShellMenuValidation {
    bool lock = false;
    bool changePasscode = false;

    [[nodiscard]] static ShellMenuValidation validate(const ShellMenuState& state) {
        ShellMenuValidation result;
        // Locking is always possible while open; a busy application keeps the request until its work ends.
        result.lock = state.safeOpen;
        // Changing the passcode asks for the current one first, so it is offered on a closed safe too.
        result.changePasscode = state.passcodeSetUp && !state.busy && !state.workflowRunning;
        return result;
    }

    [[nodiscard]] static bool isEnabled(MenuCommand command, const ShellMenuState& state) {
        switch (command) {
        case MenuCommand::lockDoor:
            return validate(state).lock;
        case MenuCommand::changePassword:
            return validate(state).changePasscode;
        // Resetting a forgotten passcode is what a closed safe needs; it rekeys, so not during other work.
        case MenuCommand::resetPassword:
            return state.passcodeSetUp && !state.busy && !state.workflowRunning;
        // Erasing is refused with a message while busy, so the command stays reachable.
        case MenuCommand::resetquiVernDataContainer:
        case MenuCommand::quit:
        case MenuCommand::connectWithUs:
        case MenuCommand::rateInMacAppStore:
            return true;
        case MenuCommand::createNewCreation:
            return state.safeOpen && state.categoryTakesItems;
        case MenuCommand::exportCSVSelected:
        case MenuCommand::shareSelected:
        case MenuCommand::togglePreviewPanel:
            return state.safeOpen && state.itemsSelected;
        // A focused text field answers the Edit menu whatever the safe's state; otherwise the items do.
        case MenuCommand::copy:
        case MenuCommand::deleteSelection:
            return state.textFocused || (state.safeOpen && state.itemsSelected);
        case MenuCommand::paste:
        case MenuCommand::selectAll:
            return state.textFocused || state.safeOpen;
        default:
            return state.safeOpen;
        }
    }
};
