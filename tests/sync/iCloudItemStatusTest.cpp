#include "iCloudDevice.h"

namespace {

using State = iCloudItemStatusManager::FileState;

TEST(iCloudItemStatus, FoldTable) {
    State notDownloaded;
    notDownloaded.downloaded = false;
    State downloading;
    downloading.downloading = true;
    State uploading;
    uploading.uploading = true;
    State notUploaded;
    notUploaded.uploaded = false;
    State conflict;
    conflict.conflicts = true;
    const State fine;
    const struct {
        const char* name;
        QList<State> files;
        int status;
    } rows[] = {
        {"no file", {}, 100},
        {"all up to date", {fine, fine}, 100},
        {"not downloaded beats uploading", {uploading, notDownloaded}, 31},
        {"downloading beats waiting upload", {notUploaded, downloading}, 32},
        {"uploading beats not uploaded", {notUploaded, uploading}, 34},
        {"not uploaded", {fine, notUploaded}, 33},
        {"not uploaded beats conflict", {conflict, notUploaded}, 33},
        {"conflict only", {fine, conflict}, 40},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(iCloudItemStatusManager::foldStatus(row.files), row.status);
    }
}

class iCloudItemStatusTest : public iCloudFixture {
protected:
    void SetUp() override {
        iCloudFixture::SetUp();
        device_ = std::make_unique<iCloudTestDevice>(home_.path(), QStringLiteral("A"));
        device_->choose(container_);
        device_->writeQuietly(item("OK", "file"), "fine", at(1));
        device_->writeQuietly(item("CHANGED", "file"), "v1", at(1));
        device_->writeQuietly(item("CONF", "file"), "current", at(1));
        device_->start();
        device_->run();
        observer_ = NotificationCenter::defaultCenter().addObserver(
            Notifications::StatusItemChanged, [this](const Notification& note) {
                announced_ << note.userInfo.value(QStringLiteral("itemID")).toString();
            });
    }
    static QString item(const char* id, const char* file) {
        return QStringLiteral("/RootUserDocument/c_AA/i_%1/%2").arg(QLatin1String(id), QLatin1String(file));
    }
    int status(const char* id) const { return device_->status().iCloudStatusForItem(QLatin1String(id)); }

    std::unique_ptr<iCloudTestDevice> device_;
    NotificationObserver observer_;
    QStringList announced_;
};

TEST_F(iCloudItemStatusTest, StatusesOfTheCategoryShown) {
    device_->mirror().pauseOperationInFileAccessQueue();
    device_->write(item("UP", "file"), "waiting", at(2));
    device_->write(item("UP", "icon"), "waiting", at(2));
    device_->write(item("CHANGED", "file"), "v2", at(2));
    writeInContainer(item("DOWN", "file"), "arriving", at(3));
    writeInContainer(QStringLiteral("/RootUserDocument/c_AA/i_CONF/file (Mac's conflicted copy)"), "other", at(4));

    device_->status().refreshStatusForCategory(QStringLiteral("aa"));
    EXPECT_EQ(status("UP"), 33);
    EXPECT_EQ(status("CHANGED"), 33);
    EXPECT_EQ(status("DOWN"), 31);
    EXPECT_EQ(status("CONF"), 40);
    EXPECT_EQ(status("OK"), 100);
    announced_.sort();
    EXPECT_EQ(announced_, (QStringList{QStringLiteral("CHANGED"), QStringLiteral("CONF"), QStringLiteral("DOWN"),
                                       QStringLiteral("UP")}));
    // The conflicting version was kept here and left the container.
    EXPECT_FALSE(
        QFileInfo::exists(container_ + QStringLiteral("/RootUserDocument/c_AA/i_CONF/file (Mac's conflicted copy)")));
    EXPECT_EQ(device_->conflictCopies().values(), QList<QByteArray>{QByteArray("other")});

    // Once everything went across, each changed item is announced again and answers 100.
    announced_.clear();
    device_->mirror().restartOperationInFileAccessQueue();
    device_->run();
    device_->turn();
    device_->status().refreshItemStatus();
    for (const char* id : {"UP", "CHANGED", "DOWN", "CONF", "OK"})
        EXPECT_EQ(status(id), 100) << id;
    EXPECT_EQ(inContainer(item("CHANGED", "file")), QByteArray("v2"));
    announced_.sort();
    EXPECT_EQ(announced_, (QStringList{QStringLiteral("CHANGED"), QStringLiteral("CONF"), QStringLiteral("DOWN"),
                                       QStringLiteral("UP")}));
}

TEST_F(iCloudItemStatusTest, OtherCategoriesAndStoresAnswerUpToDate) {
    device_->mirror().pauseOperationInFileAccessQueue();
    device_->write(item("UP", "file"), "waiting", at(2));
    device_->status().refreshStatusForCategory(QStringLiteral("AA"));
    EXPECT_EQ(status("UP"), 33);

    // A category that is not in the linked store stops the following: everything answers 100.
    device_->status().refreshStatusForCategory(QStringLiteral("ELSEWHERE"));
    EXPECT_FALSE(device_->status().isQuerying());
    EXPECT_EQ(status("UP"), 100);

    device_->setLinked(false);
    device_->status().refreshStatusForCategory(QStringLiteral("AA"));
    EXPECT_FALSE(device_->status().isQuerying());
    EXPECT_EQ(status("UP"), 100);
}

} // namespace
