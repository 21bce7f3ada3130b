#pragma once

// Which of the shell's commands may run, from a snapshot of the application's state. One pure function, so the
// menus, the toolbar and keyboard shortcuts all agree and a table of cases checks it.
struct ShellMenuState {
    bool safeOpen = false;        // the main door is open (logged in)
    bool passcodeSetUp = false;   // a main passcode exists
    bool busy = false;            // batch work runs
    bool workflowRunning = false; // a wizard is up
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
};
