/*
 * Walks the user through two stored questions, with questionStep_ as the single state that
 * everything on the stage follows. loadStage asks the question source for the first question;
 * checkAnswer then hands back the shown question with the typed answer, and a non-empty reply
 * moves the step on. refreshValidateStatus turns the step into visible boxes, enabled fields,
 * marks and focus, so it has to run after each change of the step. The source must be set before
 * loadStage, or the stage settles on NoQuestion. The passcode recovered at the end travels to the
 * next stage in its represented object.
 */
#include "shell/workflows/CPWFAnswerSecreteQuestions.h"

#include "shell/logic/AnswerThrottle.h"
#include "shell/toolkit/TextFieldAppearance.h"
#include "shell/workflows/CPWFChoosePasswordType.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CPWFAnswerSecreteQuestions::CPWFAnswerSecreteQuestions(QWidget* parent) : WorkflowStageView(parent) {
    setObjectName(QStringLiteral("CPWFAnswerSecreteQuestions"));
    mainText_ = makeLabel(text(QStringLiteral("Answer your two security questions to choose a new passcode.")),
                          QStringLiteral("mainText"));
    mainText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    mainText_->setGeometry(30, 70, 340, 40);
    noSecretQuestionView_ = makeLabel(
        text(QStringLiteral("No security questions were set up with this passcode, so it cannot be reset this way. "
                            "If you remember your current passcode, you can change it instead.")),
        QStringLiteral("noSecretQuestionView"));
    noSecretQuestionView_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Shares its area with the first question box, which starts at y = 115; refreshValidateStatus
    // shows one or the other, never both.
    noSecretQuestionView_->setGeometry(40, 130, 320, 100);

    // Same order as fields_: index box * 2 + row, so the second box's answer is 1 * 2 + 1 = 3, the
    // slot answer2() reads.
    const QString names[4] = {QStringLiteral("question1"), QStringLiteral("answer1"), QStringLiteral("question2"),
                              QStringLiteral("answer2")};
    for (int box = 0; box < 2; ++box) {
        boxes_[box] = new QGroupBox(this);
        boxes_[box]->setObjectName(QStringLiteral("questionBox%1").arg(box + 1));
        // The first box covers y 115 to 215 and the second 225 to 325, which leaves a gap of 10.
        boxes_[box]->setGeometry(20, 115 + box * 110, 360, 100);
        auto* grid = new QGridLayout(boxes_[box]);
        grid->setContentsMargins(10, 10, 10, 10);
        grid->setVerticalSpacing(8);
        const QString labels[2] = {text(QStringLiteral("Question %1")).arg(box + 1),
                                   text(QStringLiteral("Answer %1")).arg(box + 1)};
        for (int row = 0; row < 2; ++row) {
            // A reference to the slot, so the assignment below fills fields_ itself and not a
            // local copy.
            QLineEdit*& field = fields_[box * 2 + row];
            auto* label = new QLabel(labels[row], boxes_[box]);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            field = new QLineEdit(boxes_[box]);
            field->setObjectName(names[box * 2 + row]);
            field->setMinimumHeight(26);
            grid->addWidget(label, row, 0);
            // The question spans the row; the answer leaves room for its mark and its Check button.
            grid->addWidget(field, row, 1, 1, row == 0 ? 3 : 1);
        }
        // The question is shown, not typed; the answer recovers the passcode and stays out of input helpers.
        fields_[box * 2]->setReadOnly(true);
        // A read-only field would still take the focus by Tab or click; without it the keyboard
        // goes straight to the answer.
        fields_[box * 2]->setFocusPolicy(Qt::NoFocus);
        fields_[box * 2 + 1]->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        marks_[box] = new QLabel(boxes_[box]);
        marks_[box]->setObjectName(names[box * 2 + 1] + QStringLiteral("Validated"));
        marks_[box]->setFixedWidth(18);
        grid->addWidget(marks_[box], 1, 2);
        checkButtons_[box] = new QPushButton(text(QStringLiteral("Check")), boxes_[box]);
        checkButtons_[box]->setObjectName(QStringLiteral("checkButton%1").arg(box + 1));
        // In a dialog, Return also presses an auto-default button; together with returnPressed
        // below, one Return could then check the same answer twice and count two wrong ones.
        checkButtons_[box]->setAutoDefault(false);
        grid->addWidget(checkButtons_[box], 1, 3);
        grid->setColumnStretch(1, 1);
        // Both boxes share one slot without an argument: checkAnswer finds the current answer
        // field from questionStep_.
        connect(checkButtons_[box], &QPushButton::clicked, this, &CPWFAnswerSecreteQuestions::checkAnswer);
        connect(fields_[box * 2 + 1], &QLineEdit::returnPressed, this, &CPWFAnswerSecreteQuestions::checkAnswer);
    }
}

// Folds three cases into an empty string: no source set, no value returned, and an empty value.
// Callers therefore test isEmpty() alone and treat all three as a refusal or as no question.
QString CPWFAnswerSecreteQuestions::ask(const QString& question, const QString& answer, int number) const {
    if (!getQuestion_)
        return QString();
    return getQuestion_(question, answer, number).value_or(QString());
}

void CPWFAnswerSecreteQuestions::loadStage() {
    titleLabel()->setText(text(QStringLiteral("Reset your passcode")));
    subTitleLabel()->hide();
    // Number 1 has no previous question, so the question and answer passed are empty.
    const QString first = ask(QString(), QString(), 1);
    if (!first.isEmpty()) {
        question1()->setText(first);
        questionStep_ = FirstQuestion;
    } else {
        questionStep_ = NoQuestion;
    }
    refreshValidateStatus();
}

void CPWFAnswerSecreteQuestions::didProgressToStage() {
    refreshValidateStatus();
}

// Recomputes the whole stage from questionStep_ and keeps no state of its own, so it can be called
// at any time and repeatedly.
void CPWFAnswerSecreteQuestions::refreshValidateStatus() {
    const bool asked = questionStep_ != NoQuestion;
    noSecretQuestionView_->setVisible(!asked);
    mainText_->setVisible(asked);
    boxes_[0]->setVisible(asked);
    // Relies on the order of the enum: NoQuestion (-1) and FirstQuestion (0) hide the second box,
    // SecondQuestion (1) and Answered (2) show it.
    boxes_[1]->setVisible(questionStep_ >= SecondQuestion);
    // Only the current question can be edited or checked; an answer already found right is locked,
    // and at Answered both are.
    answer1()->setEnabled(questionStep_ == FirstQuestion);
    answer2()->setEnabled(questionStep_ == SecondQuestion);
    checkButtons_[0]->setEnabled(questionStep_ == FirstQuestion);
    checkButtons_[1]->setEnabled(questionStep_ == SecondQuestion);
    TextFieldAppearance::setTextFieldInValidateMode(marks_[0], questionStep_ >= SecondQuestion);
    TextFieldAppearance::setTextFieldInValidateMode(marks_[1], questionStep_ == Answered);
    if (questionStep_ == FirstQuestion)
        answer1()->setFocus();
    else if (questionStep_ == SecondQuestion)
        answer2()->setFocus();
    // canContinue() depends on the step, so the change has to be announced for Continue to follow
    // it.
    stageStateChanged();
}

void CPWFAnswerSecreteQuestions::checkAnswer() {
    // Once Answered, another check would recover the passcode again and insert a second choice
    // stage.
    if (questionStep_ != FirstQuestion && questionStep_ != SecondQuestion)
        return;
    QLineEdit* answer = questionStep_ == FirstQuestion ? answer1() : answer2();
    // An empty field is ignored before the throttle is touched, so a stray Return does not count
    // as a wrong answer.
    if (answer->text().isEmpty())
        return;
    AnswerThrottle throttle;
    // While a wait is running the source is not asked at all, so even a right answer is refused;
    // the attempt is not counted as wrong and does not reach wrongAnswer().
    if (const qint64 wait = throttle.remainingMs(); wait > 0) {
        refuse(wait, false);
        return;
    }
    showError(QString());
    if (questionStep_ == FirstQuestion) {
        // The second question doubles as the verdict on the first answer: getting one means the
        // answer was right.
        const QString second = ask(question1()->text(), answer1()->text(), 2);
        if (second.isEmpty()) {
            // wrongAnswer() records the failure and returns the new wait in milliseconds, which
            // refuse() turns into the message.
            refuse(throttle.wrongAnswer(), true);
            return;
        }
        question2()->setText(second);
        questionStep_ = SecondQuestion;
        refreshValidateStatus();
        return;
    }
    // Number 3 asks for no further question: the reply is the passcode itself.
    const QString password = ask(question2()->text(), answer2()->text(), 3);
    if (password.isEmpty()) {
        refuse(throttle.wrongAnswer(), true);
        return;
    }
    // Reached only with both answers right; a right first answer alone does not report success to
    // the throttle.
    throttle.answered();
    questionStep_ = Answered;
    refreshValidateStatus();
    createNextControllerWithPassword(password);
}

void CPWFAnswerSecreteQuestions::refuse(qint64 waitMs, bool wrong) {
    // Rounds up, so the message never names a moment before the wait is over: 1 ms gives 1 second,
    // 1000 ms gives 1, and 1001 ms gives (1001 + 999) / 1000 = 2.
    const qint64 seconds = (waitMs + 999) / 1000;
    const QString again = text(QStringLiteral("You can try again in %1 seconds.")).arg(seconds);
    showError(wrong ? text(QStringLiteral("This answer is not the right one.")) + QLatin1Char(' ') + again : again);
    QLineEdit* answer = questionStep_ == FirstQuestion ? answer1() : answer2();
    // The step has not moved, so this is the refused field; its text is selected so that typing
    // replaces it.
    answer->selectAll();
    answer->setFocus();
}

// Inserts the next stage without moving to it; the user goes there with Continue, which the step
// Answered has enabled.
void CPWFAnswerSecreteQuestions::createNextControllerWithPassword(const QString& password) {
    if (!setupWindow())
        return;
    auto* choice = new CPWFChoosePasswordType();
    choice->setRepresentedObject({{ChangePasswordWorkFlow::PreviousPasswordKey, password}});
    setupWindow()->addNextViewController(choice);
}

void CPWFAnswerSecreteQuestions::didRevertToPreviousStage() {
    if (setupWindow())
        setupWindow()->removeViewController(this);
}
