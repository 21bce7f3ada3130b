#pragma once

#include "shell/preferences/PreferencesViewController.h"

class QPushButton;

// The passcode pane: change the safe's passcode, or reset a forgotten one through the security questions. Both
// run their wizard over the preferences window, and do nothing before the safe has a passcode.
class PasswordPreferenceViewController : public PreferencesViewController {
    Q_OBJECT
public:
    explicit PasswordPreferenceViewController(QWidget* parent = nullptr);

    [[nodiscard]] QString identifier() const override { return QStringLiteral("PasswordSetting"); }
    [[nodiscard]] QIcon toolbarItemImage() const override;
    [[nodiscard]] QString toolbarItemLabel() const override;

    // Answer whether a wizard was started.
    bool changePassword();
    bool resetPassword();

    [[nodiscard]] QPushButton* changeButton() const { return changeButton_; }
    [[nodiscard]] QPushButton* resetButton() const { return resetButton_; }

private:
    QPushButton* changeButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
};
