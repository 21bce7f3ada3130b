/*
 * Greets the user at the start of the first set-up and leads to the choice of the passcode kind.
 * The next stage is created only on Continue, so the wizard grows as the user advances.
 */
#include "shell/workflows/CPWFWelcomeToquiVern.h"

#include "shell/logic/JWSetupWindow.h"
#include "shell/workflows/CPWFChoosePasswordType.h"

#include <QLabel>

CPWFWelcomeToquiVern::CPWFWelcomeToquiVern(QWidget* parent) : WorkflowStageView(parent) {
    setObjectName(QStringLiteral("CPWFWelcomeToquiVern"));
    QLabel* body = makeLabel(QString(), QStringLiteral("welcomeText"), 1);
    body->setGeometry(30, 120, 340, 200);
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void CPWFWelcomeToquiVern::loadStage() {
    if (setupWindow())
        setupWindow()->setHideCancelButton(true);
    titleLabel()->setText(text(QStringLiteral("Welcome to quiVern")));
    subTitleLabel()->setText(text(QStringLiteral("Your personal safe for passwords, cards and documents.")));
    // The label is found by the object name given in the constructor; renaming it in one place
    // only would make this a null pointer.
    findChild<QLabel*>(QStringLiteral("welcomeText"))
        ->setText(text(
            QStringLiteral("Everything you keep in quiVern is encrypted with a key that only your passcode opens.\n\n"
                           "In the next steps you choose the kind of passcode, set it up, and may write two security "
                           "questions that let you reset it if you ever forget it.")));
}

void CPWFWelcomeToquiVern::willProgressToNextStage() {
    if (!setupWindow())
        return;
    // Only adds the stage. The keypad stages, by contrast, call progressToNextStage themselves
    // after adding theirs.
    auto* choice = new CPWFChoosePasswordType();
    choice->setCanGoBack(true);
    setupWindow()->addNextViewController(choice);
}

void CPWFWelcomeToquiVern::didRevertToPreviousStage() {
    if (setupWindow())
        setupWindow()->removeViewController(this);
}
