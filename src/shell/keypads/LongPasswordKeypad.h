#pragma once

#include "shell/keypads/KeyboardInputViewController.h"

class QLineEdit;
class QPushButton;

// The keypad of long passwords: a masked field and an OK button; Return or OK hands the text over as typed.
class LongPasswordKeypad : public KeyboardInputViewController {
    Q_OBJECT
public:
    LongPasswordKeypad(const QString& type, bool isInSetupMode, QWidget* parent = nullptr);

    void clearPassword() override;
    void makeKeyboardFirstResponder() override;
    [[nodiscard]] QLineEdit* field() const { return field_; }
    [[nodiscard]] QPushButton* okButton() const { return okButton_; }

private:
    void submit();

    QLineEdit* field_ = nullptr;
    QPushButton* okButton_ = nullptr;
};
