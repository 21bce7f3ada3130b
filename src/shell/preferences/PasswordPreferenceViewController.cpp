/*
 * Offers two buttons that start passcode wizards: one to change the passcode, one to reset it.
 * Both handlers first check that a passcode has been set up, then build their wizard and hand it
 * to a common helper, which closes an open sheet and starts the wizard over the pane's window.
 * When a wizard reports its end, the callback asks the window manager to dismiss it. The pane
 * itself keeps no passcode state.
 */
#include "shell/preferences/PasswordPreferenceViewController.h"

#include "shell/logic/WindowManager.h"
#include "shell/translation/ViewTranslation.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/resources/LocaleManager.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text format makes Qt show characters such as "<" as they are instead of guessing at rich
// text.
QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Runs a passcode wizard over the preferences window, once any sheet is closed.
bool startOverPreferences(std::unique_ptr<ChangePasswordWorkFlow> flow, QWidget* pane) {
    // Without a wizard nothing is started, and a sheet that is open stays open.
    if (!flow)
        return false;
    WindowManager& manager = WindowManager::sharedInstance();
    manager.closeSheet();
    // Ownership leaves the unique_ptr here, so this function no longer deletes the wizard, even
    // when the manager returns false. The window is looked up at the moment of starting because
    // the pane may have been placed in another one since it was built.
    return manager.startWorkFlow(flow.release(), pane->window());
}

} // namespace

PasswordPreferenceViewController::PasswordPreferenceViewController(QWidget* parent)
    : PreferencesViewController(parent) {
    setObjectName(QStringLiteral("PasswordPreferenceViewController"));
    auto* title = wrappedLabel(QStringLiteral("Passcode"), this);
    // The font is a copy, so the changes reach the title only through setFont and other labels
    // keep their size.
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    title->setFont(bold);

    changeButton_ = new QPushButton(QStringLiteral("Change Passcode…"), this);
    changeButton_->setObjectName(QStringLiteral("changePasswordButton"));
    resetButton_ = new QPushButton(QStringLiteral("Reset Passcode…"), this);
    resetButton_->setObjectName(QStringLiteral("resetPasswordButton"));
    for (QPushButton* button : {changeButton_, resetButton_})
        button->setMinimumWidth(170);
    // A click has no use for the result, so it is dropped; direct callers can use it to learn
    // whether the wizard started.
    connect(changeButton_, &QPushButton::clicked, this, [this] { (void)changePassword(); });
    connect(resetButton_, &QPushButton::clicked, this, [this] { (void)resetPassword(); });

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(16);
    grid->addWidget(changeButton_, 0, 0, Qt::AlignTop);
    grid->addWidget(wrappedLabel(QStringLiteral("Choose a new passcode, or another kind of passcode. Your current "
                                                "passcode is asked first."),
                                 this),
                    0, 1);
    grid->addWidget(resetButton_, 1, 0, Qt::AlignTop);
    grid->addWidget(wrappedLabel(QStringLiteral("Forgot your passcode? Answer your two security questions to "
                                                "choose a new one."),
                                 this),
                    1, 1);
    // The explanations take the spare width, while the buttons' column keeps to what the buttons
    // need.
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(18);
    layout->addWidget(title);
    layout->addLayout(grid);
    layout->addStretch(1);
    ViewTranslation::translateView(this);
}

QIcon PasswordPreferenceViewController::toolbarItemImage() const {
    return iconNamed(QStringLiteral("MacSettings_Password"), {QStringLiteral("Icon_LongPassword")});
}

QString PasswordPreferenceViewController::toolbarItemLabel() const {
    return LocaleManager::translate(QStringLiteral("Password"));
}

// Returns false without a passcode to change, or when the wizard could not be created or started.
// A true result means that the wizard has started, not that the passcode has changed.
bool PasswordPreferenceViewController::changePassword() {
    if (!PasswordClassMain::isPasswordAlreadySetup())
        return false;
    // The callback ignores its flag, so the wizard is dismissed in the same way whether it reports
    // true or false. It captures nothing and goes through the shared manager, so it does not
    // depend on this pane still existing.
    return startOverPreferences(
        ChangePasswordWorkFlow::changePassword(PasswordClass::mainPassword(),
                                               [](bool) { WindowManager::sharedInstance().dismissWorkflow(); }),
        this);
}

// Follows the same path as changePassword with the reset wizard in its place. It too needs an
// existing passcode, and its result again tells just whether the wizard started.
bool PasswordPreferenceViewController::resetPassword() {
    if (!PasswordClassMain::isPasswordAlreadySetup())
        return false;
    return startOverPreferences(
        ChangePasswordWorkFlow::resetPassword(PasswordClass::mainPassword(),
                                              [](bool) { WindowManager::sharedInstance().dismissWorkflow(); }),
        this);
}
