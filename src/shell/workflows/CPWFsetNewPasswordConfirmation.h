#pragma once

#include "shell/workflows/PasswordInputViewController.h"

// The new passcode once more. The same text leads to the security questions; another one goes back to an empty
// first entry.
class CPWFsetNewPasswordConfirmation : public PasswordInputViewController {
    Q_OBJECT
public:
    explicit CPWFsetNewPasswordConfirmation(QWidget* parent = nullptr);

    [[nodiscard]] QString passwordType() const override;
    [[nodiscard]] bool isInSetupMode() const override { return true; }
    [[nodiscard]] std::optional<bool> canGoBack() const override { return true; }
    [[nodiscard]] QString firstAttemptPassword() const;
    void loadStage() override;
    void didRevertToPreviousStage() override;
    void keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& password) override;
};
