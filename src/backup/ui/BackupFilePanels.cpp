#include "backup/ui/BackupFilePanels.h"

#include "store/resources/LocaleManager.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace {

// Window-modal and deleted once answered; the answer comes after the panel is gone.
void openPanel(QFileDialog* panel, const BackupFilePanels::Answer& answer) {
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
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
                                          const QString& suffix, const Answer& answer) {
    auto* panel = new QFileDialog(window, title, proposedPath);
    panel->setObjectName(QStringLiteral("backupSavePanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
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
    panel->setOption(QFileDialog::ShowDirsOnly);
    openPanel(panel, answer);
}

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
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // Only a local folder is ever handed to the desktop.
    (void)QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
