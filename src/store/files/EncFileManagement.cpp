/*
 * Builds the paths of the application's files, creates directories on demand, and moves or removes
 * entries. Most directory getters nest: each asks its parent getter, which creates the parent
 * first, and an empty path from a failed step is passed on as empty by the helpers below. Removal
 * depends on whether a path lies in the iCloud container; there it goes through the file
 * coordinator before reaching the same local removal. Export names are made unique through a map
 * guarded by a mutex, while picture and video counters live in the user defaults.
 */
#include "store/files/EncFileManagement.h"

#include "platform/FileCoordinator.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/crypto/CryptoHelper.h"
#include "store/errors/Error.h"
#include "store/errors/ErrorManagement.h"
#include "store/records/ManagedObject.h"
#include "store/services/SyncServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <filesystem>

namespace {
// An empty directory has to stay empty: QDir takes an empty path as the current directory, so
// filePath would give a relative path that resolves against wherever the process runs.
QString joined(const QString& directory, const QString& name) {
    return directory.isEmpty() ? QString() : QDir(directory).filePath(name);
}

QString created(const QString& path, bool noBackup = false) {
    return EncFileManagement::directoryWithCreationAtPath(path, noBackup);
}

// Accepts a single path component, so that the joined path stays directly below its directory.
// "a/b", ".." and the empty string are refused.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool removeEntry(const QString& path, QString* reason) {
    const QFileInfo info(path);
    bool ok;
    // isDir follows links, so a link to a directory is sorted out here and removed as a file; the
    // recursive removal would otherwise empty the directory it points to.
    if (info.isDir() && !info.isSymLink()) {
        ok = QDir(path).removeRecursively();
    } else {
        QFile file(path);
        ok = file.remove();
        if (!ok && reason)
            *reason = file.errorString();
    }
    // removeRecursively tells success or failure but no cause, so a general text stands in. This
    // relies on the caller passing in an empty string.
    if (!ok && reason && reason->isEmpty())
        *reason = QStringLiteral("the entry could not be removed");
    return ok;
}

// A missing counter reads as 0, so the first picture is IMG_1.jpg and the next IMG_2.jpg. The new
// count is stored before the name is returned, so a name that goes unused leaves a gap.
QString automaticFileName(const QString& counterKey, const QString& format) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    const qint64 next = defaults.integerForKey(counterKey, 0) + 1;
    defaults.setValue(counterKey, next);
    return format.arg(next);
}
} // namespace

EncFileManagement& EncFileManagement::sharedInstance() {
    static EncFileManagement instance;
    return instance;
}

// ---- Fixed locations -------------------------------------------------------------------------------------------

QString EncFileManagement::dirLibrary() {
    return Paths::appDataLocation();
}

QString EncFileManagement::dirPrivateDocument() {
    return created(Paths::dataRoot());
}

QString EncFileManagement::dirKeys() {
    return created(joined(dirPrivateDocument(), QStringLiteral("UserKeys")));
}

// Asking for the path creates the directory but not the file, so a caller still has to check
// whether the file exists.
QString EncFileManagement::fileAppKeys() {
    return joined(dirKeys(), QStringLiteral("keys"));
}

QString EncFileManagement::fileAppFakeKeys() {
    return joined(dirKeys(), QStringLiteral("fakekeys"));
}

QString EncFileManagement::dirConfig_NoBackup() {
    return created(joined(dirPrivateDocument(), QStringLiteral("ConfigData")), true);
}

QString EncFileManagement::dirTempImported() {
    return created(joined(dirPrivateDocument(), QStringLiteral("UserFileWaitingForImport")));
}

// A non-empty Paths::home() takes the place of the platform's own Documents folder; dirHome
// chooses in the same way.
QString EncFileManagement::dirPublicDocument() {
    const QString home = Paths::home();
    return created(home.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  : QDir(home).filePath(QStringLiteral("Documents")));
}

QString EncFileManagement::dirHome() {
    const QString home = Paths::home();
    return home.isEmpty() ? QDir::homePath() : home;
}

QString EncFileManagement::dirCache() {
    return created(Paths::cacheLocation(), true);
}

QString EncFileManagement::dirLog() {
    return created(joined(dirCache(), QStringLiteral("userIssueLog")), true);
}

QString EncFileManagement::dirTemp() {
    return created(joined(Paths::tempDirectory(), QStringLiteral("AppTemporaryFiles")), true);
}

QString EncFileManagement::dirRestoreBackup() {
    return created(joined(dirTemp(), QStringLiteral("RESTORE")), true);
}

QString EncFileManagement::dirBackup() {
    return created(joined(dirTemp(), QStringLiteral("BACKUP")), true);
}

QString EncFileManagement::dirTempNotEncryptedFile() {
    return created(joined(dirTemp(), QStringLiteral("TEMP_UNENCRYPTED")), true);
}

QString EncFileManagement::dirTempForTest() {
    return created(joined(dirTemp(), QStringLiteral("TEST")), true);
}

QString EncFileManagement::dirTempContainer() {
    return created(joined(dirTempForTest(), QStringLiteral("Private Documents")), true);
}

// The path comes from the sync service and is not created here. The helpers that use it take an
// empty path as "no container".
QString EncFileManagement::diriCloudContainer() {
    return SyncServices::instance()->iCloudPath();
}

QString EncFileManagement::diriCloudKey() {
    const QString container = diriCloudContainer();
    return container.isEmpty() ? QString() : created(joined(container, QStringLiteral("iCloudKeys")));
}

QString EncFileManagement::fileiCloudKeyForDeviceID(const QString& deviceId) {
    // The name is checked before the directory is asked for, so a refused identifier does not
    // create the key directory as a side effect.
    const QString name = keyFileNameForDeviceID(deviceId);
    const QString directory = name.isEmpty() ? QString() : diriCloudKey();
    return directory.isEmpty() ? QString() : joined(directory, name);
}

// Unlike most directory getters, this one creates only the cache directory, not the path it
// answers. An empty resource name gives the common root, and a name that is not a single component
// gives an empty path.
QString EncFileManagement::dirImageCacheWithResourceName(const QString& resourceName) {
    const QString root = joined(dirCache(), QStringLiteral("imageCacheForResourceName"));
    if (resourceName.isEmpty())
        return root;
    return isPlainFileName(resourceName) ? joined(root, resourceName) : QString();
}

QString EncFileManagement::fileBookmarkWithIdentifier(const QString& identifier) {
    if (!isPlainFileName(identifier))
        return {};
    return joined(dirPrivateDocument(), QStringLiteral("bookmark-%1.data").arg(identifier));
}

QString EncFileManagement::dirAppSupport() {
    return Paths::appDataLocation();
}

QString EncFileManagement::dirLocalContainer() {
    return created(joined(dirPrivateDocument(), QStringLiteral("UserContext")));
}

// The context name becomes a directory of its own: "A" gives UserContext/A/contextKeys below the
// private document directory.
QString EncFileManagement::dirKeysForContextName(const QString& contextName) {
    if (!isPlainFileName(contextName))
        return {};
    return created(joined(joined(dirLocalContainer(), contextName), QStringLiteral("contextKeys")));
}

QString EncFileManagement::diriCloudInSimulator() {
    return created(joined(dirLibrary(), QStringLiteral("ICLOUD_SIMULATOR")));
}

QString EncFileManagement::dirLogWrongLoginAttemps() {
    return created(joined(dirPrivateDocument(), QStringLiteral("UserLog")));
}

QString EncFileManagement::dirPreviewItem() {
    return created(joined(dirCache(), QStringLiteral("configCardPreview")), true);
}

void EncFileManagement::cleanPreview() {
    QDir(joined(dirCache(), QStringLiteral("configCardPreview"))).removeRecursively();
}

QString EncFileManagement::dirDefaultSplashScreen() {
    return created(joined(dirCache(), QStringLiteral("defaultSplashScreen")), true);
}

// The identifier must pass the UUID check before it becomes part of a path. A refused one is
// logged with its first 64 characters at most, which bounds the length of the line.
QString EncFileManagement::keyFileNameForDeviceID(const QString& deviceId) {
    if (!CryptoHelper::isUUIDString(deviceId)) {
        QV_WARN(QStringLiteral("Refused device identifier as a file name: %1").arg(deviceId.left(64)));
        return {};
    }
    return deviceId + QStringLiteral(".plist");
}

// ---- Directory operations --------------------------------------------------------------------------------------

QString EncFileManagement::directoryWithCreationAtPath(const QString& path, bool) {
    if (path.isEmpty())
        return {};
    // An existing entry is answered as it is, even when it is not a directory. exists() follows
    // links, so the second test is needed to recognise a link whose target is missing.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return path;
    if (!Paths::ensurePrivateDirectory(path)) {
        QV_WARN(QStringLiteral("Error creating dir %1 : %2").arg(path, QStringLiteral("the directory cannot be made")));
        return {};
    }
    return path;
}

void EncFileManagement::checkDirectoryExistence(const QString& path, bool createIfMissingWithNoBackup) {
    (void)directoryWithCreationAtPath(path, createIfMissingWithNoBackup);
}

// ---- Document types --------------------------------------------------------------------------------------------

QString EncFileManagement::fileNameForFileType(int type) {
    switch (type) {
    case FileTypeItemInfo:
        return QStringLiteral("item-info.plist");
    case FileTypeItemIcon:
        return QStringLiteral("icon");
    case FileTypeFileDocument:
        return QStringLiteral("file");
    case FileTypeFileDocument2:
        return QStringLiteral("file2");
    case FileTypeThumbnailCardSpringBoard:
        return QStringLiteral("thumnailSpringBoardMode");
    case FileTypeThumbnailCardListMode:
        return QStringLiteral("thumnailListMode");
    case FileTypeItemIconCache:
        return QStringLiteral("iconThumbnail");
    case FileTypePreviewFileDocument:
        return QStringLiteral("documentPreview");
    case FileTypePreviewFileDocument2:
        return QStringLiteral("documentPreview2");
    case FileTypeImageThumbnail:
        return QStringLiteral("imageThumbnailSize");
    case FileTypeImageFullScreen:
        return QStringLiteral("imageFullScreenSize");
    case FileTypeImageMaxSize:
        return QStringLiteral("imageMaxSize");
    case FileTypeVideoPreview:
        return QStringLiteral("videoPreview");
    case FileTypeItemControllerCache:
        return QStringLiteral("itemControllerPreview");
    default:
        return {};
    }
}

// Decides which of the two base directories DEPRECATED_getPathForItem uses. Types 1 to 4, and
// numbers not known here, count as not cached.
bool EncFileManagement::documentTypeIsCache(int type) {
    switch (type) {
    case 20:
    case 21:
    case 23:
    case 24:
    case 25:
    case 40:
    case 41:
    case 42:
    case 50:
    case 51:
        return true;
    default:
        return false;
    }
}

// Types 1 to 4 and the ten cached ones, the same set that DEPRECATED_getPathForItem has cases for.
// A new type must be added in both places and, if cached, in documentTypeIsCache as well.
QVector<int> EncFileManagement::possibleFileTypeForItem() {
    return {1, 2, 3, 4, 20, 51, 21, 23, 24, 25, 40, 41, 42, 50};
}

QSizeF EncFileManagement::expectedSizeForDocType(int type) {
    return expectedSizeMacForDocType(type);
}

namespace {
// Expected picture sizes by type: desktop, tablet, phone. Any other type has no fixed size.
struct ExpectedSizes {
    int type;
    QSizeF desktop;
    QSizeF tablet;
    QSizeF phone;
};
// Type 25 has a size on the desktop alone; its zeros in the other columns read the same as a type
// without a row.
constexpr ExpectedSizes expectedSizes[] = {
    {20, {200, 126}, {200, 126}, {136, 86}},  {21, {57, 36}, {57, 36}, {57, 36}}, {23, {57, 36}, {57, 36}, {57, 36}},
    {24, {540, 340}, {540, 340}, {328, 206}}, {25, {540, 340}, {0, 0}, {0, 0}},
};

// The pointer to member picks the column, so the three public lookups share one search: type 24
// gives 540 x 340 for the desktop and 328 x 206 for the phone.
QSizeF expectedSize(int type, QSizeF ExpectedSizes::*column) {
    for (const ExpectedSizes& row : expectedSizes)
        if (row.type == type)
            return row.*column;
    return {0, 0};
}
} // namespace

QSizeF EncFileManagement::expectedSizeMacForDocType(int type) {
    return expectedSize(type, &ExpectedSizes::desktop);
}

QSizeF EncFileManagement::expectedSizeiPadForDocType(int type) {
    return expectedSize(type, &ExpectedSizes::tablet);
}

QSizeF EncFileManagement::expectedSizeiPhoneForDocType(int type) {
    return expectedSize(type, &ExpectedSizes::phone);
}

// ---- Encryption rule -------------------------------------------------------------------------------------------

qint64 EncFileManagement::fileLimitValue() const {
    const QString key = QStringLiteral("SettingEncryptionSizeLimit");
    UserDefaults& defaults = UserDefaults::sharedInstance();
    if (!defaults.contains(key))
        return 6291456;
    // The setting counts units of 1048576 bytes: 10 gives 10485760, and the default above equals a
    // setting of 6. The number is cut to 32 bits and then widened again, so the product is
    // computed in 64 bits and cannot overflow.
    return static_cast<qint64>(static_cast<qint32>(defaults.integerForKey(key))) * 1048576;
}

bool EncFileManagement::AES256EncryptionActiveForFileSize(qint64) const {
    // Storing a document in clear would leave it, and every value of its item, readable on disk.
    return true;
}

// ---- Removal ---------------------------------------------------------------------------------------------------

void EncFileManagement::removeFileWithErrorManagementAtPath(const QString& path) {
    if (isPathInIcloud(path))
        removeFileIniCloudWithErrorManagementAtPath(path);
    else
        removeFileLocallyWithErrorManagementAtPath(path);
}

bool EncFileManagement::isPathInIcloud(const QString& path) const {
    const QString container = diriCloudContainer();
    // Every string contains the empty one, so without the first test every path would count as
    // iCloud when there is no container.
    return !container.isEmpty() && path.contains(container);
}

void EncFileManagement::removeFileLocallyWithErrorManagementAtPath(const QString& path) {
    // An entry that is already gone is the wanted result, so nothing is reported. The link test
    // keeps a link with a missing target from being taken for gone, since exists() looks at the
    // target.
    if (path.isEmpty() || !(QFileInfo::exists(path) || QFileInfo(path).isSymLink()))
        return;
    QString reason;
    // Looks again after a failure: if something else removed the entry in the meantime, the goal
    // is met and no message is shown.
    if (!removeEntry(path, &reason) && (QFileInfo::exists(path) || QFileInfo(path).isSymLink()))
        ErrorManagement::displayCriticalErrorMessage(
            QStringLiteral("Error in removing content at path %1:%2").arg(path, reason));
}

void EncFileManagement::removeFileIniCloudWithErrorManagementAtPath(const QString& path) {
    // A coordinated deletion, so that the presenters of the container (the mirror, watched stores) are told.
    QString coordinationError;
    const bool granted = FileCoordinator::sharedInstance().coordinateDeleting(
        path,
        [this](const QString& target) {
            removeFileLocallyWithErrorManagementAtPath(target);
            // True even when the removal failed, because the local removal has already reported
            // that itself; the report below is then left to failures of the coordination.
            return true;
        },
        &coordinationError);
    if (!granted)
        ErrorManagement::displayCriticalError(Error::fileError(QFileDevice::RemoveError, coordinationError, path),
                                              QStringLiteral("removeFileIniCloudWithErrorManagementAtPath"));
}

// Removes the listed entries and keeps the directory itself. A missing directory counts as
// success. The first entry that cannot be removed ends the loop with one report, leaving those
// after it in name order untouched.
bool EncFileManagement::removeContentOfDirectoryAtPath(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (!info.isDir()) {
        ErrorManagement::displayCriticalError(
            Error::fileError(QFileDevice::OpenError, QStringLiteral("Not a directory"), path),
            QStringLiteral("removeContentOfDirectoryAtPath"));
        return false;
    }
    // System adds links with a missing target, FIFOs and sockets, which AllEntries alone leaves
    // out on Unix.
    const QStringList entries =
        QDir(path).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries) {
        const QString entry = QDir(path).filePath(name);
        QString reason;
        if (!removeEntry(entry, &reason)) {
            ErrorManagement::displayCriticalError(Error::fileError(QFileDevice::RemoveError, reason, entry),
                                                  QStringLiteral("removeContentOfDirectoryAtPath"));
            return false;
        }
    }
    return true;
}

// The path is spelled out again because dirTemp() would create the directory just before its
// removal. RESTORE, BACKUP, TEMP_UNENCRYPTED and TEST lie below it and go with it; their getters
// create them again when next called.
void EncFileManagement::cleanTempFolder() {
    QDir(joined(Paths::tempDirectory(), QStringLiteral("AppTemporaryFiles"))).removeRecursively();
}

// Limited to the TEMP_UNENCRYPTED branch, so that backup and restore data beside it stay in place.
void EncFileManagement::cleanTemporaryNotEncryptedDirectory() {
    QDir(
        joined(joined(Paths::tempDirectory(), QStringLiteral("AppTemporaryFiles")), QStringLiteral("TEMP_UNENCRYPTED")))
        .removeRecursively();
}

bool EncFileManagement::moveFileWithReplaceFromURL(const QString& source, const QString& destination) {
    // A file is replaced in one step, so a failed move leaves the destination as it was; only a directory at the
    // destination has to be removed first.
    const QFileInfo target(destination);
    // The result can be dropped: a directory that still has content makes the rename below fail,
    // and that failure is reported.
    if (target.isDir() && !target.isSymLink())
        (void)removeEntry(destination, nullptr);
    std::error_code failure;
    // A rename works within one file system, so a move to another volume fails here and is
    // reported; there is no fallback to copying. The overload with an error code is used so that
    // failures do not throw.
    std::filesystem::rename(QFile::encodeName(source).toStdString(), QFile::encodeName(destination).toStdString(),
                            failure);
    if (!failure)
        return true;
    ErrorManagement::displayCriticalError(
        Error::fileError(QFileDevice::RenameError,
                         QStringLiteral("%1 could not be moved to %2: %3")
                             .arg(source, destination, QString::fromStdString(failure.message())),
                         source),
        QStringLiteral("moveFileWithReplace"));
    return false;
}

// ---- Old per-type layout ---------------------------------------------------------------------------------------

QString EncFileManagement::DEPRECATED_getPathForItem(const QString& itemId, int type, const QString& storeDirectory,
                                                     const QString& storeCacheDirectory,
                                                     bool withDirectoryCreationIfMissing) const {
    if (!CryptoHelper::isUUIDString(itemId))
        return {};
    const bool cache = documentTypeIsCache(type);
    const QString base = cache ? storeCacheDirectory : storeDirectory;
    // An empty base would be taken as the current directory further down.
    if (base.isEmpty())
        return {};
    QString folder;
    QString suffix;
    // A type sets either a folder, with the bare item id as file name, or a suffix. For an id X,
    // type 3 gives IMPORTED_FILE/X and type 40 gives CACHED_IMAGE/X_PTM.
    switch (type) {
    case 1:
        folder = QStringLiteral("FILE_INFO");
        break;
    case 2:
        folder = QStringLiteral("CUSTOM_BACKGROUND");
        break;
    case 3:
        folder = QStringLiteral("IMPORTED_FILE");
        break;
    case 4:
        folder = QStringLiteral("IMPORTED_FILE2");
        break;
    case 20:
        folder = QStringLiteral("CACHED_IMAGE");
        break;
    case 23:
        folder = QStringLiteral("CACHED_CUSTOM_BACKGROUND");
        break;
    case 51:
        folder = QStringLiteral("CACHED_PREVIEW_ITEM_CONTROLLER");
        break;
    case 21:
        suffix = QStringLiteral("_LM");
        break;
    case 24:
        suffix = QStringLiteral("_DOC");
        break;
    case 25:
        suffix = QStringLiteral("_DOC2");
        break;
    case 40:
        suffix = QStringLiteral("_PTM");
        break;
    case 41:
        suffix = QStringLiteral("_PFS");
        break;
    case 42:
        suffix = QStringLiteral("_PMS");
        break;
    case 50:
        suffix = QStringLiteral("_VPR");
        break;
    default:
        return {};
    }
    // Types with only a suffix share the folder of type 20, whose file carries none; the suffix is
    // what keeps the pictures of one item apart.
    if (folder.isEmpty())
        folder = QStringLiteral("CACHED_IMAGE");
    const QString directory = QDir(base).filePath(folder);
    if (withDirectoryCreationIfMissing)
        checkDirectoryExistence(directory, cache);
    return QDir(directory).filePath(itemId + suffix);
}

// Undoes the naming of DEPRECATED_getPathForItem: "X_PFS" gives X. A name without a known suffix
// comes back whole and is not checked to be an item id. A suffix added there must be added to this
// list too.
QString EncFileManagement::itemIDFromPath(const QString& path) {
    QString name = QFileInfo(path).fileName();
    for (const char* suffix : {"_LM", "_DOC2", "_DOC", "_PTM", "_PFS", "_PMS", "_VPR"}) {
        if (name.endsWith(QLatin1String(suffix))) {
            name.chop(static_cast<qsizetype>(qstrlen(suffix)));
            break;
        }
    }
    return name;
}

// ---- Further operations ----------------------------------------------------------------------------------------

QString EncFileManagement::automaticFileNameForImage() {
    return automaticFileName(QStringLiteral("IMG_COUNT"), QStringLiteral("IMG_%1.jpg"));
}

QString EncFileManagement::automaticFileNameForVideo() {
    return automaticFileName(QStringLiteral("VID_COUNT"), QStringLiteral("VID_%1.mov"));
}

QString EncFileManagement::mimeTypeForFileAtPath(const QString& path) {
    // Matching by extension needs neither the content nor the existence of the file. An unknown
    // extension yields Qt's default type, which ends up as application/octet-stream.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream");
}

QString EncFileManagement::temporaryPathFileWithPath(const QString& relativePath, bool withDirectoryCreation) {
    // Cleaning first resolves inner dots, so the tests see where the path really leads:
    // "a/../b.txt" becomes "b.txt" and is accepted, while "a/../../b.txt" becomes "../b.txt" and
    // is refused because it would leave the temporary directory.
    const QString clean = QDir::cleanPath(relativePath);
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath) || clean == QLatin1String("..") ||
        clean.startsWith(QLatin1String("../")) || clean.contains(QChar(0)))
        return {};
    const QString path = QDir(dirTemp()).filePath(clean);
    // The relative path may have folders of its own, so the parent of the file is created, not
    // just dirTemp(). The file itself is not.
    if (withDirectoryCreation)
        checkDirectoryExistence(QFileInfo(path).absolutePath(), true);
    return path;
}

// For the title "Passport", a stored "scan.jpg" gives Passport.jpg and no stored name gives
// Passport.png. Any other stored name is kept and the title is ignored. An empty title is replaced
// by "item".
QString EncFileManagement::exportNameForItem(const QString& storedFileName, const QString& title) {
    const QString base = title.isEmpty() ? QStringLiteral("item") : title;
    if (storedFileName.isEmpty())
        return base + QStringLiteral(".png");
    if (storedFileName == u"scan.jpg" || storedFileName == u"image.jpg")
        return base + QLatin1Char('.') + QFileInfo(storedFileName).suffix();
    return storedFileName;
}

QString EncFileManagement::fileNameForItem(const ManagedObjectPtr& item) {
    if (!item)
        return QString();
    // Missing texts count as empty, so an item with neither gives "item.png". Each call takes a
    // new name: asking twice for that item gives "item.png" and then "1_item.png".
    return availableNameWithText(
        exportNameForItem(item->decryptedText(QStringLiteral("ENC_FILE_NAME")).value_or(QString()),
                          item->decryptedText(QStringLiteral("ENC_ITEM_NAME")).value_or(QString())),
        0);
}

QString EncFileManagement::availableNameWithText(const QString& text, int index) {
    // The lock covers both the lookup and the insertion; otherwise two threads could find the same
    // name free and both receive it.
    QMutexLocker lock(&mutex_);
    for (int i = index;; ++i) {
        // The number goes in front, which leaves the extension at the end: "a.pdf", "1_a.pdf",
        // "2_a.pdf". The text is filled in last, so a "%1" inside a title is not taken for a
        // placeholder.
        const QString candidate = i == 0 ? text : QStringLiteral("%1_%2").arg(i).arg(text);
        if (!nameGiven_.contains(candidate)) {
            nameGiven_.insert(candidate, true);
            return candidate;
        }
    }
}
