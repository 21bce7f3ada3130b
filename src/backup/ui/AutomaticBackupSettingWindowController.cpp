/*
 * Builds a sheet from the stored backup password and number of backups to keep, and writes both
 * back when the user saves. Each edit of the password runs refresh, which updates the strength
 * gauge and the state of the buttons. Save, Cancel and the dialog's own end all lead to answer,
 * which passes the first outcome to the delegate and drops later ones.
 */
#include "backup/ui/AutomaticBackupSettingWindowController.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/ui/BackupSheetKit.h"
#include "shell/logic/WindowManager.h"
#include "store/passcodes/PasswordCheckerManager.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using BackupSheetKit::translated;

AutomaticBackupSettingWindowController::AutomaticBackupSettingWindowController(Delegate delegate, QWidget* parent)
    : QDialog(parent), delegate_(std::move(delegate)) {
    setObjectName(QStringLiteral("AutomaticBackupSettingWindowController"));
    setWindowTitle(translated("Automatic Backups"));
    AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();

    auto* title = BackupSheetKit::titleLabel(translated("Automatic Backups"), this);
    auto* explanation = BackupSheetKit::textLabel(
        translated("Automatic backups are encrypted with this password. It is kept on this computer, readable only "
                   "while your safe is open; you need it to restore one of these backups."),
        QStringLiteral("explanation"), this);

    password_ = new QLineEdit(util.backupPassword(), this);
    password_->setObjectName(QStringLiteral("passwordField"));
    password_->setEchoMode(QLineEdit::Password);
    showHide_ = BackupSheetKit::button(translated("Show"), QStringLiteral("showHideButton"), this);
    showHide_->setMinimumWidth(70);
    // The flag flips first and the field and label follow it: from the hidden start, one click
    // gives visible_ true, readable text and the label Hide.
    connect(showHide_, &QPushButton::clicked, this, [this] {
        visible_ = !visible_;
        password_->setEchoMode(visible_ ? QLineEdit::Normal : QLineEdit::Password);
        showHide_->setText(visible_ ? translated("Hide") : translated("Show"));
    });
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_, 1);
    passwordRow->addWidget(showHide_);
    securityLevel_ = BackupSheetKit::strengthGauge(QStringLiteral("securityLevelIndicator"), this);

    keep_ = new QComboBox(this);
    keep_->setObjectName(QStringLiteral("nbOfBackupMenu"));
    // Rows go in list order, since the combo box index itself is what gets loaded below and stored
    // on save.
    for (const QVariant& row : AutomatedBackupUtil::maxNbBackupFileAvailable())
        keep_->addItem(row.toMap().value(QStringLiteral("description")).toString());
    keep_->setCurrentIndex(util.maxNbBackupFileIndex());

    QFormLayout* form = BackupSheetKit::formLayout();
    form->addRow(translated("Password:"), passwordRow);
    form->addRow(translated("Strength:"), securityLevel_);
    form->addRow(translated("Backups to keep:"), keep_);

    cancel_ = BackupSheetKit::button(translated("Cancel"), QStringLiteral("cancelButton"), this);
    save_ = BackupSheetKit::button(translated("Save"), QStringLiteral("saveButton"), this);
    save_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &AutomaticBackupSettingWindowController::cancelButtonPressed);
    connect(save_, &QPushButton::clicked, this, &AutomaticBackupSettingWindowController::saveButtonPressed);

    QVBoxLayout* layout = BackupSheetKit::sheetLayout(this);
    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(BackupSheetKit::buttonRow(cancel_, save_));
    setFixedWidth(480);

    connect(password_, &QLineEdit::textChanged, this, &AutomaticBackupSettingWindowController::refresh);
    // Closed from outside (a lock): nothing is stored and the pane hears no.
    connect(this, &QDialog::finished, this, [this] { answer(false); });
    // The stored password was set before textChanged was connected, so the gauge and buttons need
    // one explicit pass.
    refresh();
}

// Emptiness alone decides what is shown and enabled: a single space enables Save and shows the
// gauge, while an empty field hides the gauge and the Show button and disables Save.
void AutomaticBackupSettingWindowController::refresh() {
    const QString password = password_->text();
    securityLevel_->setValue(PasswordCheckerManager::securityLevelForPassword(password));
    showHide_->setVisible(!password.isEmpty());
    securityLevel_->setVisible(!password.isEmpty());
    save_->setEnabled(!password.isEmpty());
}

void AutomaticBackupSettingWindowController::saveButtonPressed() {
    // Save is disabled for an empty field, but this public method can also be called directly, so
    // it checks again and leaves the sheet unanswered.
    if (password_->text().isEmpty()) {
        WindowManager::sharedInstance().displayWarningWithMessage(translated("Please enter a backup's password"), this);
        return;
    }
    AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
    // Both values are handed over before the delegate is told, so it runs with the new settings
    // already passed on.
    util.setBackupPassword(password_->text());
    util.setMaxNbBackupFileIndex(keep_->currentIndex());
    answer(true);
}

void AutomaticBackupSettingWindowController::cancelButtonPressed() {
    answer(false);
}

void AutomaticBackupSettingWindowController::answer(bool activated) {
    if (answered_)
        return;
    // Set before the call, because the delegate may close the sheet, whose finished signal comes
    // back here with false; after Save, that second answer is ignored.
    answered_ = true;
    if (delegate_)
        delegate_(activated);
}
