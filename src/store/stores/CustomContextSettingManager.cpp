/*
 * Registers a user-chosen folder under a name and answers questions about that choice.
 * setCustomName() drives the whole path: the folder is written to the bookmark file, read back and
 * checked, handed to a callback that creates the subfolder, and only then entered in the user
 * defaults. The bookmark file is read anew on each request, whereas the map of names to paths is
 * loaded once and written back whole after a change. The mutex covers only creating and destroying
 * the shared instance, so callers must themselves keep changes to the map from overlapping.
 */
#include "store/stores/CustomContextSettingManager.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"
#include "store/errors/Error.h"
#include "store/errors/ErrorManagement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

namespace {

const QString kCustomName = QStringLiteral("customName");
const QString kCustomPath = QStringLiteral("customPath");
const QString kCustomContexts = QStringLiteral("customContexts");
const QString kIsCustomActivated = QStringLiteral("isCustomActivated");
// Serves both as the name of the notification posted after a successful save and as the context
// given with each reported error.
const QString kContext = QStringLiteral("URLCustomDirectory");

QMutex& sharedMutex() {
    static QMutex mutex;
    return mutex;
}

// Holds a pointer, not a static object, so that the instance can be destroyed and built again
// while the program runs.
std::unique_ptr<CustomContextSettingManager>& sharedSlot() {
    static std::unique_ptr<CustomContextSettingManager> instance;
    return instance;
}

void report(const QString& message, const QString& path) {
    ErrorManagement::displayCriticalError(Error::fileError(0, message, path), kContext);
}

} // namespace

CustomContextSettingManager::CustomContextSettingManager()
    : m_customContexts(UserDefaults::sharedInstance().dictionaryForKey(kCustomContexts)) {}

CustomContextSettingManager& CustomContextSettingManager::sharedInstance() {
    QMutexLocker lock(&sharedMutex());
    if (!sharedSlot()) {
        // The constructor is private, so std::make_unique could not call it.
        sharedSlot().reset(new CustomContextSettingManager());
    }
    return *sharedSlot();
}

// References handed out earlier dangle after this call. The next sharedInstance() loads the map
// from the user defaults again.
void CustomContextSettingManager::resetSharedInstance() {
    QMutexLocker lock(&sharedMutex());
    sharedSlot().reset();
}

QString CustomContextSettingManager::URLBookMarkForCustomDirectory() {
    return EncFileManagement::dirPrivateDocument() + QStringLiteral("/bookmark-customDirectory.data");
}

bool CustomContextSettingManager::setURLCustomDirectory(const QString& directory) {
    const QFileInfo info(directory);
    if (directory.isEmpty() || !info.isDir()) {
        report(QStringLiteral("The folder \"%1\" cannot be used: it does not exist.").arg(directory), directory);
        return false;
    }
    const QString file = URLBookMarkForCustomDirectory();
    // QSaveFile does not create missing parent directories, so the folder has to exist before the
    // file is opened.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    // The bytes go to a temporary file that replaces the bookmark only on commit(), so a failure
    // in any of the three steps leaves the previous choice readable.
    if (!out.open(QIODevice::WriteOnly) || out.write(info.absoluteFilePath().toUtf8()) < 0 || !out.commit()) {
        report(QStringLiteral("The choice of the folder \"%1\" cannot be saved.").arg(directory), file);
        return false;
    }
    // The file has its final name only after commit(), so access is narrowed to the owner here;
    // the notification follows, when observers can already read the new choice.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    NotificationCenter::defaultCenter().post(kContext);
    return true;
}

std::optional<QString> CustomContextSettingManager::URLCustomDirectory() const {
    QFile file(URLBookMarkForCustomDirectory());
    // A missing bookmark means that nothing was chosen yet, which is a normal state and is not
    // reported, unlike the failures below.
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("The chosen folder cannot be read back."), file.fileName());
        return std::nullopt;
    }
    const QString path = QString::fromUtf8(file.readAll()).trimmed();
    // A relative path would be resolved against the process's working directory and could name a
    // different folder on each run, so it is refused along with empty text and folders that have
    // gone.
    if (path.isEmpty() || !QFileInfo(path).isAbsolute() || !QFileInfo(path).isDir()) {
        report(QStringLiteral("The chosen folder \"%1\" is no longer available.").arg(path), path);
        return std::nullopt;
    }
    return path;
}

// Calls the operation once, before returning, even for an unusable directory; the callback has to
// check its flag. Only an empty function is skipped.
void CustomContextSettingManager::performOperation(const std::function<void(const QString&, bool)>& operation,
                                                   const QString& directory) const {
    if (!operation) {
        return;
    }
    const bool usable = !directory.isEmpty() && QFileInfo(directory).isDir();
    operation(usable ? directory : QString(), usable);
}

bool CustomContextSettingManager::setCustomName(const QString& name, const QString& directory) {
    if (!setURLCustomDirectory(directory)) {
        return false;
    }
    // Reading the bookmark back yields the absolute form of the path, so the defaults below store
    // the same text that URLCustomDirectory() returns later, even if the caller passed a relative
    // path.
    const auto resolved = URLCustomDirectory();
    if (!resolved) {
        return false;
    }
    // The callback can only report success through this captured flag. That works because
    // performOperation() runs it before returning.
    bool created = false;
    performOperation(
        [&](const QString& usable, bool ok) {
            if (!ok) {
                report(QStringLiteral("Failed to start accessing Security scoped resources"), directory);
                return;
            }
            const QString root = usable + QStringLiteral("/RootUserDocument");
            // mkpath() also succeeds when the folder already exists, so registering the same
            // directory again is not an error.
            if (!QDir().mkpath(root)) {
                report(QStringLiteral("The folder \"%1\" cannot be created.").arg(root), root);
                return;
            }
            created = true;
        },
        *resolved);
    if (!created) {
        return false;
    }
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(kCustomName, name);
    defaults.setValue(kCustomPath, *resolved);
    // A name already in the map has its path replaced, so each name keeps one directory.
    m_customContexts.insert(name, QFileInfo(*resolved).absoluteFilePath());
    defaults.setValue(kCustomContexts, m_customContexts);
    return true;
}

void CustomContextSettingManager::deleteCustomName(const QString& name) {
    m_customContexts.remove(name);
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(kCustomContexts, m_customContexts);
    // The single current name and path are removed only once no named context remains.
    if (m_customContexts.isEmpty()) {
        defaults.removeObjectForKey(kCustomName);
        defaults.removeObjectForKey(kCustomPath);
    }
}

QString CustomContextSettingManager::getCustomContextPath() const {
    return UserDefaults::sharedInstance().stringForKey(kCustomPath);
}

QString CustomContextSettingManager::getCustomContextName() const {
    return UserDefaults::sharedInstance().stringForKey(kCustomName);
}

bool CustomContextSettingManager::isCustomActivated() const {
    return UserDefaults::sharedInstance().boolForKey(kIsCustomActivated);
}

void CustomContextSettingManager::setIsCustomActivated(bool activated) {
    UserDefaults::sharedInstance().setValue(kIsCustomActivated, activated);
}
