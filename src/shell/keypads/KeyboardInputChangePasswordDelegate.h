#pragma once

// The owner of a passcode button panel: one call per button.
class KeyboardInputChangePasswordDelegate {
public:
    virtual ~KeyboardInputChangePasswordDelegate() = default;
    virtual void changePasswordPressed() = 0;
    virtual void enterPasswordPressed() = 0;
    virtual void setupPasswordPressed() = 0;
    virtual void resetPasswordPressed() = 0;
};
