#include "SyncFixture.h"

#include "sync/SyncJournal.h"

namespace {

class SyncJournalTest : public SyncFixture {};

TEST_F(SyncJournalTest, KeepsStatesAndPendingChangesAcrossARestart) {
    const std::shared_ptr<SyncJournal> journal = sync_->journalForStore(store_);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->filePath(),
              store_->directoryPath() + QStringLiteral("/contextInformation.nosync/syncJournal.json"));
    journal->recordSynchronised(QStringLiteral("/RootUserDocument/c_A/i_B/item-info.plist"), {12, 1700000000});
    journal->recordSynchronised(QStringLiteral("/RootUserDocument/c_A/category-info.plist"), {3, 1700000001});
    journal->recordSynchronised(QStringLiteral("/contextKeys/DEV.plist"), {5, 1700000002});
    journal->addPending(QStringLiteral("/RootUserDocument/c_A/i_B/file"), SyncJournal::Create);
    journal->addPending(QStringLiteral("/contextKeys/DEV.plist"), SyncJournal::Modify);
    ASSERT_TRUE(journal->save());
    EXPECT_EQ(testsupport::fileMode(journal->filePath()), 0600U);

    SyncJournal again(journal->filePath());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.synchronisedState(QStringLiteral("/rootuserdocument/c_a/i_b/item-info.plist")),
              (SyncJournal::State{12, 1700000000}));
    EXPECT_EQ(again.pendingChange(QStringLiteral("/contextKeys/DEV.plist")), SyncJournal::Modify);

    // Forgetting a folder forgets what lies below it, and only that.
    again.forget(QStringLiteral("/RootUserDocument/c_A/i_B"));
    EXPECT_EQ(again.synchronisedPaths(), (QStringList{QStringLiteral("/RootUserDocument/c_A/category-info.plist"),
                                                      QStringLiteral("/contextKeys/DEV.plist")}));
    EXPECT_EQ(again.pendingPaths(), QStringList{QStringLiteral("/contextKeys/DEV.plist")});
}

TEST_F(SyncJournalTest, ADamagedJournalIsSetAsideAndCountsAsEmpty) {
    const QString path = home_.filePath(QStringLiteral("info/syncJournal.json"));
    ASSERT_TRUE(QDir().mkpath(home_.filePath(QStringLiteral("info"))));
    for (const QByteArray& content : {QByteArray("{not json"), QByteArray(R"({"version":9})"), QByteArray("[]")}) {
        SCOPED_TRACE(content.constData());
        ASSERT_TRUE(testsupport::writeBytes(path, content));
        SyncJournal journal(path);
        journal.recordSynchronised(QStringLiteral("/stale"), {1, 1});
        EXPECT_FALSE(journal.load());
        EXPECT_TRUE(journal.synchronisedPaths().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path));
        ASSERT_TRUE(journal.save());
        EXPECT_TRUE(SyncJournal(path).load());
    }
    EXPECT_EQ(QDir(home_.filePath(QStringLiteral("info"))).entryList({QStringLiteral("*.damaged-*")}).size(), 3)
        << "every damaged journal is kept";
}

} // namespace

namespace {

// Later saves append only what changed; a change cut short by a crash is left out, the rest is read.
TEST_F(SyncJournalTest, AppendedChangesSurviveAndACutLastLineIsLeftOut) {
    const QString path = home_.filePath(QStringLiteral("journal.json"));
    SyncJournal journal(path);
    journal.recordSynchronised(QStringLiteral("/a"), {1, 10});
    ASSERT_TRUE(journal.save());
    const qint64 snapshot = QFileInfo(path).size();
    journal.recordSynchronised(QStringLiteral("/b"), {2, 20});
    journal.forget(QStringLiteral("/a"));
    journal.addPending(QStringLiteral("/c"), SyncJournal::Delete);
    ASSERT_TRUE(journal.save());
    EXPECT_GT(QFileInfo(path).size(), snapshot);

    SyncJournal again(path);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.synchronisedPaths(), QStringList{QStringLiteral("/b")});
    EXPECT_EQ(again.pendingChange(QStringLiteral("/c")), SyncJournal::Delete);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 8));
    file.close();
    SyncJournal cut(path);
    ASSERT_TRUE(cut.load());
    EXPECT_EQ(cut.synchronisedPaths(), QStringList{QStringLiteral("/b")});
    EXPECT_FALSE(cut.pendingChange(QStringLiteral("/c")));
}

} // namespace
