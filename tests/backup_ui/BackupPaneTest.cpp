/*
 * Tests the automatic backup pane and the CSV export by working their widgets and then reading the
 * settings, the backup folder or the written file. Folder choices come from answers queued in
 * panels_, and alerts are closed through answerAlert(). Backups and exports finish later than the
 * call that starts them, so the tests poll with waitUntil() for the completion or for a change in
 * the list. Settings live in shared instances, which relaunch() replaces to prove that a value was
 * stored and not merely held in memory.
 */
#include "BackupWindowsFixture.h"

#include "backup/csv/CSVReader.h"
#include "backup/ui/AutomaticBackupSettingWindowController.h"
#include "backup/ui/BackupPreferenceViewController.h"
#include "backup/ui/CSVExportWindowController.h"
#include "backup/ui/ImportBackupWindowController.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

namespace {

const QString kPassword = QStringLiteral("automatic 2026");

class BackupPaneTest : public BackupWindowsFixture {
protected:
    void SetUp() override {
        BackupWindowsFixture::SetUp();
        // The folder is created before it is set, because the pane falls back to the default
        // directory when its folder is missing.
        folder_ = QDir(outside_.path()).filePath(QStringLiteral("backups"));
        ASSERT_TRUE(QDir().mkpath(folder_));
        AutomatedBackupUtil::sharedInstance().setURLBackupDirectory(folder_);
    }
    // The pane as the preferences window makes it, in a window of its own.
    std::unique_ptr<BackupPreferenceViewController> openPane() {
        auto pane = std::make_unique<BackupPreferenceViewController>();
        pane->resize(700, 560);
        pane->show();
        return pane;
    }
    // Quits and starts again: the settings are read back from their file.
    static void relaunch() {
        UserDefaults::resetSharedInstance();
        AutomatedBackupUtil::resetSharedInstance();
    }

    QString folder_;
};

TEST_F(BackupPaneTest, PeriodAndFolderPersistAcrossARelaunch) {
    const QString chosen = QDir(outside_.path()).filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    {
        auto pane = openPane();
        EXPECT_EQ(pane->backupFreq()->count(), 6);
        // QComboBox emits activated for a user's choice and not for a change made in code, so the
        // signal is sent by hand. That does not move the box's own index; the pane has to act on
        // the index passed along.
        emit pane->backupFreq()->activated(3);   // 1 month
        emit pane->backupLength()->activated(1); // 50
        panels_->answers.push_back(chosen);
        pane->chooseFolder();
        EXPECT_EQ(pane->backupDirAddr()->text(), QDir::toNativeSeparators(chosen));

        // A folder backups cannot be written to is refused and the user told; the chosen one stays.
        const QString file = QDir(outside_.path()).filePath(QStringLiteral("a file"));
        // A plain file serves as a place that cannot hold backups.
        ASSERT_TRUE(testsupport::writeBytes(file, "x"));
        panels_->answers.push_back(file);
        pane->chooseFolder();
        EXPECT_TRUE(alertText().startsWith(QStringLiteral("Notice / Backups cannot be written to")))
            << alertText().toStdString();
        ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
    }
    relaunch();
    auto pane = openPane();
    EXPECT_EQ(pane->backupFreq()->currentIndex(), 3);
    // Entry 3, 1 month, is kept as a period of 30 days.
    EXPECT_EQ(AutomatedBackupUtil::sharedInstance().backupFrequency(), 30);
    EXPECT_EQ(pane->backupLength()->currentIndex(), 1);
    EXPECT_EQ(pane->backupDirAddr()->text(), QDir::toNativeSeparators(chosen));
    EXPECT_FALSE(pane->folderNotice()->isVisibleTo(pane.get()));
}

TEST_F(BackupPaneTest, AFolderThatIsGoneGoesBackToTheDefaultAndThePaneSaysSo) {
    const QString gone = QDir(outside_.path()).filePath(QStringLiteral("gone"));
    // This folder is not created. Setting it raises no complaint here; the fallback is seen once
    // the pane is open.
    AutomatedBackupUtil::sharedInstance().setURLBackupDirectory(gone);
    auto pane = openPane();
    EXPECT_EQ(AutomatedBackupUtil::sharedInstance().URLBackupDirectory(),
              AutomatedBackupUtil::defaultBackupDirectory());
    EXPECT_TRUE(pane->folderNotice()->isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->folderNotice()->text().contains(QDir::toNativeSeparators(gone)));
}

TEST_F(BackupPaneTest, SwitchingOnWritesABackupThatTheListShowsAndADueOneFollows) {
    fillCategory(QStringLiteral("Home"), 2);
    auto pane = openPane();
    EXPECT_EQ(pane->backupListTableView()->rowCount(), 0);

    // Cancelled: nothing stored, the switch stays off.
    QTest::mouseClick(pane->autoBackupSwitch(), Qt::LeftButton);
    auto* settings = sheet<AutomaticBackupSettingWindowController>();
    ASSERT_TRUE(settings);
    // A click normally flips a checkbox at once; here the switch must follow the outcome of the
    // sheet instead.
    EXPECT_FALSE(pane->autoBackupSwitch()->isChecked()) << "the switch waits for the sheet";
    EXPECT_FALSE(settings->saveButton()->isEnabled());
    click(settings->cancelButton());
    EXPECT_EQ(manager().sheet(), nullptr);
    EXPECT_FALSE(pane->isAutomaticBackupActivated());
    EXPECT_TRUE(AutomatedBackupUtil::sharedInstance().backupPassword().isEmpty());

    // Saved: the password is kept, the switch is on and a first backup is written at once.
    QTest::mouseClick(pane->autoBackupSwitch(), Qt::LeftButton);
    settings = sheet<AutomaticBackupSettingWindowController>();
    ASSERT_TRUE(settings);
    QTest::keyClicks(settings->passwordField(), kPassword);
    EXPECT_TRUE(settings->securityLevelIndicator()->isVisibleTo(settings));
    click(settings->saveButton());
    EXPECT_EQ(manager().sheet(), nullptr);
    EXPECT_TRUE(pane->isAutomaticBackupActivated());
    EXPECT_TRUE(pane->autoBackupSwitch()->isChecked());
    EXPECT_EQ(AutomatedBackupUtil::sharedInstance().backupPassword(), kPassword);
    // The folder watch brings the new file into the list without any other action.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pane->backupList().size() == 1; }, std::chrono::seconds(30)))
        << alertText().toStdString();
    EXPECT_EQ(pane->backupListTableView()->rowCount(), 1);
    EXPECT_EQ(pane->backupList().first().nbrItems, 2);

    // Two days later the unlock finds a backup due; it lands in the folder and in the list.
    AutomatedBackupUtil::sharedInstance().setLastTimeBackupStamp(QDateTime::currentDateTime().addDays(-2));
    ASSERT_TRUE(port().needBackupToBePerformed());
    // One more item gives the new backup a count of 2 + 1 = 3, so the two backups in the list can
    // be told apart.
    fillCategory(QStringLiteral("Work"), 1);
    bool done = false;
    port().performAutomatedBackup([&done](bool ok, const QString& error) {
        EXPECT_TRUE(ok) << error.toStdString();
        done = true;
    });
    // The completion and the folder watch report separately, so both are awaited.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return done && pane->backupList().size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(pane->backupList().first().nbrItems, 3) << "newest first";
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files).size(), 2);

    // Switching off keeps the files and the password.
    QTest::mouseClick(pane->autoBackupSwitch(), Qt::LeftButton);
    EXPECT_FALSE(AutomatedBackupUtil::sharedInstance().isAutoBackuActivated());
    EXPECT_EQ(AutomatedBackupUtil::sharedInstance().backupPassword(), kPassword);
}

TEST_F(BackupPaneTest, ARowsRestoreOpensThatBackupWithTheStoredPassword) {
    fillCategory(QStringLiteral("Home"), 1);
    AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
    util.setBackupPassword(kPassword);
    bool done = false;
    // done takes the value of ok, so a failed backup shows up as a timeout in the wait below.
    util.performAutomatedBackupWithCompletion([&done](bool ok, const QString&) { done = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, std::chrono::seconds(30)));
    // Opened after the backup is written, so the row must be there from the start, without help
    // from the folder watch.
    auto pane = openPane();
    ASSERT_EQ(pane->backupListTableView()->rowCount(), 1);
    auto* restore = qobject_cast<QPushButton*>(pane->backupListTableView()->cellWidget(0, 4));
    click(restore);
    // The new local named sheet already hides the fixture's sheet() inside its own initializer, so
    // this-> is needed.
    auto* sheet = this->sheet<ImportBackupWindowController>();
    ASSERT_TRUE(sheet);
    // No password is typed and open() is not called: the sheet's workflow starts by itself with
    // the stored password.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->workflow().isBusy(); }, std::chrono::seconds(30)));
    EXPECT_EQ(sheet->workflow().step(), RestoreWorkflow::Step::Import) << alertText().toStdString();
    click(sheet->importCancelButton());
}

TEST_F(BackupPaneTest, HiddenColumnsAreRememberedAndRowsAreNeverSelected) {
    {
        auto pane = openPane();
        const QList<QAction*> items = pane->columnMenu()->actions();
        // Four entries for the data columns; the column of restore buttons, index 4, has none.
        // Entry 1 belongs to column 1.
        ASSERT_EQ(items.size(), 4);
        EXPECT_EQ(items.at(1)->text(), QStringLiteral("# items"));
        items.at(1)->trigger();
        // The stored flag means hidden, the reverse of the menu's check mark. The Date key must
        // exist as well, although its column was not touched.
        EXPECT_TRUE(
            UserDefaults::sharedInstance().boolForKey(QStringLiteral("hideItemsColumnAutomaticBackupPreferences")));
        EXPECT_TRUE(
            UserDefaults::sharedInstance().contains(QStringLiteral("hideDateColumnAutomaticBackupPreferences")));
        EXPECT_EQ(pane->backupListTableView()->selectionMode(), QAbstractItemView::NoSelection);
    }
    relaunch();
    auto pane = openPane();
    EXPECT_TRUE(pane->backupListTableView()->isColumnHidden(1));
    EXPECT_FALSE(pane->columnMenu()->actions().at(1)->isChecked());
    EXPECT_FALSE(pane->backupListTableView()->isColumnHidden(0));
    // Titles are for display, while ids go into the stored keys: "# items" gives "Items", as in
    // hideItemsColumnAutomaticBackupPreferences.
    for (const auto& [title, id] :
         std::vector<std::pair<QString, QString>>{{QStringLiteral("# items"), QStringLiteral("Items")},
                                                  {QStringLiteral("File name"), QStringLiteral("Filename")},
                                                  {QStringLiteral("Size"), QStringLiteral("Size")}})
        EXPECT_EQ(BackupPreferenceViewController::columnIdForMenuTitle(title), id);
}

// Exports items to CSV and checks the file, the reasons given for a failure and the sheet that
// reports the result.
class CSVExportWindowTest : public BackupWindowsFixture {};

TEST_F(CSVExportWindowTest, TheExportIsReadBackWithTheSameValuesAndItsSheetTellsWhere) {
    const CatICPtr category = fillCategory(QStringLiteral("Home"), 2);
    QList<ItemICPtr> items;
    for (const ManagedObjectPtr& record : ContextManagement::sharedInstance().getAllNonProtectedItems())
        items << ItemInterationController::ItemInterationControllerWithItem(record);
    ASSERT_EQ(items.size(), 2);
    // One value that a careless writer would break.
    ASSERT_TRUE(items.first()->setValueForFieldName(QStringLiteral("=a;\"b\"\nc"), QStringLiteral("Password")));
    ASSERT_TRUE(items.first()->commitChangesWithChangeNotification(false));

    const QString name = port().csvFileNameForItemsCount(2);
    // The time varies from run to run, so only its shape is matched, while the count must be the 2
    // passed in.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_\\(2_items\\)\\.csv$"))
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    const QString path = QDir(outside_.path()).filePath(name);
    // Empty until the completion runs, so the wait can tell an unfinished export from a failed
    // one.
    std::optional<std::pair<bool, int>> outcome;
    port().exportItemsToCSV(items, path, [&](bool ok, int count, const QString& written, const QString& error) {
        EXPECT_EQ(written, path);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        outcome = std::make_pair(ok, count);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(*outcome, std::make_pair(true, 2));

    const CSVReader::Result read = CSVReader::readFile(path, u';');
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    // One header row and two items; the line break inside the password must not add a row.
    ASSERT_EQ(read.rows.size(), 3);
    const QStringList header = read.rows.first();
    EXPECT_EQ(header.mid(0, 2), (QStringList{QStringLiteral("Title"), QStringLiteral("Template")}));
    // Title and Template have fixed places, but the password column is found by its name.
    const qsizetype password = header.indexOf(QStringLiteral("Password"));
    ASSERT_GE(password, 0) << header.join(QLatin1Char('|')).toStdString();
    // Row 0 is the header, so item i is in row i + 1: the first item, with the awkward password,
    // is compared with row 1.
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(read.rows.at(i + 1).value(0), items.at(i)->title().value_or(QString()));
        EXPECT_EQ(read.rows.at(i + 1).value(password),
                  items.at(i)->getValueForFieldName(QStringLiteral("Password")).value_or(QString()));
    }

    port().showCSVExportDone(path, 2);
    auto* sheet = this->sheet<CSVExportWindowController>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->exportExplanation()->text(),
              QStringLiteral("2 items were exported to: %1").arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(sheet->skippedList(), nullptr) << "nothing was left out";
    // The button passes the path to the panels, where the test finds it in shown, and closes the
    // sheet.
    click(sheet->showInFolderButton());
    EXPECT_EQ(panels_->shown, QStringList{path});
    EXPECT_EQ(manager().sheet(), nullptr);
}

// A write that fails (the name is a folder; the folder is gone) comes back with its reason in words for the user,
// which never names the place.
TEST_F(CSVExportWindowTest, AFailedExportComesBackWithItsReason) {
    const CatICPtr category = fillCategory(QStringLiteral("Home"), 1);
    const QList<ItemICPtr> items = category->itemICInCategory();
    ASSERT_EQ(items.size(), 1);
    // A folder with the target's name blocks the write in the first case; "gone" is not created,
    // which gives the second.
    ASSERT_TRUE(QDir(outside_.path()).mkpath(QStringLiteral("taken.csv")));
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"taken.csv", "The CSV file could not be written: a folder of that name is already there."},
        {"gone/out.csv", "The CSV file could not be written: the folder it goes in does not exist."},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so the second case waits for its own answer and cannot pass on
        // the first one's.
        std::optional<QString> reason;
        port().exportItemsToCSV(items, QDir(outside_.path()).filePath(QString::fromUtf8(c.name)),
                                [&](bool ok, int count, const QString&, const QString& error) {
                                    EXPECT_FALSE(ok);
                                    EXPECT_EQ(count, 0);
                                    reason = error;
                                });
        ASSERT_TRUE(testsupport::waitUntil([&] { return reason.has_value(); }, std::chrono::seconds(30)));
        EXPECT_EQ(*reason, QString::fromUtf8(c.reason));
    }
}

TEST_F(CSVExportWindowTest, ItemsLeftOutAreListed) {
    // The sheet is built straight from a path, a count and the names left out, with no export run
    // in this test.
    auto* sheet =
        CSVExportWindowController::showSheet(QStringLiteral("/x/y.csv"), 1, {QStringLiteral("Web Account (A)")});
    ASSERT_TRUE(sheet);
    // The list widget exists only when something was skipped; after the complete export above it
    // is null.
    ASSERT_TRUE(sheet->skippedList());
    EXPECT_EQ(sheet->skippedList()->toPlainText(), QStringLiteral("Web Account (A)"));
    click(sheet->okButton());
    EXPECT_EQ(manager().sheet(), nullptr);
}

} // namespace
