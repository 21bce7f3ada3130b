#pragma once

#include "common/FileHelpers.h"
#include "common/TestSupport.h"

#include "sync/SyncContext.h"
#include "sync/SyncDevice.h"
#include "sync/SyncJournal.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/CoordinationManager.h"
#include "sync/dropbox/DbxFileManager.h"
#include "sync/dropbox/DbxPathService.h"
#include "sync/dropbox/DropboxItemStatusManager.h"
#include "sync/dropbox/DropboxLinkingUtil.h"

#include "store/stores/ContextObject.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>

// A device of a test: the steps that must work are checked where they are taken.
class SimulatedDevice : public SyncDevice {
public:
    using SyncDevice::SyncDevice;

    void link(const QString& cloud) {
        QString error;
        ASSERT_TRUE(SyncDevice::link(cloud, &error)) << error.toStdString();
    }
    void write(const QString& relative, const QByteArray& content, const QDateTime& modified = {}) {
        ASSERT_TRUE(writeFile(relative, content, modified));
    }
    void writeQuietly(const QString& relative, const QByteArray& content, const QDateTime& modified = {}) {
        ASSERT_TRUE(writeFileQuietly(relative, content, modified));
    }
    void remove(const QString& relative) { ASSERT_TRUE(removeFile(relative)); }
    [[nodiscard]] QByteArray read(const QString& relative) const {
        return readFile(relative).value_or(QByteArray("<missing>"));
    }
    // The names of the versions kept aside, below the time of keeping.
    [[nodiscard]] QStringList conflictCopies() const {
        QStringList found;
        QDirIterator it(conflictDirectory(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next().mid(conflictDirectory().size() + 1).section(QLatin1Char('/'), 1);
        return found;
    }
    [[nodiscard]] QByteArray conflictContent() const {
        QDirIterator it(conflictDirectory(), QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext())
            return {};
        QFile file(it.next());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The files of a tree below "RootUserDocument" and "contextKeys" with their content and modification second.
inline QMap<QString, QString> treeOf(const QString& root) {
    QMap<QString, QString> files;
    for (const char* top : {"/RootUserDocument", "/contextKeys"}) {
        QDirIterator it(root + QLatin1String(top), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            files.insert(path.mid(root.size()), QString::fromUtf8(content) + QLatin1Char('@') +
                                                    QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
        }
    }
    return files;
}

// A small information or key file: a property list, as such files must be to travel.
inline QByteArray propertyList(const char* value) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>value</key>"
                      "<string>") +
           value + "</string></dict></plist>\n";
}

inline bool syncUntilIdle(std::initializer_list<SimulatedDevice*> devices, int bound = 30) {
    return SyncDevice::syncUntilIdle(QList<SyncDevice*>(devices.begin(), devices.end()), bound);
}
