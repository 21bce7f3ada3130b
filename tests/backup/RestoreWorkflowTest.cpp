/*
 * Drives a RestoreWorkflow through its Open and Import steps on fixture backups and checks what
 * the user is told and what changes on disk and in the store. A test sets the url and password,
 * calls open(), lets settle() run the event loop until the workflow is idle, then reads step(),
 * the signal spies and the recorded alerts. A failure is told either by the failed signal or by an
 * alert, and the tests check which. The last test calls ImportExportUtil directly.
 */
#include "BackupFixture.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/RestoreWorkflow.h"
#include "model/services/ModelServicesProvider.h"

#include <QSignalSpy>

using backuptest::fileBytes;

namespace {

// The values of tests/fixtures/backup/make_backup_fixtures.py.
const QString kFixturePassword = QStringLiteral("fixture backup 2024");
// The device whose data key comes with the fixture backup; looking it up in DataKeyFactory shows
// whether that key has been loaded.
const QString kFixtureDevice = QStringLiteral("6F9A2C41-7B3E-4D58-A1C9-2E8F0B7D4A63");

class RestoreWorkflowTest : public BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        ModelServicesProvider::install();
    }
    // googletest runs this after TearDown and before the base destructor, so the services are
    // uninstalled while the base fixture's members still exist. The reset drops the shared
    // instance that one test gives a stored password.
    ~RestoreWorkflowTest() override {
        ModelServicesProvider::uninstall();
        AutomatedBackupUtil::resetSharedInstance();
    }
    // Waits until the running step has ended.
    static bool settle(RestoreWorkflow& workflow) {
        // Events are handled for 150 ms before the first look at isBusy(), so work already queued
        // gets a turn even if the workflow reads idle. The result is false if it is still busy
        // after a further 30 seconds.
        testsupport::processEventsFor(std::chrono::milliseconds(150));
        return testsupport::waitUntil([&workflow] { return !workflow.isBusy(); }, std::chrono::seconds(30));
    }
};

// A backup the engine refuses for a reason of its own: that one alert, and not the key message on top of it.
TEST_F(RestoreWorkflowTest, ARefusedBackupShowsTheEnginesReasonOnce) {
    RestoreWorkflow workflow;
    QSignalSpy failures(&workflow, &RestoreWorkflow::failed);
    workflow.setUrl(fixture(QStringLiteral("hostile/unreadable-item.qvbx")));
    workflow.setPassword(kFixturePassword);
    workflow.open();
    ASSERT_TRUE(settle(workflow));
    EXPECT_EQ(workflow.step(), RestoreWorkflow::Step::Open);
    // The key message travels by the failed signal, so no signal and exactly one alert means the
    // user reads a single reason.
    EXPECT_EQ(failures.size(), 0);
    ASSERT_EQ(alerts_->messages().size(), 1);
    EXPECT_EQ(alerts_->messages().first(),
              QStringLiteral("An item in the category \"Travel\" has a damaged description file, so nothing was "
                             "restored."));
}

TEST_F(RestoreWorkflowTest, OpenNeedsAFileAndAKey) {
    RestoreWorkflow workflow;
    EXPECT_FALSE(workflow.canOpen());
    EXPECT_FALSE(workflow.isPasswordFieldEnabled());
    EXPECT_TRUE(workflow.fileTitle().isEmpty());
    workflow.setUrl(fixture(QStringLiteral("backup.qvbx")));
    EXPECT_TRUE(workflow.isPasswordFieldEnabled());
    EXPECT_FALSE(workflow.canOpen());
    EXPECT_EQ(workflow.fileTitle(), QStringLiteral("backup.qvbx"));
    EXPECT_TRUE(workflow.fileInfo().contains(QStringLiteral(" - ")));
    // One character is enough: canOpen() asks for a key to be present, and open() finds out
    // whether it fits.
    workflow.setPassword(QStringLiteral("x"));
    EXPECT_TRUE(workflow.canOpen());
}

TEST_F(RestoreWorkflowTest, KeysWaitForAppendAndAWrongKeyIsTold) {
    const QByteArray keysBefore = fileBytes(EncFileManagement::fileAppKeys());
    RestoreWorkflow workflow;
    QSignalSpy failures(&workflow, &RestoreWorkflow::failed);
    QSignalSpy restored(&workflow, &RestoreWorkflow::restored);
    workflow.setUrl(fixture(QStringLiteral("backup.qvbx")));

    workflow.setPassword(QStringLiteral("not it"));
    workflow.open();
    // The workflow turns busy inside open() itself, before any event is processed, so settle()
    // cannot take a step not yet begun for one that has ended.
    EXPECT_TRUE(workflow.isBusy());
    ASSERT_TRUE(settle(workflow));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().at(0).toString(), QStringLiteral("The Encryption Key is invalid."));
    EXPECT_EQ(workflow.step(), RestoreWorkflow::Step::Open);

    // The same workflow goes on: a wrong key leaves the file chosen, so the second open() needs
    // only a new password.
    workflow.setPassword(kFixturePassword);
    workflow.open();
    ASSERT_TRUE(settle(workflow));
    ASSERT_EQ(workflow.step(), RestoreWorkflow::Step::Import);
    EXPECT_EQ(workflow.backupContents(), QStringLiteral("Your backup contains:\n• 1 category\n• 2 cards"));
    // Opened, not yet chosen: no keys file changed and the backup's key is not loaded.
    EXPECT_EQ(fileBytes(EncFileManagement::fileAppKeys()), keysBefore);
    EXPECT_FALSE(DataKeyFactory::sharedInstance().getDataKeyForDevice(kFixtureDevice));

    workflow.import(RestoreWorkflow::Mode::Append);
    ASSERT_TRUE(settle(workflow));
    // The failure from the wrong key is still in the spy, so a printed count above 1 means the
    // import failed as well.
    ASSERT_EQ(restored.size(), 1) << failures.size();
    EXPECT_EQ(restored.first().at(0).toString(), QStringLiteral("Your collection of items has been restored"));
    EXPECT_TRUE(DataKeyFactory::sharedInstance().getDataKeyForDevice(kFixtureDevice));
    EXPECT_EQ(ContextManagement::categoryCountInManagedContext(moc_), 1);
    EXPECT_EQ(ContextManagement::itemCountInManagedContext(moc_), 2);
}

TEST_F(RestoreWorkflowTest, CancelAfterOpeningChangesNothing) {
    const QByteArray keysBefore = fileBytes(EncFileManagement::fileAppKeys());
    // A leftover the workflow did not put there. The folder must be empty after cancel(), so this
    // file has to go too.
    ASSERT_TRUE(testsupport::writeBytes(EncFileManagement::dirTempImported() + QStringLiteral("/waiting.qvbx"), "x"));
    RestoreWorkflow workflow;
    workflow.setUrl(fixture(QStringLiteral("backup.qvbx")));
    workflow.setPassword(kFixturePassword);
    workflow.open();
    ASSERT_TRUE(settle(workflow));
    ASSERT_EQ(workflow.step(), RestoreWorkflow::Step::Import);
    workflow.cancel();
    EXPECT_EQ(fileBytes(EncFileManagement::fileAppKeys()), keysBefore);
    EXPECT_EQ(ContextManagement::categoryCountInManagedContext(moc_), 0);
    EXPECT_TRUE(QDir(EncFileManagement::dirTempImported()).isEmpty());
}

TEST_F(RestoreWorkflowTest, AnAutomaticBackupOpensWithTheStoredPasswordByItself) {
    AutomatedBackupUtil::sharedInstance().setBackupPassword(kFixturePassword);
    RestoreWorkflow workflow;
    // The flag is set before the file because, with it on, setUrl() itself starts opening with the
    // stored password; that is why the workflow is busy without a call to open().
    workflow.setAutomaticBackup(true);
    workflow.setUrl(fixture(QStringLiteral("backup.qvbx")));
    EXPECT_TRUE(workflow.isBusy());
    ASSERT_TRUE(settle(workflow));
    EXPECT_EQ(workflow.step(), RestoreWorkflow::Step::Import);

    // Under another stored password the sheet says the key has changed, and an older key can be typed.
    AutomatedBackupUtil::sharedInstance().setBackupPassword(QStringLiteral("newer password"));
    RestoreWorkflow second;
    QSignalSpy failures(&second, &RestoreWorkflow::failed);
    second.setAutomaticBackup(true);
    second.setUrl(fixture(QStringLiteral("backup.qvbx")));
    ASSERT_TRUE(settle(second));
    ASSERT_EQ(failures.size(), 1);
    // A key that does not fit reads "is invalid" when typed and "has changed" when it was the
    // stored one.
    EXPECT_EQ(failures.first().at(0).toString(), QStringLiteral("The Encryption Key has changed."));
    EXPECT_TRUE(second.isPasswordFieldEnabled());
}

// These end before any work starts, and the sheet's key message covers them: no alert of their own.
TEST_F(RestoreWorkflowTest, FilesThatAreNoBackupFailAtOnce) {
    for (const char* name : {"not-a-zip.qvbk", "notes.txt", "upper.QVBX"}) {
        SCOPED_TRACE(name);
        const QString path = home_->filePath(QString::fromUtf8(name));
        ASSERT_TRUE(testsupport::writeBytes(path, "not read"));
        // Stays empty until the completion runs, which tells a call that never completed from one
        // that reported failure. It is checked without a wait, so the completion must run before
        // restoreBackupFromPath() returns.
        std::optional<ImportExportResult> result;
        ImportExportUtil::restoreBackupFromPath(path, ContextObjectFactory::fileContextImportBackup(),
                                                QStringLiteral("pw"), nullptr, nullptr, nullptr,
                                                [&result](const ImportExportResult& r) { result = r; });
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->success);
        EXPECT_FALSE(result->error.isEmpty());
    }
    EXPECT_TRUE(alerts_->messages().isEmpty());
}

} // namespace
