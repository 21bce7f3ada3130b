/*
 * Builds a column of buttons, chosen once at construction, and forwards each click to the panel
 * delegate through a pointer to one of its methods. The panel never calls didPassword, so no entry
 * passes through the base class. Its delegate is separate from the base class's and must be set
 * with setPanelDelegate before a click has any effect.
 */
#include "shell/keypads/KeyboardInputChangePassword.h"

#include "shell/keypads/KeyboardInputChangePasswordDelegate.h"
#include "shell/translation/ViewTranslation.h"

#include <QPushButton>
#include <QVBoxLayout>

KeyboardInputChangePassword::KeyboardInputChangePassword(const QString& type, bool passcodeExists, QWidget* parent)
    : KeyboardInputViewController(type, false, parent) {
    setObjectName(passcodeExists ? QStringLiteral("KeyboardInputChangePassword")
                                 : QStringLiteral("KeyboardInputSetupPassword"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 0, 30, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    if (passcodeExists) {
        addButton(QStringLiteral("enterButton"), QStringLiteral("Enter Passcode"),
                  &KeyboardInputChangePasswordDelegate::enterPasswordPressed);
        addButton(QStringLiteral("changeButton"), QStringLiteral("Change Passcode"),
                  &KeyboardInputChangePasswordDelegate::changePasswordPressed);
        addButton(QStringLiteral("resetButton"), QStringLiteral("Reset Passcode"),
                  &KeyboardInputChangePasswordDelegate::resetPasswordPressed);
    } else {
        addButton(QStringLiteral("setupButton"), QStringLiteral("Set Up Passcode"),
                  &KeyboardInputChangePasswordDelegate::setupPasswordPressed);
    }
    layout->addStretch(1);
    // Translation comes after the last addButton, when the whole panel with its English titles
    // exists.
    ViewTranslation::translateView(this);
}

// The constructor must install the layout first, because the new button is added through layout().
QPushButton* KeyboardInputChangePassword::addButton(const QString& name, const QString& title,
                                                    void (KeyboardInputChangePasswordDelegate::*call)()) {
    auto* button = new QPushButton(title, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setMinimumHeight(30);
    // The delegate is read at the time of the click, so it may be set or replaced after
    // construction. The panel does not own it.
    connect(button, &QPushButton::clicked, this, [this, call] {
        if (panelDelegate_)
            (panelDelegate_->*call)();
    });
    layout()->addWidget(button);
    return button;
}

QPushButton* KeyboardInputChangePassword::button(const QString& name) const {
    // Gives null for a button this panel was not built with, such as setupButton when a passcode
    // exists.
    return findChild<QPushButton*>(name);
}
