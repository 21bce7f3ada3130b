#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// What the backup list shows of one file in the backup folder; a plain value filled in when it is made.
class BackupFileInfo {
public:
    // A row for the file: its item count is read from its name, size and date from its attributes.
    [[nodiscard]] static BackupFileInfo fileInfoWithURL(const QString& path);
    // One row per backup file of the folder (extension "qvbx", "qvbu", "qvbk" or "qvbz", letter case counting),
    // in listing order; empty when the folder cannot be read.
    [[nodiscard]] static QList<BackupFileInfo> allBackupFileInfo(const QString& folder);
    // The number before "_items" in a file name ("…_(42_items).qvbx" -> 42); 0 without one.
    [[nodiscard]] static int itemCountInFileName(const QString& fileName);

    QString filename;
    int nbrItems = 0;
    qint64 size = 0;
    QString sizeToDisplay;
    QDateTime date;
    QString dateToDisplay;
    QString action = QStringLiteral("restore");
};
