#include "BackupFixture.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/BackupFileInfo.h"
#include "store/util/DateUtilities.h"

#include <QDir>
#include <QFileInfo>

namespace {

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
    void setNow(const QDateTime& when) {
        util().setClock([when] { return when; });
    }
    [[nodiscard]] QStringList folderFiles() const {
        QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    void put(const QString& name) { ASSERT_TRUE(testsupport::writeBytes(QDir(folder_).filePath(name), "backup")); }

    QString folder_;
};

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
    util().setLastTimeBackupStamp(QDateTime());
    setNow(now);
    EXPECT_EQ(util().localizedDescriptionOfNextBackupDate(), DateUtilities::longFormatDayOnly(now));
}

TEST_F(AutomatedBackupTest, ItemCountsComeFromTheFileName) {
    struct Case {
        const char* name;
        int items;
    };
    for (const Case& c : {Case{"2015-03-01_10-20-30_(42_items).qvbx", 42}, Case{"notes_items.qvbx", 0},
                          Case{"plain.qvbx", 0}, Case{"2015-03-01 10-20-30_(7_items).qvis", 7}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackupFileInfo::itemCountInFileName(QString::fromUtf8(c.name)), c.items);
    }
    for (const char* name : {"a_(3_items).qvbx", "b.qvbu", "c.qvbk", "d.qvbz", "X.QVBX", "e.qvis", ".hidden.qvbx"})
        put(QString::fromUtf8(name));
    QStringList listed;
    for (const BackupFileInfo& row : BackupFileInfo::allBackupFileInfo(folder_)) {
        listed << row.filename;
        EXPECT_EQ(row.action, QStringLiteral("restore"));
    }
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("a_(3_items).qvbx"), QStringLiteral("b.qvbu"),
                                   QStringLiteral("c.qvbk"), QStringLiteral("d.qvbz")}));
    EXPECT_EQ(BackupFileInfo::fileInfoWithURL(QDir(folder_).filePath(QStringLiteral("a_(3_items).qvbx"))).nbrItems, 3);
}

TEST_F(AutomatedBackupTest, PruningKeepsTheNewestAutomaticBackupsAndAnythingElse) {
    QStringList automatic;
    for (int day = 1; day <= 12; ++day)
        automatic << QStringLiteral("2015-03-%1_10-20-30_(5_items).qvbx").arg(day, 2, 10, QLatin1Char('0'));
    const QStringList foreign = {QStringLiteral("notes.qvbx"), QStringLiteral("manual backup.qvbx"),
                                 QStringLiteral("2015-03-01_10-20-30_(5_items).qvbz"),
                                 QStringLiteral("2015-03-01_10-20-30_(5_items).qvbx.bak"),
                                 QStringLiteral("2015-3-1_10-20-30_(5_items).qvbx")};
    for (const QString& name : automatic + foreign)
        put(name);

    util().setMaxNbBackupFile(0);
    util().cleanOldBackupIfNecessary();
    EXPECT_EQ(folderFiles().size(), automatic.size() + foreign.size());

    util().setMaxNbBackupFile(10);
    util().cleanOldBackupIfNecessary();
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
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    setNow(now);

    std::optional<std::pair<bool, QString>> outcome;
    util().performAutomatedBackupIfNecessaryWithCompletion(
        [&outcome](bool success, const QString& error) { outcome = std::make_pair(success, error); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->first);
    EXPECT_EQ(outcome->second, QStringLiteral("no backup password"));
    EXPECT_EQ(folderFiles().size(), 12) << "a failed backup prunes nothing";

    util().setBackupPassword(QStringLiteral("automatic password"));
    EXPECT_NE(UserDefaults::sharedInstance().dataForKey(QStringLiteral("backupPassword")),
              QByteArray("automatic password"));
    EXPECT_EQ(util().backupPassword(), QStringLiteral("automatic password"));
    outcome.reset();
    util().performAutomatedBackupIfNecessaryWithCompletion(
        [&outcome](bool success, const QString& error) { outcome = std::make_pair(success, error); });
    ASSERT_TRUE(testsupport::waitUntil([&outcome] { return outcome.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(outcome->first) << outcome->second.toStdString();
    const QStringList files = folderFiles();
    ASSERT_EQ(files.size(), 10);
    EXPECT_EQ(files.last(), util().lastBackupFileName());
    EXPECT_TRUE(files.last().endsWith(QStringLiteral("_(1_items).qvbx")));
    EXPECT_EQ(files.first(), QStringLiteral("2015-03-04_10-20-30_(5_items).qvbx"));
    EXPECT_EQ(util().lastTimeBackupStamp(), now);
    EXPECT_TRUE(QDir(EncFileManagement::dirBackup()).isEmpty(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_FALSE(util().needBackupToBePerformed());
}

} // namespace
