#include "SyncFixture.h"

#include "sync/SyncJournal.h"

#include <QFile>

#include <csignal>

#include <sys/resource.h>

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

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A journal saved once as a snapshot (/a), then once more by appending two lines (/b agreed, /c pending delete).
// Answers the bytes of the snapshot and those of the appended lines.
std::pair<QByteArray, QByteArray> snapshotAndAppend(const QString& path) {
    SyncJournal journal(path);
    journal.recordSynchronised(QStringLiteral("/a"), {1, 10});
    EXPECT_TRUE(journal.save());
    const QByteArray snapshot = readAll(path);
    journal.recordSynchronised(QStringLiteral("/b"), {2, 20});
    journal.addPending(QStringLiteral("/c"), SyncJournal::Delete);
    EXPECT_TRUE(journal.save());
    const QByteArray whole = readAll(path);
    EXPECT_TRUE(whole.startsWith(snapshot));
    return {snapshot, whole.mid(snapshot.size())};
}

// A crash while appending leaves any prefix of the appended lines (or, after a power loss, zeros in their place).
// Whatever it left, the journal reads what was whole, and the two saves that follow survive the next reading:
// nothing is appended behind cut bytes.
TEST_F(SyncJournalTest, AfterACrashWhileAppendingLaterSavesSurviveTheNextReading) {
    const QString path = home_.filePath(QStringLiteral("journal.json"));
    const auto [snapshot, appended] = snapshotAndAppend(path);
    const qsizetype firstLine = appended.indexOf('\n') + 1;
    const struct {
        const char* name;
        QByteArray tail;
        QStringList agreed;
        bool pendingDelete;
    } cuts[] = {
        {"inside the first line", appended.left(10), {"/a"}, false},
        {"after the first line", appended.left(firstLine), {"/a", "/b"}, false},
        {"inside the last line", appended.left(appended.size() - 10), {"/a", "/b"}, false},
        {"before the last newline", appended.chopped(1), {"/a", "/b"}, true},
        {"zeros for both lines", QByteArray(appended.size(), '\0'), {"/a"}, false},
        {"zeros after the first line", appended.left(firstLine) + QByteArray(20, '\0'), {"/a", "/b"}, false},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        ASSERT_TRUE(testsupport::writeBytes(path, snapshot + cut.tail));
        {
            SyncJournal journal(path);
            ASSERT_TRUE(journal.load());
            EXPECT_EQ(journal.synchronisedPaths(), cut.agreed);
            journal.recordSynchronised(QStringLiteral("/x"), {3, 30});
            ASSERT_TRUE(journal.save());
            journal.recordSynchronised(QStringLiteral("/y"), {4, 40});
            journal.removePending(QStringLiteral("/c"));
            ASSERT_TRUE(journal.save());
        }
        SyncJournal again(path);
        ASSERT_TRUE(again.load()) << "the saves after the crash made the journal unreadable";
        EXPECT_EQ(again.synchronisedPaths(), (cut.agreed + QStringList{"/x", "/y"}));
        EXPECT_EQ(again.synchronisedState(QStringLiteral("/x")), (SyncJournal::State{3, 30}));
        EXPECT_TRUE(again.pendingPaths().isEmpty());
    }
}

// A save that cannot write all its lines (a full disk, a size limit) takes back what it wrote and keeps the
// changes; the next save writes them, and nothing in between is taken for damage.
TEST_F(SyncJournalTest, AFailedAppendIsTakenBackAndItsChangesAreSavedNextTime) {
    const QString path = home_.filePath(QStringLiteral("journal.json"));
    SyncJournal journal(path);
    journal.recordSynchronised(QStringLiteral("/a"), {1, 10});
    ASSERT_TRUE(journal.save());
    const QByteArray before = readAll(path);
    journal.recordSynchronised(QStringLiteral("/b"), {2, 20});
    journal.addPending(QStringLiteral("/c"), SyncJournal::Modify);

    // Files of this process may grow by a few bytes only: the append stops in the middle of its first line.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = rlim_t(before.size() + 12);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool savedWhileFull = journal.save(&error);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(savedWhileFull);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), before) << "the partial line stayed in the file";
    journal.recordSynchronised(QStringLiteral("/d"), {4, 40});
    ASSERT_TRUE(journal.save());
    journal.removePending(QStringLiteral("/c"));
    ASSERT_TRUE(journal.save());

    SyncJournal again(path);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.synchronisedPaths(), (QStringList{"/a", "/b", "/d"}));
    EXPECT_TRUE(again.pendingPaths().isEmpty());
}

// Numbers a journal never holds (out of range, fractions, negative sizes, text) make the line damaged instead of
// reaching an integer conversion; times before 1970 are real and read back.
TEST_F(SyncJournalTest, NumbersOutOfRangeAreRefused) {
    const QString path = home_.filePath(QStringLiteral("journal.json"));
    const QByteArray header = R"({"version":2})"
                              "\n";
    const QByteArray after = R"({"modified":5,"op":"agreed","path":"/after","size":5})"
                             "\n";
    const struct {
        const char* line;
        bool readable;
    } cases[] = {
        {R"({"modified":10,"op":"agreed","path":"/f","size":12})", true},
        {R"({"modified":-86400,"op":"agreed","path":"/f","size":0})", true},
        {R"({"modified":10,"op":"agreed","path":"/f","size":1e300})", false},
        {R"({"modified":10,"op":"agreed","path":"/f","size":-1e300})", false},
        {R"({"modified":1e300,"op":"agreed","path":"/f","size":12})", false},
        {R"({"modified":-1e300,"op":"agreed","path":"/f","size":12})", false},
        {R"({"modified":10,"op":"agreed","path":"/f","size":1e400})", false},
        {R"({"modified":10,"op":"agreed","path":"/f","size":9007199254740994})", false},
        {R"({"modified":10,"op":"agreed","path":"/f","size":-3})", false},
        {R"({"modified":10,"op":"agreed","path":"/f","size":1.5})", false},
        {R"({"modified":10,"op":"agreed","path":"/f","size":"12"})", false},
        {R"({"modified":10,"op":"agreed","path":"/f","size":NaN})", false},
        {R"({"modified":10,"op":"agreed","path":"/f"})", false},
        {R"({"change":1e300,"op":"pending","path":"/f"})", false},
        {R"({"change":-1,"op":"pending","path":"/f"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(testsupport::writeBytes(path, header + c.line + "\n" + after));
        SyncJournal journal(path);
        EXPECT_EQ(journal.load(), c.readable);
        EXPECT_EQ(journal.synchronisedState(QStringLiteral("/after")).has_value(), c.readable);
    }
    ASSERT_TRUE(testsupport::writeBytes(path, header + R"({"modified":-86400,"op":"agreed","path":"/old","size":7})"
                                                       "\n"));
    SyncJournal old(path);
    ASSERT_TRUE(old.load());
    EXPECT_EQ(old.synchronisedState(QStringLiteral("/old")), (SyncJournal::State{7, -86400}));
}

// A journal that cannot be read leaves nothing agreed on: the store goes back into first use, so that the next
// reconcile merges both sides instead of deleting or overwriting on the strength of an empty journal.
TEST_F(SyncJournalTest, AJournalThatCannotBeReadPutsTheStoreBackIntoFirstUse) {
    store_->clearFirstUse();
    const QString path = SyncJournal::pathForStoreInformation(store_->contextInfoDirectoryPath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(testsupport::writeBytes(path, "{\"version\":2}\ndamaged\n{\"op\":\"clear\"}\n"));
    const std::shared_ptr<SyncJournal> journal = sync_->journalForStore(store_);
    ASSERT_TRUE(journal);
    EXPECT_TRUE(journal->synchronisedPaths().isEmpty());
    EXPECT_TRUE(store_->isInFirstUse());

    // A journal that reads keeps the store as it was.
    store_->clearFirstUse();
    sync_->forgetJournal(store_);
    ASSERT_TRUE(journal->save());
    ASSERT_TRUE(sync_->journalForStore(store_));
    EXPECT_FALSE(store_->isInFirstUse());
}

} // namespace
