/*
 * Checks how the sync states of files become one status number per item, first as a plain table
 * and then on a running device. The device tests hold the transfer queue still, so that waiting
 * files keep their state while the statuses are read. A status is computed for the category being
 * followed, and changes are announced by notifications that the fixture collects. Items outside
 * that category, or without a linked store, answer 100.
 */
#include "iCloudDevice.h"

namespace {

using State = iCloudItemStatusManager::FileState;

TEST(iCloudItemStatus, FoldTable) {
    // A default State counts as up to date, so each state below differs from it by a single flag.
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
    // In every mixed row the deciding file comes last, so a fold that stopped at the first
    // unfinished file would fail. The numbers are no ranking: 34 wins over 33, and 33 wins over
    // 40.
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

const QString kCategoryId = QStringLiteral("0C0C0C0C-1111-4111-8111-0C0C0C0C0C0C");

class iCloudItemStatusTest : public iCloudFixture {
protected:
    void SetUp() override {
        iCloudFixture::SetUp();
        device_ = std::make_unique<iCloudTestDevice>(home_.path(), QStringLiteral("A"));
        device_->choose(container_);
        // These files are written before the start and without a notification, so the first run
        // finds them as existing content. That gives the tests a settled state to change.
        device_->writeQuietly(item("OK", "file"), "fine", at(1));
        device_->writeQuietly(item("CHANGED", "file"), "v1", at(1));
        device_->writeQuietly(item("CONF", "file"), "current", at(1));
        device_->start();
        device_->run();
        // Observing begins after the first run, so announcements from the setup do not count.
        observer_ = NotificationCenter::defaultCenter().addObserver(
            Notifications::StatusItemChanged, [this](const Notification& note) {
                announced_ << note.userInfo.value(QStringLiteral("itemID")).toString();
            });
    }
    // The identifier of a test item: its name's letters make the last group of a UUID.
    static QString itemId(const char* name) {
        // The name is written in hexadecimal, then filled or cut to twelve digits: "OK" gives
        // 4F4B00000000, while "CHANGED" has fourteen digits and ends as 4348414E4745. Names that
        // share their first six letters would get the same identifier.
        return QStringLiteral("0A0A0A0A-2222-4222-8222-%1")
            .arg(QString::fromLatin1(QByteArray(name).toHex().toUpper()).leftJustified(12, QLatin1Char('0'), true));
    }
    static QStringList itemIds(std::initializer_list<const char*> names) {
        QStringList ids;
        for (const char* name : names)
            ids << itemId(name);
        // Sorted because the order of announcements is not part of the check. Duplicates stay in
        // the list, so an item announced twice would fail the comparison.
        ids.sort();
        return ids;
    }
    static QString item(const char* name, const char* file) {
        return QStringLiteral("/RootUserDocument/c_%1/i_%2/%3").arg(kCategoryId, itemId(name), QLatin1String(file));
    }
    int status(const char* name) const { return device_->status().iCloudStatusForItem(itemId(name)); }

    std::unique_ptr<iCloudTestDevice> device_;
    NotificationObserver observer_;
    QStringList announced_;
};

TEST_F(iCloudItemStatusTest, StatusesOfTheCategoryShown) {
    // With the queue paused, the writes below stay waiting; otherwise their status could not be
    // seen.
    device_->mirror().pauseOperationInFileAccessQueue();
    device_->write(item("UP", "file"), "waiting", at(2));
    device_->write(item("UP", "icon"), "waiting", at(2));
    device_->write(item("CHANGED", "file"), "v2", at(2));
    writeInContainer(item("DOWN", "file"), "arriving", at(3));
    writeInContainer(item("CONF", "file (Mac's conflicted copy)"), "other", at(4));

    // The lower-case identifier must match folders named in upper case.
    device_->status().refreshStatusForCategory(kCategoryId.toLower());
    EXPECT_EQ(status("UP"), 33);
    EXPECT_EQ(status("CHANGED"), 33);
    EXPECT_EQ(status("DOWN"), 31);
    EXPECT_EQ(status("CONF"), 40);
    EXPECT_EQ(status("OK"), 100);
    announced_.sort();
    // UP has two waiting files but is announced once, and OK is not announced because it stayed at
    // 100.
    EXPECT_EQ(announced_, itemIds({"CHANGED", "CONF", "DOWN", "UP"}));
    // The conflicting version was kept here and left the container.
    EXPECT_FALSE(QFileInfo::exists(container_ + item("CONF", "file (Mac's conflicted copy)")));
    EXPECT_EQ(device_->conflictCopies().values(), QList<QByteArray>{QByteArray("other")});

    // Once everything went across, each changed item is announced again and answers 100.
    announced_.clear();
    // The held transfers run first, then turn() scans the container again, and only then are the
    // statuses read anew.
    device_->mirror().restartOperationInFileAccessQueue();
    device_->run();
    device_->turn();
    device_->status().refreshItemStatus();
    for (const char* id : {"UP", "CHANGED", "DOWN", "CONF", "OK"})
        EXPECT_EQ(status(id), 100) << id;
    EXPECT_EQ(inContainer(item("CHANGED", "file")), QByteArray("v2"));
    announced_.sort();
    EXPECT_EQ(announced_, itemIds({"CHANGED", "CONF", "DOWN", "UP"}));
}

TEST_F(iCloudItemStatusTest, OtherCategoriesAndStoresAnswerUpToDate) {
    device_->mirror().pauseOperationInFileAccessQueue();
    device_->write(item("UP", "file"), "waiting", at(2));
    device_->status().refreshStatusForCategory(kCategoryId);
    // This 33 shows that the upload is really waiting, so the 100 further down comes from the end
    // of the following and not from a finished transfer.
    EXPECT_EQ(status("UP"), 33);

    // A category that is not in the linked store stops the following: everything answers 100.
    device_->status().refreshStatusForCategory(QStringLiteral("ELSEWHERE"));
    EXPECT_FALSE(device_->status().isQuerying());
    EXPECT_EQ(status("UP"), 100);

    device_->setLinked(false);
    // The category is a valid one again, which leaves the missing link as the only reason for the
    // 100.
    device_->status().refreshStatusForCategory(kCategoryId);
    EXPECT_FALSE(device_->status().isQuerying());
    EXPECT_EQ(status("UP"), 100);
}

} // namespace
