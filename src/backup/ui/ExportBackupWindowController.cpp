/*
 * Runs the sheet that creates an encrypted backup, leaving the rules and the writing to workflow_.
 * The inputs feed the workflow, whose signals drive the button, the strength gauge and the
 * progress bar. Pressing Backup goes through runChecks to exportBackup, which starts the write;
 * its end arrives in written, which opens the save panel, and saveTo moves the finished archive to
 * the chosen place. inProgress_ stays set from the start of the write until a failure, so a second
 * write cannot start while the user is choosing where to save.
 */
#include "backup/ui/ExportBackupWindowController.h"

#include "backup/ui/BackupFilePanels.h"
#include "backup/ui/BackupSheetKit.h"
#include "shell/logic/WindowManager.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

using BackupSheetKit::translated;

// Each input is given its starting value before it is connected, so filling the form does not
// reach the workflow as a user's change. refresh is called once at the end because no signal has
// yet set the button and the gauge.
ExportBackupWindowController::ExportBackupWindowController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ExportBackupWindowController"));
    setWindowTitle(translated("Create a Backup"));

    auto* title = BackupSheetKit::titleLabel(translated("Create a Backup"), this);
    auto* explanation = BackupSheetKit::textLabel(
        translated("The backup holds every item of all your categories, encrypted with the password you choose "
                   "here. Keep that password: without it the backup cannot be opened."),
        QStringLiteral("explanation"), this);

    sections_ = new QComboBox(this);
    sections_->setObjectName(QStringLiteral("sectionPopUp"));
    sections_->addItems(workflow_.sectionTitles());
    sections_->setCurrentIndex(workflow_.sectionIndex());
    connect(sections_, &QComboBox::currentIndexChanged, this, [this](int index) { workflow_.setSectionIndex(index); });

    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("pasword"));
    password_->setEchoMode(QLineEdit::Password);
    confirmation_ = new QLineEdit(this);
    confirmation_->setObjectName(QStringLiteral("confirmationPassword"));
    confirmation_->setEchoMode(QLineEdit::Password);
    // Both passwords are passed on at every keystroke, so the gauge and the Backup button follow
    // the typing through the workflow's changed signal.
    connect(password_, &QLineEdit::textChanged, this, [this](const QString& text) { workflow_.setPassword(text); });
    connect(confirmation_, &QLineEdit::textChanged, this,
            [this](const QString& text) { workflow_.setConfirmation(text); });
    securityLevel_ = BackupSheetKit::strengthGauge(QStringLiteral("securityLevel"), this);

    QFormLayout* form = BackupSheetKit::formLayout();
    form->addRow(translated("Section:"), sections_);
    form->addRow(translated("Password:"), password_);
    form->addRow(translated("Confirmation:"), confirmation_);
    form->addRow(translated("Strength:"), securityLevel_);

    progress_ = BackupSheetKit::progressBar(QStringLiteral("currentProgressBar"), this);
    cancelButton_ = BackupSheetKit::button(translated("Cancel"), QStringLiteral("cancelButton"), this);
    backupButton_ = BackupSheetKit::button(translated("Backup"), QStringLiteral("nextbackupButton"), this);
    backupButton_->setDefault(true);
    connect(cancelButton_, &QPushButton::clicked, this, &ExportBackupWindowController::cancelPressed);
    connect(backupButton_, &QPushButton::clicked, this, &ExportBackupWindowController::openBackupPressed);

    QVBoxLayout* layout = BackupSheetKit::sheetLayout(this);
    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addStretch(1);
    layout->addLayout(BackupSheetKit::buttonRow(cancelButton_, backupButton_));
    setFixedWidth(500);

    connect(&workflow_, &ExportBackupWorkflow::changed, this, &ExportBackupWindowController::refresh);
    connect(&workflow_, &ExportBackupWorkflow::progressChanged, this,
            [this](double value) { BackupSheetKit::setProgress(progress_, value); });
    connect(&workflow_, &ExportBackupWorkflow::finished, this, &ExportBackupWindowController::written);
    // Closed from outside (a lock): a write under way stops and leaves nothing.
    connect(this, &QDialog::finished, this, [this] { workflow_.cancel(); });
    refresh();
}

ExportBackupWindowController::~ExportBackupWindowController() = default;

// Gives null when the sheet could not be shown, so callers must test the result before using it.
ExportBackupWindowController* ExportBackupWindowController::showSheet(QObject* parentWindow) {
    auto* sheet = new ExportBackupWindowController();
    return BackupSheetKit::showSheet(sheet, parentWindow) ? sheet : nullptr;
}

// The workflow may report a change during a write, so its own answer is not enough: inProgress_
// keeps the button off until the write has failed or the sheet is gone.
void ExportBackupWindowController::refresh() {
    backupButton_->setEnabled(workflow_.isBackupEnabled() && !inProgress_);
    securityLevel_->setValue(workflow_.securityLevel());
}

void ExportBackupWindowController::openBackupPressed() {
    if (inProgress_ || !workflow_.isBackupEnabled())
        return;
    runChecks(ExportBackupWorkflow::Check::NoDataInSection);
}

// Walks through the checks one question at a time. Each dialog's callback calls this again with
// the check after the one just answered, so no question is asked twice. For example,
// AllStoresEmpty leads on to UnpairedItems, and if that finds nothing, Ready starts the export.
void ExportBackupWindowController::runChecks(ExportBackupWorkflow::Check from) {
    using Check = ExportBackupWorkflow::Check;
    switch (workflow_.check(from)) {
    // The one result with no way on: the sheet stays open so that another section can be picked.
    case Check::NoDataInSection:
        BackupSheetKit::inform(translated("Notice"), translated("There is no data to save in this section"), this);
        return;
    case Check::AllStoresEmpty:
        BackupSheetKit::askToContinue(
            translated("Warning"),
            translated("All your categories are empty. Are you sure you want to continue creating a backup?"), this,
            [this] { runChecks(Check::UnpairedItems); });
        return;
    // The last question, so going on starts from Ready.
    case Check::UnpairedItems:
        BackupSheetKit::askToContinue(
            translated("Warning"),
            translated("In the section you are backing up there are some items unpaired with the current device, so "
                       "you will not be able to decrypt them later after an import."),
            this, [this] { runChecks(Check::Ready); });
        return;
    case Check::Ready:
        exportBackup();
        return;
    }
}

// The inputs are locked and the bar set to zero before write is called, so signals sent during the
// write find the sheet already in its running state. The return value is dropped because the
// outcome is handled in written.
void ExportBackupWindowController::exportBackup() {
    if (!workflow_.canExport()) {
        BackupSheetKit::tell(translated("Please, try again"), translated("The confirmation password does not match"),
                             this);
        return;
    }
    setInProgressViews(true);
    BackupSheetKit::setProgress(progress_, 0);
    (void)workflow_.write();
}

void ExportBackupWindowController::setInProgressViews(bool running) {
    inProgress_ = running;
    // Cancel stays available: it stops the write.
    for (QWidget* input :
         {static_cast<QWidget*>(sections_), static_cast<QWidget*>(password_), static_cast<QWidget*>(confirmation_)})
        input->setEnabled(!running);
    // Disabling the field that has the focus makes Qt pass it to another widget, possibly Cancel.
    // Clearing it afterwards keeps further typing from landing there.
    if (running && focusWidget())
        focusWidget()->clearFocus();
    if (!running)
        progress_->setVisible(false);
    // Must come after inProgress_ is set, since refresh reads it to decide on the Backup button.
    refresh();
}

// A running write cannot be dropped on the spot: the request is made, the button is turned off
// against a second press, and written closes the sheet once the cancelled result arrives. With no
// write running the sheet closes at once.
void ExportBackupWindowController::cancelPressed() {
    if (workflow_.isBusy()) {
        cancelButton_->setEnabled(false);
        workflow_.cancel(); // the sheet closes when the write has stopped
        return;
    }
    WindowManager::sharedInstance().closeSheet();
}

// Cancellation is tested first, so a write the user stopped is not reported as an error.
void ExportBackupWindowController::written(const ImportExportResult& result) {
    if (result.cancelled) {
        WindowManager::sharedInstance().closeSheet();
        return;
    }
    if (!result.success) {
        // Unlocks the form with the passwords still in it, so the user can try again without
        // typing them anew.
        setInProgressViews(false);
        // The engine may have told the reason already; one alert at a time.
        if (!WindowManager::sharedInstance().hasAlert()) {
            QString message = translated("Unexpected Error encrypting backup");
            if (!result.error.isEmpty())
                message += QStringLiteral("\n") + result.error;
            BackupSheetKit::tell(translated("Unexpected Error"), message, this);
        }
        return;
    }
    BackupSheetKit::setProgress(progress_, 1.0);
    popupFileChooser();
}

void ExportBackupWindowController::popupFileChooser() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Offers the archive's own file name in the documents folder: an archive at /tmp/b/x.qvbx is
    // proposed as x.qvbx there.
    const QString proposed = QDir(folder).filePath(QFileInfo(workflow_.archive()).fileName());
    // A taken name is refused in the panel itself: nothing offers to replace a file the move would not replace.
    BackupFilePanels::instance()->chooseSaveLocation(
        this, translated("Save the backup"), proposed, QStringLiteral("qvbx"),
        [this](const QString& chosen) { saveTo(chosen); }, &ExportBackupWorkflow::refusalOfChosenFile);
}

void ExportBackupWindowController::saveTo(const QString& chosen) {
    if (chosen.isEmpty()) {
        // Cancelled: the sheet's work is over; the archive stays in the temporary backup folder.
        WindowManager::sharedInstance().closeSheet();
        return;
    }
    // The move and the success message both use this path and not the one from the panel, so the
    // user is told where the file really went.
    const QString target = ExportBackupWorkflow::targetOfChosenFile(chosen);
    QString message;
    if (!workflow_.moveArchiveTo(target, &message)) {
        // A failed move has two endings. While the archive still exists another place can be
        // tried; once it is gone there is nothing left to save, and the sheet ends with the error.
        if (workflow_.hasArchive()) {
            // The archive is kept: once the user has read why, the panel asks again where to save it. A lock also
            // ends the alert, and closes the sheet right after: the panel is asked for only if the sheet is still
            // on screen then.
            const QPointer<ExportBackupWindowController> self(this);
            BackupSheetKit::tell(translated("Unexpected Error"), message, this, [self] {
                QTimer::singleShot(0, self.data(), [self] {
                    if (self && WindowManager::sharedInstance().sheet() == self.data())
                        self->popupFileChooser();
                });
            });
            return;
        }
        finish(translated("Unexpected Error"), message, false);
        return;
    }
    message = translated("Your backup was saved as \"%1\".").arg(QDir::toNativeSeparators(target));
    // Text in leftOut means that the backup was saved but is not complete. It is added to the
    // message, and the whole is told as a warning instead of a plain notice.
    if (workflow_.leftOut().isEmpty()) {
        finish(translated("Notice"), message, true);
        return;
    }
    finish(translated("Warning"), message + QStringLiteral("\n\n") + workflow_.leftOut(), false);
}

// The owner is looked up before closeSheet because it is reached through the sheet's parent, and
// the sheet may not be usable after closing. The same goes for any member, so past that call only
// the arguments and owner are used.
void ExportBackupWindowController::finish(const QString& title, const QString& message, bool wentWell) {
    // The sheet's work is over; the outcome is told over the window it was on.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    WindowManager::sharedInstance().closeSheet();
    if (wentWell)
        BackupSheetKit::inform(title, message, owner);
    else
        BackupSheetKit::tell(title, message, owner);
}
