#pragma once

#include "shell/keypads/KeyboardInputViewController.h"

class KeyboardInputChangePasswordDelegate;
class QPushButton;

// Buttons instead of a keypad, for a door whose passcode can be managed there: enter, change and reset the
// passcode when one exists, set one up when none does. Each button only tells the panel's owner.
class KeyboardInputChangePassword : public KeyboardInputViewController {
    Q_OBJECT
public:
    // `passcodeExists` chooses the buttons: enter, change, reset; or set up.
    KeyboardInputChangePassword(const QString& type, bool passcodeExists, QWidget* parent = nullptr);

    void setPanelDelegate(KeyboardInputChangePasswordDelegate* delegate) { panelDelegate_ = delegate; }
    [[nodiscard]] QPushButton* button(const QString& name) const;

private:
    QPushButton* addButton(const QString& name, const QString& title,
                           void (KeyboardInputChangePasswordDelegate::*call)());

    KeyboardInputChangePasswordDelegate* panelDelegate_ = nullptr;
};
