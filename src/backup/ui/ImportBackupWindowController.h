#pragma once

#include "backup/RestoreWorkflow.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// The restore sheet, drawn over RestoreWorkflow: first the backup file and its password (Open), then what the
// backup holds and whether it is appended to the safe or replaces it (Import). Failures are told in an alert over
// the sheet and leave the sheet on its step; Cancel, the success alert's OK and a close from outside (a lock) all
// end the workflow, which removes a backup file waiting for import.
class ImportBackupWindowController : public QDialog {
    Q_OBJECT
public:
    explicit ImportBackupWindowController(QWidget* parent = nullptr);
    ~ImportBackupWindowController() override;

    // Makes the sheet on the file (none: the user chooses one) and asks the window manager to show it over the
    // window (the main window when none). In automatic-backup mode the stored password opens the file at once.
    static ImportBackupWindowController* showSheet(const QString& file, bool automaticBackup = false,
                                                   QObject* parentWindow = nullptr);

    [[nodiscard]] RestoreWorkflow& workflow() { return workflow_; }
    [[nodiscard]] QStackedWidget* steps() const { return steps_; }
    [[nodiscard]] QLabel* fileTitle() const { return fileTitle_; }
    [[nodiscard]] QLabel* fileInfo() const { return fileInfo_; }
    [[nodiscard]] QLineEdit* passwordField() const { return password_; }
    [[nodiscard]] QPushButton* chooseFileButton() const { return chooseFile_; }
    [[nodiscard]] QPushButton* openBackupButton() const { return openButton_; }
    [[nodiscard]] QPushButton* openCancelButton() const { return openCancel_; }
    [[nodiscard]] QLabel* backupInfo() const { return backupInfo_; }
    [[nodiscard]] QRadioButton* appendButton() const { return append_; }
    [[nodiscard]] QRadioButton* replaceButton() const { return replace_; }
    [[nodiscard]] QPushButton* importButton() const { return importButton_; }
    [[nodiscard]] QPushButton* importCancelButton() const { return importCancel_; }
    [[nodiscard]] QProgressBar* currentProgressBar() const;

    void chooseAFilePressed();
    void openBackupPressed();
    void importButtonPressed();
    void cancelPressed();

private:
    QWidget* buildOpenStep();
    QWidget* buildImportStep();
    void refresh();

    RestoreWorkflow workflow_;
    bool ended_ = false;
    QStackedWidget* steps_ = nullptr;
    QLabel* fileTitle_ = nullptr;
    QLabel* fileInfo_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* chooseFile_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* openCancel_ = nullptr;
    QProgressBar* openProgress_ = nullptr;
    QLabel* backupInfo_ = nullptr;
    QRadioButton* append_ = nullptr;
    QRadioButton* replace_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* importCancel_ = nullptr;
    QProgressBar* importProgress_ = nullptr;
};
