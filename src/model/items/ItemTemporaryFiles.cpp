/*
 * Keeps decrypted copies of items in one temporary folder per item id and moves such a copy out on
 * export. The copies' paths come from temporaryPath, whose "" for an unusable id is turned into
 * none by the writing methods. A copy that is still current is returned without decrypting;
 * otherwise fileNotEncryptedOnDisk decrypts and hands the bytes to writeClearCopy. A package takes
 * the same route as a zip archive and is then unpacked in the item's folder.
 */
#include "model/items/ItemTemporaryFiles.h"

#include "platform/Log.h"
#include "store/crypto/CryptoHelper.h"
#include "store/files/EncFileManagement.h"
#include "store/errors/Error.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/FileStructure.h"
#include "store/files/PackageDocument.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Counted in QString's UTF-16 units and applied before ".png", ".jpg" or a number is added, so a
// final name can be longer.
constexpr int kMaximumNameLength = 200;

bool insideDirectory(const QString& path, const QString& directory) {
    // The added slash makes the match end at a whole component: "/t/ab" is not inside "/t/a", and
    // neither is "/t/a" itself.
    const QString cleanDirectory = QDir::cleanPath(directory) + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(cleanDirectory);
}

QByteArray digestOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool sameContent(const QString& first, const QString& second) {
    const QFileInfo a(first);
    const QFileInfo b(second);
    if (!a.isFile() || !b.isFile() || a.size() != b.size()) {
        return false;
    }
    const QByteArray digest = digestOf(first);
    // Two unreadable files would both give an empty digest and must not pass as equal.
    return !digest.isEmpty() && digest == digestOf(second);
}

// "name.ext" -> "name 2.ext".
QString numbered(const QString& fileName, int number) {
    const QFileInfo info(fileName);
    // The complete suffix starts after the first dot, so "a.tar.gz" with 2 becomes "a 2.tar.gz";
    // the extra 1 cut off below is that dot.
    const QString suffix = info.completeSuffix();
    const QString base = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    return suffix.isEmpty() ? QStringLiteral("%1 %2").arg(base).arg(number)
                            : QStringLiteral("%1 %2.%3").arg(base).arg(number).arg(suffix);
}

// A clear copy is reused until the item changes after it was written.
bool isCurrentCopy(const QString& path, const QDateTime& itemModified) {
    const QFileInfo existing(path);
    // Without a valid item date an existing file counts as current, whatever its age; equal times
    // count as current too.
    return existing.isFile() && (!itemModified.isValid() || existing.lastModified() >= itemModified);
}

bool moveFile(const QString& source, const QString& target, QString* reason) {
    // Neither rename nor copy overwrites an existing target, so a name taken since the caller
    // looked makes the move fail instead of replacing that file. `reason` is set only on failure
    // and must not be null.
    if (QFile::rename(source, target)) {
        return true;
    }
    // Another file system: copy, then remove the source.
    QFile file(source);
    if (file.copy(target)) {
        QFile::remove(source);
        return true;
    }
    *reason = file.errorString();
    return false;
}

} // namespace

QString ItemTemporaryFiles::temporaryDirectory(const QString& itemId) {
    if (!CryptoHelper::isUUIDString(itemId)) {
        return QString();
    }
    return EncFileManagement::dirTempNotEncryptedFile() + QLatin1Char('/') + itemId;
}

QString ItemTemporaryFiles::sanitizedFileName(const QString& name) {
    QString last = name;
    // Both separators count on every platform: "../../x" gives "x" and "a\b.pdf" gives "b.pdf".
    const qsizetype separator = std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    if (separator >= 0) {
        last = last.mid(separator + 1);
    }
    QString clean;
    for (const QChar c : last) {
        if (c.category() != QChar::Other_Control && c != QChar(0)) {
            clean.append(c);
        }
    }
    clean = clean.trimmed();
    // Runs after trimming, so " .x" becomes "x"; ".." becomes "" and ends as "item".
    while (clean.startsWith(QLatin1Char('.'))) {
        clean.remove(0, 1);
    }
    if (clean.size() > kMaximumNameLength) {
        // The right end is kept because it carries the extension.
        clean = clean.right(kMaximumNameLength);
    }
    return clean.isEmpty() ? QStringLiteral("item") : clean;
}

QString ItemTemporaryFiles::temporaryPath(const QString& itemId, const QString& name, bool isDocument) {
    const QString directory = temporaryDirectory(itemId);
    if (directory.isEmpty()) {
        return QString();
    }
    const QString fileName = isDocument ? sanitizedFileName(name) : sanitizedFileName(name) + QStringLiteral(".png");
    const QString path = directory + QLatin1Char('/') + fileName;
    return insideDirectory(path, directory) ? path : QString();
}

std::optional<QString> ItemTemporaryFiles::writeClearCopy(const QString& itemId, const QString& name, bool isDocument,
                                                          const QByteArray& clearBytes, const QDateTime& itemModified) {
    const QString path = temporaryPath(itemId, name, isDocument);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // A current copy wins and `clearBytes` is ignored. Pass the item's date when its content may
    // have changed, since the default date accepts whatever file is there.
    if (isCurrentCopy(path, itemModified)) {
        return path;
    }
    const QString directory = temporaryDirectory(itemId);
    if (!QDir().mkpath(directory)) {
        return std::nullopt;
    }
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString error;
    if (!FileStructure::writeDataAtomically(path, clearBytes, &error)) {
        QV_LOG(QStringLiteral("Error writting temporaryFile for item %1: %2").arg(itemId, error));
        return std::nullopt;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

std::optional<QString> ItemTemporaryFiles::fileNotEncryptedOnDisk(const QString& itemId, const QString& name,
                                                                  const QString& encryptedPath, const QString& deviceId,
                                                                  const QDateTime& itemModified) {
    const QString path = temporaryPath(itemId, name, true);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // Tested before decrypting to spare that work; writeClearCopy repeats the test for its direct
    // callers.
    if (isCurrentCopy(path, itemModified)) {
        return path;
    }
    const auto clear = FileStructure::unecryptedDataWithDeviceID(encryptedPath, deviceId);
    if (!clear) {
        return std::nullopt;
    }
    return writeClearCopy(itemId, name, true, *clear, itemModified);
}

std::optional<QString> ItemTemporaryFiles::packageNotEncryptedOnDisk(const QString& itemId, const QString& name,
                                                                     const QString& encryptedPath,
                                                                     const QString& deviceId,
                                                                     const QDateTime& itemModified) {
    const QString path = temporaryPath(itemId, name, true);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QFileInfo existing(path);
    // Only a folder counts as a current package; a plain file of that name is replaced further
    // down.
    if (existing.isDir() && (!itemModified.isValid() || existing.lastModified() >= itemModified)) {
        return path;
    }
    // Must come before the staging folder: once it succeeds the item's folder exists, and
    // QTemporaryDir does not create missing parents.
    const auto archive = fileNotEncryptedOnDisk(itemId, name + QStringLiteral(".zip"), encryptedPath, deviceId);
    if (!archive) {
        return std::nullopt;
    }
    // Unpacked aside first, so that a damaged archive leaves the previous copy as it was.
    QTemporaryDir staging(temporaryDirectory(itemId) + QStringLiteral("/.unpack-XXXXXX"));
    QString error;
    const bool unpacked = staging.isValid() && PackageDocument::unzipDocument(*archive, staging.path(), &error);
    // The clear archive goes whether or not unpacking worked. The staging folder is removed by its
    // object's destructor, on the early returns too.
    QFile::remove(*archive);
    const QString folder = staging.path() + QLatin1Char('/') + PackageDocument::folderName(name);
    if (!unpacked || !QFileInfo(folder).isDir()) {
        QV_LOG(QStringLiteral("The package of item %1 could not be unpacked: %2").arg(itemId, error));
        return std::nullopt;
    }
    // QDir::rename does not replace an existing target, so the old copy has to go first, but only
    // once the new folder is known to be there.
    if (existing.isDir()) {
        QDir(path).removeRecursively();
    } else if (existing.exists()) {
        QFile::remove(path);
    }
    // Moves the folder out of staging, so it survives the destructor, and gives it the name
    // temporaryPath promised.
    if (!QDir().rename(folder, path)) {
        QV_LOG(QStringLiteral("The package of item %1 could not be moved into place.").arg(itemId));
        return std::nullopt;
    }
    return path;
}

void ItemTemporaryFiles::clearFileNotEncryptedOnDiskIfNecessary(const QString& itemId) {
    const QString directory = temporaryDirectory(itemId);
    // An id without the UUID form stops here; a QDir of an empty path would mean the current
    // directory.
    if (!directory.isEmpty() && QFileInfo::exists(directory)) {
        QDir(directory).removeRecursively();
    }
}

void ItemTemporaryFiles::clearAllFilesNotEncryptedOnDisk() {
    EncFileManagement::sharedInstance().cleanTemporaryNotEncryptedDirectory();
}

// A non-empty title that sanitizes to nothing, such as "/", gives "item.jpg" and not "card.jpg".
QString ItemTemporaryFiles::fileNameForCardExportInMail(const QString& title) {
    // The name may end up as a file name on the receiving side: only its last component.
    return title.isEmpty() ? QStringLiteral("card.jpg") : sanitizedFileName(title) + QStringLiteral(".jpg");
}

ItemTemporaryFiles::ExportResult ItemTemporaryFiles::exportFileWithURL(const QString& file, const QString& directory,
                                                                       const QString& itemId) {
    // Starts as Failed, so the early returns only need to set a message.
    ExportResult result;
    const QString name = sanitizedFileName(QFileInfo(file).fileName());
    if (!QFileInfo(file).isFile() || !QFileInfo(directory).isDir()) {
        result.message = QStringLiteral("Nothing to export, or the folder does not exist.");
        return result;
    }
    const QDir target(directory);
    QStringList candidates{name, QStringLiteral("%1-%2").arg(itemId, name)};
    QString free;
    // For "a.pdf", attempt 0 tries that name, 1 tries "<id>-a.pdf" and 2 tries "<id>-a 2.pdf", up
    // to 999. The first free name ends the search, and so does a file of equal content met before
    // it.
    for (int attempt = 0; free.isEmpty() && attempt < 1000; ++attempt) {
        const QString candidate = attempt < candidates.size() ? candidates[attempt] : numbered(candidates[1], attempt);
        const QString path = target.filePath(candidate);
        if (!QFileInfo::exists(path)) {
            free = path;
        } else if (sameContent(file, path)) {
            result.outcome = ExportResult::AlreadyExported;
            result.path = path;
            return result;
        }
    }
    if (free.isEmpty()) {
        result.message = QStringLiteral("No free name was found in the folder.");
        return result;
    }
    QString reason;
    if (!moveFile(file, free, &reason)) {
        result.message = reason;
        ErrorManagement::displayCriticalError(Error::fileError(QFileDevice::CopyError, reason, free),
                                              QStringLiteral("unexpected Error exportingFile"));
        return result;
    }
    result.outcome = ExportResult::Exported;
    result.path = free;
    return result;
}
