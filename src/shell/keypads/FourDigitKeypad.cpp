/*
 * Collects digits from the buttons and the keyboard through press, then encodes a full entry and
 * offers it to the base class with didPassword. The dots are set from digits_ after every change,
 * so the two stay in step. An entry that was taken stays in digits_ until clearPassword empties it
 * or deleteLast removes a digit.
 */
#include "shell/keypads/FourDigitKeypad.h"

#include "shell/keypads/EntryDots.h"
#include "shell/logic/KeypadEncoding.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

FourDigitKeypad::FourDigitKeypad(const QString& type, bool isInSetupMode, QWidget* parent)
    : KeyboardInputViewController(type, isInSetupMode, parent) {
    setObjectName(QStringLiteral("fourDigitKeypad"));
    setFocusPolicy(Qt::StrongFocus);
    dots_ = new EntryDots(KeypadEncoding::kFourDigitLength, this);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    for (int digit = 0; digit <= 9; ++digit) {
        auto* key = new QPushButton(QString::number(digit), this);
        key->setObjectName(QStringLiteral("digit%1").arg(digit));
        key->setFixedSize(52, 36);
        // The keys refuse focus, so a click leaves it on the keypad and typed digits still reach
        // keyPressEvent.
        key->setFocusPolicy(Qt::NoFocus);
        key->setAutoDefault(false);
        connect(key, &QPushButton::clicked, this, [this, digit] { press(digit); });
        keys_ << key;
        // Zero goes to the middle of the fourth row; the rest fill rows of three from the top, so
        // 6 lands in row 5 / 3 = 1, column 5 % 3 = 2.
        if (digit == 0)
            grid->addWidget(key, 3, 1);
        else
            grid->addWidget(key, (digit - 1) / 3, (digit - 1) % 3);
    }
    deleteKey_ = new QPushButton(QStringLiteral("\u232B"), this);
    deleteKey_->setObjectName(QStringLiteral("deleteKey"));
    deleteKey_->setFixedSize(52, 36);
    deleteKey_->setFocusPolicy(Qt::NoFocus);
    deleteKey_->setAutoDefault(false);
    connect(deleteKey_, &QPushButton::clicked, this, &FourDigitKeypad::deleteLast);
    grid->addWidget(deleteKey_, 3, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(dots_, 0, Qt::AlignHCenter);
    layout->addLayout(grid);
    layout->setAlignment(grid, Qt::AlignHCenter);
}

void FourDigitKeypad::press(int digit) {
    // A full keypad ignores more digits, so an extra key after the last one cannot offer the entry
    // again.
    if (digits_.size() >= KeypadEncoding::kFourDigitLength)
        return;
    digits_ << digit;
    dots_->setFilled(int(digits_.size()));
    if (digits_.size() < KeypadEncoding::kFourDigitLength)
        return;
    const std::optional<QString> pin = KeypadEncoding::fourDigits(digits_);
    // A PIN the owner does not take now starts again empty rather than leaving the keypad full.
    if (!pin || !didPassword(*pin))
        clearPassword();
}

void FourDigitKeypad::deleteLast() {
    if (!digits_.isEmpty())
        digits_.removeLast();
    dots_->setFilled(int(digits_.size()));
}

void FourDigitKeypad::clearPassword() {
    digits_.clear();
    dots_->setFilled(0);
}

void FourDigitKeypad::makeKeyboardFirstResponder() {
    setFocus();
}

void FourDigitKeypad::keyPressEvent(QKeyEvent* event) {
    if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9) {
        // Qt numbers the digit keys consecutively, so Key_7 - Key_0 gives 7.
        press(event->key() - Qt::Key_0);
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        deleteLast();
        return;
    }
    KeyboardInputViewController::keyPressEvent(event);
}
