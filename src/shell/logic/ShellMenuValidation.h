#pragma once

// Which of the shell's commands may run, from a snapshot of the application's state. One pure function, so the
// menus, the toolbar and keyboard shortcuts all agree and a table of cases checks it.
struct ShellMenuState {
    bool safeOpen = false;        // the main door is open (logged in)
    bool passcodeSetUp = false;   // a main passcode exists
    bool busy = false;            // batch work runs
    bool workflowRunning = false; // a wizard is up
    bool itemsSelected = false;   // the item list has a selection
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
};

struct ShellMenuValidation {
    bool lock = false;
    bool changePasscode = false;

    [[nodiscard]] static ShellMenuValidation validate(const ShellMenuState& state) {
        ShellMenuValidation result;
        // Locking is always possible while open; a busy application keeps the request until its work ends.
        result.lock = state.safeOpen;
        result.changePasscode = state.safeOpen && state.passcodeSetUp && !state.busy && !state.workflowRunning;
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
        case MenuCommand::connectWithUs:
        case MenuCommand::rateInMacAppStore:
            return true;
        case MenuCommand::exportCSVSelected:
        case MenuCommand::shareSelected:
            return state.safeOpen && state.itemsSelected;
        default:
            return state.safeOpen;
        }
    }
};
