#pragma once

#include "shell/workflows/WorkflowStageView.h"

class QListWidget;

// The choice of the new passcode's kind: one row per kind offered at set-up (icon, name and a line about it).
// Choosing a row moves on by itself; the selection is cleared, so the same row can be chosen again after Back.
class CPWFChoosePasswordType : public WorkflowStageView {
    Q_OBJECT
public:
    explicit CPWFChoosePasswordType(QWidget* parent = nullptr);

    [[nodiscard]] QListWidget* list() const { return list_; }
    void setCanGoBack(bool canGoBack);
    [[nodiscard]] std::optional<bool> canGoBack() const override { return canGoBack_; }
    [[nodiscard]] std::optional<bool> canContinue() const override { return false; }
    void loadStage() override;
    void didRevertToPreviousStage() override;

    // The row's kind, as if the user had clicked it.
    void setupNewPasswordForType(const QString& type);

private:
    void rowChosen(int row);
    [[nodiscard]] static QWidget* makeRow(const QString& name, const QString& detail, const QString& iconName);

    QListWidget* list_ = nullptr;
    bool canGoBack_ = false;
};
