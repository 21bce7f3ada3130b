#include "../backup_ui/BackupWindowsFixture.h"
#include "../sharing/BackendProcess.h"

#include "app/AppSharingServices.h"
#include "model/pictures/ItemStatusManager.h"
#include "platform/UserDefaults.h"
#include "sharing/SharingItems.h"
#include "sharing/SharingPackagerQVIS.h"
#include "sharing/SharingSettings.h"
#include "sharing/ui/SharingItemWindowController.h"
#include "sharing/ui/SharingItemsImportWindowController.h"
#include "sharing/ui/SharingPreferenceViewController.h"
#include "shell/main/MainSplitController.h"
#include "shell/services/ApplicationShellServices.h"
#include "shell/services/OpenedItemRouter.h"
#include "shell/sheets/DropboxWelcomeWindowController.h"
#include "shell/sheets/ItemSharingWindowController.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"
#include "store/passcodes/PasswordClassMain.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTcpServer>

namespace {

// Two homes, each with its own safe and settings, and the application's sharing windows over a real
// quivern-backend on 127.0.0.1; the mail the server would send is read from its outbox.
class ShareBetweenHomesTest : public BackupWindowsFixture {
protected:
    void SetUp() override {
        BackupWindowsFixture::SetUp();
        SharingPackagerQVIS::install();
        AppSharingServices::install();
        // The service's alerts and critical messages reach the window manager as in the application.
        ApplicationShellServices::install();
    }
    ~ShareBetweenHomesTest() override {
        ItemInterationController::setPictureCommitter({});
        ShellServices::setInstance(nullptr);
        SharingItems::setSharedInstance(nullptr);
        SharingServices::setInstance(nullptr);
        SharingPackager::setInstance(nullptr);
    }

    // This home's settings name the server and the person; the sharing client is made anew from them.
    static void useBackend(const BackendProcess& backend, const QString& name, const QString& mail) {
        UserDefaults& defaults = UserDefaults::sharedInstance();
        EXPECT_TRUE(defaults.setValue(SharingSettings::backendAddress, backend.address().toString()));
        EXPECT_TRUE(defaults.setValue(SharingSettings::profileName, name));
        EXPECT_TRUE(defaults.setValue(SharingSettings::profileMail, mail));
        SharingItems::setSharedInstance(nullptr);
    }

    static QList<ItemICPtr> everyItem() {
        QList<ItemICPtr> items;
        for (const ManagedObjectPtr& record : ContextManagement::sharedInstance().getAllItems())
            if (ItemICPtr item = ItemInterationController::ItemInterationControllerWithItem(record))
                items << item;
        return items;
    }

    static bool waitForImportStep(SharingItemsImportWindowController* sheet, SharingImportSession::Step step) {
        return QTest::qWaitFor([&] { return sheet->session().step() == step; }, 20000);
    }
    bool waitForAlert(const QString& text) {
        return QTest::qWaitFor([&] { return alertText() == text; }, 20000);
    }
    static void typeKey(SharingItemsImportWindowController* sheet, const QString& key) {
        QTest::keyClicks(sheet->passwordField(), key);
        ASSERT_TRUE(sheet->importButton()->isEnabled());
        click(sheet->importButton());
    }

    // Shares every item of this home with Bob through the sharing sheet (the key told apart, the default); the
    // key, and the link of the mail the server wrote him.
    struct Share {
        QString key;
        QString link;
    };
    Share shareWithBob(const BackendProcess& backend) {
        Share share;
        const qsizetype mailsBefore = backend.mails().size();
        EXPECT_TRUE(SharingServices::instance()->showShareSheet(everyItem()));
        auto* sender = sheet<SharingItemWindowController>();
        if (!sender)
            return share;
        QTest::keyClicks(sender->receiversMails(), QStringLiteral("bob@example.org"));
        click(sender->nextButton());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sender->password()->text().isEmpty(); }, 20000))
            << alertText().toStdString();
        share.key = sender->accessKey();
        click(sender->findChild<QPushButton*>(QStringLiteral("done")));
        EXPECT_EQ(backend.mails().size(), mailsBefore + 1);
        static const QRegularExpression href(QStringLiteral("href='(quivern://[^']*)'"));
        share.link = href.match(OutboxMail::read(backend.mails().last()).html).captured(1);
        return share;
    }
    // The link opened while the safe is open: the import sheet once it has looked the share up.
    SharingItemsImportWindowController* openLink(const QString& link, SharingImportSession::Step expected) {
        OpenedItemRouter::handleURL(link);
        auto* importer = sheet<SharingItemsImportWindowController>();
        EXPECT_TRUE(importer);
        if (!importer)
            return nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return importer->session().step() != SharingImportSession::Step::Loading; }, 20000));
        EXPECT_EQ(importer->session().step(), expected) << importer->errorLabel()->text().toStdString();
        return importer;
    }
};

const QString kShareReminder = QStringLiteral("Reminder / Your password has expired, would you like to change it?");

TEST_F(ShareBetweenHomesTest, ItemsSharedThroughTheSheetArriveInTheOtherHomeAfterItsUnlock) {
    if (!QFileInfo(BackendProcess::executable()).isExecutable())
        GTEST_SKIP() << "quivern-backend is not built: " << BackendProcess::executable().toStdString();
    BackendProcess backend;
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();

    // Home A shares its two items with Bob through the sharing sheet; the key is told apart (the default).
    (void)fillCategory(QStringLiteral("Work"), 2);
    const std::map<QString, QStringList> shared = backupui::safeContents();
    ASSERT_EQ(shared.size(), 2u);
    useBackend(backend, QStringLiteral("Alice"), QStringLiteral("alice@example.org"));
    ASSERT_TRUE(SharingServices::instance()->showShareSheet(everyItem()));
    auto* sender = sheet<SharingItemWindowController>();
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->subtitleLabel()->text(), QStringLiteral("You are sending 2 items securely."));
    QTest::keyClicks(sender->receiversMails(), QStringLiteral("bob@example.org"));
    click(sender->nextButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sender->password()->text().isEmpty(); }, 20000))
        << alertText().toStdString();
    const QString key = sender->accessKey();
    ASSERT_EQ(key.size(), 6);
    EXPECT_EQ(sender->password()->text(), key.left(3) + QLatin1Char(' ') + key.mid(3));
    click(sender->findChild<QPushButton*>(QStringLiteral("done")));
    EXPECT_FALSE(manager().sheet());

    // The server mailed Bob the link, without the key.
    ASSERT_EQ(backend.mails().size(), 1);
    const OutboxMail mail = OutboxMail::read(backend.mails().first());
    EXPECT_EQ(mail.to, QStringLiteral("bob@example.org"));
    static const QRegularExpression href(QStringLiteral("href='(quivern://[^']*)'"));
    const QString link = href.match(mail.html).captured(1);
    ASSERT_FALSE(link.isEmpty()) << mail.html.toStdString();
    EXPECT_FALSE(link.contains(key));

    // Home B, locked, is handed the link: nothing shows until the unlock. Its passcode is due for a change.
    moveToSecondHome();
    (void)makeCategory(QStringLiteral("Inbox"));
    useBackend(backend, QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    UserDefaults& defaults = UserDefaults::sharedInstance();
    for (const QString& seen : {DropboxWelcomeWindowController::FlagKey, ItemSharingWindowController::FlagKey})
        ASSERT_TRUE(defaults.setValue(seen, true));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("isRemindPasswordActivated"), true));
    ASSERT_TRUE(defaults.setValue(PasswordClassMain::LastChangedKey, QDateTime::currentDateTime().addDays(-400)));
    // The door's own steps after its slide, without the slide.
    MainSplitController split;
    const auto lock = [&] {
        split.doorWillClose(nullptr);
        split.doorDidClose(nullptr);
        ASSERT_FALSE(AuthenticationManagement::isAuthenticated());
    };
    const auto unlock = [&] {
        ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));
        split.doorDidOpen(nullptr);
    };
    lock();
    OpenedItemRouter::handleURL(link);
    EXPECT_FALSE(manager().sheet());
    unlock();
    auto* importer = sheet<SharingItemsImportWindowController>();
    ASSERT_TRUE(importer) << "the waiting link is offered after the unlock";
    EXPECT_FALSE(manager().hasAlert()) << "the reminder waits for the import";
    ASSERT_TRUE(waitForImportStep(importer, SharingImportSession::Step::EnterKey))
        << importer->errorLabel()->text().toStdString();
    EXPECT_EQ(importer->titleLabel()->text(), QStringLiteral("Alice shared securely some information with you."));

    // A wrong key is refused by the server, which tells the tries left; the entry starts again.
    typeKey(importer, key == QStringLiteral("999999") ? QStringLiteral("999998") : QStringLiteral("999999"));
    const QString refused =
        QStringLiteral("The Encryption Key is invalid. 9 tries are left before the share is destroyed.");
    ASSERT_TRUE(waitForAlert(QStringLiteral("Notice / ") + refused)) << alertText().toStdString();
    EXPECT_EQ(importer->triesLabel()->text(), QStringLiteral("9 tries are left before the share is destroyed."));
    ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
    EXPECT_EQ(importer->digit(0)->text(), QStringLiteral("#"));
    EXPECT_FALSE(manager().isAppInBatch());

    typeKey(importer, key);
    ASSERT_TRUE(waitForImportStep(importer, SharingImportSession::Step::ChooseCategory)) << alertText().toStdString();
    QComboBox* categories = importer->categoriesPopupButton();
    const int inbox = categories->findText(QStringLiteral("Inbox"));
    ASSERT_GE(inbox, 0);
    categories->setCurrentIndex(inbox);
    click(importer->saveButton());
    ASSERT_TRUE(waitForAlert(QStringLiteral("Notice / Your collection of items has been restored")));
    ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
    EXPECT_FALSE(manager().sheet());

    // Both items, with equal titles and secrets (the insertion ends on its own after the sheet); then the
    // reminder of that same unlock.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backupui::safeContents() == shared; }, 20000));
    EXPECT_TRUE(waitForAlert(kShareReminder)) << alertText().toStdString();
    ASSERT_TRUE(answerAlert(QStringLiteral("Thanks, I'll do it later")));

    // The link was offered once: the next unlock goes straight to the reminder.
    lock();
    unlock();
    EXPECT_FALSE(manager().sheet());
    EXPECT_EQ(alertText(), kShareReminder);
    // The insertion the lock came into still ends, everything kept, and lets go of the restored items.
    EXPECT_TRUE(QTest::qWaitFor([] { return SharingItems::sharedInstance().restoredItems().isEmpty(); }, 20000));
    EXPECT_EQ(backupui::safeContents(), shared);
}

// A share counts as imported (and its last receiver's import destroys it) only once its items are in the
// receiver's safe: the category page left by Cancel, by a lock (the page holds no busy flag, so an idle lock comes)
// or by an insertion that fails, ends with nothing in the safe and the same link importing again. Save spends it,
// and the items that arrived get their pictures made here.
TEST_F(ShareBetweenHomesTest, AShareIsSpentOnlyOnceItsItemsAreSaved) {
    if (!QFileInfo(BackendProcess::executable()).isExecutable())
        GTEST_SKIP() << "quivern-backend is not built: " << BackendProcess::executable().toStdString();
    BackendProcess backend;
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    // Items made here get their pictures when they are saved, as in the application.
    ItemInterationController::installPictureCommitter();
    (void)fillCategory(QStringLiteral("Work"), 2);
    const std::map<QString, QStringList> shared = backupui::safeContents();
    useBackend(backend, QStringLiteral("Alice"), QStringLiteral("alice@example.org"));
    const Share share = shareWithBob(backend);
    ASSERT_FALSE(share.link.isEmpty());

    moveToSecondHome();
    const CatICPtr inbox = makeCategory(QStringLiteral("Inbox"));
    useBackend(backend, QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    for (const QString& seen : {DropboxWelcomeWindowController::FlagKey, ItemSharingWindowController::FlagKey})
        ASSERT_TRUE(UserDefaults::sharedInstance().setValue(seen, true));
    MainSplitController split;
    const auto reachCategoryPage = [&]() -> SharingItemsImportWindowController* {
        SharingItemsImportWindowController* importer = openLink(share.link, SharingImportSession::Step::EnterKey);
        if (!importer)
            return nullptr;
        typeKey(importer, share.key);
        EXPECT_TRUE(waitForImportStep(importer, SharingImportSession::Step::ChooseCategory))
            << alertText().toStdString();
        EXPECT_FALSE(manager().isAppInBatch()) << "the page waits for the user without holding the lock off";
        importer->categoriesPopupButton()->setCurrentIndex(importer->categoriesPopupButton()->findText("Inbox"));
        return importer;
    };
    // The category's folder replaced by a file: nothing can be written into it.
    const QString inboxFolder =
        FileStructure::URLForCategoryDir(inbox->catID().value_or(QString()), *inbox->context(), false);
    const QString inboxAside = inboxFolder + QStringLiteral(".aside");

    const struct {
        const char* name;
        std::function<void(SharingItemsImportWindowController*)> leave;
    } cases[] = {
        {"Cancel on the category page",
         [&](SharingItemsImportWindowController* importer) {
             click(importer->findChild<QWidget*>(QStringLiteral("chooseCategoryView"))
                       ->findChild<QPushButton*>(QStringLiteral("cancel")));
         }},
        {"a lock on the category page",
         [&](SharingItemsImportWindowController*) {
             split.doorWillClose(nullptr);
             split.doorDidClose(nullptr);
             ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));
             split.doorDidOpen(nullptr);
         }},
        {"an insertion that fails",
         [&](SharingItemsImportWindowController* importer) {
             ASSERT_TRUE(!QFileInfo::exists(inboxFolder) || QDir().rename(inboxFolder, inboxAside));
             QFile blocker(inboxFolder);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             blocker.close();
             click(importer->saveButton());
             EXPECT_TRUE(
                 QTest::qWaitFor([&] { return alertText().contains(QStringLiteral("failed to insert")); }, 20000));
             EXPECT_EQ(alertText(),
                       QStringLiteral("Unexpected Error / failed to insert items in Inbox. The share can be imported "
                                      "again from the link of the mail you received."));
             ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
             ASSERT_TRUE(QFile::remove(inboxFolder));
             ASSERT_TRUE(!QFileInfo::exists(inboxAside) || QDir().rename(inboxAside, inboxFolder));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharingItemsImportWindowController* importer = reachCategoryPage();
        ASSERT_TRUE(importer);
        c.leave(importer);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager().sheet(); }, 20000));
        EXPECT_FALSE(manager().isAppInBatch());
        EXPECT_TRUE(backupui::safeContents().empty()) << "nothing of the share reached the safe";
        EXPECT_TRUE(SharingItems::sharedInstance().restoredItems().isEmpty());
        EXPECT_FALSE(manager().hasAlert()) << alertText().toStdString();
    }

    // Save: the items are in the safe before the sheet says so, and the link is spent.
    SharingItemsImportWindowController* importer = reachCategoryPage();
    ASSERT_TRUE(importer);
    click(importer->saveButton());
    ASSERT_TRUE(waitForAlert(QStringLiteral("Notice / Your collection of items has been restored")));
    EXPECT_EQ(backupui::safeContents(), shared);
    ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
    EXPECT_FALSE(manager().sheet());
    EXPECT_FALSE(manager().isAppInBatch());
    importer = openLink(share.link, SharingImportSession::Step::Gone);
    ASSERT_TRUE(importer);
    EXPECT_EQ(importer->errorLabel()->text(),
              QStringLiteral("For security reasons, the data you are trying to access is no longer available"));
    importer->cancelClicked();

    // The arrived items have no pictures of this computer: the grid's look at them has them made.
    const QList<ItemICPtr> arrived = inbox->itemICInCategory();
    ASSERT_EQ(arrived.size(), 2);
    for (const ItemICPtr& item : arrived) {
        SCOPED_TRACE(item->title().value_or(QString()).toStdString());
        EXPECT_FALSE(item->pictures().hasFileType(EncFileManagement::FileTypeThumbnailCardSpringBoard));
        (void)item->thumbnailCard();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return item->pictures().hasFileType(EncFileManagement::FileTypeThumbnailCardSpringBoard) &&
                       !ItemStatusManager::isGeneratingThumbnail(item->itemID());
            },
            20000));
        EXPECT_EQ(item->thumbnailCard().size(), QSize(200, 126));
    }
}

// The server's address typed in the Sharing preferences counts at once, on both sides, though the sharing service
// was made before it was typed; a send that fails keeps the sheet with the receivers and the message, and lets go of
// the busy flag while its alert is up.
TEST_F(ShareBetweenHomesTest, TheAddressTypedInThePreferencesCountsAtOnceAndAFailedSendKeepsTheSheet) {
    if (!QFileInfo(BackendProcess::executable()).isExecutable())
        GTEST_SKIP() << "quivern-backend is not built: " << BackendProcess::executable().toStdString();
    BackendProcess backend;
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    // An address where nothing answers.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString nobody = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const auto typeAddress = [](SharingPreferenceViewController& pane, const QString& address) {
        pane.serverAddress()->selectAll();
        QTest::keyClicks(pane.serverAddress(), address);
    };

    (void)fillCategory(QStringLiteral("Work"), 1);
    useBackend(backend, QStringLiteral("Alice"), QStringLiteral("alice@example.org"));
    ASSERT_TRUE(UserDefaults::sharedInstance().removeObjectForKey(SharingSettings::backendAddress));
    (void)SharingItems::sharedInstance(); // made before the address is known, as at launch
    QString link;
    {
        SharingPreferenceViewController pane;
        pane.show();
        typeAddress(pane, nobody);
        ASSERT_TRUE(SharingServices::instance()->showShareSheet(everyItem()));
        auto* sender = sheet<SharingItemWindowController>();
        ASSERT_TRUE(sender);
        QTest::keyClicks(sender->receiversMails(), QStringLiteral("bob@example.org"));
        QTest::keyClicks(sender->customMessage(), QStringLiteral("See you on Monday"));
        click(sender->nextButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager().hasAlert(); }, 20000));
        EXPECT_TRUE(alertText().startsWith(
            QStringLiteral("Error while sharing your items / The sharing service cannot be reached")))
            << alertText().toStdString();
        EXPECT_FALSE(manager().isAppInBatch()) << "the alert does not hold the lock off";
        ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
        ASSERT_EQ(manager().sheet(), sender) << "the sheet stays";
        EXPECT_EQ(sender->receiversMails()->text(), QStringLiteral("bob@example.org"));
        EXPECT_EQ(sender->customMessage()->toPlainText(), QStringLiteral("See you on Monday"));
        EXPECT_TRUE(sender->accessKey().isEmpty());

        // The right address, typed while the sheet is open, is the one of the next try.
        typeAddress(pane, backend.address().toString());
        click(sender->nextButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sender->password()->text().isEmpty(); }, 20000))
            << alertText().toStdString();
        click(sender->findChild<QPushButton*>(QStringLiteral("done")));
        ASSERT_EQ(backend.mails().size(), 1);
        static const QRegularExpression href(QStringLiteral("href='(quivern://[^']*)'"));
        link = href.match(OutboxMail::read(backend.mails().first()).html).captured(1);
    }

    // Bob's side: his sharing service, too, exists before he types the address.
    moveToSecondHome();
    SharingItems::setSharedInstance(nullptr);
    (void)SharingItems::sharedInstance();
    SharingPreferenceViewController pane;
    pane.show();
    typeAddress(pane, backend.address().toString());
    SharingItemsImportWindowController* importer = openLink(link, SharingImportSession::Step::EnterKey);
    ASSERT_TRUE(importer);
    importer->cancelClicked();
}

} // namespace
