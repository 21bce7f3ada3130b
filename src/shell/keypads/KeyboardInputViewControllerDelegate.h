#pragma once

#include <QString>

class KeyboardInputViewController;

// The owner of a keypad: takes each finished entry, and says whether it takes one now.
class KeyboardInputViewControllerDelegate {
public:
    virtual ~KeyboardInputViewControllerDelegate() = default;
    virtual void keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& password) = 0;
    [[nodiscard]] virtual bool keyboardInputShouldAcceptInput(KeyboardInputViewController* keypad) {
        (void)keypad;
        return true;
    }
};
