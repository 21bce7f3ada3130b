#pragma once

#include "shell/workflows/WorkflowStageView.h"

// The page that opens the first set-up of the safe. Continue leads to the choice of the passcode kind.
class CPWFWelcomeToquiVern : public WorkflowStageView {
    Q_OBJECT
public:
    explicit CPWFWelcomeToquiVern(QWidget* parent = nullptr);

    [[nodiscard]] std::optional<bool> canContinue() const override { return true; }
    [[nodiscard]] std::optional<bool> canGoBack() const override { return false; }
    void loadStage() override;
    void willProgressToNextStage() override;
    void didRevertToPreviousStage() override;
};
