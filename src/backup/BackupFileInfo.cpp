/*
 * Builds the rows of the backup list from file names and attributes without opening any backup;
 * allBackupFileInfo() filters a folder by extension and passes each match to fileInfoWithURL().
 */
#include "backup/BackupFileInfo.h"

#include "backup/BackupFileRepresentation.h"
#include "store/files/FileInformation.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

BackupFileInfo BackupFileInfo::fileInfoWithURL(const QString& path) {
    const QFileInfo file(path);
    BackupFileInfo info;
    info.filename = file.fileName();
    info.nbrItems = itemCountInFileName(info.filename);
    info.size = file.size();
    info.sizeToDisplay = QLocale().formattedDataSize(info.size);
    info.date = file.lastModified();
    info.dateToDisplay = QLocale().toString(info.date, QLocale::ShortFormat);
    return info;
}

QList<BackupFileInfo> BackupFileInfo::allBackupFileInfo(const QString& folder) {
    QList<BackupFileInfo> rows;
    // An empty path is answered here instead of being passed on to the directory listing.
    if (folder.isEmpty())
        return rows;
    for (const QString& entry : FileInformation::listDirectory(folder).value_or(QStringList()))
        if (BackupFileRepresentation::isBackupFile(entry))
            rows << fileInfoWithURL(entry);
    return rows;
}

int BackupFileInfo::itemCountInFileName(const QString& fileName) {
    static const QRegularExpression count(QStringLiteral("[0-9]*_items"));
    const QRegularExpressionMatch match = count.match(fileName);
    // chopped(6) removes "_items", so "42_items" gives 42; with no digits, or a number too large
    // for int, toInt() gives 0.
    return match.hasMatch() ? match.captured().chopped(6).toInt() : 0;
}
