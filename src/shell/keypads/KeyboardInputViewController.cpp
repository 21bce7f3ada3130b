/*
 * Chooses the keypad class for a passcode type and gives every keypad one route to its owner. A
 * finished entry goes from didPassword to handOver_, and the handedOver signal brings it back here
 * for the delegate.
 */
#include "shell/keypads/KeyboardInputViewController.h"

#include "shell/keypads/FourDigitKeypad.h"
#include "shell/keypads/KeyboardInputViewControllerDelegate.h"
#include "shell/keypads/LongPasswordKeypad.h"
#include "shell/keypads/PatternLockKeypad.h"
#include "shell/keypads/WexDotKeypad.h"
#include "shell/keypads/WheelKeypad.h"
#include "shell/logic/KeypadHandOver.h"
#include "store/passcodes/PasswordClass.h"

KeyboardInputViewController::KeyboardInputViewController(const QString& type, bool isInSetupMode, QWidget* parent)
    : QWidget(parent), type_(type), isInSetupMode_(isInSetupMode), handOver_(new KeypadHandOver(this)) {
    // Both lambdas read delegate_ when they run, so it can be set after construction. With no
    // delegate the answer is yes, but the entry then goes nowhere.
    handOver_->setShouldAccept([this] { return !delegate_ || delegate_->keyboardInputShouldAcceptInput(this); });
    connect(handOver_, &KeypadHandOver::handedOver, this, [this](const QString& entry) {
        if (delegate_)
            delegate_->keyboardInputDidKeyPassword(this, entry);
    });
}

KeyboardInputViewController* KeyboardInputViewController::keyboardInputVCforType(const QString& type,
                                                                                 bool isInSetupMode, QWidget* parent) {
    if (type == PasswordClass::FourDigit)
        return new FourDigitKeypad(type, isInSetupMode, parent);
    if (type == PasswordClass::Pattern)
        return new PatternLockKeypad(type, isInSetupMode, parent);
    if (type == PasswordClass::Wheel)
        return new WheelKeypad(type, isInSetupMode, parent);
    if (type == PasswordClass::WexDot)
        return new WexDotKeypad(type, isInSetupMode, parent);
    return new LongPasswordKeypad(type, isInSetupMode, parent);
}

bool KeyboardInputViewController::didPassword(const QString& entry) {
    // The result only says whether the offer was taken; the entry reaches the delegate separately,
    // through the signal.
    return handOver_->offer(entry);
}
