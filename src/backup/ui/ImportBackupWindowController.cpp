/*
 * Draws a two-page restore sheet from the state of the RestoreWorkflow it owns, and hands the
 * user's input back to it. A press or an edit goes to the workflow, whose changed signal runs
 * refresh, and refresh sets page, texts and buttons from what the workflow then says. The Append
 * or Replace choice is the exception: it lives in the radio buttons until Import is pressed. Both
 * pages must be built before the first refresh, which touches the widgets of both. The ended_ flag
 * keeps the closing handler from cancelling a workflow that cancelPressed has already cancelled.
 */
#include "backup/ui/ImportBackupWindowController.h"

#include "backup/ui/BackupFilePanels.h"
#include "backup/ui/BackupSheetKit.h"
#include "shell/logic/WindowManager.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using BackupSheetKit::translated;

ImportBackupWindowController::ImportBackupWindowController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ImportBackupWindowController"));
    setWindowTitle(translated("Restore a Backup"));
    // The order of the pages matters: refresh selects them by number, 0 for opening the file and 1
    // for importing it.
    steps_ = new QStackedWidget(this);
    steps_->addWidget(buildOpenStep());
    steps_->addWidget(buildImportStep());
    QVBoxLayout* layout = BackupSheetKit::sheetLayout(this);
    layout->addWidget(steps_);
    setFixedWidth(500);

    connect(&workflow_, &RestoreWorkflow::changed, this, &ImportBackupWindowController::refresh);
    // The bar is looked up at each signal, so progress goes to the page of the step that is
    // running at that moment.
    connect(&workflow_, &RestoreWorkflow::progressChanged, this,
            [this](double value) { BackupSheetKit::setProgress(currentProgressBar(), value); });
    connect(&workflow_, &RestoreWorkflow::failed, this,
            [this](const QString& title, const QString& message) { BackupSheetKit::tell(title, message, this); });
    // The alert's OK closes through cancelPressed, which does nothing during a running import, so
    // the workflow must no longer be busy when OK is pressed.
    connect(&workflow_, &RestoreWorkflow::restored, this, [this](const QString& message) {
        BackupSheetKit::inform(translated("Notice"), message, this, [this] { cancelPressed(); });
    });
    // However the sheet ends (Cancel, the success alert, a lock), the workflow ends with it.
    connect(this, &QDialog::finished, this, [this] {
        if (!ended_) {
            ended_ = true;
            workflow_.cancel();
        }
    });
    // Nothing has changed yet, so no signal would set the widgets: this first call gives them
    // their starting state.
    refresh();
}

ImportBackupWindowController::~ImportBackupWindowController() = default;

QWidget* ImportBackupWindowController::buildOpenStep() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("openBackupView"));
    auto* title = BackupSheetKit::titleLabel(translated("Restore a Backup"), page);
    auto* explanation =
        BackupSheetKit::textLabel(translated("Choose a backup file and type the password it was made with."),
                                  QStringLiteral("explanation"), page);
    fileTitle_ = BackupSheetKit::textLabel(QString(), QStringLiteral("fileTitle"), page);
    QFont bold = fileTitle_->font();
    bold.setBold(true);
    fileTitle_->setFont(bold);
    fileInfo_ = BackupSheetKit::textLabel(QString(), QStringLiteral("fileInfo"), page);
    chooseFile_ = BackupSheetKit::button(translated("Choose a File…"), QStringLiteral("chooseFileButton"), page);
    connect(chooseFile_, &QPushButton::clicked, this, &ImportBackupWindowController::chooseAFilePressed);
    auto* fileTexts = new QVBoxLayout;
    fileTexts->setSpacing(2);
    fileTexts->addWidget(fileTitle_);
    fileTexts->addWidget(fileInfo_);
    auto* fileRow = new QHBoxLayout;
    fileRow->addLayout(fileTexts, 1);
    fileRow->addWidget(chooseFile_, 0, Qt::AlignTop);

    password_ = new QLineEdit(page);
    password_->setObjectName(QStringLiteral("pasword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(translated("Backup password"));
    // The signal also comes when refresh writes the workflow's password into the field. The
    // comparison ends that circle: typing "a" over an empty password calls setPassword, while a
    // refresh that writes the same "a" back sends nothing.
    connect(password_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != workflow_.password())
            workflow_.setPassword(text);
    });
    // Return takes the same way as the Open button, so canOpen is tested for both.
    connect(password_, &QLineEdit::returnPressed, this, &ImportBackupWindowController::openBackupPressed);

    openProgress_ = BackupSheetKit::progressBar(QStringLiteral("openBackupProgressBar"), page);
    openCancel_ = BackupSheetKit::button(translated("Cancel"), QStringLiteral("openCancel"), page);
    openButton_ = BackupSheetKit::button(translated("Open"), QStringLiteral("openBackupButton"), page);
    openButton_->setDefault(true);
    connect(openCancel_, &QPushButton::clicked, this, &ImportBackupWindowController::cancelPressed);
    connect(openButton_, &QPushButton::clicked, this, &ImportBackupWindowController::openBackupPressed);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addLayout(fileRow);
    layout->addWidget(password_);
    layout->addWidget(openProgress_);
    layout->addStretch(1);
    layout->addLayout(BackupSheetKit::buttonRow(openCancel_, openButton_));
    return page;
}

QWidget* ImportBackupWindowController::buildImportStep() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("importMainView"));
    auto* title = BackupSheetKit::titleLabel(translated("Restore a Backup"), page);
    backupInfo_ = BackupSheetKit::textLabel(QString(), QStringLiteral("backupInfo"), page);
    append_ = new QRadioButton(translated("Append: add the backup's categories to your safe"), page);
    append_->setObjectName(QStringLiteral("Append"));
    replace_ =
        new QRadioButton(translated("Replace: your safe's categories and items are replaced by the backup's"), page);
    replace_->setObjectName(QStringLiteral("Replace"));
    // The group is exclusive: checking one button unchecks the other, which is why
    // importButtonPressed needs to look at append_ alone.
    auto* group = new QButtonGroup(page);
    group->setObjectName(QStringLiteral("importType"));
    group->addButton(append_);
    group->addButton(replace_);
    // One button has to be checked from the start, and Append is the choice that does not replace
    // what the safe holds.
    append_->setChecked(true);

    importProgress_ = BackupSheetKit::progressBar(QStringLiteral("importProgressIndicator"), page);
    importCancel_ = BackupSheetKit::button(translated("Cancel"), QStringLiteral("importCancelButton"), page);
    importButton_ = BackupSheetKit::button(translated("Import"), QStringLiteral("importButton"), page);
    importButton_->setDefault(true);
    connect(importCancel_, &QPushButton::clicked, this, &ImportBackupWindowController::cancelPressed);
    connect(importButton_, &QPushButton::clicked, this, &ImportBackupWindowController::importButtonPressed);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(backupInfo_);
    layout->addSpacing(4);
    layout->addWidget(append_);
    layout->addWidget(replace_);
    layout->addWidget(importProgress_);
    layout->addStretch(1);
    layout->addLayout(BackupSheetKit::buttonRow(importCancel_, importButton_));
    return page;
}

ImportBackupWindowController* ImportBackupWindowController::showSheet(const QString& file, bool automaticBackup,
                                                                      QObject* parentWindow) {
    auto* sheet = new ImportBackupWindowController();
    if (!BackupSheetKit::showSheet(sheet, parentWindow))
        return nullptr;
    // The mode is set before the file, because setting the file is what can start the opening with
    // the stored password. A caller must expect null when the sheet could not be shown.
    sheet->workflow().setAutomaticBackup(automaticBackup);
    if (!file.isEmpty())
        sheet->workflow().setUrl(file);
    return sheet;
}

// Any step other than Open uses the bar of the import page.
QProgressBar* ImportBackupWindowController::currentProgressBar() const {
    return workflow_.step() == RestoreWorkflow::Step::Open ? openProgress_ : importProgress_;
}

// Runs at every change the workflow reports, also while the user types, so each line must be
// harmless when repeated with nothing new to show.
void ImportBackupWindowController::refresh() {
    const bool busy = workflow_.isBusy();
    const bool importing = workflow_.step() == RestoreWorkflow::Step::Import;
    steps_->setCurrentIndex(importing ? 1 : 0);
    // Lifting the lower bound first lets adjustSize make the sheet smaller as well as larger when
    // the page changes.
    setMinimumHeight(0);
    adjustSize();

    fileTitle_->setText(workflow_.fileTitle().isEmpty() ? translated("No backup file chosen") : workflow_.fileTitle());
    fileInfo_->setText(workflow_.fileInfo());
    // Writing an equal text would still move the cursor to the end, which would disturb someone
    // correcting the middle of the password.
    if (password_->text() != workflow_.password())
        password_->setText(workflow_.password());
    // The field takes a key whenever a file waits to be opened, so that another key can be tried after a failure.
    const bool fieldEnabled = !busy && !importing && !workflow_.url().isEmpty();
    password_->setEnabled(fieldEnabled);
    // Focus is taken only for an empty field, so a refresh does not pull it away once something
    // has been typed.
    if (fieldEnabled && !busy && !importing && password_->text().isEmpty())
        password_->setFocus();
    openButton_->setEnabled(workflow_.canOpen());
    chooseFile_->setEnabled(!busy && !importing);
    // Reading a backup can be stopped at any time (nothing of it is kept); putting it into the safe runs to its end.
    openCancel_->setEnabled(true);
    backupInfo_->setText(workflow_.backupContents());
    importButton_->setEnabled(!busy && importing);
    // Matches the test in cancelPressed: an import that is running cannot be cancelled.
    importCancel_->setEnabled(!busy);
    append_->setEnabled(!busy);
    replace_->setEnabled(!busy);
    // A bar that is not showing yet starts at 0. One that is showing keeps its value, so a refresh
    // in the middle of the work, at 0.4 for instance, does not throw it back.
    if (busy) {
        if (focusWidget())
            focusWidget()->clearFocus();
        if (!currentProgressBar()->isVisible())
            BackupSheetKit::setProgress(currentProgressBar(), 0);
    } else {
        // Both bars are hidden, since the work may have ended on another step than the one it
        // began on: a file opened with success leaves the first page's bar behind.
        openProgress_->setVisible(false);
        importProgress_->setVisible(false);
    }
}

void ImportBackupWindowController::chooseAFilePressed() {
    if (workflow_.isBusy())
        return;
    // The answer comes through the callback. An empty path leaves the earlier file in place.
    BackupFilePanels::instance()->chooseBackupFile(this, [this](const QString& path) {
        if (!path.isEmpty())
            workflow_.setUrl(path);
    });
}

// Reached from the button and from Return, hence its own test of canOpen.
void ImportBackupWindowController::openBackupPressed() {
    if (workflow_.canOpen())
        workflow_.open();
}

void ImportBackupWindowController::importButtonPressed() {
    workflow_.import(append_->isChecked() ? RestoreWorkflow::Mode::Append : RestoreWorkflow::Mode::Replace);
}

// Opening can be stopped while busy, importing cannot. The flag is set before the sheet is closed,
// because the handler of finished reads it to decide whether the workflow still has to be
// cancelled.
void ImportBackupWindowController::cancelPressed() {
    if (workflow_.isBusy() && workflow_.step() == RestoreWorkflow::Step::Import)
        return;
    ended_ = true;
    workflow_.cancel();
    WindowManager::sharedInstance().closeSheet();
}
