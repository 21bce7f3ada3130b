#pragma once

#include "shell/workflows/WorkflowStageView.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// Two security questions and their answers, written after the new passcode (or skipped, where the kind allows
// it). Continue hands everything on: to the newsletter page in the first set-up of the safe, else to the
// workflow's handler, whose failure keeps the stage on screen with the reason.
class CPWFsetSecreteQuestions : public WorkflowStageView {
    Q_OBJECT
public:
    explicit CPWFsetSecreteQuestions(QWidget* parent = nullptr);

    [[nodiscard]] bool skipSecreteQuestion() const { return skipSecreteQuestion_; }
    void setSkipSecreteQuestion(bool skip);
    [[nodiscard]] bool allowSkipSecreteQuestion() const { return allowSkipSecreteQuestion_; }
    void setAllowSkipSecreteQuestion(bool allow);

    [[nodiscard]] std::optional<bool> canContinue() const override { return canContinue_; }
    void loadStage() override;
    void didProgressToStage() override;
    void willProgressToNextStage() override;
    void didRevertToPreviousStage() override;
    void refreshValidateStatus();

    [[nodiscard]] QLineEdit* question1() const { return fields_[0]; }
    [[nodiscard]] QLineEdit* answer1() const { return fields_[1]; }
    [[nodiscard]] QLineEdit* question2() const { return fields_[2]; }
    [[nodiscard]] QLineEdit* answer2() const { return fields_[3]; }
    [[nodiscard]] QCheckBox* skipBox() const { return skipBox_; }
    [[nodiscard]] QWidget* secreteQuestion() const { return secreteQuestion_; }
    [[nodiscard]] QLabel* validationMark(int field) const { return marks_[field]; }

private:
    bool canContinue_ = false;
    bool skipSecreteQuestion_ = false;
    bool allowSkipSecreteQuestion_ = true;
    QWidget* secreteQuestion_ = nullptr;
    QLineEdit* fields_[4] = {};
    QLabel* marks_[4] = {};
    QCheckBox* skipBox_ = nullptr;
};
