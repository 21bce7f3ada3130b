#pragma once

#include "shell/workflows/WorkflowStageView.h"

class QListWidget;

// The choice of a passcode's kind: one row per kind (icon, name and a line about it). At set-up it offers the kinds
// a new passcode may have; in check mode, the kind the user had on another device (the wheel included), which
// leads to the entry of that device's passcode. Choosing a row moves on by itself; the selection is cleared, so
// the same row can be chosen again after Back.
class CPWFChoosePasswordType : public WorkflowStageView {
    Q_OBJECT
public:
    explicit CPWFChoosePasswordType(QWidget* parent = nullptr);

    [[nodiscard]] QListWidget* list() const { return list_; }
    void setCanGoBack(bool canGoBack);
    [[nodiscard]] bool isInCheckMode() const { return isInCheckMode_; }
    void setInCheckMode(bool checkMode) { isInCheckMode_ = checkMode; }
    [[nodiscard]] std::optional<bool> canGoBack() const override { return canGoBack_; }
    [[nodiscard]] std::optional<bool> canContinue() const override { return false; }
    void loadStage() override;
    void didRevertToPreviousStage() override;

    // The row's kind, as if the user had clicked it.
    void setupNewPasswordForType(const QString& type);
    // Check mode: the entry of the other device's passcode of that kind.
    void checkPasswordForType(const QString& type);

private:
    void rowChosen(int row);
    [[nodiscard]] static QWidget* makeRow(const QString& name, const QString& detail, const QString& iconName);

    QListWidget* list_ = nullptr;
    bool canGoBack_ = false;
    bool isInCheckMode_ = false;
};
