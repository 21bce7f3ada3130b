#pragma once

#include "shell/workflows/WorkflowStageView.h"

// The page that opens the renewal of the security questions: it says why new questions are needed, then Continue
// leads to the questions. Neither Cancel nor Back is offered.
class CPWFNeedSecurityQuestionChange : public WorkflowStageView {
    Q_OBJECT
public:
    // `forMavericks`: the renewal follows the newer change of how the questions are kept (the wording differs).
    explicit CPWFNeedSecurityQuestionChange(bool forMavericks, QWidget* parent = nullptr);

    [[nodiscard]] bool forMavericks() const { return forMavericks_; }
    [[nodiscard]] std::optional<bool> canContinue() const override { return true; }
    [[nodiscard]] std::optional<bool> canGoBack() const override { return false; }
    void loadStage() override;
    void willProgressToNextStage() override;
    void didRevertToPreviousStage() override;

private:
    bool forMavericks_ = false;
};
