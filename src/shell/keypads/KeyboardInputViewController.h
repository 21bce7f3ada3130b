#pragma once

#include <QString>
#include <QWidget>

class KeyboardInputViewControllerDelegate;
class KeypadHandOver;

// A passcode keypad: it draws the entry of one passcode kind and hands each finished entry to its delegate as
// one string, 0.1 s later (KeypadHandOver). It never keeps, checks or logs an entry.
class KeyboardInputViewController : public QWidget {
    Q_OBJECT
public:
    // A new keypad for the kind; a kind without a keypad of its own gets the long-password keypad.
    [[nodiscard]] static KeyboardInputViewController* keyboardInputVCforType(const QString& type, bool isInSetupMode,
                                                                             QWidget* parent = nullptr);

    [[nodiscard]] QString type() const { return type_; }
    [[nodiscard]] bool isInSetupMode() const { return isInSetupMode_; }
    void setDelegate(KeyboardInputViewControllerDelegate* delegate) { delegate_ = delegate; }
    [[nodiscard]] KeypadHandOver* handOver() const { return handOver_; }

    // Empties the entry.
    virtual void clearPassword() {}
    // Takes the keyboard focus.
    virtual void makeKeyboardFirstResponder() {}

protected:
    KeyboardInputViewController(const QString& type, bool isInSetupMode, QWidget* parent);
    // A finished entry from the keypad's own widgets; answers whether it is being handed over (a keypad whose
    // entry was dropped starts again empty).
    bool didPassword(const QString& entry);

private:
    QString type_;
    bool isInSetupMode_ = false;
    KeyboardInputViewControllerDelegate* delegate_ = nullptr;
    KeypadHandOver* handOver_ = nullptr;
};
