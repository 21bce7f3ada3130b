/*
 * Stages the backup, restore, Backup pane and CSV export screens and hands them to a Register as a
 * table of names and functions. The restore states rest on a chain: fillTheSafe() puts items in
 * the store, fixtureBackup() exports them under kBackupPassword, and restoreSheetOpenedWith()
 * opens that file. Static variables keep the filled store and the backup's path for the run, so
 * whichever state comes first does the slow work. Where a state needs data it cannot prepare, it
 * either throws SceneError or leaves the screen as it is.
 */
#include "ScreenshotScene.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/ImportExportUtil.h"
#include "backup/ui/AutomatedBackupServices.h"
#include "backup/ui/AutomaticBackupSettingWindowController.h"
#include "backup/ui/BackupPreferenceViewController.h"
#include "backup/ui/BackupSheetKit.h"
#include "backup/ui/CSVExportWindowController.h"
#include "backup/ui/ExportBackupWindowController.h"
#include "backup/ui/ImportBackupWindowController.h"
#include "shell/logic/WindowManager.h"
#include "shell/preferences/PreferencesWindowController.h"
#include "shell/services/ApplicationShellServices.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "platform/Paths.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

#include <optional>

namespace screenshots {
namespace {

// Encrypts the fixture backup and opens it again in the restore states, so both sides have to use
// this one constant.
const QString kBackupPassword = QStringLiteral("family backup 2026");

// Runs events until `done` or 30 s.
void waitFor(const std::function<bool()>& done) {
    // A condition that already holds returns without a wait. Running out of time is not reported,
    // so callers have to look at the result themselves, as fixtureBackup() does.
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
}

// Two categories of web accounts, with their files and this device's key file in the store's tree (what a backup
// takes); made once per run.
void fillTheSafe() {
    static bool filled = false;
    if (filled)
        return;
    // Set before the work starts, so a later call cannot add the categories a second time even if
    // this one stops half way.
    filled = true;
    const auto store = ContextObjectFactory::fileContextDefault();
    const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(store, true);
    const ItemICPtr kind = webAccountTemplate();
    const std::vector<std::pair<QString, QStringList>> categories = {
        {QStringLiteral("Web accounts"), {QStringLiteral("Bank of the Valley"), QStringLiteral("Mail")}},
        {QStringLiteral("Work"), {QStringLiteral("Intranet")}}};
    // The categories get the places 1 and 2 through the postfix increment;
    // "backup-sheet-done-left-out" adds its own category at 3.
    double order = 1;
    for (const auto& [name, titles] : categories) {
        auto category = CategoryInteractionController::CatICNewinMoc(moc, order++);
        category->setName(name);
        (void)category->commitChangesWithChangeNotification(false);
        // Two titles and one make the three items that the fixture backup's file name announces.
        // An item that cannot be created is passed over.
        for (const QString& title : titles) {
            const ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(category, kind);
            if (!item)
                continue;
            item->setItemInNormalState();
            (void)item->setTitle(title);
            (void)item->commitChangesWithChangeNotification(false);
        }
        (void)category->writeCategoryFile();
    }
    const QString device = CryptoHelper::getDeviceID();
    if (const auto key = DataKeyFactory::sharedInstance().getDataKeyForDevice(device))
        (void)store->writeKeyFileWithDataKey(*key, device, QStringLiteral("Mac"), QStringLiteral("Mac"),
                                             QStringLiteral("Mac"));
}

// A backup of the fixture safe, written once per run outside the safe's folders.
QString fixtureBackup() {
    // Stays empty until an export has succeeded, so a failed attempt is tried again by the next
    // state that asks. The file is also checked, in case it has gone since.
    static QString path;
    if (!path.isEmpty() && QFile::exists(path))
        return path;
    fillTheSafe();
    std::optional<ImportExportResult> result;
    // The outcome comes through the callback, possibly from a later turn of the event loop, so the
    // optional stays empty until then and waitFor() watches it.
    ImportExportUtil::createCrossPlateformBackupWithUserPassword(
        kBackupPassword, [] { return false; }, nullptr, [&result](const ImportExportResult& r) { result = r; });
    waitFor([&result] { return result.has_value(); });
    if (!result || !result->success)
        return QString();
    path = QDir(Paths::home()).filePath(QStringLiteral("2026-12-01_09-30-00_(3_items).qvbx"));
    // QFile::rename() does not replace an existing file, so an old one has to go first. If the
    // rename fails, `path` is already set, but the exists() test above makes the next call start
    // over.
    QFile::remove(path);
    if (!QFile::rename(result->path, path))
        return QString();
    return path;
}

// The sheet is shown through the installed BackupServices, so callers install
// AutomatedBackupServices first. Returns null if the sheet now open is not the export sheet.
ExportBackupWindowController* backupSheet() {
    fillTheSafe();
    BackupServices::instance()->showExportSheet();
    settle();
    return qobject_cast<ExportBackupWindowController*>(WindowManager::sharedInstance().sheet());
}

// With an empty password the sheet stops at its password field; otherwise the backup is opened and
// the wait lasts until the workflow is idle. The sheet is returned for a wrong password too, so a
// non-null result does not mean that the backup opened.
ImportBackupWindowController* restoreSheetOpenedWith(const QString& password) {
    const QString backup = fixtureBackup();
    auto* sheet = ImportBackupWindowController::showSheet(backup);
    if (!sheet)
        return nullptr;
    sheet->passwordField()->setText(password);
    settle();
    if (password.isEmpty())
        return sheet;
    sheet->openBackupPressed();
    waitFor([sheet] { return !sheet->workflow().isBusy(); });
    return sheet;
}

// A backup folder with a few backups in it, as automatic backups leave it.
void fillBackupFolder(const QString& folder) {
    // The files hold filler only; what counts is their name, size and time. Opening them for
    // writing empties them first, so filling the same folder again gives the same result.
    QDir().mkpath(folder);
    const QStringList names = {
        QStringLiteral("2026-12-14_08-02-11_(128_items).qvbx"), QStringLiteral("2026-12-15_08-01-47_(131_items).qvbx"),
        QStringLiteral("2026-12-16_07-59-30_(131_items).qvbx"), QStringLiteral("family-before-move.qvbx")};
    int size = 180000;
    QDateTime when(QDate(2026, 12, 14), QTime(8, 2, 11));
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::WriteOnly)) {
            // The size grows before each write: 187300 bytes, then 194600, 201900 and 209200. The
            // time moves on by a day less 31 seconds, from 14 December 08:02:11 to 15 December
            // 08:01:40, and setFileTime() needs the file still open.
            file.write(QByteArray(size += 7300, 'x'));
            (void)file.setFileTime(when, QFileDevice::FileModificationTime);
            when = when.addDays(1).addSecs(-31);
        }
    }
}

// The pane has to be registered before the preferences are asked to show it by its identifier.
void showBackupPane() {
    AutomatedBackupServices::install();
    BackupPreferenceViewController::registerInPreferences();
    (void)PreferencesWindowController::showPreferences(BackupPreferenceViewController::Identifier);
    settle();
}

// The backups' states: the alert of the unlock when the backup folder had to go back to the default one, the backup
// and restore sheets, the Backup pane with its settings sheet and the end of a CSV export.
const Register backupStates({
    {QStringLiteral("backup-location-changed"),
     [](Scene&) {
         // Nothing here creates this folder, so the check meets a backup directory that does not
         // exist. The check is called for the alert it raises, and its answer is dropped.
         AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
         util.setIsAutoBackuActivated(true);
         util.setURLBackupDirectory(QDir(Paths::home()).filePath(QStringLiteral("removed backup folder")));
         util.setLastTimeBackupStamp(QDateTime::currentDateTime());
         (void)AutomatedBackupServices().needBackupToBePerformed();
     }},
    {QStringLiteral("backup-sheet"),
     [](Scene&) {
         AutomatedBackupServices::install();
         if (auto* sheet = backupSheet()) {
             sheet->passwordField()->setText(kBackupPassword);
             sheet->confirmationField()->setText(kBackupPassword);
         }
     }},
    {QStringLiteral("backup-sheet-progress"),
     [](Scene&) {
         AutomatedBackupServices::install();
         if (auto* sheet = backupSheet()) {
             sheet->passwordField()->setText(kBackupPassword);
             sheet->confirmationField()->setText(kBackupPassword);
             // No backup runs: the sheet is switched to its progress views by hand and the bar set
             // to a fixed value, so the picture does not depend on timing.
             sheet->setInProgressViews(true);
             BackupSheetKit::setProgress(sheet->progressBar(), 0.45);
         }
     }},
    {QStringLiteral("backup-sheet-done"),
     [](Scene&) {
         // The path is only text for the message; this state writes no backup.
         BackupSheetKit::inform(BackupSheetKit::translated("Notice"),
                                BackupSheetKit::translated("Your backup was saved as \"%1\".")
                                    .arg(QDir::toNativeSeparators(
                                        QDir(QDir::homePath()).filePath(QStringLiteral("Documents/family.qvbx")))),
                                nullptr);
     }},
    // A backup saved without a category whose description file was lost: the user is told what it lacks.
    {QStringLiteral("backup-sheet-done-left-out"),
     [](Scene&) {
         fillTheSafe();
         const auto store = ContextObjectFactory::fileContextDefault();
         auto category = CategoryInteractionController::CatICNewinMoc(
             ContextManagement::sharedInstance().managedObjectContextForType(store, true), 3);
         // The category is committed to the database, but writeCategoryFile() is not called for it
         // as it is in fillTheSafe(). That is what makes its description file missing when the
         // backup is written.
         category->setName(QStringLiteral("Old notes"));
         (void)category->commitChangesWithChangeNotification(false);
         const ItemICPtr item =
             ItemInterationController::createNewItemInterationControllerIntoCatIC(category, webAccountTemplate());
         if (item) {
             item->setItemInNormalState();
             (void)item->setTitle(QStringLiteral("Garage door"));
             (void)item->commitChangesWithChangeNotification(false);
         }
         std::optional<ImportExportResult> result;
         ImportExportUtil::createCrossPlateformBackupWithUserPassword(
             kBackupPassword, [] { return false; }, nullptr, [&result](const ImportExportResult& r) { result = r; });
         waitFor([&result] { return result.has_value(); });
         // The fixture safe stays as the other states know it.
         (void)category->deleteCatWithDBCommit(true, false);
         // Tested only after the category has been deleted: throwing earlier would leave "Old
         // notes" in the store for the states that follow.
         if (!result || !result->success)
             throw SceneError(QStringLiteral("the backup was not written"));
         BackupSheetKit::tell(BackupSheetKit::translated("Warning"),
                              BackupSheetKit::translated("Your backup was saved as \"%1\".")
                                      .arg(QDir::toNativeSeparators(
                                          QDir(QDir::homePath()).filePath(QStringLiteral("Documents/family.qvbx")))) +
                                  QStringLiteral("\n\n") + result->notice,
                              nullptr);
     }},
    {QStringLiteral("restore-sheet-password"),
     [](Scene&) {
         AutomatedBackupServices::install();
         (void)restoreSheetOpenedWith(QString());
         // The text is typed after the helper has returned, so it fills the field without an
         // attempt to open the backup.
         if (auto* sheet = qobject_cast<ImportBackupWindowController*>(WindowManager::sharedInstance().sheet()))
             sheet->passwordField()->setText(QStringLiteral("typed password"));
     }},
    {QStringLiteral("restore-sheet-import"),
     [](Scene&) {
         AutomatedBackupServices::install();
         if (auto* sheet = restoreSheetOpenedWith(kBackupPassword))
             sheet->replaceButton()->setChecked(true);
     }},
    {QStringLiteral("restore-sheet-wrong-key"),
     [](Scene&) {
         AutomatedBackupServices::install();
         (void)restoreSheetOpenedWith(QStringLiteral("not the password"));
     }},
    // A backup damaged inside an item's description: one alert names the item's category, the sheet stays open.
    {QStringLiteral("restore-sheet-damaged"),
     [](Scene&) {
         AutomatedBackupServices::install();
         // The engine's alerts reach the window manager, as in the application.
         ApplicationShellServices::install();
         const QString damaged =
             QDir(Paths::home()).filePath(QStringLiteral("2026-12-01_09-30-00_(3_items) copy.qvbx"));
         // The damage is done to a copy, since the other restore states share the fixture backup.
         // QFile::copy() refuses to overwrite, so a copy from an earlier run of this state is
         // removed first.
         QFile::remove(damaged);
         if (!QFile::copy(fixtureBackup(), damaged))
             throw SceneError(QStringLiteral("no backup to damage"));
         QFile file(damaged);
         if (!file.open(QIODevice::ReadWrite))
             throw SceneError(QStringLiteral("the backup cannot be damaged"));
         QByteArray bytes = file.readAll();
         // A few bytes of the first item description's packed data, past its local header.
         const qsizetype at = bytes.indexOf("/item-info.plist");
         if (at < 0)
             throw SceneError(QStringLiteral("the backup holds no item"));
         // The name found is 16 characters long, so the damage starts 64 bytes after its end and
         // covers 16 bytes. Inverting the bits changes every byte for certain (0x50 becomes 0xAF)
         // and keeps the length, so all offsets in the file still hold.
         for (qsizetype i = at + 80; i < at + 96; ++i)
             bytes[i] = char(~uchar(bytes[i]));
         // readAll() left the position at the end; writing from there would append a second copy
         // instead of replacing the first.
         file.seek(0);
         file.write(bytes);
         // Closing flushes the changed bytes to disk before the sheet reads the file by its path.
         file.close();
         auto* sheet = ImportBackupWindowController::showSheet(damaged);
         if (!sheet)
             throw SceneError(QStringLiteral("no restore sheet"));
         sheet->passwordField()->setText(kBackupPassword);
         sheet->openBackupPressed();
         waitFor([sheet] { return !sheet->workflow().isBusy(); });
     }},
    {QStringLiteral("prefs-backup"),
     [](Scene&) {
         AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
         const QString folder = QDir(Paths::home()).filePath(QStringLiteral("Backups"));
         fillBackupFolder(folder);
         util.setURLBackupDirectory(folder);
         util.setIsAutoBackuActivated(true);
         util.setBackupFrequencyIndex(1);
         // The same moment as in the name of the third file of fillBackupFolder(), so the pane's
         // last backup agrees with the folder's contents.
         util.setLastTimeBackupStamp(QDateTime(QDate(2026, 12, 16), QTime(7, 59, 30)));
         showBackupPane();
     }},
    {QStringLiteral("prefs-backup-folder-reset"),
     [](Scene&) {
         AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
         // Only the directory is set, to one that is not created here; the other backup settings
         // keep the values they had.
         util.setURLBackupDirectory(QDir(Paths::home()).filePath(QStringLiteral("USB stick/Backups")));
         showBackupPane();
     }},
    {QStringLiteral("backup-settings"),
     [](Scene&) {
         // The sheet does not close itself: its callback asks the window manager to. The password
         // is filled in only if the sheet could be shown.
         auto* sheet =
             new AutomaticBackupSettingWindowController([](bool) { WindowManager::sharedInstance().closeSheet(); });
         if (BackupSheetKit::showSheet(sheet))
             sheet->passwordField()->setText(QStringLiteral("a long automatic backup password"));
     }},
    {QStringLiteral("csv-export-done"),
     [](Scene&) {
         (void)CSVExportWindowController::showSheet(
             QDir(QDir::homePath()).filePath(QStringLiteral("Documents/2026-12-17_10-04-55_(12_items).csv")), 12, {});
     }},
    {QStringLiteral("csv-export-done-skipped"),
     [](Scene&) {
         (void)CSVExportWindowController::showSheet(
             QDir(QDir::homePath()).filePath(QStringLiteral("Documents/2026-12-17_10-04-55_(10_items).csv")), 10,
             {QStringLiteral("Web Account (6F9A2C41-7B3E-4D58-A1C9-2E8F0B7D4A63)"),
              QStringLiteral("Credit Card (0B7D4A63-2E8F-4D58-A1C9-6F9A2C417B3E)")});
     }},
});

} // namespace
} // namespace screenshots
