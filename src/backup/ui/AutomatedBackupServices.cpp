#include "backup/ui/AutomatedBackupServices.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/BackupFileRepresentation.h"
#include "shell/logic/WindowManager.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/resources/LocaleManager.h"

#include <QFileInfo>

#include <algorithm>

void AutomatedBackupServices::install() {
    BackupServices::setInstance(std::make_shared<AutomatedBackupServices>());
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
    if (util.resetBackupDirectoryIfUnusable() && util.isAutoBackuActivated()) {
        WindowManager& manager = WindowManager::sharedInstance();
        manager.displayInformation(locationChangedTitle(), locationChangedMessage(),
                                   AlertButton{LocaleManager::translate(QStringLiteral("Ok")), {}}, std::nullopt,
                                   WindowManager::Informational, manager.mainWindow());
    }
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
        if (info.isFile() && !info.isSymLink() && BackupFileRepresentation::isBackupFile(entry))
            waiting << entry;
    }
    std::sort(waiting.begin(), waiting.end());
    return waiting.value(0);
}

void AutomatedBackupServices::showRestoreSheet(const QString& file) {
    if (openRestoreSheet_ && !file.isEmpty())
        openRestoreSheet_(file);
}
