/*
 * Packs a document folder into one zip file and unpacks it again, with a fresh ZipArchive for each
 * call. Packing checks the name, creates the archive, adds the tree and closes it; both directions
 * hand on the archive's last error text.
 */
#include "store/files/PackageDocument.h"

#include "store/files/ZipArchive.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool failWith(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

} // namespace

QString PackageDocument::folderName(const QString& packageName) {
    QString name = packageName;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    // Decomposition turns "é" into "e" plus U+0301, so that the loop can drop the mark alone; the
    // final composition rejoins what was split without a mark, such as Hangul syllables.
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    return folded.normalized(QString::NormalizationForm_C);
}

bool PackageDocument::zipDirectory(const QString& directory, const QString& archivePath, QString* error) {
    const QFileInfo source(directory);
    if (!source.isDir())
        return failWith(error, QStringLiteral("%1 is not a folder.").arg(directory));
    const QString folder = folderName(source.fileName());
    // isSafeEntryName takes a backslash for a separator, so "a\b" would pass it and be read back
    // as two folders.
    if (!ZipArchive::isSafeEntryName(folder) || folder.contains(QLatin1Char('\\')))
        return failWith(error, QStringLiteral("\"%1\" cannot name a folder in an archive.").arg(source.fileName()));
    ZipArchive archive;
    if (!archive.createZipFile(archivePath))
        return failWith(error, archive.lastError());
    const bool added = archive.addContentOfDirectory(directory, folder, {}, nullptr, nullptr, 0, 0);
    // Closed even after a failed add, so that the writer has let go of the file before it is
    // removed.
    const bool closed = archive.closeZipFile();
    if (!added || !closed) {
        const QString message = archive.lastError();
        QFile::remove(archivePath);
        return failWith(error, message);
    }
    return true;
}

bool PackageDocument::unzipDocument(const QString& archivePath, const QString& directory, QString* error) {
    ZipArchive archive;
    if (!archive.unzipOpenFile(archivePath) || !archive.unzipFileTo(directory, true))
        return failWith(error, archive.lastError());
    return true;
}
