#pragma once

#include "shell/workflows/PasswordInputViewController.h"

// The passcode the user set up on another device, on the keypad of the kind chosen before. It is checked against
// that device's key file; the right one imports the store's keys and ends the wizard. A failed import keeps the
// stage, with the reason, so the user may try again or cancel.
class CPWFCheckiCloudPassword : public PasswordInputViewController {
    Q_OBJECT
public:
    explicit CPWFCheckiCloudPassword(const QString& passwordType, QWidget* parent = nullptr);

    [[nodiscard]] QString passwordType() const override { return passwordType_; }
    [[nodiscard]] std::optional<bool> canGoBack() const override { return !importing_; }
    [[nodiscard]] bool isImporting() const { return importing_; }
    void loadStage() override;
    void didRevertToPreviousStage() override;
    [[nodiscard]] bool keyboardInputShouldAcceptInput(KeyboardInputViewController* keypad) override;
    void keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& password) override;
    // The passcode opens the other device's key file.
    [[nodiscard]] bool checkPassword(const QString& password) const;

private:
    void importFinished(bool success);

    QString passwordType_;
    bool importing_ = false;
};
