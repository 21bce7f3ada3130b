#pragma once

#include "shell/keypads/KeyboardInputViewController.h"

#include <QList>

class EntryDots;
class QPushButton;

// The PIN keypad: ten digit keys and a delete key (the keyboard's digits and Backspace work too); the fourth
// digit hands the PIN over.
class FourDigitKeypad : public KeyboardInputViewController {
    Q_OBJECT
public:
    FourDigitKeypad(const QString& type, bool isInSetupMode, QWidget* parent = nullptr);

    void clearPassword() override;
    void makeKeyboardFirstResponder() override;
    [[nodiscard]] QPushButton* digitKey(int digit) const { return keys_.value(digit); }
    [[nodiscard]] QPushButton* deleteKey() const { return deleteKey_; }
    [[nodiscard]] int enteredCount() const { return int(digits_.size()); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void press(int digit);
    void deleteLast();

    QList<int> digits_;
    QList<QPushButton*> keys_;
    QPushButton* deleteKey_ = nullptr;
    EntryDots* dots_ = nullptr;
};
