/*
 * Checks the workflow for exporting a backup: its rules for preselecting a section and naming the
 * file, then its course from the checks through the password to writing and moving the archive.
 * write only starts the work and says whether it did; the result comes later through the finished
 * signal. The tests therefore connect to that signal first, call write and then wait. Until
 * moveArchiveTo succeeds, the archive stays at the path that archive() returns.
 */
#include "BackupFixture.h"

#include "backup/ExportBackupWorkflow.h"
#include "model/services/ModelServicesProvider.h"
#include "store/files/FileOperations.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

TEST(ExportBackupWorkflowRules, TheSectionHoldingMostItemsIsPreselected) {
    struct Case {
        QList<qint64> totals;
        int chosen;
    };
    const std::vector<Case> cases = {
        {{3, 10}, 1},     // the larger store wins wherever it is listed
        {{10, 10}, 0},    // a tie keeps the first
        {{0, 0, 0}, 0},   // all empty: the first
        {{}, 0},          // no section at all
        {{1, 5, 5, 2}, 1} // a later equal total does not win
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportBackupWorkflow::preselectedSectionIndex(c.totals), c.chosen);
}

TEST(ExportBackupWorkflowRules, TheSavedNameEndsWithTheBackupSuffixOnce) {
    // The comparison respects case, so "family.QVBX" does not count as having the suffix and gets
    // it added. Another ending such as .zip is kept, not replaced.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("family"), QStringLiteral("family.qvbx")},
        {QStringLiteral("family.qvbx"), QStringLiteral("family.qvbx")},
        {QStringLiteral("family.zip"), QStringLiteral("family.zip.qvbx")},
        {QStringLiteral("family.QVBX"), QStringLiteral("family.QVBX.qvbx")},
    };
    for (const auto& [typed, saved] : cases)
        EXPECT_EQ(ExportBackupWorkflow::fileNameWithBackupSuffix(typed), saved) << typed.toStdString();
}

class ExportBackupWorkflowTest : public BackupFixture {
protected:
    // The base class prepares the store first, and the services are installed on top of it.
    void SetUp() override {
        BackupFixture::SetUp();
        ModelServicesProvider::install();
    }
    // Runs after TearDown but before the BackupFixture destructor, so the services are gone before
    // the members of the base class are.
    ~ExportBackupWorkflowTest() override { ModelServicesProvider::uninstall(); }

    // Writes the archive and waits for it.
    static std::optional<ImportExportResult> written(ExportBackupWorkflow& workflow) {
        // The signal is connected before write is called, so an early result is not missed. An
        // empty return means that write refused to start or that no result came within 30 seconds;
        // callers must test for it before reading the result.
        std::optional<ImportExportResult> result;
        QObject::connect(&workflow, &ExportBackupWorkflow::finished,
                         [&result](const ImportExportResult& r) { result = r; });
        if (!workflow.write())
            return std::nullopt;
        (void)testsupport::waitUntil([&result] { return result.has_value(); }, std::chrono::seconds(30));
        return result;
    }
};

TEST_F(ExportBackupWorkflowTest, ChecksComeInTheirOrderAndOnlyAMatchingConfirmationWrites) {
    {
        // Each block makes a new workflow after the store has changed, so no answer rests on an
        // object created before the change.
        ExportBackupWorkflow workflow;
        EXPECT_EQ(workflow.check(), ExportBackupWorkflow::Check::NoDataInSection);
    }
    const CatICPtr category = makeCategory(QStringLiteral("Bank"));
    {
        ExportBackupWorkflow workflow;
        EXPECT_EQ(workflow.check(), ExportBackupWorkflow::Check::AllStoresEmpty);
        // Continue on the empty-stores warning moves on to the next check.
        EXPECT_EQ(workflow.check(ExportBackupWorkflow::Check::UnpairedItems), ExportBackupWorkflow::Check::Ready);
    }
    makeCommittedItem(category, QStringLiteral("secret"));
    {
        ExportBackupWorkflow workflow;
        EXPECT_EQ(workflow.check(), ExportBackupWorkflow::Check::Ready);
    }
    // An item of another device whose key is not here: told, and Continue goes on to the writing.
    ManagedObjectPtr foreign = moc_->insertNewObject(QStringLiteral("ITEM"));
    // The record names a random device as the one that encrypted it, so no key for it can be found
    // and the item counts as unpaired.
    foreign->setValue(QStringLiteral("ITEM_ID"), CryptoHelper::getUUID());
    foreign->setValue(QStringLiteral("CAT_NAME"), category->catID().value());
    foreign->setValue(QStringLiteral("ENCRYPT_DEVICE"), CryptoHelper::getUUID());
    save();
    ExportBackupWorkflow workflow;
    EXPECT_EQ(workflow.check(), ExportBackupWorkflow::Check::UnpairedItems);
    EXPECT_EQ(workflow.check(ExportBackupWorkflow::Check::Ready), ExportBackupWorkflow::Check::Ready);
    // The password alone enables the backup, while canExport and write also need a confirmation
    // that matches it.
    EXPECT_FALSE(workflow.isBackupEnabled());
    workflow.setPassword(QStringLiteral("one"));
    EXPECT_TRUE(workflow.isBackupEnabled());
    EXPECT_GT(workflow.securityLevel(), 0);
    workflow.setConfirmation(QStringLiteral("two"));
    EXPECT_FALSE(workflow.canExport());
    EXPECT_FALSE(workflow.write()) << "a confirmation that differs writes nothing";
    EXPECT_FALSE(workflow.isBusy());
}

TEST_F(ExportBackupWorkflowTest, TheMoveNeverReplacesAFileAndKeepsTheArchiveWhenItFails) {
    const CatICPtr category = makeCategory(QStringLiteral("Bank"));
    makeCommittedItem(category, QStringLiteral("secret"));
    ExportBackupWorkflow workflow;
    workflow.setPassword(QStringLiteral("pass word"));
    workflow.setConfirmation(QStringLiteral("pass word"));
    const auto result = written(workflow);
    ASSERT_TRUE(result && result->success);
    const QString archive = workflow.archive();
    ASSERT_TRUE(QFileInfo::exists(archive));

    QTemporaryDir outside;
    const QString taken = QDir(outside.path()).filePath(QStringLiteral("taken.qvbx"));
    ASSERT_TRUE(testsupport::writeBytes(taken, "older"));
    QString error;
    // A refused move has to leave both files as they were: the older one keeps its bytes and the
    // archive keeps its place, so the same workflow can try another target below.
    EXPECT_FALSE(workflow.moveArchiveTo(taken, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("already exists"))) << error.toStdString();
    EXPECT_EQ(backuptest::fileBytes(taken), QByteArray("older"));
    EXPECT_TRUE(QFileInfo::exists(archive)) << "the archive stays where it was";

    // A folder that does not exist yet is made.
    const QString target = QDir(outside.path()).filePath(QStringLiteral("new folder/family.qvbx"));
    EXPECT_TRUE(workflow.moveArchiveTo(target, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target));
    // The archive was moved, not copied, so the old path must be empty now.
    EXPECT_FALSE(FileOperations::exists(archive));
}

TEST_F(ExportBackupWorkflowTest, ACancelledWriteLeavesNothing) {
    const CatICPtr category = makeCategory(QStringLiteral("Bank"));
    makeCommittedItem(category, QStringLiteral("secret"));
    ExportBackupWorkflow workflow;
    workflow.setPassword(QStringLiteral("p"));
    workflow.setConfirmation(QStringLiteral("p"));
    std::optional<ImportExportResult> result;
    QObject::connect(&workflow, &ExportBackupWorkflow::finished,
                     [&result](const ImportExportResult& r) { result = r; });
    ASSERT_TRUE(workflow.write());
    // Called straight after write, while the result is still awaited. A cancelled run must also
    // emit finished, or the wait below would time out.
    workflow.cancel();
    ASSERT_TRUE(testsupport::waitUntil([&result] { return result.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(result->cancelled);
    // After a cancelled run there is no path to offer for moving, and the backup folder holds no
    // partial file.
    EXPECT_TRUE(workflow.archive().isEmpty());
    EXPECT_TRUE(QDir(EncFileManagement::dirBackup()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
