/*
 * Checks the backup port the shell calls at unlock, from the due check to the restore sheet. The
 * tests reach the installed port through BackupServices and set its inputs on the shared
 * AutomatedBackupUtil, so both act on one state. Alerts pass through the WindowManager to a
 * recording presenter, whose log is compared with the expected text. These shared instances
 * outlive a test object, which is why the fixture sets them up anew and clears them.
 */
#include "BackupFixture.h"
#include "shell/RecordingPresenter.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/ui/AutomatedBackupServices.h"
#include "shell/logic/WindowManager.h"

#include <QDir>

namespace {

// The shell's backup port as the unlock uses it, with the alerts written down instead of shown.
class AutomatedBackupServicesTest : public BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        WindowManager::setSharedInstance(nullptr);
        WindowManager::sharedInstance().setPresenter(presenter_);
        AutomatedBackupServices::install();
    }
    // Runs before the members and the base fixture are destroyed, so presenter_ still exists while
    // the shared objects that may use it are let go.
    ~AutomatedBackupServicesTest() override {
        BackupServices::setInstance(nullptr);
        WindowManager::setSharedInstance(nullptr);
        AutomatedBackupUtil::resetSharedInstance();
    }
    static AutomatedBackupUtil& util() { return AutomatedBackupUtil::sharedInstance(); }
    // The cast is unchecked: it holds only while the instance put in place by install() is the
    // current one.
    static AutomatedBackupServices& port() {
        return static_cast<AutomatedBackupServices&>(*BackupServices::instance());
    }

    std::shared_ptr<RecordingPresenter> presenter_ = std::make_shared<RecordingPresenter>();
};

TEST_F(AutomatedBackupServicesTest, AnUnusableFolderGoesBackToTheDefaultAtUnlock) {
    const QString fallback = AutomatedBackupUtil::defaultBackupDirectory();
    const QString kept = home_->filePath(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(kept));
    struct Case {
        const char* label;
        bool automatic;
        QString stored;
        QStringList alerts;
        QString after;
    };
    const QString alert = QStringLiteral("alert:Automatic Backup storing location changed[Ok]");
    // The second row shows that the switch silences the alert but does not stop the reset of the
    // folder.
    const std::vector<Case> cases = {
        {"gone, automatic backups on", true, home_->filePath(QStringLiteral("gone")), {alert}, fallback},
        {"gone, automatic backups off", false, home_->filePath(QStringLiteral("gone")), {}, fallback},
        {"a working folder", true, kept, {}, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        presenter_->log.clear();
        util().setIsAutoBackuActivated(c.automatic);
        util().setURLBackupDirectory(c.stored);
        // The last backup was just made: the folder is checked although nothing is due.
        util().setLastTimeBackupStamp(QDateTime::currentDateTime());
        // The call is made for its side effect as well: it returns false in all three rows, yet
        // the folder may be replaced and an alert raised on the way.
        EXPECT_FALSE(port().needBackupToBePerformed());
        EXPECT_EQ(presenter_->log, c.alerts);
        EXPECT_EQ(util().URLBackupDirectory(), c.after);
        if (!c.alerts.isEmpty()) {
            EXPECT_TRUE(presenter_->lastAlert.message.contains(QStringLiteral("\nIt is now stored")));
        }
        WindowManager::sharedInstance().closeAlert();
    }
}

TEST_F(AutomatedBackupServicesTest, TheDueBackupRunsThroughThePort) {
    util().setIsAutoBackuActivated(true);
    util().setLastTimeBackupStamp(QDateTime());
    ASSERT_TRUE(port().needBackupToBePerformed());
    // No password is stored: the backup fails with its reason and the backup stays due.
    std::optional<std::pair<bool, QString>> outcome;
    port().performAutomatedBackup([&outcome](bool ok, const QString& error) { outcome = std::make_pair(ok, error); });
    // Checked without waiting: with no password the completion is called before
    // performAutomatedBackup returns.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->first);
    EXPECT_EQ(outcome->second, QStringLiteral("no backup password"));
    EXPECT_TRUE(port().needBackupToBePerformed());
}

TEST_F(AutomatedBackupServicesTest, AWaitingBackupFileIsOfferedOnceASheetCanShowIt) {
    // Of the four names only two qualify: the text file and the upper-case extension are passed
    // over. "a.qvbu" is expected although "b.qvbx" was written before it, so the order of writing
    // does not decide.
    const QDir waiting(EncFileManagement::dirTempImported());
    for (const char* name : {"notes.txt", "b.qvbx", "a.qvbu", "c.QVBX"})
        ASSERT_TRUE(testsupport::writeBytes(waiting.filePath(QString::fromUtf8(name)), "backup"));
    port().setRestoreSheetOpener({}); // the installed port opens the restore sheet; here none can show it
    EXPECT_TRUE(port().pendingRestoreFile().isEmpty()) << "without a restore sheet the file keeps waiting";

    QStringList opened;
    port().setRestoreSheetOpener([&opened](const QString& file) { opened << file; });
    const QString pending = port().pendingRestoreFile();
    EXPECT_EQ(pending, waiting.filePath(QStringLiteral("a.qvbu")));
    port().showRestoreSheet(pending);
    EXPECT_EQ(opened, QStringList{pending});
}

} // namespace
