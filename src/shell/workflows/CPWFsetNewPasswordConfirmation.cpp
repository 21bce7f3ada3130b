/*
 * Compares a second entry of the new passcode with the first, which arrives in the data map. A
 * match passes the same map to the security questions and moves on; a difference leaves a notice
 * on the stage before and goes back. Going back also removes this stage, so the next first entry
 * gets a fresh confirmation with its own map.
 */
#include "shell/workflows/CPWFsetNewPasswordConfirmation.h"

#include "shell/workflows/CPWFsetSecreteQuestions.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "shell/logic/JWSetupWindow.h"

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
    // The first stage lets no empty text through, so an empty entry here is a mismatch too.
    if (password != firstAttemptPassword()) {
        // Back to an empty first entry, which says why: this stage goes away on the way back.
        const QList<JWSetupWindowStage*> stages = setupWindow()->viewControllers();
        // If this stage is at index 3, the first entry is at 2. When that place holds no keypad
        // stage, the notice is left out but the wizard still goes back.
        const int previous = setupWindow()->currentStage() - 1;
        if (previous >= 0 && previous < stages.size()) {
            if (auto* first = dynamic_cast<PasswordInputViewController*>(stages.at(previous)))
                first->showNotice(QStringLiteral("The two passcodes were not the same. Please choose your passcode "
                                                 "again."));
        }
        setupWindow()->revertToPreviousStage();
        return;
    }
    auto* questions = new CPWFsetSecreteQuestions();
    questions->setRepresentedObject(representedObject());
    // With this one kind the questions must be filled in, and their check box for skipping is
    // hidden.
    questions->setAllowSkipSecreteQuestion(passwordType() != PasswordClass::WexDot);
    setupWindow()->addNextViewController(questions);
    setupWindow()->progressToNextStage();
}
