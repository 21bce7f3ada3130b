/*
 * Answers the shell's backup requests by handing them to the backup helpers and sheets. At unlock
 * the folder is checked before the due test, and a waiting restore file is reported only if an
 * opener is registered. Two optional callbacks decide how a given restore file opens and where the
 * keyring import reads from. A CSV export leaves its skipped items in a table keyed by path, from
 * which the later result sheet takes them.
 */
#include "backup/ui/AutomatedBackupServices.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/BackupFileRepresentation.h"
#include "backup/csv/CSVManager.h"
#include "backup/keychain/LibsecretSource.h"
#include "backup/ui/CSVExportWindowController.h"
#include "backup/ui/CSVImportWindowController.h"
#include "backup/ui/ExportBackupWindowController.h"
#include "backup/ui/ImportBackupWindowController.h"
#include "backup/ui/KeyChainWindowController.h"
#include "shell/logic/WindowManager.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/resources/LocaleManager.h"

#include "platform/Log.h"

#include <QFileInfo>

#include <algorithm>

void AutomatedBackupServices::install() {
    auto services = std::make_shared<AutomatedBackupServices>();
    // The opener is set before the instance is published, so the shell's first call already finds
    // it.
    services->setRestoreSheetOpener([](const QString& file) { (void)ImportBackupWindowController::showSheet(file); });
    BackupServices::setInstance(services);
}

QString AutomatedBackupServices::locationChangedTitle() {
    return LocaleManager::translate(QStringLiteral("Automatic Backup storing location changed"));
}

QString AutomatedBackupServices::locationChangedMessage() {
    return LocaleManager::translate(
        QStringLiteral("The location where your automatic backup was saved has been changed due to permission "
                       "issues.\nIt is now stored in the app public document folder.\nGo into Settings->Backup to "
                       "see the full path."));
}

bool AutomatedBackupServices::needBackupToBePerformed() const {
    AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
    // The folder check is the left operand, so it runs even with automatic backups off; the alert
    // needs both a reset and backups on.
    if (util.resetBackupDirectoryIfUnusable() && util.isAutoBackuActivated()) {
        WindowManager& manager = WindowManager::sharedInstance();
        manager.displayInformation(locationChangedTitle(), locationChangedMessage(),
                                   AlertButton{LocaleManager::translate(QStringLiteral("Ok")), {}}, std::nullopt,
                                   WindowManager::Informational, manager.mainWindow());
    }
    // Asked last, so that a folder reset above is already in place.
    return util.needBackupToBePerformed();
}

void AutomatedBackupServices::performAutomatedBackup(std::function<void(bool ok, const QString& error)> completion) {
    AutomatedBackupUtil::sharedInstance().performAutomatedBackupIfNecessaryWithCompletion(completion);
}

QString AutomatedBackupServices::pendingRestoreFile() const {
    if (!openRestoreSheet_)
        return QString();
    QStringList waiting;
    for (const QString& entry :
         FileInformation::listDirectory(EncFileManagement::dirTempImported()).value_or(QStringList())) {
        const QFileInfo info(entry);
        // Symbolic links are ruled out separately because isFile() follows them and would accept a
        // link to a file elsewhere.
        if (info.isFile() && !info.isSymLink() && BackupFileRepresentation::isBackupFile(entry))
            waiting << entry;
    }
    // Sorting makes the pick independent of the listing's order: with b.qvbk and a.qvbk waiting,
    // a.qvbk is returned. value(0) gives an empty string when nothing waits.
    std::sort(waiting.begin(), waiting.end());
    return waiting.value(0);
}

void AutomatedBackupServices::showRestoreSheet(const QString& file) {
    if (file.isEmpty()) {
        (void)ImportBackupWindowController::showSheet(QString());
        return;
    }
    if (openRestoreSheet_)
        openRestoreSheet_(file);
}

void AutomatedBackupServices::showExportSheet() {
    (void)ExportBackupWindowController::showSheet();
}

void AutomatedBackupServices::showKeyringImportSheet() {
    (void)KeyChainWindowController::showSheet(keyringSource_ ? keyringSource_() : std::make_shared<LibsecretSource>());
}

QString AutomatedBackupServices::csvFileNameForItemsCount(int count) const {
    return CSVManager::getFileNameForItemsCount(count);
}

void AutomatedBackupServices::exportItemsToCSV(const QList<std::shared_ptr<ItemInterationController>>& items,
                                               const QString& path, CSVExportCompletion completion) {
    CSVManager::exportItems(items, path, [this, completion](const CSVManager::ExportResult& result) {
        // Stored before the completion runs, since that may show the result sheet at once; a
        // repeated export to the same path replaces the older list.
        if (result.success)
            csvSkipped_.insert(result.path, result.skipped);
        else if (!result.errorMessage.isEmpty())
            QV_WARN(QStringLiteral("CSV export failed: %1").arg(result.errorMessage));
        if (completion)
            completion(result.success, result.itemCount, result.path, result.errorMessage);
    });
}

bool AutomatedBackupServices::showCSVImportSheet() {
    (void)CSVImportWindowController::showSheet();
    return true;
}

// take() removes the list as it is read, so a second sheet for the same path gets an empty one;
// the path must equal the one the export reported.
void AutomatedBackupServices::showCSVExportDone(const QString& path, int count) {
    (void)CSVExportWindowController::showSheet(path, count, csvSkipped_.take(path));
}
