/*
 * Checks the current passcode typed on the keypad against the workflow's passcode object. Each
 * finished entry comes in through keyboardInputDidKeyPassword; a good one is handed to a new
 * CPWFChoosePasswordType stage, which is inserted and moved to at once, without Continue.
 */
#include "shell/workflows/CPWFCheckCurrentPassword.h"

#include "shell/keypads/KeyboardInputViewController.h"
#include "shell/workflows/CPWFChoosePasswordType.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassObject.h"
#include "store/passcodes/WexDotUtils.h"

CPWFCheckCurrentPassword::CPWFCheckCurrentPassword(const QString& passwordType, QWidget* parent)
    : PasswordInputViewController(parent), passwordType_(passwordType) {
    setObjectName(QStringLiteral("CPWFCheckCurrentPassword"));
}

void CPWFCheckCurrentPassword::loadStage() {
    PasswordInputViewController::loadStage();
    setTexts(QStringLiteral("Enter your passcode"), QStringLiteral("Your current password is required"));
}

bool CPWFCheckCurrentPassword::checkPassword(const QString& password) const {
    ChangePasswordWorkFlow* flow = workflow();
    // A missing workflow or passcode object gives false, which the keypad handler shows as a wrong
    // passcode.
    return flow && flow->passwordObject() && flow->passwordObject()->isPasswordGood(password, passwordType_);
}

void CPWFCheckCurrentPassword::keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& entry) {
    ChangePasswordWorkFlow* flow = workflow();
    if (!flow)
        return;
    QString password = entry;
    // A WexDot entry is not checked as it came: the helper tries candidates through the lambda,
    // and its result replaces the entry. That result, not the raw entry, is what later stages
    // receive.
    if (passwordType_ == PasswordClass::WexDot) {
        password = WexDotUtils::goodWexdotPasswordFromPasswords(
            entry, {[this](const QString& candidate) { return checkPassword(candidate); }});
    }
    // Empty means that there is nothing to check, so it is refused without asking the passcode
    // object.
    if (password.isEmpty() || !checkPassword(password)) {
        keypad->clearPassword();
        setTexts(QStringLiteral("Wrong Passcode"), QStringLiteral("Try again"));
        return;
    }
    auto* choice = new CPWFChoosePasswordType();
    choice->setRepresentedObject({{ChangePasswordWorkFlow::PreviousPasswordKey, password}});
    // The stage has to be inserted before the move, since it is the one to move to.
    flow->addNextViewController(choice);
    flow->progressToNextStage();
}
