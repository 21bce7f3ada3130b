#pragma once

#include "shell/workflows/PasswordInputViewController.h"

// The first stage of a change: the current passcode, checked by the passcode object. A wrong one clears the
// keypad and says so; the right one leads to the choice of the new kind.
class CPWFCheckCurrentPassword : public PasswordInputViewController {
    Q_OBJECT
public:
    explicit CPWFCheckCurrentPassword(const QString& passwordType, QWidget* parent = nullptr);

    [[nodiscard]] QString passwordType() const override { return passwordType_; }
    void loadStage() override;
    void keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& password) override;
    [[nodiscard]] bool checkPassword(const QString& password) const;

private:
    QString passwordType_;
};
