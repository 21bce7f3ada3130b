/*
 * Puts a passcode keypad into a wizard stage and keeps its entry and focus in step with the
 * wizard. The constructor prepares only an empty placeholder; loadStage fills it, so the other
 * hooks do nothing to the keypad until then. On a revert the old entry is cleared first, and the
 * keypad then takes the keyboard again.
 */
#include "shell/workflows/PasswordInputViewController.h"

#include "shell/keypads/KeyboardInputViewController.h"
#include "shell/logic/JWSetupWindow.h"

#include <QLabel>
#include <QVBoxLayout>

PasswordInputViewController::PasswordInputViewController(QWidget* parent) : WorkflowStageView(parent) {
    passwordInputPlaceholder_ = new QWidget(this);
    passwordInputPlaceholder_->setObjectName(QStringLiteral("passwordInputPlaceholder"));
    // Starts below the subtitle, which ends at 62 + 60 = 122, and stops at 128 + 250 = 378, inside
    // the 390 high stage.
    passwordInputPlaceholder_->setGeometry(40, 128, 320, 250);
    new QVBoxLayout(passwordInputPlaceholder_);
    passwordInputPlaceholder_->layout()->setContentsMargins(0, 0, 0, 0);
}

void PasswordInputViewController::loadStage() {
    // Made here and not in the constructor, where these virtual calls would not reach a subclass's
    // overrides.
    keyboardInputVC_ =
        KeyboardInputViewController::keyboardInputVCforType(passwordType(), isInSetupMode(), passwordInputPlaceholder_);
    keyboardInputVC_->setDelegate(this);
    auto* layout = static_cast<QVBoxLayout*>(passwordInputPlaceholder_->layout());
    layout->addStretch(1);
    layout->addWidget(keyboardInputVC_);
    layout->addStretch(1);
    // Clears both lines, so a subclass has to set its texts after this call.
    titleLabel()->clear();
    subTitleLabel()->clear();
}

void PasswordInputViewController::setTexts(const QString& title, const QString& subtitle) {
    titleLabel()->setText(text(title));
    subTitleLabel()->setText(text(subtitle));
}

void PasswordInputViewController::showNotice(const QString& notice) {
    subTitleLabel()->setText(text(notice));
}

void PasswordInputViewController::willRevertToStage() {
    if (keyboardInputVC_)
        keyboardInputVC_->clearPassword();
}

void PasswordInputViewController::didRevertToStage() {
    if (keyboardInputVC_)
        keyboardInputVC_->makeKeyboardFirstResponder();
}

void PasswordInputViewController::didProgressToStage() {
    if (keyboardInputVC_)
        keyboardInputVC_->makeKeyboardFirstResponder();
}

bool PasswordInputViewController::keyboardInputShouldAcceptInput(KeyboardInputViewController*) {
    // A stage outside a wizard has no slide to wait for and accepts input.
    return !setupWindow() || !setupWindow()->isMoving();
}

void PasswordInputViewController::keyboardInputDidKeyPassword(KeyboardInputViewController*, const QString&) {}
