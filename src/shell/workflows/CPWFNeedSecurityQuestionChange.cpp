/*
 * Explains why the security questions must be entered again and leads to the stage that takes
 * them. The text depends on a flag fixed at construction, and the questions stage is created only
 * when the user moves on.
 */
#include "shell/workflows/CPWFNeedSecurityQuestionChange.h"

#include "shell/logic/JWSetupWindow.h"
#include "shell/workflows/CPWFsetSecreteQuestions.h"

#include <QLabel>

CPWFNeedSecurityQuestionChange::CPWFNeedSecurityQuestionChange(bool forMavericks, QWidget* parent)
    : WorkflowStageView(parent), forMavericks_(forMavericks) {
    setObjectName(QStringLiteral("CPWFNeedSecurityQuestionChange"));
}

void CPWFNeedSecurityQuestionChange::loadStage() {
    // Cancel is hidden on the window, not on this stage, so the setting outlasts the stage unless
    // something else changes it.
    if (setupWindow())
        setupWindow()->setHideCancelButton(true);
    titleLabel()->setText(text(QStringLiteral("New security questions")));
    // The subtitle label serves as the body text here and needs a taller area for its paragraphs.
    subTitleLabel()->setGeometry(40, 80, 320, 200);
    subTitleLabel()->setText(
        forMavericks_
            ? text(QStringLiteral("This version of quiVern keeps your security questions in a safer way.\n\nPlease "
                                  "enter two questions and their answers again. They let you choose a new passcode "
                                  "if you ever forget yours. Your passcode stays the same."))
            : text(QStringLiteral("Your security questions need to be entered again.\n\nPlease enter two questions "
                                  "and their answers. Your passcode stays the same.")));
}

// Runs before the move, so the inserted stage is in place when the window looks for the next one.
// Each move forward creates a new one and hands it this stage's data.
void CPWFNeedSecurityQuestionChange::willProgressToNextStage() {
    if (!setupWindow())
        return;
    auto* questions = new CPWFsetSecreteQuestions();
    questions->setRepresentedObject(representedObject());
    setupWindow()->addNextViewController(questions);
}

void CPWFNeedSecurityQuestionChange::didRevertToPreviousStage() {
    if (setupWindow())
        setupWindow()->removeViewController(this);
}
