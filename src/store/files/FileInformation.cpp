/*
 * Answers questions about a path: whether it exists, how big or old it is, what a folder holds and
 * which document kind its name implies. Two ways of walking folders serve different needs.
 * visibleEntries feeds the listings, sizes and nbFiles, skips hidden entries and lets unreadable
 * subfolders pass; forEachEntry feeds nbFilesIncludingHidden and removeEmptyFolderTree, sees
 * hidden entries and fails on a folder it cannot list. The document kind is found by going from
 * file extension to type identifier to a family of identifiers.
 */
#include "store/files/FileInformation.h"

#include "store/errors/ErrorManagement.h"
#include "store/files/FileOperations.h"
#include "store/files/FileTypes.h"
#include "store/resources/LocaleManager.h"
#include "store/services/SyncServices.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>

#include <cerrno>
#include <dirent.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace FileInformation {

namespace {

QString tr(const char* text) {
    return LocaleManager::translate(QString::fromLatin1(text));
}

// QFileInfo of an existing location, or nothing after showing the always-shown message.
std::optional<QFileInfo> attributes(const QString& path) {
    QFileInfo info(path);
    // exists() follows links, so the second test lets a dangling link through instead of reporting
    // it as missing.
    if (!info.exists() && !info.isSymLink()) {
        const Error error = Error::fileError(ENOENT, QStringLiteral("No such file or directory"), path);
        ErrorManagement::displayCriticalErrorMessage(
            QStringLiteral("Unexpected Error : localizedModification : %1").arg(error.description()));
        return std::nullopt;
    }
    return info;
}

// Without QDir::Hidden the names starting with a dot are dropped, while QDir::System keeps
// dangling links and special files in the list. An unreadable folder gives the same empty list as
// an empty one; only `ok` tells them apart.
QFileInfoList visibleEntries(const QString& directory, bool* ok = nullptr) {
    QDir dir(directory);
    const bool readable = dir.exists() && QFileInfo(directory).isReadable();
    if (ok)
        *ok = readable;
    if (!readable)
        return {};
    return dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
}

} // namespace

bool fileExist(const QString& path) {
    return FileOperations::exists(path);
}

bool isDirectory(const QString& path) {
    const auto info = attributes(path);
    return info && info->isDir();
}

std::optional<QDateTime> modificationDate(const QString& path) {
    const QFileInfo info(path);
    // Missing paths and dangling links give nothing, without the message that attributes() shows.
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified;
}

std::optional<QStringList> listDirectory(const QString& path) {
    bool ok = false;
    const QFileInfoList entries = visibleEntries(path, &ok);
    if (!ok)
        return std::nullopt;
    QStringList paths;
    paths.reserve(entries.size());
    for (const QFileInfo& entry : entries)
        paths << entry.filePath();
    return paths;
}

std::optional<QStringList> contentOfDirectory(const QString& path, const QString& context) {
    auto paths = listDirectory(path);
    if (!paths)
        ErrorManagement::displayCriticalError(
            Error::fileError(ENOTDIR, QStringLiteral("The folder %1 cannot be listed.").arg(path), path), context);
    return paths;
}

bool copyItemToURL(const QString& path, const QString& target) {
    QString error;
    if (FileOperations::copyWithoutReplacing(path, target, &error))
        return true;
    ErrorManagement::displayCriticalError(Error::fileError(EIO, error, path), QStringLiteral("copyItemToURL"));
    return false;
}

qint64 getDirectoryFileSize(const QString& directory) {
    qint64 total = 0;
    // Links to folders are not entered, which keeps a link to a parent folder from recursing
    // forever. A link to a file adds the size of the file it points to. A subfolder that cannot be
    // read adds 0.
    for (const QFileInfo& entry : visibleEntries(directory)) {
        if (entry.isDir() && !entry.isSymLink())
            total += getDirectoryFileSize(entry.filePath());
        else if (entry.isFile())
            total += entry.size();
    }
    return total;
}

qint64 sizeInBytes(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return 0;
    return info.isDir() ? getDirectoryFileSize(path) : info.size();
}

QString formatSize(qint64 size) {
    // Each unit gives way to the next at 1023, not 1024: untranslated, 1022 gives "1022 bytes",
    // 1023 is divided to about 0.999 and gives "1.0 KB", and 1536 gives "1.5 KB". GB is the last
    // unit, so larger sizes just get a larger number.
    float s = float(size);
    if (s < 1023.0f)
        return tr("%i bytes").replace(QLatin1String("%i"), QString::number(size));
    // The number goes in after the translation, so a translated text has to keep the placeholder
    // exactly as written, or no number appears.
    const auto withUnit = [](const char* format, float value) {
        return tr(format).replace(QLatin1String("%1.1f"), QString::number(double(value), 'f', 1));
    };
    s = s * (1.0f / 1024.0f);
    if (s < 1023.0f)
        return withUnit("%1.1f KB", s);
    s = s * (1.0f / 1024.0f);
    if (s < 1023.0f)
        return withUnit("%1.1f MB", s);
    s = s * (1.0f / 1024.0f);
    return withUnit("%1.1f GB", s);
}

std::optional<QString> localizedSize(const QString& path) {
    const auto info = attributes(path);
    if (!info)
        return std::nullopt;
    return formatSize(info->isDir() ? getDirectoryFileSize(path) : info->size());
}

std::optional<QString> localizedModificationDate(const QString& path) {
    const auto modified = modificationDate(path);
    if (!modified)
        return std::nullopt;
    const QLocale locale;
    return locale.toString(modified->date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(modified->time(), QLocale::ShortFormat);
}

qint64 nbFiles(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return 0;
    if (!info.isDir())
        return 1;
    qint64 count = 0;
    // A link to a folder counts as 1 and is not entered, and hidden files are not counted: a
    // folder with a.txt, .b and sub/c.txt gives 2, where nbFilesIncludingHidden gives 3.
    for (const QFileInfo& entry : visibleEntries(path))
        count += entry.isDir() && !entry.isSymLink() ? nbFiles(entry.filePath()) : 1;
    return count;
}

namespace {

// Lists a folder with the process's effective rights (QFileInfo's readability test asks with the real ones).
// Each entry comes with whether it is a folder (a link to one is not). False when the folder cannot be opened.
bool forEachEntry(const QByteArray& folder, const std::function<bool(const QByteArray&, bool)>& visit) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool ok = true;
    // readdir returns null both at the end and on an error, and only errno tells which. It is
    // cleared here and again after each visit, since the visitor's own calls may have set it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems leave the type unknown. lstat, unlike stat, does not follow a link, so
        // a link to a folder stays a non-folder. When lstat fails the entry also passes as a
        // non-folder, which makes it count as a file and blocks a removal.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        // A visitor returning false ends the walk and makes the whole call false, so a failure
        // deep in the tree climbs through each level of the recursion.
        if (!visit(path, isFolder)) {
            ok = false;
            break;
        }
        errno = 0;
    }
    // Read before closedir, which may change errno.
    if (ok && errno != 0)
        ok = false;
    ::closedir(dir);
    return ok;
}

bool countFiles(const QByteArray& folder, qint64& count) {
    return forEachEntry(folder, [&count](const QByteArray& path, bool isFolder) {
        if (!isFolder) {
            ++count;
            return true;
        }
        return countFiles(path, count);
    });
}

// Works from the deepest folders upwards: rmdir accepts only an empty folder, so the subfolders go
// first. An entry that is not a folder makes the visitor return false and stops everything;
// folders removed before that point stay removed.
bool removeEmptyFolders(const QByteArray& folder) {
    return forEachEntry(folder,
                        [](const QByteArray& path, bool isFolder) { return isFolder && removeEmptyFolders(path); }) &&
           ::rmdir(folder.constData()) == 0;
}

} // namespace

std::optional<qint64> nbFilesIncludingHidden(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return 0;
    if (!info.isDir() || info.isSymLink())
        return 1;
    qint64 count = 0;
    if (!countFiles(QFile::encodeName(path), count))
        return std::nullopt;
    return count;
}

bool removeEmptyFolderTree(const QString& path) {
    const QFileInfo info(path);
    // An unknown count compares unequal to 0, so a tree that could not be listed completely is
    // left alone. The count comes first because removeEmptyFolders on its own could remove some
    // folders before meeting a file.
    return info.isDir() && !info.isSymLink() && nbFilesIncludingHidden(path) == qint64(0) &&
           removeEmptyFolders(QFile::encodeName(path));
}

bool isIniCloud(const QString& path) {
    const QString container = SyncServices::instance()->iCloudPath();
    if (container.isEmpty())
        return false;
    // cleanPath drops a trailing slash, which would otherwise make fileName() empty: "/data/Sync/"
    // gives "Sync".
    const QString last = QFileInfo(QDir::cleanPath(container)).fileName();
    return !last.isEmpty() && path.contains(last);
}

bool isOlderThan(const QString& path, const QString& other) {
    const auto mine = modificationDate(path);
    const auto theirs = modificationDate(other);
    // With a date missing on either side the answer is false both ways round, so false does not
    // mean newer or equal.
    return mine && theirs && *mine < *theirs;
}

QString URLAppendedByCopyIfAlreadyExisting(const QString& path) {
    QString candidate = path;
    // Each round builds on the last candidate: a.txt becomes "a - Copy.txt", then "a - Copy -
    // Copy.txt". Nothing is created, so the name is only known to be free at the moment of the
    // check.
    while (fileExist(candidate)) {
        const QFileInfo info(candidate);
        const QString name = info.fileName();
        // Only the last dot splits the name, so a.tar.gz becomes "a.tar - Copy.gz". A dot in first
        // place, as in .profile, starts no extension.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString base = dot > 0 ? name.left(dot) : name;
        const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
        candidate = info.dir().filePath(QStringLiteral("%1 - Copy.%2").arg(base, extension));
    }
    return candidate;
}

std::optional<QString> replaceURLPart(const QString& path, const QString& part, const QString& replacement) {
    QString result = path;
    // QString::replace with an empty search text would insert the replacement between the
    // characters.
    if (!part.isEmpty())
        result.replace(part, replacement);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

QList<QUrl> urlsFromPasteBoard(const QMimeData* pasteboard) {
    if (!pasteboard || !pasteboard->hasUrls())
        return {};
    return pasteboard->urls();
}

bool isPasteBoardContainingItemsInformation(const QMimeData* pasteboard) {
    return !urlsFromPasteBoard(pasteboard).isEmpty();
}

QString UTI(const QString& path) {
    return FileTypes::preferredIdentifierForExtension(QFileInfo(path).suffix());
}

QStringList imageUTI() {
    return {QStringLiteral("public.jpeg"),
            QStringLiteral("public.jpeg-2000"),
            QStringLiteral("public.tiff"),
            QStringLiteral("com.apple.pict"),
            QStringLiteral("public.png"),
            QStringLiteral("public.xbitmap-image"),
            QStringLiteral("com.apple.quicktime-image"),
            QStringLiteral("com.apple.icns"),
            QStringLiteral("com.compuserve.gif"),
            QStringLiteral("com.microsoft.bmp"),
            QStringLiteral("com.microsoft.ico"),
            QStringLiteral("com.truevision.tga-image")};
}

QStringList PDFUTI() {
    return {FileTypes::pdfIdentifier};
}

QStringList videoUTI() {
    return {QStringLiteral("public.movie")};
}

QStringList otherUTI() {
    return {QStringLiteral("org.openxmlformats.wordprocessingml.document"),
            QStringLiteral("com.microsoft.word.doc"),
            QStringLiteral("org.openxmlformats.spreadsheetml.sheet"),
            QStringLiteral("com.microsoft.excel.xls"),
            QStringLiteral("org.openxmlformats.presentationml.presentation"),
            QStringLiteral("com.microsoft.powerpoint.ppt"),
            QStringLiteral("com.apple.iwork.pages"),
            QStringLiteral("com.apple.iwork.pages.pages"),
            QStringLiteral("com.apple.iwork.pages.sffpages"),
            QStringLiteral("com.apple.iwork.numbers"),
            QStringLiteral("com.apple.iwork.numbers.numbers"),
            QStringLiteral("com.apple.iwork.numbers.sffnumbers"),
            QStringLiteral("com.apple.iwork.keynote.key"),
            QStringLiteral("com.apple.iwork.keynote.keynote"),
            QStringLiteral("com.apple.iwork.keynote.sffkey"),
            QStringLiteral("public.text")};
}

QStringList listOfUTIForDocType(int kind) {
    switch (kind) {
    case DocumentType::Image:
        return imageUTI();
    case DocumentType::PDF:
        return PDFUTI();
    case DocumentType::Video:
        return videoUTI();
    case DocumentType::Other:
        return otherUTI();
    // Kinds without a family get an empty list, so utiConformToDocType is false for them.
    default:
        return {};
    }
}

bool utiConformToDocType(const QString& identifier, int kind) {
    const QStringList family = listOfUTIForDocType(kind);
    for (const QString& member : family) {
        if (FileTypes::conformsTo(identifier, member))
            return true;
    }
    return false;
}

QStringList listOfSupportedUTI() {
    // The PDF and office families are absent, so isFileSupported can be false for a file that
    // documentType recognises.
    return imageUTI() + videoUTI();
}

bool isFileSupported(const QString& path) {
    const QString identifier = UTI(path);
    const QStringList supported = listOfSupportedUTI();
    for (const QString& member : supported) {
        if (FileTypes::conformsTo(identifier, member))
            return true;
    }
    return false;
}

DocumentType documentType(const QString& path) {
    const QFileInfo info(path);
    const QString extension = info.suffix();
    if (extension.isEmpty())
        return DocumentType::documentOfType(DocumentType::NotSupported);
    static const QStringList backupExtensions = {QStringLiteral("qvbk"), QStringLiteral("qvbu"), QStringLiteral("qvbx"),
                                                 QStringLiteral("qvbz")};
    // Compared with exact case and before the identifiers: name.qvbk is a backup, while name.QVBK
    // is not caught here and goes on to the tests below.
    if (backupExtensions.contains(extension))
        return DocumentType::documentOfType(DocumentType::Backup);
    const QString identifier = UTI(path);
    // The first family that matches decides, so the order of these tests matters for an identifier
    // that conforms to more than one. The scan names are exact: scan.jpg is a ScanImage, Scan.jpg
    // a plain Image.
    if (utiConformToDocType(identifier, DocumentType::Image)) {
        const QString name = info.fileName();
        if (name == QLatin1String("scan.jpg") || name == QLatin1String("scan.png"))
            return DocumentType::documentOfType(DocumentType::ScanImage);
        if (name == QLatin1String("scanDoubleFace.jpg"))
            return DocumentType::documentOfType(DocumentType::ScanDoubleImage);
        return DocumentType::documentOfType(DocumentType::Image);
    }
    if (utiConformToDocType(identifier, DocumentType::Other))
        return DocumentType::documentOfType(DocumentType::Other);
    if (utiConformToDocType(identifier, DocumentType::PDF))
        return DocumentType::documentOfType(DocumentType::PDF);
    if (utiConformToDocType(identifier, DocumentType::Video))
        return DocumentType::documentOfType(DocumentType::Video);
    return DocumentType::documentOfType(DocumentType::NotSupported);
}

int docType(const QString& path) {
    return documentType(path).docType();
}

} // namespace FileInformation
