#include "shell/keypads/KeyboardInputViewController.h"

#include "shell/keypads/KeyboardInputViewControllerDelegate.h"
#include "shell/keypads/LongPasswordKeypad.h"
#include "shell/logic/KeypadHandOver.h"

KeyboardInputViewController::KeyboardInputViewController(const QString& type, bool isInSetupMode, QWidget* parent)
    : QWidget(parent), type_(type), isInSetupMode_(isInSetupMode), handOver_(new KeypadHandOver(this)) {
    handOver_->setShouldAccept([this] { return !delegate_ || delegate_->keyboardInputShouldAcceptInput(this); });
    connect(handOver_, &KeypadHandOver::handedOver, this, [this](const QString& entry) {
        if (delegate_)
            delegate_->keyboardInputDidKeyPassword(this, entry);
    });
}

KeyboardInputViewController* KeyboardInputViewController::keyboardInputVCforType(const QString& type,
                                                                                 bool isInSetupMode, QWidget* parent) {
    return new LongPasswordKeypad(type, isInSetupMode, parent);
}

void KeyboardInputViewController::didPassword(const QString& entry) {
    (void)handOver_->offer(entry);
}
