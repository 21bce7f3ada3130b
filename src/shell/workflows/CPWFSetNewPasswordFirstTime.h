#pragma once

#include "shell/workflows/PasswordInputViewController.h"

// The first entry of the new passcode, on the keypad of the chosen kind. An empty entry is ignored.
class CPWFSetNewPasswordFirstTime : public PasswordInputViewController {
    Q_OBJECT
public:
    explicit CPWFSetNewPasswordFirstTime(QWidget* parent = nullptr);

    [[nodiscard]] QString passwordType() const override;
    [[nodiscard]] bool isInSetupMode() const override { return true; }
    [[nodiscard]] std::optional<bool> canGoBack() const override { return true; }
    void loadStage() override;
    void didRevertToPreviousStage() override;
    void keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& password) override;
};
