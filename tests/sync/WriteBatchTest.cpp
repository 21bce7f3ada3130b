#include "TwoDevices.h"

#include "sync/WriteBatch.h"

namespace {

const QString kBatchCategory = QStringLiteral("/RootUserDocument/c_0D0D0D0D-1111-4111-8111-0D0D0D0D0D0D");

QString batchItemFile(int n, const char* name) {
    return kBatchCategory + QStringLiteral("/i_0E0E0E0E-2222-4222-8222-%1/").arg(n, 12, 10, QLatin1Char('0')) +
           QLatin1String(name);
}

// The paths of `files` that the journal on disk holds as agreed: what a device would know after a crash now.
QStringList agreedOnDisk(const SyncDevice& device, const QStringList& files) {
    SyncJournal journal(SyncJournal::pathForStoreInformation(device.store()->contextInfoDirectoryPath()));
    if (!journal.load())
        return {QStringLiteral("<unreadable journal>")};
    QStringList agreed;
    for (const QString& file : files) {
        if (journal.synchronisedState(file))
            agreed << file;
    }
    return agreed;
}

// Two running devices whose write batches are flushed through a recording port: each flush notes which of the
// transferred files the journal on disk already held as agreed at that moment.
class WriteBatchTest : public TwoDeviceFixture {
protected:
    struct Flushes {
        int calls = 0;
        QStringList folders;
        QStringList agreedBeforeFlush;
        bool fail = false;
    };

    void SetUp() override {
        makeDevices(QStringLiteral("batch"));
        startBoth();
        for (int n = 1; n <= 3; ++n)
            files_ << batchItemFile(n, "item-info.plist") << batchItemFile(n, "icon");
        watch(*a_, flushesOfA_);
        watch(*b_, flushesOfB_);
    }

    void watch(SyncDevice& device, Flushes& flushes) {
        device.sync().writeBatch().setFlush([this, &device, &flushes](const QStringList& folders, QString* error) {
            ++flushes.calls;
            flushes.folders << folders;
            flushes.agreedBeforeFlush << agreedOnDisk(device, files_);
            if (flushes.fail) {
                *error = QStringLiteral("the disk did not answer");
                return false;
            }
            return WriteBatch::syncFileSystems(folders, error);
        });
    }

    void writeAllOnA() {
        for (const QString& file : std::as_const(files_))
            a_->write(file,
                      file.endsWith(QLatin1String(".plist")) ? propertyList(file, "batched") : QByteArray("icon"));
    }

    QStringList files_;
    Flushes flushesOfA_;
    Flushes flushesOfB_;
};

// Uploads and downloads do not wait for the disk one by one: the files of a batch are made durable by one flush,
// and only then does the journal record them as agreed. Before that flush a crash leaves no agreement on disk.
TEST_F(WriteBatchTest, NothingIsRecordedAsAgreedBeforeTheBatchIsFlushed) {
    writeAllOnA();
    // Uploaded, but the batch has not been flushed yet: on disk nothing counts as agreed.
    for (const QString& file : std::as_const(files_))
        EXPECT_EQ(cloudBytes(file), a_->read(file));
    EXPECT_EQ(flushesOfA_.calls, 0);
    EXPECT_TRUE(a_->sync().writeBatch().hasPending());
    EXPECT_EQ(agreedOnDisk(*a_, files_), QStringList());

    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    expectConverged();
    // One flush per device for the whole batch, each before its journal recorded any of the files.
    EXPECT_EQ(flushesOfA_.calls, 1);
    EXPECT_EQ(flushesOfB_.calls, 1);
    EXPECT_EQ(flushesOfA_.agreedBeforeFlush, QStringList());
    EXPECT_EQ(flushesOfB_.agreedBeforeFlush, QStringList());
    EXPECT_TRUE(flushesOfA_.folders.contains(QFileInfo(cloud_ + files_.first()).absolutePath()));
    EXPECT_TRUE(flushesOfB_.folders.contains(QFileInfo(b_->storeFile(files_.first())).absolutePath()));
    EXPECT_EQ(agreedOnDisk(*a_, files_), files_);
    EXPECT_EQ(agreedOnDisk(*b_, files_), files_);
}

// A flush that fails keeps the journal from recording anything, also at the device's end; the agreements reach the
// disk with the next flush that works, and nothing was lost meanwhile.
TEST_F(WriteBatchTest, AFailedFlushRecordsNothingUntilAFlushWorks) {
    flushesOfB_.fail = true;
    writeAllOnA();
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    for (const QString& file : std::as_const(files_))
        EXPECT_EQ(b_->read(file), a_->read(file));
    EXPECT_GE(flushesOfB_.calls, 1);
    EXPECT_EQ(agreedOnDisk(*b_, files_), QStringList());
    EXPECT_TRUE(b_->sync().writeBatch().hasPending());

    // A quit saves what waits, through the same flush: still nothing recorded.
    b_->restart();
    EXPECT_EQ(agreedOnDisk(*b_, files_), QStringList());

    // After the restart the files are found alike on both sides and agreed on once they are known to be durable.
    ASSERT_TRUE(b_->reconcile(false));
    ASSERT_TRUE(syncUntilIdle({a_.get(), b_.get()}));
    expectConverged();
    EXPECT_EQ(agreedOnDisk(*b_, files_), files_);
}

// The journal asks for the flush only when it has something to write, and a refused flush keeps its changes.
TEST(WriteBatchJournal, SavesOnlyAfterTheHookAgrees) {
    testsupport::ScopedHome home;
    const QString path = home.filePath(QStringLiteral("journal.json"));
    SyncJournal journal(path);
    int asked = 0;
    bool agree = false;
    journal.setBeforeSave([&](QString* error) {
        ++asked;
        if (!agree && error)
            *error = QStringLiteral("refused");
        return agree;
    });
    ASSERT_TRUE(journal.load());
    journal.recordSynchronised(QStringLiteral("/RootUserDocument/a"), {1, 2});
    QString why;
    EXPECT_FALSE(journal.save(&why));
    EXPECT_EQ(why, QStringLiteral("refused"));
    EXPECT_FALSE(QFileInfo::exists(path));
    agree = true;
    EXPECT_TRUE(journal.save());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(journal.save());
    EXPECT_EQ(asked, 2) << "nothing to write: no flush asked";
    SyncJournal reread(path);
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.synchronisedState(QStringLiteral("/RootUserDocument/a")), (SyncJournal::State{1, 2}));
}

} // namespace
