#pragma once

#include "shell/logic/JWSetupWindowStage.h"

#include <QWidget>

class ChangePasswordWorkFlow;
struct PasscodeSetup;
class QLabel;

// The common ground of the passcode workflow's stages: a 400 × 390 view with a title and a line under it, texts
// from the workflow's string table, and the workflow the stage runs in.
class WorkflowStageView : public QWidget, public JWSetupWindowStage {
    Q_OBJECT
public:
    static inline const QString StringTable = QStringLiteral("PasswordWorkflow");

    explicit WorkflowStageView(QWidget* parent = nullptr);

    [[nodiscard]] QObject* stageObject() override { return this; }
    [[nodiscard]] ChangePasswordWorkFlow* workflow() const;
    [[nodiscard]] QLabel* titleLabel() const { return titleLabel_; }
    [[nodiscard]] QLabel* subTitleLabel() const { return subTitleLabel_; }
    // The line that says why the stage cannot go on (hidden when empty).
    [[nodiscard]] QLabel* errorLabel() const { return errorLabel_; }
    void showError(const QString& message);
    // Gives the choices to the workflow's handler from a willProgressToNextStage; when they cannot be stored, the
    // stage stays with the reason. Answers whether they were stored.
    bool storeOrStay(const PasscodeSetup& setup);

    [[nodiscard]] static QString text(const QString& english);

protected:
    // A plain-text label for the stage.
    QLabel* makeLabel(const QString& text, const QString& name, int pointSizeDelta = 0, bool bold = false);

private:
    QLabel* titleLabel_ = nullptr;
    QLabel* subTitleLabel_ = nullptr;
    QLabel* errorLabel_ = nullptr;
};
