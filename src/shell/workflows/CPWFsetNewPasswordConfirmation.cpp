#include "shell/workflows/CPWFsetNewPasswordConfirmation.h"

#include "shell/workflows/CPWFsetSecreteQuestions.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "store/passcodes/PasswordClass.h"

CPWFsetNewPasswordConfirmation::CPWFsetNewPasswordConfirmation(QWidget* parent) : PasswordInputViewController(parent) {
    setObjectName(QStringLiteral("CPWFsetNewPasswordConfirmation"));
}

QString CPWFsetNewPasswordConfirmation::passwordType() const {
    return representedObject().value(ChangePasswordWorkFlow::NewPasswordTypeKey).toString();
}

QString CPWFsetNewPasswordConfirmation::firstAttemptPassword() const {
    return representedObject().value(ChangePasswordWorkFlow::NewPasswordKey).toString();
}

void CPWFsetNewPasswordConfirmation::loadStage() {
    PasswordInputViewController::loadStage();
    setTexts(QStringLiteral("Confirm your passcode"), QStringLiteral("Please confirm your passcode one last time."));
}

void CPWFsetNewPasswordConfirmation::didRevertToPreviousStage() {
    if (setupWindow())
        setupWindow()->removeViewController(this);
}

void CPWFsetNewPasswordConfirmation::keyboardInputDidKeyPassword(KeyboardInputViewController*,
                                                                 const QString& password) {
    if (!setupWindow())
        return;
    if (password != firstAttemptPassword()) {
        // Back to an empty first entry: this stage goes away on the way back.
        setupWindow()->revertToPreviousStage();
        return;
    }
    auto* questions = new CPWFsetSecreteQuestions();
    questions->setRepresentedObject(representedObject());
    questions->setAllowSkipSecreteQuestion(passwordType() != PasswordClass::WexDot);
    setupWindow()->addNextViewController(questions);
    setupWindow()->progressToNextStage();
}
