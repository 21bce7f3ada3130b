#pragma once

#include <QDateTime>
#include <QString>

// What the cloud folder holds at one path when it was asked: the path with the letter case found on disk ("/"
// separated, relative to the folder, empty for the folder itself), whether it is a folder, its modification time
// in whole seconds (UTC) and its size in bytes (0 for folders).
struct CloudEntryInfo {
    QString path;
    bool isFolder = false;
    QDateTime modified;
    qint64 size = 0;
};
