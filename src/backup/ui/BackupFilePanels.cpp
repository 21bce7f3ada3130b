/*
 * Creates the file dialogs that the backup windows ask for and returns the result through a
 * callback instead of blocking. Each choose method configures its own dialog, then openPanel
 * applies the shared settings, opens it and turns its end into one path. Saving uses a subclass
 * that can turn down a name before the dialog closes. Showing a path in the file manager involves
 * no dialog and reports nothing back.
 */
#include "backup/ui/BackupFilePanels.h"

#include "store/resources/LocaleManager.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {

// A save panel that takes only the names its refusal lets through: a refused name is told in an alert over the
// panel, which stays open.
class SavePanel : public QFileDialog {
public:
    SavePanel(QWidget* parent, const QString& title, const QString& directory, BackupFilePanels::Refusal refuse)
        : QFileDialog(parent, title, directory), refuse_(std::move(refuse)) {}

    // Holding back QFileDialog::accept() is what keeps the panel open. Without a refusal callback
    // or a chosen name, the reason stays empty and the base class decides.
    void accept() override {
        const QString chosen = selectedFiles().value(0);
        const QString reason = refuse_ && !chosen.isEmpty() ? refuse_(chosen) : QString();
        if (reason.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), reason, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("refusedNameAlert"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // open() returns at once; the alert is a child of the panel and deletes itself when
        // closed, after which the user can try another name.
        box->open();
    }

private:
    BackupFilePanels::Refusal refuse_;
};

// Window-modal and deleted once answered; the answer comes after the panel is gone.
void openPanel(QFileDialog* panel, const BackupFilePanels::Answer& answer) {
    // The refusal in SavePanel counts on Qt's own dialog, which stays up until the base accept()
    // runs; a native one is closed by the platform.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The callback is copied because this function returns before the user chooses. The panel
    // object still exists when finished is emitted, so its selection can be read here.
    QObject::connect(panel, &QDialog::finished, panel, [panel, answer](int result) {
        const QString path = result == QDialog::Accepted ? panel->selectedFiles().value(0) : QString();
        if (answer)
            answer(path);
    });
    panel->open();
}

} // namespace

void BackupFilePanels::chooseBackupFile(QWidget* window, const Answer& answer) {
    auto* panel =
        new QFileDialog(window, LocaleManager::translate(QStringLiteral("Import a quiVern backup file *.qvb*")));
    panel->setObjectName(QStringLiteral("backupOpenPanel"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(LocaleManager::translate(QStringLiteral("quiVern backups (*.qvbk *.qvbu *.qvbx *.qvbz)")));
    openPanel(panel, answer);
}

void BackupFilePanels::chooseSaveLocation(QWidget* window, const QString& title, const QString& proposedPath,
                                          const QString& suffix, const Answer& answer, const Refusal& refuse) {
    auto* panel = new SavePanel(window, title, proposedPath, refuse);
    panel->setObjectName(QStringLiteral("backupSavePanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // The file is never replaced, so the panel does not ask whether it may be.
    panel->setOption(QFileDialog::DontConfirmOverwrite);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setDefaultSuffix(suffix);
    openPanel(panel, answer);
}

void BackupFilePanels::chooseCSVFile(QWidget* window, const QString& startFolder, const Answer& answer) {
    auto* panel =
        new QFileDialog(window, LocaleManager::translate(QStringLiteral("Import a CSV file (*.csv)")), startFolder);
    panel->setObjectName(QStringLiteral("csvOpenPanel"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(LocaleManager::translate(QStringLiteral("CSV files (*.csv)")));
    openPanel(panel, answer);
}

void BackupFilePanels::chooseFolder(QWidget* window, const QString& startFolder, const Answer& answer) {
    auto* panel =
        new QFileDialog(window, LocaleManager::translate(QStringLiteral("Choose the backup folder")), startFolder);
    panel->setObjectName(QStringLiteral("backupFolderPanel"));
    panel->setFileMode(QFileDialog::Directory);
    // Takes effect only together with the Directory mode set above.
    panel->setOption(QFileDialog::ShowDirsOnly);
    openPanel(panel, answer);
}

// The title and filter are shown as passed, so the caller translates them.
void BackupFilePanels::chooseFile(QWidget* window, const QString& title, const QString& nameFilter,
                                  const Answer& answer) {
    auto* panel = new QFileDialog(window, title, QDir::homePath());
    panel->setObjectName(QStringLiteral("fileOpenPanel"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(nameFilter);
    openPanel(panel, answer);
}

void BackupFilePanels::showInFileManager(const QString& path) {
    const QFileInfo info(path);
    // For a file /backups/a.qvbk this gives /backups; an existing folder gives itself, and a path
    // that does not exist gives its parent.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // Only a local folder is ever handed to the desktop.
    (void)QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
