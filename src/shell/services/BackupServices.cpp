/*
 * Holds the answers used while no backup subsystem has replaced them: the sheets and the CSV
 * export only report that they are unavailable. The lookup of a waiting restore file does real
 * work, reading the folder that OpenedItemRouter::keepForLater fills.
 */
#include "shell/services/BackupServices.h"

#include "shell/logic/WindowManager.h"
#include "store/files/EncFileManagement.h"
#include "store/resources/LocaleManager.h"

#include <QDir>

QString BackupServices::pendingRestoreFile() const {
    // Hidden names are copies still under way.
    const QDir folder(EncFileManagement::dirTempImported());
    // The filter lacks QDir::Hidden, so on Unix ".incoming-a.qvbk" is passed over and "a.qvbk" is
    // found. With several files the first by name wins; a missing folder lists nothing and gives
    // an empty answer.
    const QStringList files = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    return files.isEmpty() ? QString() : folder.filePath(files.first());
}

namespace {

void sayNotAvailable(const char* what) {
    WindowManager::sharedInstance().displayWarningWithMessage(
        LocaleManager::translate(QString::fromLatin1(what)) + QLatin1Char(' ') +
        LocaleManager::translate(QStringLiteral("This is not available in this version of quiVern.")));
}

} // namespace

void BackupServices::showRestoreSheet(const QString&) {
    sayNotAvailable("Restoring a backup:");
}

void BackupServices::showExportSheet() {
    sayNotAvailable("Creating a backup:");
}

void BackupServices::showKeyringImportSheet() {
    sayNotAvailable("Importing passwords from the keyring:");
}

QString BackupServices::csvFileNameForItemsCount(int count) const {
    return QStringLiteral("quiVern_(%1_items).csv").arg(count);
}

// The completion runs before this returns, with false, a count of 0 and the unchanged path. It may
// be empty.
void BackupServices::exportItemsToCSV(const QList<std::shared_ptr<ItemInterationController>>& items,
                                      const QString& path, CSVExportCompletion completion) {
    (void)items;
    if (completion)
        completion(false, 0, path,
                   LocaleManager::translate(QStringLiteral("This is not available in this version of quiVern.")));
}

void BackupServices::showCSVExportDone(const QString& path, int count) {
    // arg with two strings fills both places in one pass, so a "%1" inside the path stays as it
    // is.
    WindowManager::sharedInstance().displayInformation(
        LocaleManager::translate(QStringLiteral("CSV export")),
        LocaleManager::translate(QStringLiteral("%1 items were exported to %2."))
            .arg(QString::number(count), QDir::toNativeSeparators(path)),
        AlertButton{LocaleManager::translate(QStringLiteral("OK")), {}}, std::nullopt, WindowManager::Informational);
}
