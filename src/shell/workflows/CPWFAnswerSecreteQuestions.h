#pragma once

#include "shell/workflows/WorkflowStageView.h"

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The first stage of a reset: the stored questions, asked one after the other. An answer is checked when the user
// asks for it (Return or its Check button), never while it is typed, and each wrong answer makes the next check
// wait longer (AnswerThrottle): the answers alone protect the passcode. The right first answer reveals the second
// question, the right second one recovers the passcode and inserts the choice of the new kind, and Continue goes
// there. Without stored questions the stage says so and only Cancel is left.
class CPWFAnswerSecreteQuestions : public WorkflowStageView {
    Q_OBJECT
public:
    // (previous question, its answer, question number) → the next question, or the passcode after the second.
    using QuestionSource =
        std::function<std::optional<QString>(const QString& question, const QString& answer, int number)>;

    // No question stored; first question asked; first answer right; both answers right.
    enum Step { NoQuestion = -1, FirstQuestion = 0, SecondQuestion = 1, Answered = 2 };

    explicit CPWFAnswerSecreteQuestions(QWidget* parent = nullptr);

    void setGetQuestion(QuestionSource source) { getQuestion_ = std::move(source); }
    [[nodiscard]] int questionStep() const { return questionStep_; }

    [[nodiscard]] std::optional<bool> canContinue() const override { return questionStep_ == Answered; }
    void loadStage() override;
    void didProgressToStage() override;
    void didRevertToPreviousStage() override;
    void refreshValidateStatus();
    // Checks the answer of the current question; a wrong one, or one given before the wait is over, is refused
    // with a word on when to try again.
    void checkAnswer();
    [[nodiscard]] QPushButton* checkButton(int question) const { return checkButtons_[question == 2 ? 1 : 0]; }

    [[nodiscard]] QLineEdit* question1() const { return fields_[0]; }
    [[nodiscard]] QLineEdit* answer1() const { return fields_[1]; }
    [[nodiscard]] QLineEdit* question2() const { return fields_[2]; }
    [[nodiscard]] QLineEdit* answer2() const { return fields_[3]; }
    [[nodiscard]] QGroupBox* questionBox1() const { return boxes_[0]; }
    [[nodiscard]] QGroupBox* questionBox2() const { return boxes_[1]; }
    [[nodiscard]] QLabel* mainText() const { return mainText_; }
    [[nodiscard]] QLabel* noSecretQuestionView() const { return noSecretQuestionView_; }

private:
    void refuse(qint64 waitMs, bool wrong);
    void createNextControllerWithPassword(const QString& password);
    [[nodiscard]] QString ask(const QString& question, const QString& answer, int number) const;

    QuestionSource getQuestion_;
    int questionStep_ = NoQuestion;
    QLabel* mainText_ = nullptr;
    QLabel* noSecretQuestionView_ = nullptr;
    QGroupBox* boxes_[2] = {};
    QLineEdit* fields_[4] = {};
    QLabel* marks_[2] = {};
    QPushButton* checkButtons_[2] = {};
};
