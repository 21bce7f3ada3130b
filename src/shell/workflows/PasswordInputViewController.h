#pragma once

#include "shell/keypads/KeyboardInputViewControllerDelegate.h"
#include "shell/workflows/WorkflowStageView.h"

class KeyboardInputViewController;

// A stage in which the user types a passcode on the keypad of a kind. It moves on by itself when an entry is
// right, so Continue and Back stay disabled; entries are refused while the wizard slides.
class PasswordInputViewController : public WorkflowStageView, public KeyboardInputViewControllerDelegate {
    Q_OBJECT
public:
    explicit PasswordInputViewController(QWidget* parent = nullptr);

    [[nodiscard]] virtual QString passwordType() const { return QString(); }
    [[nodiscard]] virtual bool isInSetupMode() const { return false; }
    [[nodiscard]] KeyboardInputViewController* keyboardInputVC() const { return keyboardInputVC_; }
    [[nodiscard]] QWidget* passwordInputPlaceholder() const { return passwordInputPlaceholder_; }

    void loadStage() override;
    void willRevertToStage() override;
    void didRevertToStage() override;
    void didProgressToStage() override;
    [[nodiscard]] std::optional<bool> canContinue() const override { return false; }
    [[nodiscard]] std::optional<bool> canGoBack() const override { return false; }

    // Replaces the stage's explanation with a word on what went wrong (a confirmation that did not match).
    void showNotice(const QString& notice);

    [[nodiscard]] bool keyboardInputShouldAcceptInput(KeyboardInputViewController* keypad) override;
    void keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& password) override;

protected:
    void setTexts(const QString& title, const QString& subtitle);

private:
    KeyboardInputViewController* keyboardInputVC_ = nullptr;
    QWidget* passwordInputPlaceholder_ = nullptr;
};
