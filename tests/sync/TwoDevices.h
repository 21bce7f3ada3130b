#pragma once

#include "InformationFile.h"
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

inline bool syncUntilIdle(std::initializer_list<SimulatedDevice*> devices, int bound = 30) {
    return SyncDevice::syncUntilIdle(QList<SyncDevice*>(devices.begin(), devices.end()), bound);
}

// Two devices, each with its own store, journal and engine, on one cloud folder of a test's home.
class TwoDeviceFixture : public ::testing::Test {
protected:
    // Two new devices and a new cloud folder below `folder` of the home; nothing is linked yet.
    void makeDevices(const QString& folder) {
        cloud_ = home_.filePath(folder + QStringLiteral("/Cloud"));
        ASSERT_TRUE(QDir().mkpath(cloud_));
        a_ = std::make_unique<SimulatedDevice>(home_.filePath(folder), QStringLiteral("A"));
        b_ = std::make_unique<SimulatedDevice>(home_.filePath(folder), QStringLiteral("B"));
    }
    // Both linked and reconciled for the first time, with what their stores already held.
    void startBoth() {
        a_->link(cloud_);
        ASSERT_TRUE(a_->reconcile(true));
        b_->link(cloud_);
        ASSERT_TRUE(b_->reconcile(true));
        ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    }
    void expectConverged() {
        const QMap<QString, QString> cloud = treeOf(cloud_);
        EXPECT_EQ(treeOf(a_->store()->directoryPath()), cloud);
        EXPECT_EQ(treeOf(b_->store()->directoryPath()), cloud);
    }
    [[nodiscard]] QByteArray cloudBytes(const QString& relative) const {
        QFile file(cloud_ + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    testsupport::ScopedHome home_;
    QString cloud_;
    std::unique_ptr<SimulatedDevice> a_;
    std::unique_ptr<SimulatedDevice> b_;
};
