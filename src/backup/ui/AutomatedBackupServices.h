#pragma once

#include "shell/services/BackupServices.h"

#include "backup/keychain/SecretSource.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// The backup subsystem's answers to the shell: at unlock the backup folder's check (with an alert when it had to
// go back to the default folder while automatic backups are on), the due automatic backup and a backup file
// opened while the safe was locked; from the menus the restore and backup sheets and the CSV export.
class AutomatedBackupServices : public BackupServices {
public:
    using RestoreSheetOpener = std::function<void(const QString& file)>;
    // Where the keyring import reads stored passwords from.
    using SecretSourceFactory = std::function<std::shared_ptr<SecretSource>()>;

    // Installs an instance as the shell's backup port, the restore sheet as its way to open a file.
    static void install();

    // The shell asks this once per successful unlock, before anything else of the backups: the folder is checked
    // here, then the due test answers.
    [[nodiscard]] bool needBackupToBePerformed() const override;
    void performAutomatedBackup(std::function<void(bool ok, const QString& error)> completion) override;
    // The first backup file waiting in the import folder; empty while no restore sheet can show it, so that the
    // file waits for a later unlock instead of being dropped.
    [[nodiscard]] QString pendingRestoreFile() const override;
    // With no file the sheet lets the user choose one.
    void showRestoreSheet(const QString& file) override;
    void showExportSheet() override;
    // The keyring import sheet over the desktop's Secret Service (or the source set below).
    void showKeyringImportSheet() override;
    void setKeyringSourceFactory(SecretSourceFactory factory) { keyringSource_ = std::move(factory); }

    [[nodiscard]] QString csvFileNameForItemsCount(int count) const override;
    void exportItemsToCSV(const QList<std::shared_ptr<ItemInterationController>>& items, const QString& path,
                          CSVExportCompletion completion) override;
    // The export's sheet, listing the items the export of that file left out.
    void showCSVExportDone(const QString& path, int count) override;

    // The CSV import sheet; the window manager tells the user when it cannot be shown now.
    [[nodiscard]] bool showCSVImportSheet() override;

    // The restore sheet registers how it opens a file.
    void setRestoreSheetOpener(RestoreSheetOpener opener) { openRestoreSheet_ = std::move(opener); }

    // The alert's texts.
    [[nodiscard]] static QString locationChangedTitle();
    [[nodiscard]] static QString locationChangedMessage();

private:
    RestoreSheetOpener openRestoreSheet_;
    SecretSourceFactory keyringSource_;
    // Items left out of each exported file, until its sheet is shown.
    QHash<QString, QStringList> csvSkipped_;
};
