#include "BackupWindowsFixture.h"

#include "backup/ui/ExportBackupWindowController.h"
#include "backup/ui/ImportBackupWindowController.h"
#include "model/items/FieldInteractionController.h"
#include "shell/services/ApplicationShellServices.h"
#include "shell/services/OpenedItemRouter.h"
#include "store/ExternalTools.h"
#include "store/resources/BuiltInSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

#include <map>

#include <sys/stat.h>

namespace {

const QString kPassword = QStringLiteral("family backup 2026");

class BackupSheetsTest : public BackupWindowsFixture {
protected:
    // Opens the backup sheet from the menu and types the password twice; the sheet, ready for its Backup button.
    ExportBackupWindowController* backupSheetWithPassword() {
        panels_->asked.clear();
        port().showExportSheet();
        auto* sheet = this->sheet<ExportBackupWindowController>();
        EXPECT_TRUE(sheet);
        if (!sheet)
            return nullptr;
        QTest::keyClicks(sheet->passwordField(), kPassword);
        QTest::keyClicks(sheet->confirmationField(), kPassword);
        EXPECT_GT(sheet->securityLevel()->value(), 0);
        return sheet;
    }

    // Makes a backup through the sheet the menu opens, saving it under `name` outside the safe's home.
    QString backUpFromMenu(const QString& name) {
        auto* sheet = backupSheetWithPassword();
        if (!sheet)
            return QString();
        panels_->answers.push_back(QDir(outside_.path()).filePath(name));
        click(sheet->backupButton());
        EXPECT_TRUE(sheet->progressBar()->isVisible());
        EXPECT_FALSE(sheet->passwordField()->isEnabled()) << "input waits while the archive is written";
        EXPECT_TRUE(testsupport::waitUntil([this] { return manager().sheet() == nullptr; }, std::chrono::seconds(30)));
        EXPECT_EQ(panels_->asked, QStringList{QStringLiteral("save")});
        const QString saved = QDir(outside_.path()).filePath(ExportBackupWorkflow::fileNameWithBackupSuffix(name));
        EXPECT_EQ(alertText(),
                  QStringLiteral("Notice / Your backup was saved as \"%1\".").arg(QDir::toNativeSeparators(saved)));
        EXPECT_TRUE(answerAlert(QStringLiteral("OK")));
        return saved;
    }

    // Opens the backup in the restore sheet with the password; answers the sheet, now on its import step.
    ImportBackupWindowController* openInRestoreSheet(const QString& file, const QString& password) {
        port().showRestoreSheet(QString());
        auto* sheet = this->sheet<ImportBackupWindowController>();
        EXPECT_TRUE(sheet);
        if (!sheet)
            return nullptr;
        EXPECT_FALSE(sheet->passwordField()->isEnabled()) << "no file chosen yet";
        EXPECT_FALSE(sheet->openBackupButton()->isEnabled());
        panels_->answers.push_back(file);
        QTest::mouseClick(sheet->chooseFileButton(), Qt::LeftButton);
        EXPECT_EQ(sheet->fileTitle()->text(), QFileInfo(file).fileName());
        EXPECT_TRUE(sheet->passwordField()->isEnabled());
        EXPECT_FALSE(sheet->openBackupButton()->isEnabled()) << "no password yet";
        QTest::keyClicks(sheet->passwordField(), password);
        QTest::mouseClick(sheet->openBackupButton(), Qt::LeftButton);
        EXPECT_TRUE(sheet->openCancelButton()->isEnabled()) << "Cancel stops the reading";
        EXPECT_TRUE(testsupport::waitUntil([&] { return !sheet->workflow().isBusy(); }, std::chrono::seconds(30)));
        return sheet;
    }
};

TEST_F(BackupSheetsTest, ABackupFromTheMenuIsAStandardEncryptedArchive) {
    fillCategory(QStringLiteral("Home"), 2);
    const QString saved = backUpFromMenu(QStringLiteral("family"));
    EXPECT_TRUE(QFileInfo::exists(saved)) << saved.toStdString();
    EXPECT_TRUE(panels_->proposed.endsWith(QStringLiteral("_(2_items).qvbx"))) << panels_->proposed.toStdString();
    // The archive holds the whole safe: its owner alone reads it.
    struct stat saved_ {};
    ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &saved_), 0);
    EXPECT_EQ(saved_.st_mode & 07777, 0600u);
    if (externaltools::available(QStringLiteral("unzip"))) {
        const auto tested =
            externaltools::run(QStringLiteral("unzip"),
                               {QStringLiteral("-P"), BuiltInSettings::archivePassword(), QStringLiteral("-t"), saved});
        EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
    }
    // Nothing is left behind in the temporary backup folder once the archive is saved.
    EXPECT_TRUE(QDir(EncFileManagement::dirBackup()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(BackupSheetsTest, RestoredInASecondHomeAppendAndReplaceBringTheItemsBack) {
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "replace");
        if (!append)
            moveToSecondHome(); // the backup of the first home is still outside
        fillCategory(QStringLiteral("Home"), 2);
        fillCategory(QStringLiteral("Work"), 1);
        const auto original = backupui::safeContents();
        ASSERT_EQ(original.size(), 3u);
        const QString saved = backUpFromMenu(append ? QStringLiteral("a.qvbx") : QStringLiteral("r.qvbx"));

        moveToSecondHome();
        if (!append)
            fillCategory(QStringLiteral("Local only"), 1); // replaced by the backup's
        ImportBackupWindowController* sheet = openInRestoreSheet(saved, kPassword);
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->workflow().step(), RestoreWorkflow::Step::Import) << alertText().toStdString();
        EXPECT_EQ(sheet->steps()->currentIndex(), 1);
        EXPECT_EQ(sheet->backupInfo()->text(), QStringLiteral("Your backup contains:\n• 2 categories\n• 3 cards"))
            << sheet->backupInfo()->text().toStdString();
        click(append ? static_cast<QAbstractButton*>(sheet->appendButton()) : sheet->replaceButton());
        click(sheet->importButton());
        ASSERT_TRUE(testsupport::waitUntil([this] { return manager().hasAlert(); }, std::chrono::seconds(30)));
        EXPECT_EQ(alertText(), QStringLiteral("Notice / Your collection of items has been restored"));
        ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
        EXPECT_EQ(manager().sheet(), nullptr) << "the success alert's OK ends the sheet";
        EXPECT_EQ(backupui::safeContents(), original)
            << ContextManagement::itemCountInManagedContext(moc_) << " items, "
            << ContextManagement::categoryCountInManagedContext(moc_) << " categories";
    }
}

TEST_F(BackupSheetsTest, AWrongPasswordIsToldAndChangesNothing) {
    fillCategory(QStringLiteral("Home"), 1);
    const QString saved = backUpFromMenu(QStringLiteral("w.qvbx"));
    const QByteArray keys = backuptest::fileBytes(EncFileManagement::fileAppKeys());
    const auto before = backupui::safeContents();

    ImportBackupWindowController* sheet = openInRestoreSheet(saved, QStringLiteral("not the password"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(alertText(), QStringLiteral("The Encryption Key is invalid. / Please, try again"));
    EXPECT_EQ(sheet->workflow().step(), RestoreWorkflow::Step::Open);
    EXPECT_EQ(backuptest::fileBytes(EncFileManagement::fileAppKeys()), keys);
    EXPECT_EQ(backupui::safeContents(), before);
    ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
    // The user may try again at once.
    EXPECT_TRUE(sheet->passwordField()->isEnabled());
    EXPECT_TRUE(sheet->openBackupButton()->isEnabled());
    click(sheet->openCancelButton());
    EXPECT_EQ(manager().sheet(), nullptr);
}

// Cancel while the backup is read stops the reading: the sheet goes, nothing is told, and nothing of the backup is
// kept or added.
TEST_F(BackupSheetsTest, CancelWhileTheBackupIsReadKeepsNothing) {
    fillCategory(QStringLiteral("Home"), 3);
    const QString saved = backUpFromMenu(QStringLiteral("stopped.qvbx"));
    const QByteArray keys = backuptest::fileBytes(EncFileManagement::fileAppKeys());
    const auto before = backupui::safeContents();

    port().showRestoreSheet(saved);
    auto* sheet = this->sheet<ImportBackupWindowController>();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->passwordField(), kPassword);
    click(sheet->openBackupButton());
    ASSERT_TRUE(sheet->workflow().isBusy());
    click(sheet->openCancelButton());
    EXPECT_EQ(manager().sheet(), nullptr);
    testsupport::processEventsFor(std::chrono::milliseconds(1500));
    EXPECT_FALSE(manager().hasAlert()) << alertText().toStdString();
    EXPECT_EQ(backuptest::fileBytes(EncFileManagement::fileAppKeys()), keys);
    EXPECT_EQ(backupui::safeContents(), before);
}

TEST_F(BackupSheetsTest, ABackupHandedOverWhileLockedIsOfferedOnceAfterUnlock) {
    fillCategory(QStringLiteral("Home"), 1);
    const QString saved = backUpFromMenu(QStringLiteral("later.qvbx"));
    ASSERT_TRUE(OpenedItemRouter::keepForLater(saved));

    // What the unlock asks: the waiting copy opens in the restore sheet.
    const QString waiting = port().pendingRestoreFile();
    ASSERT_FALSE(waiting.isEmpty());
    EXPECT_EQ(QFileInfo(waiting).fileName(), QStringLiteral("later.qvbx"));
    port().showRestoreSheet(waiting);
    auto* sheet = this->sheet<ImportBackupWindowController>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->fileTitle()->text(), QStringLiteral("later.qvbx"));
    EXPECT_TRUE(sheet->passwordField()->hasFocus() || sheet->passwordField()->isEnabled());

    // A lock closes the sheet through its cancel path: the copy is gone and the next unlock offers nothing.
    manager().closeAll();
    EXPECT_EQ(manager().sheet(), nullptr);
    EXPECT_TRUE(port().pendingRestoreFile().isEmpty());
    EXPECT_TRUE(QDir(EncFileManagement::dirTempImported())
                    .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_TRUE(QFileInfo::exists(saved)) << "the user's own file stays";
}

TEST_F(BackupSheetsTest, TheSheetsChecksAreToldBeforeAnythingIsWritten) {
    struct Case {
        const char* label;
        int items; // in the local section
        QString confirmation;
        QStringList answers; // alert buttons pressed in turn
        QString told;        // the alert seen last
        bool writes;
    };
    const std::vector<Case> cases = {
        {"no category", -1, kPassword, {}, QStringLiteral("Notice / There is no data to save in this section"), false},
        {"empty categories, cancelled", 0, kPassword, {QStringLiteral("Cancel")}, QString(), false},
        {"empty categories, continued", 0, kPassword, {QStringLiteral("Continue")}, QString(), true},
        {"confirmation differs",
         1,
         QStringLiteral("other"),
         {},
         QStringLiteral("Please, try again / The confirmation password does not match"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.items >= 0 && ContextManagement::categoryCountInManagedContext(moc_) == 0)
            fillCategory(QStringLiteral("Home"), 0);
        if (c.items > 0 && ContextManagement::itemCountInManagedContext(moc_) == 0)
            fillCategory(QStringLiteral("Full"), c.items);
        panels_->asked.clear();
        port().showExportSheet();
        // The sheet closes itself once its write ends, so it is held through a guard.
        const QPointer<ExportBackupWindowController> sheet = this->sheet<ExportBackupWindowController>();
        ASSERT_TRUE(sheet);
        EXPECT_FALSE(sheet->backupButton()->isEnabled()) << "no password yet";
        QTest::keyClicks(sheet->passwordField(), kPassword);
        QTest::keyClicks(sheet->confirmationField(), c.confirmation);
        click(sheet->backupButton());
        for (const QString& answer : c.answers) {
            EXPECT_TRUE(alertText().startsWith(QStringLiteral("Warning / All your categories are empty")))
                << alertText().toStdString();
            ASSERT_TRUE(answerAlert(answer));
        }
        EXPECT_EQ(alertText(), c.told);
        if (manager().hasAlert()) {
            ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
        }
        EXPECT_EQ((sheet && (sheet->workflow().isBusy() || !sheet->workflow().archive().isEmpty())) ||
                      !panels_->asked.isEmpty() || manager().sheet() == nullptr,
                  c.writes);
        if (manager().sheet()) {
            (void)testsupport::waitUntil([&] { return !sheet || !sheet->workflow().isBusy(); },
                                         std::chrono::seconds(30));
            if (manager().sheet() && sheet)
                click(sheet->cancelButton());
        }
        ASSERT_EQ(manager().sheet(), nullptr);
    }
}

TEST_F(BackupSheetsTest, CancelOrALockStopsTheWriteAndLeavesNothing) {
    fillCategory(QStringLiteral("Home"), 3);
    for (const bool lock : {false, true}) {
        SCOPED_TRACE(lock ? "lock" : "Cancel");
        auto* sheet = backupSheetWithPassword();
        ASSERT_TRUE(sheet);
        click(sheet->backupButton());
        ASSERT_TRUE(sheet->workflow().isBusy());
        if (lock)
            manager().closeAll(); // what a lock does to every sheet
        else
            click(sheet->cancelButton());
        ASSERT_TRUE(testsupport::waitUntil([this] { return manager().sheet() == nullptr; }, std::chrono::seconds(30)));
        // The writer stops at its next step and removes what it wrote.
        testsupport::processEventsFor(std::chrono::milliseconds(500));
        EXPECT_TRUE(panels_->asked.isEmpty()) << "no save panel after a cancel";
        EXPECT_FALSE(manager().hasAlert()) << alertText().toStdString();
        EXPECT_TRUE(QDir(EncFileManagement::dirBackup()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    }
}

// The panel never offers to replace a file (the move would refuse it): a taken name is told while the panel is open,
// and a save that fails all the same keeps the archive and asks again where it goes.
TEST_F(BackupSheetsTest, ATakenNameIsRefusedInThePanelAndAFailedSaveAsksAgain) {
    fillCategory(QStringLiteral("Home"), 1);
    const QString taken = QDir(outside_.path()).filePath(QStringLiteral("family.qvbx"));
    ASSERT_TRUE(testsupport::writeBytes(taken, "older"));
    // A folder that cannot be made: a file stands where it would go.
    const QString blocker = QDir(outside_.path()).filePath(QStringLiteral("not a folder"));
    ASSERT_TRUE(testsupport::writeBytes(blocker, "file"));
    const QString good = QDir(outside_.path()).filePath(QStringLiteral("family 2.qvbx"));
    panels_->answers = {QDir(outside_.path()).filePath(QStringLiteral("family")), blocker + QStringLiteral("/b.qvbx"),
                        good};

    auto* sheet = backupSheetWithPassword();
    ASSERT_TRUE(sheet);
    click(sheet->backupButton());
    ASSERT_TRUE(testsupport::waitUntil([this] { return manager().hasAlert(); }, std::chrono::seconds(30)));
    // The taken name was turned down in the panel; the next one could not be saved, and the archive waits.
    ASSERT_EQ(panels_->refusals.size(), 1);
    EXPECT_TRUE(panels_->refusals.first().contains(QStringLiteral("\"family.qvbx\" already exists")))
        << panels_->refusals.first().toStdString();
    EXPECT_TRUE(alertText().contains(QStringLiteral("It is kept: choose another place to save it.")))
        << alertText().toStdString();
    EXPECT_EQ(manager().sheet(), sheet);
    EXPECT_EQ(panels_->asked, QStringList{QStringLiteral("save")});
    ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
    ASSERT_TRUE(testsupport::waitUntil([this] { return manager().sheet() == nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ(panels_->asked, (QStringList{QStringLiteral("save"), QStringLiteral("save")}));
    EXPECT_EQ(alertText(),
              QStringLiteral("Notice / Your backup was saved as \"%1\".").arg(QDir::toNativeSeparators(good)));
    EXPECT_EQ(backuptest::fileBytes(taken), QByteArray("older"));
    EXPECT_TRUE(QFileInfo::exists(good));
    ASSERT_TRUE(answerAlert(QStringLiteral("OK")));

    // A lock while the failure is told ends the sheet: no panel is asked for afterwards.
    panels_->answers = {blocker + QStringLiteral("/c.qvbx")};
    sheet = backupSheetWithPassword();
    ASSERT_TRUE(sheet);
    click(sheet->backupButton());
    ASSERT_TRUE(testsupport::waitUntil([this] { return manager().hasAlert(); }, std::chrono::seconds(30)));
    manager().closeAll();
    testsupport::processEventsFor(std::chrono::milliseconds(200));
    EXPECT_EQ(panels_->asked, QStringList{QStringLiteral("save")});
    EXPECT_EQ(manager().sheet(), nullptr);
}

// The application's own save panel: a taken name gets no question whether to replace it; the panel says why it is
// refused and stays open for another name.
TEST_F(BackupSheetsTest, TheSavePanelRefusesATakenNameWithoutOfferingToReplaceIt) {
    const QString taken = QDir(outside_.path()).filePath(QStringLiteral("family.qvbx"));
    ASSERT_TRUE(testsupport::writeBytes(taken, "older"));
    mainWindow_->show();
    std::optional<QString> answered;
    BackupFilePanels real;
    real.chooseSaveLocation(
        mainWindow_.get(), QStringLiteral("Save the backup"),
        QDir(outside_.path()).filePath(QStringLiteral("new.qvbx")), QStringLiteral("qvbx"),
        [&answered](const QString& path) { answered = path; }, &ExportBackupWorkflow::refusalOfChosenFile);
    auto* panel = mainWindow_->findChild<QFileDialog*>(QStringLiteral("backupSavePanel"));
    ASSERT_TRUE(panel);
    // A question asked in a loop of its own is answered No and written down, so that the test goes on.
    QStringList questions;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&questions] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box && box->objectName() != QLatin1String("refusedNameAlert")) {
            questions << box->text();
            box->reject();
        }
    });
    watcher.start(20);

    panel->selectFile(taken);
    static_cast<QDialog*>(panel)->accept(); // as the Save button does
    testsupport::processEventsFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(answered.has_value());
    EXPECT_TRUE(panel->isVisible());
    auto* refused = panel->findChild<QMessageBox*>(QStringLiteral("refusedNameAlert"));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->text().contains(QStringLiteral("already exists"))) << refused->text().toStdString();
    refused->accept();

    const QString other = QDir(outside_.path()).filePath(QStringLiteral("family 2.qvbx"));
    panel->selectFile(other);
    static_cast<QDialog*>(panel)->accept(); // as the Save button does
    ASSERT_TRUE(testsupport::waitUntil([&answered] { return answered.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(*answered, other);
    EXPECT_EQ(backuptest::fileBytes(taken), QByteArray("older"));
}

// A backup damaged inside one of its entries is told in exactly one alert, which names what could not be read in
// the user's words (no folder or file names); the safe stays as it was.
TEST_F(BackupSheetsTest, ADamagedBackupIsToldInOneAlertInPlainWords) {
    // The alerts of the engine reach the window manager as in the application.
    ApplicationShellServices::install();
    const CatICPtr bank = fillCategory(QStringLiteral("Bank"), 1);
    ItemICPtr passport = ItemInterationController::ItemInterationControllerWithItem(
        ContextManagement::sharedInstance().getAllItems().first());
    ASSERT_TRUE(passport);
    ASSERT_TRUE(passport->setTitle(QStringLiteral("Passport")) && passport->commitChangesWithChangeNotification(false));
    QByteArray document(64 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < document.size(); ++i)
        document[i] = char((i * 7919) % 251);
    ASSERT_TRUE(testsupport::writeBytes(passport->urlForItemDir() + QStringLiteral("/file"), document));
    const QString saved = backUpFromMenu(QStringLiteral("damaged"));
    const QString category = QStringLiteral("RootUserDocument/c_%1/").arg(bank->catID().value());
    const QString item = category + QStringLiteral("i_%1/").arg(passport->itemID());

    struct Case {
        QString entry;
        QString told;
    };
    const std::vector<Case> cases = {
        {item + QStringLiteral("file"),
         QStringLiteral("the attached document of the item \"Passport\" in the category \"Bank\" is damaged")},
        {item + QStringLiteral("item-info.plist"), QStringLiteral("an item in the category \"Bank\" is damaged")},
        {category + QStringLiteral("category-info.plist"), QStringLiteral("a category is damaged")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        const QString copy = QDir(outside_.path()).filePath(QStringLiteral("copy.qvbx"));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(saved, copy));
        ASSERT_TRUE(backupui::flipBytesInEntry(copy, c.entry, 16));
        const QByteArray keys = backuptest::fileBytes(EncFileManagement::fileAppKeys());
        const auto before = backupui::safeContents();
        const int alertsBefore = presenter_->alertCount;

        ImportBackupWindowController* sheet = openInRestoreSheet(copy, kPassword);
        ASSERT_TRUE(sheet);
        testsupport::processEventsFor(std::chrono::milliseconds(100));
        EXPECT_EQ(presenter_->alertCount, alertsBefore + 1);
        EXPECT_EQ(presenter_->lastAlert.message,
                  QStringLiteral("The backup copy.qvbx cannot be restored: %1. Nothing was restored.").arg(c.told));
        EXPECT_EQ(sheet->workflow().step(), RestoreWorkflow::Step::Open);
        EXPECT_EQ(backuptest::fileBytes(EncFileManagement::fileAppKeys()), keys);
        EXPECT_EQ(backupui::safeContents(), before);
        if (manager().hasAlert()) {
            ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
        }
        click(sheet->openCancelButton());
        ASSERT_EQ(manager().sheet(), nullptr);
    }
}

} // namespace
