/*
 * Drives the sharing windows through their own widgets: the import sheet that a share link opens,
 * the sheet that sends items, and the picture picker. An import test points the shared client at a
 * canned or unreachable server, hands the link to the installed port and opens the sheet, in that
 * order. Replies come through the event loop, so tests that depend on one wait for a step of the
 * sheet's session before they look at widgets. Client and port are process-wide instances, and the
 * fixture's destructor resets both between tests.
 */
#include "../backup_ui/BackupWindowsFixture.h"
#include "../sharing/CannedHttpServer.h"

#include "app/AppSharingServices.h"
#include "backup/ui/BackupSheetKit.h"
#include "platform/UserDefaults.h"
#include "sharing/SharingItems.h"
#include "sharing/SharingSettings.h"
#include "sharing/ui/GoogleViewController.h"
#include "sharing/ui/SharingItemWindowController.h"
#include "sharing/ui/SharingItemsImportWindowController.h"
#include "shell/main/MainSplitController.h"
#include "shell/sheets/DropboxWelcomeWindowController.h"
#include "shell/sheets/ItemSharingWindowController.h"
#include "store/passcodes/PasswordClassMain.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

namespace {

// The objectId is the one that record() answers with, and %40 is the URL encoding of the @ in the
// mail.
const QString kLink = QStringLiteral("quivern://sharing/import?objectId=share1&mail=bob%40example.org");

// An open safe, the sharing port installed as the application installs it, and a sharing client that talks to
// `server` (nothing listens at the address until a test starts one).
class SharingWindowsTest : public BackupWindowsFixture {
protected:
    void SetUp() override {
        BackupWindowsFixture::SetUp();
        AppSharingServices::install();
    }
    // Both instances would outlive the test and hand its client and port to the next one. This
    // destructor runs before the base fixture's, so they go while the base part still exists.
    ~SharingWindowsTest() override {
        SharingItems::setSharedInstance(nullptr);
        SharingServices::setInstance(nullptr);
    }
    // Replaces the whole SharingItems instance, so whatever the former one held goes with it. Call
    // it before a link is handed over.
    void useServer(const QUrl& address) {
        BackendClient::Config config;
        config.baseUrl = address;
        config.applicationId = QStringLiteral("app");
        config.clientKey = QStringLiteral("key");
        // Shorter than the 5000 ms of waitForStep, so a request that times out can still be seen
        // as a failed step.
        config.timeoutMs = 3000;
        SharingItems::setSharedInstance(std::make_unique<SharingItems>(std::make_shared<BackendClient>(config)));
    }
    // Goes through the port instead of building the window, so the sheet works on the pending
    // link. Set the link first, and check the pointer before using it.
    SharingItemsImportWindowController* openImportSheet() {
        SharingServices::instance()->showShareImportSheet();
        return sheet<SharingItemsImportWindowController>();
    }
    // Runs the event loop while it polls and returns as soon as the step matches. A session that
    // stops at another step costs the full five seconds and gives false.
    static bool waitForStep(SharingItemsImportWindowController* sheet, SharingImportSession::Step step) {
        return QTest::qWaitFor([&] { return sheet->session().step() == step; }, 5000);
    }
};

// A successful reply whose qvis file is present, unlike the null one of the missing package. The
// argument replaces %1, so the security value goes into the JSON as a bare number.
CannedHttpServer::Page record(int security) {
    return {200, QStringLiteral(R"({"objectId":"share1","createdAt":"2026-12-17T10:00:00.000Z","salt":"c2FsdA==",
        "senderName":"Alice","security":%1,"timeToLive":1440,"qvis":{"__type":"File","name":"items.qvis"}})")
                     .arg(security)
                     .toUtf8()};
}

// An HTTP 404 and a successful reply with a null qvis both end in Gone, where trying again is not
// offered. Only the failed connection ends in FetchFailed, the one step here that shows the retry
// button.
TEST_F(SharingWindowsTest, TheLookUpOfTheShareEndsInTheKeyEntryOrSaysWhy) {
    struct Case {
        const char* name;
        std::optional<CannedHttpServer::Page> page; // nothing: no server listens
        SharingImportSession::Step step;
        const char* text;
    };
    const Case cases[] = {
        {"readable, key told apart", record(1), SharingImportSession::Step::EnterKey,
         "Alice will communicate the access key verbally or via SMS."},
        {"unknown share",
         CannedHttpServer::Page{404, R"({"code":101,"error":"This share does not exist or is not addressed to you."})"},
         SharingImportSession::Step::Gone, "This share does not exist or is not addressed to you."},
        {"package gone", CannedHttpServer::Page{200, R"({"objectId":"share1","qvis":null,"senderName":"Alice"})"},
         SharingImportSession::Step::Gone,
         "For security reasons, the data you are trying to access is no longer available"},
        {"no server", std::nullopt, SharingImportSession::Step::FetchFailed,
         "Sorry, we were unable to download the information. Please check your internet connectivity."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the branch so that the server lives until the round ends; inside it,
        // the server would be gone before the look-up reaches it.
        std::unique_ptr<CannedHttpServer> server;
        if (c.page) {
            const CannedHttpServer::Page page = *c.page;
            server = std::make_unique<CannedHttpServer>([page](const QString&) { return page; });
            useServer(server->address());
        } else {
            useServer(QUrl(QStringLiteral("http://127.0.0.1:9")));
        }
        // The share's id is kept on the instance that useServer replaces, so the link follows once
        // the new client is in place.
        ASSERT_TRUE(SharingServices::instance()->setPendingShareLink(kLink));
        // This local name hides the fixture's sheet<T>() template for the rest of the block, so
        // later checks ask manager().sheet().
        auto* sheet = openImportSheet();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitForStep(sheet, c.step));
        // The key entry has no error to show, so its text comes from the session; the other steps
        // explain themselves in the error label.
        const QString shown = c.step == SharingImportSession::Step::EnterKey ? sheet->session().securityText()
                                                                             : sheet->errorLabel()->text();
        EXPECT_EQ(shown, QString::fromUtf8(c.text));
        // isVisibleTo asks whether the button would show if the sheet did, so the answer does not
        // depend on the window being on screen.
        EXPECT_EQ(sheet->retryButton()->isVisibleTo(sheet), c.step == SharingImportSession::Step::FetchFailed);
        // Cancel closes the sheet and forgets the share: the next unlock has nothing to offer.
        sheet->cancelClicked();
        EXPECT_FALSE(manager().sheet());
        EXPECT_FALSE(SharingItems::sharedInstance().itemSharedId.has_value());
        EXPECT_FALSE(SharingServices::instance()->hasPendingShareImport());
    }
}

// Empty places show #. Typing 04 gives 0 4 # # # #, pasting five digits changes nothing, pasting
// 045123 fills all six places, and Backspace empties the last one again. The import button
// follows: it is enabled only while all six are filled.
TEST_F(SharingWindowsTest, TheKeyIsTypedOrPastedIntoTheHiddenFieldAndImportWaitsForSixDigits) {
    CannedHttpServer server([](const QString&) { return record(1); });
    useServer(server.address());
    ASSERT_TRUE(SharingServices::instance()->setPendingShareLink(kLink));
    auto* sheet = openImportSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitForStep(sheet, SharingImportSession::Step::EnterKey));
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Alice shared securely some information with you."));
    // A stacked widget asks for the size of its largest page, so a smaller page can be stretched.
    // Comparing the height with the page's own hint catches that.
    QWidget* page = sheet->steps()->currentWidget();
    EXPECT_LE(page->height(), page->sizeHint().height()) << "the sheet fits the key entry";
    QLineEdit* input = sheet->passwordField();
    EXPECT_FALSE(sheet->importButton()->isEnabled());

    // keyClicks delivers one key at a time, while insert() below delivers a whole text at once as
    // a paste does, so both ways in are covered.
    QTest::keyClicks(input, QStringLiteral("04"));
    EXPECT_EQ(sheet->digit(0)->text(), QStringLiteral("0"));
    EXPECT_EQ(sheet->digit(1)->text(), QStringLiteral("4"));
    EXPECT_EQ(sheet->digit(2)->text(), QStringLiteral("#"));
    EXPECT_TRUE(input->text().isEmpty()) << "the input field shows nothing of the key";
    EXPECT_FALSE(sheet->importButton()->isEnabled());

    input->insert(QStringLiteral("12345")); // pasted, not six digits: no digit changes
    EXPECT_EQ(sheet->digit(2)->text(), QStringLiteral("#"));
    // A full key replaces what was typed: appending to the 04 already there would give 040451
    // instead.
    input->insert(QStringLiteral("045123"));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sheet->digit(i)->text(), QString(QStringLiteral("045123").at(i)));
    EXPECT_TRUE(sheet->importButton()->isEnabled());
    EXPECT_TRUE(input->text().isEmpty());

    // The field itself is empty at this point, so the key has to act on the digits and not on the
    // field's text.
    QTest::keyClick(input, Qt::Key_Backspace);
    EXPECT_EQ(sheet->digit(5)->text(), QStringLiteral("#"));
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    sheet->cancelClicked();
}

TEST_F(SharingWindowsTest, AShareLinkWaitingAtUnlockIsOfferedOnce) {
    // An unreachable address is enough, since this test looks at the pending link and not at the
    // outcome of the look-up.
    useServer(QUrl(QStringLiteral("http://127.0.0.1:9")));
    std::shared_ptr<SharingServices> port = SharingServices::instance();
    // A link to another host is refused and must leave nothing pending.
    EXPECT_FALSE(port->setPendingShareLink(QStringLiteral("quivern://elsewhere?x=1")));
    EXPECT_FALSE(port->hasPendingShareImport());
    ASSERT_TRUE(port->setPendingShareLink(kLink));
    EXPECT_TRUE(port->hasPendingShareImport());
    // The unlock offers it; whatever becomes of that sheet, the next unlock goes on to its reminders.
    port->showShareImportSheet();
    ASSERT_TRUE(manager().sheet());
    // Closed through the manager and not by Cancel, so forgetting the link must not depend on that
    // button.
    manager().closeSheet();
    EXPECT_FALSE(port->hasPendingShareImport());
    // A new link is offered again.
    ASSERT_TRUE(port->setPendingShareLink(kLink));
    // The very same link is accepted a second time: having been offered once does not bar it.
    EXPECT_TRUE(port->hasPendingShareImport());
}

// The reminder of an expired passcode waits for the import sheet; a lock that closes the sheet takes the reminder
// with it, and the next unlock shows it.
TEST_F(SharingWindowsTest, ALockWhileTheImportSheetIsUpLeavesTheReminderToTheNextUnlock) {
    useServer(QUrl(QStringLiteral("http://127.0.0.1:9")));
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // With both flags set these two windows count as already seen, so they do not compete with the
    // import sheet at the unlock.
    for (const QString& seen : {DropboxWelcomeWindowController::FlagKey, ItemSharingWindowController::FlagKey})
        ASSERT_TRUE(defaults.setValue(seen, true));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("isRemindPasswordActivated"), true));
    // The option above and a last change 400 days back together make the password count as
    // expired.
    ASSERT_TRUE(defaults.setValue(PasswordClassMain::LastChangedKey, QDateTime::currentDateTime().addDays(-400)));
    ASSERT_TRUE(SharingServices::instance()->setPendingShareLink(kLink));
    MainSplitController split;
    // The test plays the door's part and calls the split controller directly, so no slide has to
    // run.
    split.doorDidOpen(nullptr);
    ASSERT_TRUE(sheet<SharingItemsImportWindowController>());
    EXPECT_FALSE(manager().hasAlert());

    split.doorWillClose(nullptr);
    split.doorDidClose(nullptr);
    // Lets queued work run first, so a reminder that was posted and not shown directly would be
    // caught by the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager().sheet());
    EXPECT_FALSE(manager().hasAlert()) << "nothing is shown over a locked safe";

    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));
    split.doorDidOpen(nullptr);
    // The link was used up by the first unlock, so no sheet holds the reminder back this time.
    EXPECT_FALSE(manager().sheet());
    EXPECT_EQ(alertText(), QStringLiteral("Reminder / Your password has expired, would you like to change it?"));
}

TEST_F(SharingWindowsTest, TheShareSheetSendsOnlyWithAValidReceiverAndEndsByClearingTheSelection) {
    UserDefaults::sharedInstance().setValue(SharingSettings::profileName, QStringLiteral("Alice"));
    const VCardBook book = VCardBook::fromText(
        QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u1\r\nFN:Bob\r\nEMAIL:bob@example.org\r\nEND:VCARD\r\n"));
    // A count and not a flag, so a notification from the refused attempt in addition to the one
    // from Cancel would show.
    int finished = 0;
    NotificationObserver finish = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("finishSharingItems"), [&](const Notification&) { ++finished; });
    // The list holds one null item, which is enough here: the subtitle counts it as 1.
    auto* sheet = new SharingItemWindowController({nullptr}, book);
    ASSERT_TRUE(BackupSheetKit::showSheet(sheet));
    EXPECT_EQ(sheet->subtitleLabel()->text(), QStringLiteral("You are sending 1 item securely."));
    EXPECT_TRUE(sheet->keyToldSeparately()->isChecked()) << "the key is told apart unless chosen otherwise";
    EXPECT_EQ(sheet->availablePeriod()->currentData().toLongLong(), 1440);
    EXPECT_FALSE(sheet->nextButton()->isEnabled());
    // The text ends in a separator, so the contact added next follows it directly without a second
    // comma.
    sheet->receiversMails()->setText(QStringLiteral("not a mail, "));
    EXPECT_FALSE(sheet->nextButton()->isEnabled());
    // One valid receiver is enough to enable the button even though "not a mail" is still there.
    // The stricter check of every part comes with the click.
    sheet->addContacts({QStringLiteral("bob@example.org")});
    EXPECT_EQ(sheet->receiversMails()->text(), QStringLiteral("not a mail, bob@example.org"));
    EXPECT_TRUE(sheet->nextButton()->isEnabled());
    // The check refuses the invalid part: nothing is sent and the sheet stays editable.
    sheet->nextClicked();
    EXPECT_TRUE(sheet->accessKey().isEmpty());
    EXPECT_TRUE(sheet->receiversMails()->isEnabled());
    // A batch flag left on would keep the application busy after a send that never began.
    EXPECT_FALSE(manager().isAppInBatch());
    // The refusal may have put up an alert; it is closed first so that Cancel acts on the sheet
    // itself.
    if (manager().hasAlert())
        manager().closeAlert();
    sheet->cancelClicked();
    EXPECT_FALSE(manager().sheet());
    EXPECT_EQ(finished, 1);
}

// The page that shows the sent key is no taller than what it holds (the edit page before it is much taller).
TEST_F(SharingWindowsTest, TheSentKeyPageTakesTheHeightOfItsContent) {
    auto* sheet = new SharingItemWindowController({nullptr}, VCardBook());
    ASSERT_TRUE(BackupSheetKit::showSheet(sheet));
    // Called directly, so the page can be measured without a server or a receiver.
    sheet->showSentKey(QStringLiteral("048213"));
    // The key is handled as text, which keeps its leading zero, and is split into two groups of
    // three.
    EXPECT_EQ(sheet->password()->text(), QStringLiteral("048 213"));
    QWidget* page = sheet->steps()->currentWidget();
    EXPECT_LE(page->height(), page->sizeHint().height());
    sheet->doneClicked();
    EXPECT_FALSE(manager().sheet());
}

TEST_F(SharingWindowsTest, ThePicturePickerStartsFromTheTitleAndFallsBackToAFileWithoutAService) {
    QImage chosen;
    // A marker that tells a callback that passed an empty address from one that never ran.
    QString address = QStringLiteral("unset");
    // Captures by reference, so the image and the address have to be declared before the pickers
    // and outlive them.
    const auto keep = [&](const QImage& image, const QString& from) {
        chosen = image;
        address = from;
    };
    {
        // This picker has a block of its own and is gone before the service is set; the one after
        // the block is built with the new settings.
        GoogleViewController picker(QStringLiteral("My Bank"), keep);
        EXPECT_EQ(picker.searchField()->text(), QStringLiteral("My Bank"));
        EXPECT_TRUE(picker.statusLabel()->text().startsWith(QStringLiteral("No picture search service is set")));
        EXPECT_FALSE(picker.searchField()->isEnabled());
        EXPECT_TRUE(picker.chooseFileButton()->isEnabled());

        const QString file = QDir(outside_.path()).filePath(QStringLiteral("logo.png"));
        // The sides differ, so swapped width and height would show in the size check.
        QImage logo(16, 12, QImage::Format_ARGB32);
        logo.fill(Qt::red);
        ASSERT_TRUE(logo.save(file));
        // The file comes through the file-panel port, answered later as a panel answers.
        panels_->answers.push_back(file);
        // The answer is queued before the click, because the click is what asks the panel for it.
        QTest::mouseClick(picker.chooseFileButton(), Qt::LeftButton);
        EXPECT_EQ(panels_->asked, QStringList{QStringLiteral("file")});
        EXPECT_EQ(chosen.size(), QSize(16, 12));
        // A picture from a file has no web address, so the callback gets an empty one.
        EXPECT_TRUE(address.isEmpty());

        // The name ends in .png but the content is text, so the refusal has to come from reading
        // the file and not from its extension.
        const QString notPicture = QDir(outside_.path()).filePath(QStringLiteral("notes.png"));
        QFile text(notPicture);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        // Cleared because the logo chosen above would otherwise make the null check fail.
        chosen = QImage();
        picker.useFile(notPicture);
        EXPECT_TRUE(chosen.isNull());
        EXPECT_EQ(picker.statusLabel()->text(), QStringLiteral("This file is not a picture that can be read."));
    }
    // With a service set, the search starts from the text and its results fill the grid.
    UserDefaults::sharedInstance().setValue(SharingSettings::imageSearchHost, QStringLiteral("http://127.0.0.1:9"));
    UserDefaults::sharedInstance().setValue(SharingSettings::imageSearchKey, QStringLiteral("k"));
    GoogleViewController picker(QStringLiteral("My Bank"), keep);
    EXPECT_TRUE(picker.searchField()->isEnabled());
    // Only the grid's visibility is checked; the test does not wait for a reply from the host.
    EXPECT_TRUE(picker.results()->isVisibleTo(&picker));
}

} // namespace
