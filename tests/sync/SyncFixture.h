#pragma once

#include "common/FileHelpers.h"
#include "common/TestSupport.h"

#include "platform/UserDefaults.h"
#include "store/stores/ContextObject.h"
#include "sync/ManualExecutor.h"
#include "sync/SyncContext.h"
#include "sync/cloud/CloudAccountManager.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/CoordinationConsumer.h"
#include "sync/dropbox/DropboxLinkingUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

// One simulated device with its own settings, store folder, executor and synchronisation context, and a cloud
// folder beside its home. Nothing is linked until link() is called.
class SyncFixture : public ::testing::Test {
protected:
    void SetUp() override { freshDevice(QStringLiteral("0")); }

    // A new cloud folder, settings, store folder and context (for tables whose rows each need a clean start).
    void freshDevice(const QString& tag) {
        sync_.reset();
        executor_ = std::make_shared<ManualExecutor>();
        cloud_ = home_.filePath(QStringLiteral("Cloud") + tag);
        ASSERT_TRUE(QDir().mkpath(cloud_));
        settings_ = std::make_unique<UserDefaults>(home_.filePath(QStringLiteral("device%1.plist").arg(tag)));
        store_ = makeStore(QStringLiteral("FileContextDropboxTest"), home_.filePath(QStringLiteral("Store") + tag));
        sync_ = makeContext();
    }

    // The device's context options: its executor, settings and store; `adjust` adds what a test needs.
    SyncContext::Options contextOptions(const std::function<void(SyncContext::Options&)>& adjust = {}) {
        SyncContext::Options options;
        options.executor = executor_;
        options.settings = settings_.get();
        options.protectedRoot = home_.filePath(QStringLiteral("Data"));
        options.dropboxStoreForAccount = [this](const QString&) { return store_; };
        options.sharedStoreOpen = [this] { return sharedStoreOpen_; };
        if (adjust)
            adjust(options);
        return options;
    }
    std::unique_ptr<SyncContext> makeContext(const std::function<void(SyncContext::Options&)>& adjust = {}) {
        return std::make_unique<SyncContext>(contextOptions(adjust));
    }

    static std::shared_ptr<ContextObject> makeStore(const QString& name, const QString& directory) {
        EXPECT_TRUE(QDir().mkpath(directory + QStringLiteral("/RootUserDocument")));
        auto store = ContextObject::contextWithName(name, name, QFileInfo(directory).path(), directory,
                                                    directory + QStringLiteral("/contextKeys"), QString(), QString(),
                                                    false, QString(), QByteArray("salt"), true);
        store->setShareAcrossMultipleDevice(true);
        return store;
    }

    void link() {
        QString error;
        ASSERT_TRUE(DropboxLinkingUtil::linkADropboxAccountFromFolder(*sync_, cloud_, &error)) << error.toStdString();
    }
    std::shared_ptr<CloudFileSystem> fileSystem() { return sync_->accounts().fileSystem(); }

    // Writes a file of the cloud folder as the user's sync program would, making its folders.
    void writeOutside(const QString& path, const QByteArray& content) {
        const QString absolute = cloud_ + path;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(absolute).path()));
        ASSERT_TRUE(testsupport::writeBytes(absolute, content));
    }

    testsupport::ScopedHome home_;
    QString cloud_;
    std::shared_ptr<ManualExecutor> executor_ = std::make_shared<ManualExecutor>();
    std::unique_ptr<UserDefaults> settings_;
    std::shared_ptr<ContextObject> store_;
    bool sharedStoreOpen_ = true;
    std::unique_ptr<SyncContext> sync_;
};

// Records the events a consumer receives: "event <kind> <path>" as they arrive, then what the kind dispatched to.
class RecordingConsumer : public CoordinationConsumer {
public:
    QStringList events;
    void onNotifyEvent(int kind, const QvFileInfoPtr& fileInfo) override {
        events << QStringLiteral("event %1 %2").arg(kind).arg(fileInfo->path());
        CoordinationConsumer::onNotifyEvent(kind, fileInfo);
    }

protected:
    void create(const QvFileInfoPtr& info) override { events << QStringLiteral("create ") + info->path(); }
    void modify(const QvFileInfoPtr& info) override { events << QStringLiteral("modify ") + info->path(); }
    void remove(const QvFileInfoPtr& info) override { events << QStringLiteral("delete ") + info->path(); }
};

// Records the calls observers receive as "tag:path", sorted when read.
struct CallRecorder {
    QStringList calls;
    CloudFileSystem::Callback forTag(const QString& tag) {
        return [this, tag](const QString& path) { calls << tag + QLatin1Char(':') + path; };
    }
    QStringList sorted() const {
        QStringList copy = calls;
        std::sort(copy.begin(), copy.end());
        return copy;
    }
};
