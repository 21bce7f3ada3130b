#include "ScreenshotScene.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/ui/AutomatedBackupServices.h"

#include "platform/Paths.h"

#include <QDir>

namespace screenshots {
namespace {

// The backups' states: the alert of the unlock when the backup folder had to go back to the default one.
const Register backupStates({
    {QStringLiteral("backup-location-changed"),
     [](Scene&) {
         AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
         util.setIsAutoBackuActivated(true);
         util.setURLBackupDirectory(QDir(Paths::home()).filePath(QStringLiteral("removed backup folder")));
         util.setLastTimeBackupStamp(QDateTime::currentDateTime());
         (void)AutomatedBackupServices().needBackupToBePerformed();
     }},
});

} // namespace
} // namespace screenshots
