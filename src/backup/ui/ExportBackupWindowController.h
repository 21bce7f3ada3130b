#pragma once

#include "backup/ExportBackupWorkflow.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The backup sheet: a section, a password typed twice, Backup. The checks are told in alerts over the sheet;
// while the archive is written the progress shows and Cancel stops it; then a save panel asks where the archive
// goes (again, with the archive kept, when it could not be put there) and the sheet closes, telling the user where
// the archive went and what the writer had to leave out.
class ExportBackupWindowController : public QDialog {
    Q_OBJECT
public:
    explicit ExportBackupWindowController(QWidget* parent = nullptr);
    ~ExportBackupWindowController() override;

    // Makes the sheet and asks the window manager to show it over the window (the main window when none).
    static ExportBackupWindowController* showSheet(QObject* parentWindow = nullptr);

    [[nodiscard]] ExportBackupWorkflow& workflow() { return workflow_; }
    [[nodiscard]] QComboBox* sectionPopUp() const { return sections_; }
    [[nodiscard]] QLineEdit* passwordField() const { return password_; }
    [[nodiscard]] QLineEdit* confirmationField() const { return confirmation_; }
    [[nodiscard]] QProgressBar* securityLevel() const { return securityLevel_; }
    [[nodiscard]] QProgressBar* progressBar() const { return progress_; }
    [[nodiscard]] QPushButton* backupButton() const { return backupButton_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }

    void openBackupPressed();
    void cancelPressed();
    // While the archive is written: the progress shows and only Cancel takes input.
    void setInProgressViews(bool running);

private:
    void refresh();
    // The checks from `from` on, each alert's Continue going on with the next.
    void runChecks(ExportBackupWorkflow::Check from);
    void exportBackup();
    void written(const ImportExportResult& result);
    void popupFileChooser();
    // Moves the archive to the chosen file: a move that fails keeps the archive and asks again where it goes.
    void saveTo(const QString& chosen);
    // Closes the sheet, then tells how the backup ended.
    void finish(const QString& title, const QString& message, bool wentWell);

    ExportBackupWorkflow workflow_;
    QComboBox* sections_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirmation_ = nullptr;
    QProgressBar* securityLevel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* backupButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool inProgress_ = false;
};
