#include "../backup_ui/BackupWindowsFixture.h"
#include "../sharing/BackendProcess.h"

#include "app/AppSharingServices.h"
#include "platform/UserDefaults.h"
#include "sharing/SharingItems.h"
#include "sharing/SharingPackagerQVIS.h"
#include "sharing/SharingSettings.h"
#include "sharing/ui/SharingItemWindowController.h"
#include "sharing/ui/SharingItemsImportWindowController.h"
#include "shell/main/MainSplitController.h"
#include "shell/services/OpenedItemRouter.h"
#include "shell/sheets/DropboxWelcomeWindowController.h"
#include "shell/sheets/ItemSharingWindowController.h"
#include "store/passcodes/PasswordClassMain.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>

namespace {

// Two homes, each with its own safe and settings, and the application's sharing windows over a real
// quivern-backend on 127.0.0.1; the mail the server would send is read from its outbox.
class ShareBetweenHomesTest : public BackupWindowsFixture {
protected:
    void SetUp() override {
        BackupWindowsFixture::SetUp();
        SharingPackagerQVIS::install();
        AppSharingServices::install();
    }
    ~ShareBetweenHomesTest() override {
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

} // namespace
