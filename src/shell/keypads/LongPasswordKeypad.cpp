#include "shell/keypads/LongPasswordKeypad.h"

#include "shell/logic/KeypadEncoding.h"
#include "store/resources/LocaleManager.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

LongPasswordKeypad::LongPasswordKeypad(const QString& type, bool isInSetupMode, QWidget* parent)
    : KeyboardInputViewController(type, isInSetupMode, parent) {
    setObjectName(QStringLiteral("longPasswordKeypad"));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("passwordField"));
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(LocaleManager::translate(QStringLiteral("Passcode")));
    field_->setMinimumHeight(30);
    // Nothing typed here may end up in another program's memory of the desktop.
    field_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    okButton_ = new QPushButton(LocaleManager::translate(QStringLiteral("OK")), this);
    okButton_->setObjectName(QStringLiteral("passwordOkButton"));
    okButton_->setAutoDefault(false);
    // Clicking OK leaves the typing in the field: a following key never lands on the button.
    okButton_->setFocusPolicy(Qt::NoFocus);
    okButton_->setMinimumHeight(30);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(field_, 1);
    layout->addWidget(okButton_);

    connect(field_, &QLineEdit::returnPressed, this, &LongPasswordKeypad::submit);
    connect(okButton_, &QPushButton::clicked, this, &LongPasswordKeypad::submit);
    setFocusProxy(field_);
}

void LongPasswordKeypad::submit() {
    // Nothing typed is no attempt: the field keeps the focus.
    if (field_->text().isEmpty() && !isInSetupMode()) {
        field_->setFocus();
        return;
    }
    (void)didPassword(KeypadEncoding::longPassword(field_->text()));
}

void LongPasswordKeypad::clearPassword() {
    field_->clear();
}

void LongPasswordKeypad::makeKeyboardFirstResponder() {
    field_->setFocus();
}
