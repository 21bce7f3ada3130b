/*
 * Builds a complete iCloud device inside one test process and lets the test decide when its work
 * runs. A test chooses a container folder, starts the device, and then alternates between changing
 * files, on the device or straight in the container, and draining the queued work with run() or
 * turn(). Nothing watches the container by itself, so a change made there waits for a scan. Alerts
 * go to a recording shell that answers at once, and the fixture installs that shell for the length
 * of one test.
 */
#pragma once

#include "common/FileHelpers.h"
#include "common/TestSupport.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "store/services/ShellServices.h"
#include "store/stores/ContextObject.h"
#include "sync/ConflictCopies.h"
#include "sync/ManualExecutor.h"
#include "sync/SyncContext.h"
#include "sync/SyncJournal.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudFileQueue.h"
#include "sync/icloud/iCloudItemStatusManager.h"
#include "sync/icloud/iCloudKeyManagement.h"
#include "sync/icloud/iCloudLocalSynchronizationManager.h"
#include "sync/icloud/iCloudServices.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>

// Times count from one fixed moment, so tests can order files by small numbers: at(2) is
// 1700000002 and thus one second newer than at(1), whatever the clock says.
inline QDateTime at(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, Qt::UTC);
}

// Writes a file, making its folders, with the given modification time when one is given.
inline void writeFileAt(const QString& path, const QByteArray& content, const QDateTime& modified = {}) {
    // A failed ASSERT here only leaves this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(testsupport::writeBytes(path, content));
    if (modified.isValid()) {
        // The time is set after the content, since writing would move it again. ReadWrite opens
        // the file without emptying it.
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        ASSERT_TRUE(written.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

// Every file below a folder (hidden ones and the client's marker left out): relative path -> content.
inline QMap<QString, QByteArray> filesBelow(const QString& root) {
    // With a root that has no closing slash the keys start with one: below "/h/S" the file
    // "/h/S/a/b" becomes "/a/b". A file that cannot be opened is missing from the map and reports
    // no error.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Hidden files and the store's own information (never synchronised) are left out.
        if (it.fileName().startsWith(QLatin1Char('.')) || path.mid(root.size()).contains(QLatin1String(".nosync/")))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(path.mid(root.size()), file.readAll());
    }
    return files;
}

// Records the alerts shown and answers them with a chosen button.
class RecordingShell : public ShellServices {
public:
    struct Alert {
        QString title;
        QStringList buttons;
    };
    void displayInformationWithTitle(const QString& title, const QString&, const QStringList& buttons, bool,
                                     const std::function<void(int)>& completion) override {
        // The alert is recorded before the completion runs, and the completion runs inside this
        // call. A test must therefore set `answer` before the step that raises the alert;
        // otherwise button 0 is chosen.
        alerts.append({title, buttons});
        if (completion)
            completion(answer);
    }
    QList<Alert> alerts;
    int answer = 0;
};

// One device's iCloud side in a test: its own settings, iCloud store folder, journal and mirror, run by hand.
class iCloudTestDevice {
public:
    // The order follows the dependencies: the folders exist before the store is made on them, the
    // settings before the context that gets a plain pointer to them, and the context before the
    // services built on it.
    iCloudTestDevice(const QString& home, const QString& name) : root_(home + QLatin1Char('/') + name) {
        const QString directory = root_ + QStringLiteral("/FileContextiCloud0");
        EXPECT_TRUE(QDir().mkpath(directory + QStringLiteral("/RootUserDocument")));
        EXPECT_TRUE(QDir().mkpath(directory + QStringLiteral("/contextKeys")));
        settings_ = std::make_unique<UserDefaults>(root_ + QStringLiteral("/settings.plist"));
        store_ = ContextObject::contextWithName(QStringLiteral("FileContextiCloud0"), name, root_, directory,
                                                directory + QStringLiteral("/contextKeys"), QString(), QString(), false,
                                                QString(), QByteArray("salt"), true);
        store_->setShareAcrossMultipleDevice(true);
        store_->setIsInSynch(true);
        SyncContext::Options options;
        // This executor is separate from runner_, which is the one that run() drains.
        options.executor = std::make_shared<ManualExecutor>();
        options.settings = settings_.get();
        options.protectedRoot = root_ + QStringLiteral("/Data");
        options.sharedStoreOpen = [] { return true; };
        sync_ = std::make_unique<SyncContext>(std::move(options));
        iCloudServices::Options icloud;
        icloud.runner = runner_;
        // The lambda reads linked_ whenever it is called, so setLinked() works on a running device
        // without building the services anew. It holds `this`, so the device must stay at one
        // address.
        icloud.linkedStore = [this] { return linked_ ? store_ : nullptr; };
        icloud.reopenStore = [this](const QString& reopened) { reopenedNames.append(reopened); };
        // Without a watcher a change in the container is looked for only when a test asks, which
        // keeps the order of events fixed.
        icloud.watchContainer = false;
        services_ = std::make_unique<iCloudServices>(*sync_, std::move(icloud));
    }

    void choose(const QString& container) {
        ASSERT_TRUE(QDir().mkpath(container));
        QString error;
        ASSERT_TRUE(keys().chooseContainer(container, &error)) << error.toStdString();
    }
    // The start the store makes: the lookup, then the mirror with the token remembered from the last start.
    void start() {
        bool found = false;
        // The success block has to run before this call returns: `found` is a local variable and
        // is checked on the next line. If it stays false, the mirror is not started.
        mirror().startiCloudWithSuccessBlock([&found] { found = true; }, {});
        ASSERT_TRUE(found);
        services_->startMirror(settings_->dataForKey(QStringLiteral("ubiquityToken")));
    }
    // Work queued on runner_ waits until a test calls this, so the state between a change and its
    // transfer can be examined.
    int run() { return runner_->runUntilIdle(); }
    // One look at the container and the work it started.
    int turn() {
        // The scan comes first so that the work it queues is done in the same turn.
        mirror().scanContainer();
        return run();
    }

    // The store writes a file and tells synchronisation as its own code does.
    void write(const QString& relative, const QByteArray& content, const QDateTime& modified = {}) {
        // The file must be on disk before the notification names it. writeQuietly() alone leaves
        // the notification out, which suits files that are there before the device starts.
        writeQuietly(relative, content, modified);
        NotificationCenter::defaultCenter().post(Notifications::iCloudFileUpdatedLocally, file(relative));
    }
    void writeQuietly(const QString& relative, const QByteArray& content, const QDateTime& modified = {}) {
        writeFileAt(file(relative), content, modified);
    }
    void remove(const QString& relative) {
        // The file is gone before the mirror hears of it. The mirror is called directly here,
        // while write() goes through the notification center.
        ASSERT_TRUE(QFile::remove(file(relative)));
        mirror().fileHasBeenDeletedAtURL(file(relative));
    }
    // The marker tells a file that cannot be opened from an empty one, which gives empty bytes.
    [[nodiscard]] QByteArray read(const QString& relative) const {
        QFile in(file(relative));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }
    [[nodiscard]] bool has(const QString& relative) const { return QFileInfo::exists(file(relative)); }
    // `relative` must begin with a slash, as nothing is put between the two parts.
    [[nodiscard]] QString file(const QString& relative) const { return store_->directoryPath() + relative; }
    [[nodiscard]] QMap<QString, QByteArray> conflictCopies() const {
        return filesBelow(ConflictCopies::directoryOf(*store_));
    }

    [[nodiscard]] iCloudKeyManagement& keys() const { return services_->keys(); }
    [[nodiscard]] iCloudLocalSynchronizationManager& mirror() const { return services_->mirror(); }
    [[nodiscard]] iCloudItemStatusManager& status() const { return services_->status(); }
    [[nodiscard]] IcloudSettingManager& setting() const { return services_->setting(); }
    [[nodiscard]] UserDefaults& settings() const { return *settings_; }
    [[nodiscard]] SyncContext& sync() const { return *sync_; }
    [[nodiscard]] SyncJournal& journal() const { return *sync_->journalForStore(store_); }
    [[nodiscard]] const std::shared_ptr<ContextObject>& store() const { return store_; }
    void setLinked(bool linked) { linked_ = linked; }

    QStringList reopenedNames;

private:
    QString root_;
    std::unique_ptr<UserDefaults> settings_;
    std::shared_ptr<ContextObject> store_;
    std::shared_ptr<ManualExecutor> runner_ = std::make_shared<ManualExecutor>();
    // Members are destroyed in reverse order: the services go before the context they refer to,
    // and the context before the settings it has a pointer to. Keep this order when adding fields.
    std::unique_ptr<SyncContext> sync_;
    std::unique_ptr<iCloudServices> services_;
    bool linked_ = true;
};

// A home with one container folder and the alerts recorded.
class iCloudFixture : public ::testing::Test {
protected:
    void SetUp() override {
        container_ = home_.filePath(QStringLiteral("Container"));
        ASSERT_TRUE(QDir().mkpath(container_));
        ShellServices::setInstance(shell_);
    }
    // The shell instance is global, so it is reset here; otherwise the next test would still reach
    // this recorder.
    void TearDown() override { ShellServices::setInstance(nullptr); }

    // A device on the container, started and reconciled.
    std::unique_ptr<iCloudTestDevice> startDevice(const QString& name = QStringLiteral("A")) {
        // The container is chosen before the start, and run() then drains what the start queued. A
        // test that needs files in the store before the first start has to take these steps
        // itself.
        auto device = std::make_unique<iCloudTestDevice>(home_.path(), name);
        device->choose(container_);
        device->start();
        device->run();
        return device;
    }
    void writeInContainer(const QString& relative, const QByteArray& content, const QDateTime& modified = {}) {
        writeFileAt(container_ + relative, content, modified);
    }
    [[nodiscard]] QByteArray inContainer(const QString& relative) const {
        QFile in(container_ + relative);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    testsupport::ScopedHome home_;
    QString container_;
    std::shared_ptr<RecordingShell> shell_ = std::make_shared<RecordingShell>();
};
