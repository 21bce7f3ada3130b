/*
 * Sorts what arrives from outside into share links and backup files, then acts on whether the safe
 * is open. An open safe gets the matching sheet at once; otherwise the link stays pending in the
 * sharing services and the file is copied to the import folder, where
 * BackupServices::pendingRestoreFile finds it. Input that fails its check ends in a notice.
 */
#include "shell/services/OpenedItemRouter.h"

#include "shell/logic/WindowManager.h"
#include "shell/services/BackupServices.h"
#include "shell/services/SharingServices.h"

#include "platform/FileCoordinator.h"
#include "platform/Log.h"
#include "store/files/EncFileManagement.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/resources/LocaleManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void notice(const char* message) {
    WindowManager::sharedInstance().displayInformation(
        LocaleManager::translate(QStringLiteral("Notice")), LocaleManager::translate(QString::fromUtf8(message)),
        std::nullopt, AlertButton{QStringLiteral("OK"), {}}, WindowManager::Informational);
}

} // namespace

// The link scheme is matched without regard to case, and any other text is taken as a file path.
// An empty argument is dropped without a message.
void OpenedItemRouter::handleArgument(const QString& argument) {
    if (argument.startsWith(QLatin1String("quivern:"), Qt::CaseInsensitive))
        handleURL(argument);
    else if (!argument.isEmpty())
        openFile(argument);
}

void OpenedItemRouter::handleURL(const QString& link) {
    std::shared_ptr<SharingServices> sharing = SharingServices::instance();
    // The link is checked and stored in one call, before the safe's state matters, so a locked
    // safe needs nothing more here. The log line leaves out the link itself.
    if (!sharing->setPendingShareLink(link)) {
        QV_LOG(QStringLiteral("A link that is not a share link was refused"));
        notice("This link is not a valid quiVern share link.");
        return;
    }
    if (AuthenticationManagement::isAuthenticated())
        sharing->showShareImportSheet();
}

// The comparison respects case: "a.qvbk" matches, "a.QVBK" does not. The content is not read.
bool OpenedItemRouter::isBackupFile(const QString& path) {
    for (const char* suffix : {".qvbk", ".qvbu", ".qvbx", ".qvbz"}) {
        if (path.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

void OpenedItemRouter::openFile(const QString& path) {
    const QFileInfo info(path);
    // isFile() is false for a folder or a missing path, so these get the same notice as a wrong
    // suffix.
    if (!isBackupFile(path) || !info.isFile()) {
        notice("This file is not a quiVern's backup.");
        return;
    }
    if (AuthenticationManagement::isAuthenticated()) {
        BackupServices::instance()->showRestoreSheet(info.absoluteFilePath());
        return;
    }
    if (!keepForLater(info.absoluteFilePath())) {
        WindowManager::sharedInstance().displayWarningWithMessage(
            LocaleManager::translate(QStringLiteral("The backup file could not be kept for restoring after unlock.")));
    }
}

bool OpenedItemRouter::keepForLater(const QString& path) {
    const QString folder = EncFileManagement::dirTempImported();
    if (!QDir().mkpath(folder))
        return false;
    const QString name = QFileInfo(path).fileName();
    // The leading dot hides the unfinished copy from pendingRestoreFile on Unix. A leftover of the
    // same name is removed first, because QFile::copy does not overwrite.
    const QString incoming = QDir(folder).filePath(QStringLiteral(".incoming-") + name);
    (void)QFile::remove(incoming);
    // Starts false and is set only inside the callback, so both the coordination and the copy
    // itself must succeed.
    bool copied = false;
    const bool coordinated = FileCoordinator::sharedInstance().coordinateReading(
        path, [&](const QString& readable) { copied = QFile::copy(readable, incoming); });
    if (!coordinated)
        QV_WARN(QStringLiteral("Error trying to import backup in temporary file!"));
    if (!coordinated || !copied) {
        (void)QFile::remove(incoming);
        return false;
    }
    // Only one file waits: the earlier one goes now that the new one is safely there.
    const QDir dir(folder);
    // Hidden entries are listed too, which clears leftovers of interrupted copies. With "old.qvbk"
    // and ".incoming-new.qvbk" present, only the second survives and is then renamed "new.qvbk".
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (dir.filePath(entry) != incoming)
            (void)QFile::remove(dir.filePath(entry));
    }
    // QFile::rename does not overwrite either, so an earlier file of the same name has to be gone
    // by now.
    return QFile::rename(incoming, dir.filePath(name));
}
