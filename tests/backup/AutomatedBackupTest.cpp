/*
 * Exercises the automatic backup engine against a real folder in a temporary home: when a backup
 * is due, how it is published, which old files are pruned, and what the settings store and
 * announce. The tests set the shared AutomatedBackupUtil, run one operation, then compare the
 * folder's file names and contents with what was there before. A backup that gets as far as
 * writing ends later, so those tests wait for the completion to fill an optional outcome. Settings
 * persist between the steps of a test, so the rows of a table set what they depend on.
 */
#include "BackupFixture.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/BackupFileInfo.h"
#include "backup/FilePublish.h"
#include "store/files/FileStructure.h"
#include "store/util/DateUtilities.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <cerrno>

#include <sys/stat.h>

namespace {

// Gives the tests an existing backup folder of their own, already stored as the setting, so
// nothing is written to the default one.
class AutomatedBackupTest : public BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        folder_ = home_->filePath(QStringLiteral("backups"));
        ASSERT_TRUE(QDir().mkpath(folder_));
        util().setURLBackupDirectory(folder_);
    }
    ~AutomatedBackupTest() override { AutomatedBackupUtil::resetSharedInstance(); }
    static AutomatedBackupUtil& util() { return AutomatedBackupUtil::sharedInstance(); }
    // The date is captured by value, so the clock stands still until setNow is called again and
    // stays valid after the caller's variable is gone.
    void setNow(const QDateTime& when) {
        util().setClock([when] { return when; });
    }
    // Hidden files are included so that a partial file under a dotted name would show up. Sorting
    // by name also sorts dated backups by age, which lets tests take first() as the oldest and
    // last() as the newest.
    [[nodiscard]] QStringList folderFiles() const {
        QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    // The filter matches ".qvbx" anywhere in the name, so an archive with a further suffix is
    // found too.
    static QStringList backupsLeftInTemporaryFolder() {
        return QDir(EncFileManagement::dirBackup())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
            .filter(QStringLiteral(".qvbx"));
    }
    // ASSERT_TRUE leaves only this helper when the write fails; the calling test is marked as
    // failed but goes on.
    void put(const QString& name) { ASSERT_TRUE(testsupport::writeBytes(QDir(folder_).filePath(name), "backup")); }

    QString folder_;
};

// Whole days are counted from the time of the last backup, not from midnight: 5 January 12:00 plus
// 30 days is 4 February 12:00, so 11:59:59 that day is still too early. With no last backup, only
// the daily frequency is due at once.
TEST_F(AutomatedBackupTest, ABackupIsDueAfterWholeDays) {
    const QDateTime last(QDate(2025, 1, 5), QTime(12, 0));
    struct Case {
        const char* label;
        bool on;
        int frequency;
        QDateTime lastDate;
        QDateTime now;
        bool due;
    };
    // The last row uses 3 days, which no menu offers: a stored value outside the menu is still
    // counted as it stands, and exactly 3 days have passed.
    const QDateTime now(QDate(2025, 3, 1), QTime(9, 30));
    const std::vector<Case> cases = {
        {"one second before 30 whole days", true, 30, last, QDateTime(QDate(2025, 2, 4), QTime(11, 59, 59)), false},
        {"30 whole days", true, 30, last, QDateTime(QDate(2025, 2, 4), QTime(12, 0)), true},
        {"switched off", false, 1, last, now, false},
        {"never backed up, daily", true, 1, QDateTime(), now, true},
        {"never backed up, weekly", true, 7, QDateTime(), now, false},
        {"never backed up, every 14 days", true, 14, QDateTime(), now, false},
        {"never backed up, monthly", true, 30, QDateTime(), now, false},
        {"never backed up, every 90 days", true, 90, QDateTime(), now, false},
        {"never backed up, every 180 days", true, 180, QDateTime(), now, false},
        {"a frequency outside the menu", true, 3, now.addDays(-3), now, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        util().setIsAutoBackuActivated(c.on);
        util().setBackupFrequency(c.frequency);
        util().setLastTimeBackupStamp(c.lastDate);
        setNow(c.now);
        EXPECT_EQ(util().needBackupToBePerformed(), c.due);
    }
    // The switch and the frequency of 3 are left from the last row. Without a last backup the text
    // for the next one names the clock's own day.
    util().setLastTimeBackupStamp(QDateTime());
    setNow(now);
    EXPECT_EQ(util().localizedDescriptionOfNextBackupDate(), DateUtilities::longFormatDayOnly(now));
}

TEST_F(AutomatedBackupTest, ItemCountsComeFromTheFileName) {
    struct Case {
        const char* name;
        int items;
    };
    // The number is read from the "(N_items)" part alone: "notes_items" has no number and gives 0,
    // while a ".qvis" name with a space in its date still gives 7.
    for (const Case& c : {Case{"2015-03-01_10-20-30_(42_items).qvbx", 42}, Case{"notes_items.qvbx", 0},
                          Case{"plain.qvbx", 0}, Case{"2015-03-01 10-20-30_(7_items).qvis", 7}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackupFileInfo::itemCountInFileName(QString::fromUtf8(c.name)), c.items);
    }
    // Seven files go in and four come back: the upper-case extension, the ".qvis" file and the
    // hidden one are not listed as backups.
    for (const char* name : {"a_(3_items).qvbx", "b.qvbu", "c.qvbk", "d.qvbz", "X.QVBX", "e.qvis", ".hidden.qvbx"})
        put(QString::fromUtf8(name));
    QStringList listed;
    for (const BackupFileInfo& row : BackupFileInfo::allBackupFileInfo(folder_)) {
        listed << row.filename;
        EXPECT_EQ(row.action, QStringLiteral("restore"));
    }
    // Sorted here because the test does not depend on the order in which the listing returns its
    // rows.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("a_(3_items).qvbx"), QStringLiteral("b.qvbu"),
                                   QStringLiteral("c.qvbk"), QStringLiteral("d.qvbz")}));
    EXPECT_EQ(BackupFileInfo::fileInfoWithURL(QDir(folder_).filePath(QStringLiteral("a_(3_items).qvbx"))).nbrItems, 3);
}

TEST_F(AutomatedBackupTest, PruningKeepsTheNewestAutomaticBackupsAndAnythingElse) {
    QStringList automatic;
    // The day is padded to two digits, "01" to "12", so the order of the names is the order of the
    // dates and the list starts with the oldest.
    for (int day = 1; day <= 12; ++day)
        automatic << QStringLiteral("2015-03-%1_10-20-30_(5_items).qvbx").arg(day, 2, 10, QLatin1Char('0'));
    // Each of these misses the automatic name by one trait: no date, another extension, an added
    // suffix, or a month and day of one digit. Such files are neither deleted nor counted towards
    // the limit.
    const QStringList foreign = {QStringLiteral("notes.qvbx"), QStringLiteral("manual backup.qvbx"),
                                 QStringLiteral("2015-03-01_10-20-30_(5_items).qvbz"),
                                 QStringLiteral("2015-03-01_10-20-30_(5_items).qvbx.bak"),
                                 QStringLiteral("2015-3-1_10-20-30_(5_items).qvbx")};
    for (const QString& name : automatic + foreign)
        put(name);

    // Zero means no limit, so all 17 files stay.
    util().setMaxNbBackupFile(0);
    util().cleanOldBackupIfNecessary();
    EXPECT_EQ(folderFiles().size(), automatic.size() + foreign.size());

    util().setMaxNbBackupFile(10);
    util().cleanOldBackupIfNecessary();
    // Of twelve automatic backups ten are kept, so the two oldest, days 01 and 02, go. The five
    // foreign files remain beside them, 15 in all.
    QStringList expected = automatic.mid(2) + foreign;
    expected.sort();
    EXPECT_EQ(folderFiles(), expected);
}

TEST_F(AutomatedBackupTest, ADueBackupIsPublishedInTheFolderThenOldOnesArePruned) {
    makeCommittedItem(makeCategory(QStringLiteral("Bank")), QStringLiteral("secret"));
    for (int day = 1; day <= 12; ++day)
        put(QStringLiteral("2015-03-%1_10-20-30_(5_items).qvbx").arg(day, 2, 10, QLatin1Char('0')));
    util().setIsAutoBackuActivated(true);
    util().setMaxNbBackupFile(10);
    // Cut to whole seconds because the stored stamp is later compared with this value for
    // equality, and milliseconds could make that differ.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    setNow(now);

    std::optional<std::pair<bool, QString>> outcome;
    util().performAutomatedBackupIfNecessaryWithCompletion(
        [&outcome](bool success, const QString& error) { outcome = std::make_pair(success, error); });
    // The missing password is reported before the call returns, so no wait is needed here, unlike
    // for the run below that writes an archive.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->first);
    EXPECT_EQ(outcome->second, QStringLiteral("no backup password"));
    EXPECT_EQ(folderFiles().size(), 12) << "a failed backup prunes nothing";

    util().setBackupPassword(QStringLiteral("automatic password"));
    // Reads the raw setting: what is stored must differ from the typed password, while the getter
    // gives the typed one back.
    EXPECT_NE(UserDefaults::sharedInstance().dataForKey(QStringLiteral("backupPassword")),
              QByteArray("automatic password"));
    EXPECT_EQ(util().backupPassword(), QStringLiteral("automatic password"));
    // Without the reset the wait below would end at once on the result of the failed run.
    outcome.reset();
    util().performAutomatedBackupIfNecessaryWithCompletion(
        [&outcome](bool success, const QString& error) { outcome = std::make_pair(success, error); });
    ASSERT_TRUE(testsupport::waitUntil([&outcome] { return outcome.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(outcome->first) << outcome->second.toStdString();
    const QStringList files = folderFiles();
    // Twelve old files and the new one make 13; with a limit of 10 the days 01 to 03 are pruned
    // and 04 becomes the first. The new file counts towards the limit, so publishing has to come
    // before pruning.
    ASSERT_EQ(files.size(), 10);
    EXPECT_EQ(files.last(), util().lastBackupFileName());
    EXPECT_TRUE(files.last().endsWith(QStringLiteral("_(1_items).qvbx")));
    EXPECT_EQ(files.first(), QStringLiteral("2015-03-04_10-20-30_(5_items).qvbx"));
    struct stat published {};
    ASSERT_EQ(::stat(QFile::encodeName(QDir(folder_).filePath(files.last())).constData(), &published), 0);
    // The mask keeps the permission bits together with the set-id and sticky bits, so none of
    // those may be set either.
    EXPECT_EQ(published.st_mode & 07777, 0600u) << "the backup holds the whole safe: its owner alone reads it";
    EXPECT_EQ(util().lastTimeBackupStamp(), now);
    EXPECT_TRUE(QDir(EncFileManagement::dirBackup()).isEmpty(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot));
    // The stamp now equals the fixed clock, so zero days have passed.
    EXPECT_FALSE(util().needBackupToBePerformed());
}

TEST_F(AutomatedBackupTest, MenuRowsAndTheirPositions) {
    QStringList days;
    QStringList texts;
    for (const QVariant& row : AutomatedBackupUtil::backupFrequencyAvailable()) {
        days << row.toMap().value(QStringLiteral("time")).toString();
        texts << row.toMap().value(QStringLiteral("description")).toString();
    }
    EXPECT_EQ(days, (QStringList{"1", "7", "14", "30", "90", "180"}));
    EXPECT_EQ(texts, (QStringList{"1 day", "1 week", "2 weeks", "1 month", "3 months", "6 months"}));
    QStringList counts;
    for (const QVariant& row : AutomatedBackupUtil::maxNbBackupFileAvailable())
        counts << row.toMap().value(QStringLiteral("time")).toString();
    // The last row, "0", is the choice that keeps every backup.
    EXPECT_EQ(counts, (QStringList{"10", "50", "100", "0"}));

    struct Case {
        const char* label;
        int stored;
        int index;
    };
    // A stored 3 matches no row and is shown at position 0, but the stored value is not corrected
    // to the 1 of that row.
    for (const Case& c : {Case{"first row", 1, 0}, Case{"last row", 180, 5}, Case{"outside the menu", 3, 0}}) {
        SCOPED_TRACE(c.label);
        util().setBackupFrequency(c.stored);
        EXPECT_EQ(util().backupFrequencyIndex(), c.index);
    }
    EXPECT_EQ(util().backupFrequency(), 3) << "reading the position changes nothing";
    util().setBackupFrequencyIndex(3);
    EXPECT_EQ(util().backupFrequency(), 30);
    // These are the nearest indexes on either side of the valid 0 to 5; both are ignored and the
    // 30 set before stays.
    for (const int outside : {-1, 6})
        util().setBackupFrequencyIndex(outside);
    EXPECT_EQ(util().backupFrequency(), 30);

    EXPECT_EQ(util().maxNbBackupFileIndex(), 3) << "nothing stored keeps all";
    util().setMaxNbBackupFileIndex(1);
    EXPECT_EQ(util().maxNbBackupFile(), 50);
    EXPECT_EQ(util().maxNbBackupFileIndex(), 1);
    // There are four rows, so 4 is the first index past the end and the 50 chosen before stays.
    util().setMaxNbBackupFileIndex(4);
    EXPECT_EQ(util().maxNbBackupFile(), 50);
}

TEST_F(AutomatedBackupTest, SettersAnnounceWhatTheyChange) {
    const char* folder = SIGNAL(URLBackupDirectoryChanged());
    const char* stamp = SIGNAL(lastTimeBackupStampChanged());
    const char* lastText = SIGNAL(localizedDescriptionOfLastBackupDateChanged());
    const char* nextText = SIGNAL(localizedDescriptionOfNextBackupDateChanged());
    const char* password = SIGNAL(backupPasswordChanged());
    const char* activated = SIGNAL(isAutoBackuActivatedChanged());
    // The position in this list ties a signal to its spy below.
    const std::vector<const char*> all = {folder, stamp, lastText, nextText, password, activated};
    struct Case {
        const char* label;
        std::function<void()> change;
        std::vector<const char*> announced;
    };
    // The first row stores the folder that SetUp has already stored and still expects a signal:
    // the setter announces without comparing. The empty password is the opposite case, a call that
    // announces nothing. A change of frequency moves only the text for the next date, while a new
    // stamp moves both texts.
    const std::vector<Case> cases = {
        {"folder", [this] { util().setURLBackupDirectory(folder_); }, {folder}},
        {"last date", [] { util().setLastTimeBackupStamp(QDateTime::currentDateTime()); }, {stamp, lastText, nextText}},
        {"last date forgotten", [] { util().setLastTimeBackupStamp(QDateTime()); }, {stamp, lastText, nextText}},
        {"frequency", [] { util().setBackupFrequency(7); }, {nextText}},
        {"password", [] { util().setBackupPassword(QStringLiteral("pass")); }, {password}},
        {"empty password", [] { util().setBackupPassword(QString()); }, {}},
        {"switch", [] { util().setIsAutoBackuActivated(true); }, {activated}},
        {"files to keep", [] { util().setMaxNbBackupFile(50); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // New spies for each row start counting from zero. They are held by pointer because a
        // QSignalSpy is a QObject and can't be copied into a vector.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const char* signal : all)
            spies.push_back(std::make_unique<QSignalSpy>(&util(), signal));
        c.change();
        for (size_t i = 0; i < all.size(); ++i) {
            // This compares pointers, not text. It works because the rows hold the very pointers
            // that stand in the list of all signals.
            const bool expected = std::find(c.announced.begin(), c.announced.end(), all[i]) != c.announced.end();
            // Exact counts catch a signal sent twice as well as one sent for a property that did
            // not change.
            EXPECT_EQ(spies[i]->count(), expected ? 1 : 0) << all[i];
        }
    }
}

// The return value tells whether a stored folder had to be given up. With nothing stored it is
// false although the setting then reads as the default, so callers can tell a real loss from a
// first use.
TEST_F(AutomatedBackupTest, AFolderIsResetOnlyWhenItCannotBeUsed) {
    const QString fallback = AutomatedBackupUtil::defaultBackupDirectory();
    const QString file = home_->filePath(QStringLiteral("a file"));
    // The path exists but is not a directory, so existence alone is not enough to keep it.
    ASSERT_TRUE(testsupport::writeBytes(file, "x"));
    struct Case {
        const char* label;
        QString stored;
        bool reset;
        QString after;
    };
    const std::vector<Case> cases = {
        {"a working folder elsewhere", folder_, false, folder_},
        {"the default folder", fallback, false, fallback},
        {"nothing stored yet", QString(), false, fallback},
        {"a folder that is gone", home_->filePath(QStringLiteral("gone")), true, fallback},
        {"a file", file, true, fallback},
        {"a relative path", QStringLiteral("backups"), true, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An empty entry stands for a missing key, so the key is removed instead of storing an
        // empty path.
        if (c.stored.isEmpty())
            UserDefaults::sharedInstance().removeObjectForKey(QStringLiteral("backupDirectory"));
        else
            util().setURLBackupDirectory(c.stored);
        EXPECT_EQ(util().resetBackupDirectoryIfUnusable(), c.reset);
        // Read from the settings directly, so the check covers what is stored and not just what
        // the getter would answer.
        EXPECT_EQ(UserDefaults::sharedInstance().stringForKey(QStringLiteral("backupDirectory")), c.after);
    }
}

TEST_F(AutomatedBackupTest, ABackupWhoseNameIsTakenIsNotPublished) {
    makeCommittedItem(makeCategory(QStringLiteral("Bank")), QStringLiteral("secret"));
    util().setBackupPassword(QStringLiteral("automatic password"));
    // The name carries the second the backup is written in: every name of the next minute is taken already.
    const QDateTime start = QDateTime::currentDateTime();
    // The names carry a count of 1 because the store holds one item; another count would give
    // other names and no clash. Sixty seconds also outlast the thirty-second wait below.
    for (int second = 0; second < 60; ++second)
        put(ImportExportUtil::backupFileName(start.addSecs(second), 1));
    const QStringList before = folderFiles();

    std::optional<std::pair<bool, QString>> outcome;
    util().performAutomatedBackupWithCompletion(
        [&outcome](bool success, const QString& error) { outcome = std::make_pair(success, error); });
    ASSERT_TRUE(testsupport::waitUntil([&outcome] { return outcome.has_value(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(outcome->first);
    EXPECT_TRUE(
        outcome->second.startsWith(QStringLiteral("Cannot save backup because a file already exist at URL ") + folder_))
        << outcome->second.toStdString();
    EXPECT_EQ(folderFiles(), before) << "no partial file is left";
    // Equal names would not reveal an overwritten file, so the contents are compared too.
    for (const QString& name : before)
        EXPECT_EQ(backuptest::fileBytes(QDir(folder_).filePath(name)), QByteArray("backup"))
            << "replaced: " << name.toStdString();
    // The stamp stays unset after a failure; a valid one would count this attempt as a backup
    // made.
    EXPECT_FALSE(util().lastTimeBackupStamp().isValid());
    EXPECT_TRUE(backupsLeftInTemporaryFolder().isEmpty());
}

// A rename that fails at publishing (a full disk): nothing under the new name, the older backups as they were,
// and the archive is not left behind in the temporary folder.
TEST_F(AutomatedBackupTest, APublishThatFailsLeavesNothingAndKeepsTheOlderBackups) {
    makeCommittedItem(makeCategory(QStringLiteral("Bank")), QStringLiteral("secret"));
    util().setBackupPassword(QStringLiteral("automatic password"));
    put(QStringLiteral("2020-01-01_10-00-00_(1_items).qvbx"));
    const QStringList before = folderFiles();
    FilePublish::setRenameForTesting([](const QByteArray&, const QByteArray&, bool) { return ENOSPC; });
    std::optional<std::pair<bool, QString>> outcome;
    util().performAutomatedBackupWithCompletion(
        [&outcome](bool success, const QString& error) { outcome = std::make_pair(success, error); });
    const bool ended = testsupport::waitUntil([&outcome] { return outcome.has_value(); }, std::chrono::seconds(30));
    // Removed before the assertions, because a failed ASSERT returns from the test and the
    // replaced rename would stay in force for the tests that follow.
    FilePublish::setRenameForTesting(nullptr);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(outcome->first);
    EXPECT_EQ(folderFiles(), before);
    EXPECT_EQ(backuptest::fileBytes(QDir(folder_).filePath(before.first())), QByteArray("backup"));
    EXPECT_TRUE(backupsLeftInTemporaryFolder().isEmpty());
    EXPECT_FALSE(util().lastTimeBackupStamp().isValid());
}

// An automatic backup is never one a restore refuses: what could not come back is left out and the user is told
// which; a safe of which nothing could come back is not backed up, and the reason is the one given.
TEST_F(AutomatedBackupTest, WhatCannotBeRestoredIsLeftOutAndTold) {
    util().setBackupPassword(QStringLiteral("automatic password"));
    const CatICPtr work = makeCategory(QStringLiteral("Work"));
    makeCommittedItem(work, QStringLiteral("secret"));
    const QString workInfo =
        FileStructure::URLForCategoryDir(work->catID().value(), local_->contextRootDirectoryPath()) +
        QStringLiteral("/category-info.plist");
    // The category's record and item stay in the store; only the description file is gone, which
    // is enough to make the category impossible to restore.
    ASSERT_TRUE(QFile::remove(workInfo));
    const QString leftOut = QStringLiteral("the category \"Work\" (with its item) has lost its description file");

    // The order matters: both rounds use the same store, first with the damaged category alone,
    // then with "Bank" added beside it.
    for (const bool healthyToo : {false, true}) {
        SCOPED_TRACE(healthyToo ? "beside a healthy category" : "alone");
        if (healthyToo)
            makeCommittedItem(makeCategory(QStringLiteral("Bank")), QStringLiteral("secret"));
        std::optional<std::pair<bool, QString>> outcome;
        util().performAutomatedBackupWithCompletion(
            [&outcome](bool success, const QString& error) { outcome = std::make_pair(success, error); });
        ASSERT_TRUE(testsupport::waitUntil([&outcome] { return outcome.has_value(); }, std::chrono::seconds(30)));
        if (!healthyToo) {
            // With nothing left to back up, the reason comes through the completion alone: no file
            // is published and no warning is shown.
            EXPECT_FALSE(outcome->first);
            EXPECT_TRUE(outcome->second.contains(leftOut)) << outcome->second.toStdString();
            EXPECT_TRUE(folderFiles().isEmpty());
            EXPECT_TRUE(alerts_->warnings().isEmpty());
            continue;
        }
        ASSERT_TRUE(outcome->first) << outcome->second.toStdString();
        const QStringList files = folderFiles();
        ASSERT_EQ(files.size(), 1);
        // The first round showed no warning, so this single one belongs to the backup that
        // succeeded with a part left out.
        ASSERT_EQ(alerts_->warnings().size(), 1);
        EXPECT_TRUE(alerts_->warnings().first().contains(leftOut)) << alerts_->warnings().first().toStdString();
        // Restoring the published file proves that it is accepted. One category record comes back,
        // since of the two in the store "Work" was left out.
        backuptest::Outcome read;
        const ImportExportResult restored =
            restore(QDir(folder_).filePath(files.first()), QStringLiteral("automatic password"), read);
        EXPECT_TRUE(restored.success) << restored.error.toStdString();
        EXPECT_EQ(importedRecords(QStringLiteral("CATEGORY")).size(), 1);
    }
}

TEST_F(AutomatedBackupTest, PopUpRowsComeFromThePeriodTablesAndLookUpsStayInsideThem) {
    const QVariantList rows = AutomatedBackupUtil::backupFrequencyAvailable();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.first().toMap().value(QStringLiteral("description")).toString(), QStringLiteral("1 day"));
    EXPECT_EQ(rows.last().toMap().value(QStringLiteral("time")).toString(), QStringLiteral("180"));
    util().setBackupFrequencyIndex(2);
    EXPECT_EQ(util().backupFrequency(), 14);
    EXPECT_EQ(util().backupFrequencyIndex(), 2);
    // Both setters check the index against their table before reading it, so a position from
    // outside leaves the setting as it was.
    for (const int outside : {6, -1}) {
        util().setBackupFrequencyIndex(outside);
        EXPECT_EQ(util().backupFrequency(), 14) << "an index outside the rows changes nothing";
    }
    util().setBackupFrequency(3); // a value no row has shows as the first row
    EXPECT_EQ(util().backupFrequencyIndex(), 0);
    // Row 3 holds 0, the value that keeps all files, so here a position and its value must not be
    // confused.
    util().setMaxNbBackupFileIndex(3);
    EXPECT_EQ(util().maxNbBackupFile(), 0);
    EXPECT_EQ(util().maxNbBackupFileIndex(), 3);
    util().setMaxNbBackupFileIndex(4);
    EXPECT_EQ(util().maxNbBackupFile(), 0);
}

} // namespace
