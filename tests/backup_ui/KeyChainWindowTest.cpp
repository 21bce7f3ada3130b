#include "backup_ui/BackupWindowsFixture.h"

#include "backup/KeyChainFakeSource.h"
#include "backup/KeyringSession.h"
#include "backup/ui/KeyChainWindowController.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/review/NewItemCreationWorkflowViewController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/items/FieldInteractionController.h"
#include "store/resources/LocaleManager.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Title -> "field=value | ..." of the items of a category: the fields an entry fills, and the password even when
// it is empty.
std::map<std::string, std::string> keyringWindowItems(const CatICPtr& category) {
    std::map<std::string, std::string> items;
    for (const ItemICPtr& item : category->itemICInCategory()) {
        QStringList values;
        for (const QString& name : {QStringLiteral("Url"), QStringLiteral("Username"), QStringLiteral("Network Name"),
                                    QStringLiteral("Password")})
            for (const FieldICPtr& field : item->FieldInteractionControllers())
                if (field->name() == name &&
                    (!field->value().value_or(QString()).isEmpty() || name == QLatin1String("Password")))
                    values << name + QLatin1Char('=') + field->value().value_or(QString());
        items[item->title().value_or(QString()).toStdString()] = values.join(QStringLiteral(" | ")).toStdString();
    }
    return items;
}

class KeyChainWindowTest : public BackupWindowsFixture {
protected:
    void SetUp() override {
        BackupWindowsFixture::SetUp();
        auto* services = dynamic_cast<AutomatedBackupServices*>(BackupServices::instance().get());
        ASSERT_TRUE(services);
        services->setKeyringSourceFactory([this] { return source_; });
    }

    // Two web accounts and a mail account (not offered) in one group, an FTP account and two Wi-Fi networks.
    void fillKeyring() {
        source_->addInternet(QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("bank.example"),
                             QStringLiteral("https"), QStringLiteral("bank-pw"), QStringLiteral("/login"));
        source_->addInternet(QStringLiteral("Shop"), QStringLiteral("ann@shop"), QStringLiteral("shop.example"),
                             QStringLiteral("http"), QStringLiteral("shop-pw"));
        source_->addInternet(QStringLiteral("Forum"), QStringLiteral("annie"), QStringLiteral("forum.example"),
                             QStringLiteral("https"), QStringLiteral("forum-pw"));
        source_->addInternet(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("imap.example"),
                             QStringLiteral("imap"), QStringLiteral("mail-pw"));
        source_->addInternet(QStringLiteral("Files"), QStringLiteral("bob"), QStringLiteral("ftp.example"),
                             QStringLiteral("ftp"), QStringLiteral("ftp-pw"));
        source_->addWifi(QStringLiteral("Home Net"), QStringLiteral("wifi-pw"));
        source_->addWifi(QStringLiteral("Office"), QStringLiteral("office-pw"));
    }

    // File > Import Passwords from the Keyring…: the sheet on screen.
    KeyChainWindowController* open() {
        port().showKeyringImportSheet();
        auto* window = sheet<KeyChainWindowController>();
        EXPECT_TRUE(window) << alertText().toStdString();
        return window;
    }

    // The categories of the safe that an import from the keyring made.
    [[nodiscard]] static QList<CatICPtr> keyringCategories() {
        QList<CatICPtr> found;
        const QString base = LocaleManager::translate(QStringLiteral("Import from Keychain"));
        for (const ManagedObjectPtr& record : ContextManagement::sharedInstance().getAllCategories()) {
            CatICPtr category = CategoryInteractionController::CategoryInteractionControllerWithCat(record);
            if (category && category->localizedName().value_or(QString()).startsWith(base))
                found << category;
        }
        return found;
    }

    // Ticks or clears one entry's box as a person does.
    static void tick(KeyChainWindowController* window, int group, int entry) {
        QCheckBox* box = window->entryCheckbox(group, entry);
        ASSERT_TRUE(box) << group << "/" << entry;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    }
    static void clickGroup(KeyChainWindowController* window, int group) {
        QCheckBox* box = window->groupCheckbox(group);
        ASSERT_TRUE(box) << group;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    }
    static QString groupCount(KeyChainWindowController* window, int group) {
        QCheckBox* box = window->groupCheckbox(group);
        auto* label = box ? box->parentWidget()->findChild<QLabel*>(QStringLiteral("itemCountDescription")) : nullptr;
        return label ? label->text() : QString();
    }

    std::shared_ptr<KeyChainFakeSource> source_ = std::make_shared<KeyChainFakeSource>();
};

// The menu's command shows the web, FTP and Wi-Fi entries by kind, Wi-Fi rows drawn their own way; a group's box
// is mixed while some of its entries are ticked, a click on it ticks them all and the next clears them; Import and
// Review are enabled only while something is ticked. Nothing is read from the keyring but the list.
TEST_F(KeyChainWindowTest, ListsEntriesByKindWithTheirTicks) {
    fillKeyring();
    KeyChainWindowController* window = open();
    ASSERT_TRUE(window);
    QTreeWidget* outline = window->outlineView();
    ASSERT_EQ(outline->topLevelItemCount(), 3);
    QStringList shown;
    for (int g = 0; g < 3; ++g) {
        QStringList titles;
        for (int e = 0; e < outline->topLevelItem(g)->childCount(); ++e)
            titles << window->entryCell(g, e)->findChild<QLabel*>(QStringLiteral("cellTitle"))->text();
        shown
            << window->groupCheckbox(g)->parentWidget()->findChild<QLabel*>(QStringLiteral("typeDescription"))->text() +
                   QStringLiteral(": ") + titles.join(QStringLiteral(", "));
        EXPECT_TRUE(outline->topLevelItem(g)->isExpanded());
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Web Account: Bank, Forum, Shop"), QStringLiteral("FTP: Files"),
                                  QStringLiteral("Wi-Fi: Home Net, Office")}));
    EXPECT_FALSE(window->messageLabel()->isVisible());

    // Wi-Fi rows say what they are; other rows show their icon, account and address.
    const struct {
        int group;
        bool wifi;
    } rows[] = {{0, false}, {1, false}, {2, true}};
    for (const auto& row : rows) {
        QWidget* cell = window->entryCell(row.group, 0);
        EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("entryIcon"))->isVisible(), !row.wifi) << row.group;
        EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("cellSubTitle"))->isVisible(), !row.wifi) << row.group;
        EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("wifiLabel"))->isVisible(), row.wifi) << row.group;
        EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("wifiIcon"))->isVisible(), row.wifi) << row.group;
    }
    EXPECT_EQ(window->entryCell(0, 0)->findChild<QLabel*>(QStringLiteral("cellSubTitle"))->text(),
              QStringLiteral("ann  —  bank.example/login"));

    const struct {
        std::function<void()> click;
        Qt::CheckState group;
        const char* count;
        // The entries' boxes, as the model has them.
        const char* ticks;
        bool canImport;
    } steps[] = {
        {[] {}, Qt::Unchecked, "(0/3)", "000", false},
        {[&] { tick(window, 0, 1); }, Qt::PartiallyChecked, "(1/3)", "010", true},
        {[&] { clickGroup(window, 0); }, Qt::Checked, "(3/3)", "111", true},
        {[&] { clickGroup(window, 0); }, Qt::Unchecked, "(0/3)", "000", false},
        {[&] { clickGroup(window, 0); }, Qt::Checked, "(3/3)", "111", true},
        {[&] { tick(window, 0, 0); }, Qt::PartiallyChecked, "(2/3)", "011", true},
    };
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(step++);
        s.click();
        EXPECT_EQ(window->groupCheckbox(0)->checkState(), s.group);
        EXPECT_EQ(groupCount(window, 0), QString::fromLatin1(s.count));
        EXPECT_EQ(window->importButton()->isEnabled(), s.canImport);
        EXPECT_EQ(window->reviewButton()->isEnabled(), s.canImport);
        QString boxes;
        QString model;
        for (int e = 0; e < 3; ++e) {
            boxes += window->entryCheckbox(0, e)->isChecked() ? u'1' : u'0';
            model += window->dataModel().types().first()->keyChainObjects().at(e)->selected() ? u'1' : u'0';
        }
        EXPECT_EQ(boxes, QString::fromLatin1(s.ticks));
        EXPECT_EQ(model, QString::fromLatin1(s.ticks));
    }
    EXPECT_TRUE(source_->asked.isEmpty());

    click(window->cancelButton());
    EXPECT_FALSE(manager().sheet());
    EXPECT_TRUE(keyringCategories().isEmpty());
}

// A keyring that cannot be read, one with nothing to import and one whose entries are locked each say so in the
// sheet; with nothing listed Import and Review stay off.
TEST_F(KeyChainWindowTest, AnUnreadableEmptyOrLockedKeyringIsTold) {
    const struct {
        const char* name;
        std::function<void(KeyChainFakeSource&)> fill;
        const char* says;
        bool listed;
    } cases[] = {
        {"unreadable",
         [](KeyChainFakeSource& s) {
             s.internet.reset();
             s.wifi.reset();
         },
         "could not be read", false},
        {"empty",
         [](KeyChainFakeSource& s) {
             s.addInternet(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("imap.example"),
                           QStringLiteral("imap"), QStringLiteral("pw"));
         },
         "holds no web, FTP or Wi-Fi password", false},
        {"locked",
         [](KeyChainFakeSource& s) {
             s.addInternet(QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("bank.example"),
                           QStringLiteral("https"), QStringLiteral("pw"))
                 .locked = true;
         },
         "locked keyring", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source_ = std::make_shared<KeyChainFakeSource>();
        c.fill(*source_);
        KeyChainWindowController* window = open();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->messageLabel()->isVisible());
        EXPECT_TRUE(window->messageLabel()->text().contains(QLatin1String(c.says)))
            << window->messageLabel()->text().toStdString();
        EXPECT_EQ(window->outlineView()->topLevelItemCount() > 0, c.listed);
        EXPECT_FALSE(window->importButton()->isEnabled());
        EXPECT_FALSE(window->reviewButton()->isEnabled());
        click(window->cancelButton());
        ASSERT_FALSE(manager().sheet());
    }
}

// Import asks first: Cancel in the notice restores the buttons and reads nothing. OK reads the ticked entries'
// passwords and makes one item each, of its kind's template and fields, in a new category that becomes current;
// an entry whose access the keyring refuses gets an empty password, and the closing alert says how many.
TEST_F(KeyChainWindowTest, ImportMakesOneItemPerTickedEntry) {
    fillKeyring();
    KeyChainWindowController* window = open();
    ASSERT_TRUE(window);
    source_->refused.insert(source_->internet->at(4).reference); // Files
    tick(window, 0, 0);                                          // Bank
    clickGroup(window, 1);                                       // Files
    tick(window, 2, 0);                                          // Home Net

    click(window->importButton());
    EXPECT_TRUE(alertText().startsWith(QStringLiteral("Notice / "))) << alertText().toStdString();
    EXPECT_FALSE(window->importButton()->isVisible());
    EXPECT_FALSE(window->cancelButton()->isEnabled());
    EXPECT_FALSE(window->reviewButton()->isEnabled());
    ASSERT_TRUE(answerAlert(QStringLiteral("Cancel")));
    EXPECT_TRUE(window->importButton()->isVisible());
    EXPECT_TRUE(window->cancelButton()->isEnabled());
    EXPECT_TRUE(window->reviewButton()->isEnabled());
    QTest::qWait(150);
    EXPECT_TRUE(source_->asked.isEmpty());
    EXPECT_TRUE(keyringCategories().isEmpty());

    bool wasBusy = false;
    const QMetaObject::Connection watch =
        QObject::connect(&manager(), &WindowManager::busyChanged, [&wasBusy](bool busy) { wasBusy = wasBusy || busy; });
    click(window->importButton());
    ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !manager().sheet(); }, 5000));
    QObject::disconnect(watch);
    EXPECT_TRUE(wasBusy);
    EXPECT_FALSE(manager().isAppInBatch());
    EXPECT_EQ(source_->asked.size(), 3);

    const QList<CatICPtr> categories = keyringCategories();
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories.first()->localizedName().value_or(QString()), QStringLiteral("Import from Keychain"));
    EXPECT_EQ(keyringWindowItems(categories.first()),
              (std::map<std::string, std::string>{
                  {"Bank", "Url=https://bank.example/login | Username=ann | Password=bank-pw"},
                  {"Files", "Url=ftp.example | Username=bob | Password="},
                  {"Home Net", "Network Name=Home Net | Password=wifi-pw"},
              }));
    EXPECT_EQ(alertText(), QStringLiteral("Items successfully imported!") + QStringLiteral(" / ") +
                               KeyChainWindowController::importedMessage(categories.first(), false, 1));
    EXPECT_TRUE(alertText().contains(QStringLiteral("Keychain items")));
    EXPECT_TRUE(alertText().contains(QStringLiteral("1 of them have an empty password")));
}

// Review makes a category and shows the ticked entries one by one. Cancel at the first one removes that category
// and brings the list back with its ticks; a second review with one entry corrected and Accept all saves every
// entry, the correction included, and says so with the review's wording.
TEST_F(KeyChainWindowTest, ReviewCancelledThenAcceptedWithACorrection) {
    fillKeyring();
    KeyChainWindowController* window = open();
    ASSERT_TRUE(window);
    clickGroup(window, 0);
    tick(window, 2, 1); // Office

    click(window->reviewButton());
    NewItemCreationWorkflowViewController* review = window->review();
    ASSERT_TRUE(review && review->isVisible());
    EXPECT_FALSE(window->outlineView()->isVisible());
    ASSERT_EQ(keyringCategories().size(), 1);
    EXPECT_EQ(review->titleField()->text(), QStringLiteral("Bank"));
    click(review->cancelButton());
    EXPECT_TRUE(keyringCategories().isEmpty());
    EXPECT_FALSE(window->review());
    EXPECT_TRUE(window->outlineView()->isVisible());
    EXPECT_EQ(groupCount(window, 0), QStringLiteral("(3/3)"));
    EXPECT_TRUE(window->entryCheckbox(2, 1)->isChecked());
    EXPECT_FALSE(window->entryCheckbox(2, 0)->isChecked());

    click(window->reviewButton());
    review = window->review();
    ASSERT_TRUE(review);
    ASSERT_EQ(keyringCategories().size(), 1);
    ASSERT_TRUE(review->detailPanel());
    EXPECT_TRUE(review->detailPanel()->isInCreationMode());
    QTest::keyClicks(review->titleField(), QStringLiteral(" (joint)"));
    click(review->acceptAllButton());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !manager().sheet(); }, 5000));

    const QList<CatICPtr> categories = keyringCategories();
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(keyringWindowItems(categories.first()),
              (std::map<std::string, std::string>{
                  {"Bank (joint)", "Url=https://bank.example/login | Username=ann | Password=bank-pw"},
                  {"Forum", "Url=https://forum.example | Username=annie | Password=forum-pw"},
                  {"Office", "Network Name=Office | Password=office-pw"},
                  {"Shop", "Url=http://shop.example | Username=ann@shop | Password=shop-pw"},
              }));
    EXPECT_TRUE(alertText().contains(QStringLiteral("Keychain's items"))) << alertText().toStdString();
}

// A password that is not text makes no item on either road, and the closing alert lists its entry with the reason;
// the others come in as usual (the review shows only them). With only such entries ticked nothing is made and the
// sheet stays with the reason.
TEST_F(KeyChainWindowTest, EntriesWhosePasswordIsNotTextAreListedNotImported) {
    fillKeyring();
    source_->secrets.insert(source_->internet->at(2).reference, QByteArray("\xFF\xFE" "forum", 7)); // Forum
    const QString listed = QStringLiteral("Forum (annie): its password holds bytes that are not text");
    for (const bool reviewed : {false, true}) {
        SCOPED_TRACE(reviewed ? "review" : "import");
        KeyChainWindowController* window = open();
        ASSERT_TRUE(window);
        const auto start = [&] {
            if (reviewed) {
                click(window->reviewButton());
            } else {
                click(window->importButton());
                ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
            }
        };
        tick(window, 0, 1); // Forum alone
        start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return manager().hasAlert(); }, 5000));
        EXPECT_TRUE(alertText().startsWith(QStringLiteral("The import failed / None of the selected entries could be "
                                                          "imported.")))
            << alertText().toStdString();
        EXPECT_TRUE(alertText().contains(listed)) << alertText().toStdString();
        ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
        EXPECT_EQ(manager().sheet(), window);
        EXPECT_FALSE(window->review());
        EXPECT_TRUE(keyringCategories().isEmpty());

        clickGroup(window, 0); // Bank, Forum, Shop
        start();
        if (reviewed) {
            NewItemCreationWorkflowViewController* review = window->review();
            ASSERT_TRUE(review);
            EXPECT_EQ(review->workflow().recordCount(), 2);
            click(review->acceptAllButton());
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return !manager().sheet(); }, 5000));
        const QList<CatICPtr> categories = keyringCategories();
        ASSERT_EQ(categories.size(), 1);
        EXPECT_EQ(keyringWindowItems(categories.first()),
                  (std::map<std::string, std::string>{
                      {"Bank", "Url=https://bank.example/login | Username=ann | Password=bank-pw"},
                      {"Shop", "Url=http://shop.example | Username=ann@shop | Password=shop-pw"},
                  }));
        EXPECT_TRUE(alertText().startsWith(QStringLiteral("Items successfully imported! / The selected ")))
            << alertText().toStdString();
        EXPECT_TRUE(alertText().contains(QStringLiteral("except those listed below"))) << alertText().toStdString();
        EXPECT_TRUE(alertText().contains(listed)) << alertText().toStdString();
        ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
        ASSERT_TRUE(categories.first()->deleteCatWithDBCommit(true, true));
    }
}

// A review whose save the store refuses tells the person once, through the window manager, and keeps the item on
// screen with what was typed; once saving works again Next goes on.
TEST_F(KeyChainWindowTest, AFailedSaveInTheReviewIsTold) {
    fillKeyring();
    KeyChainWindowController* window = open();
    ASSERT_TRUE(window);
    clickGroup(window, 0);
    click(window->reviewButton());
    NewItemCreationWorkflowViewController* review = window->review();
    ASSERT_TRUE(review);
    QTest::keyClicks(review->titleField(), QStringLiteral(" 2"));

    ItemInterationController::PictureCommitter refusing;
    refusing.commitOnDiskCacheFullSizeCard = [](ItemInterationController&) { return false; };
    ItemInterationController::setPictureCommitter(refusing);
    const int alertsBefore = presenter_->alertCount;
    click(review->nextButton());
    ItemInterationController::setPictureCommitter({});
    EXPECT_EQ(presenter_->alertCount - alertsBefore, 1);
    EXPECT_TRUE(manager().hasAlert());
    EXPECT_TRUE(alertText().contains(QStringLiteral("could not be saved"))) << alertText().toStdString();
    EXPECT_EQ(review->workflow().stepIndex(), 0);
    EXPECT_EQ(review->titleField()->text(), QStringLiteral("Bank 2"));
    ASSERT_TRUE(answerAlert(QStringLiteral("OK")));

    click(review->nextButton());
    EXPECT_EQ(review->workflow().stepIndex(), 1);
    EXPECT_EQ(review->workflow().preparedItems().first()->title().value_or(QString()), QStringLiteral("Bank 2"));
    click(review->cancelButton());
}

// The sheet over the desktop's own keyring, on a private bus seeded with the command-line tool (KeyringSession);
// skipped where the tools are missing.
class KeyChainWindowKeyringTest : public KeyChainWindowTest {
protected:
    void SetUp() override {
        KeyChainWindowTest::SetUp();
        if (const QString missing = KeyringSession::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/setup.sh installs it)";
        const QString failure = keyring_.start();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        auto* services = dynamic_cast<AutomatedBackupServices*>(BackupServices::instance().get());
        ASSERT_TRUE(services);
        services->setKeyringSourceFactory({}); // the application's own source
    }

    KeyringSession keyring_;
};

// The desktop's keyring on a private bus, seeded with the command-line tool, imported through the sheet and the
// review with Accept all: the web, FTP and Wi-Fi entries become items with their passwords.
TEST_F(KeyChainWindowKeyringTest, ASeededKeyringComesInThroughTheReview) {
    {
        KeyChainWindowController* window = open();
        ASSERT_TRUE(window);
        ASSERT_EQ(window->outlineView()->topLevelItemCount(), 3) << window->messageLabel()->text().toStdString();
        for (int g = 0; g < 3; ++g)
            clickGroup(window, g);
        click(window->reviewButton());
        NewItemCreationWorkflowViewController* review = window->review();
        ASSERT_TRUE(review);
        click(review->acceptAllButton());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !manager().sheet(); }, 10000));
    }
    const QList<CatICPtr> categories = keyringCategories();
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(keyringWindowItems(categories.first()),
              (std::map<std::string, std::string>{
                  {"Example", "Url=https://example.com/login | Username=alice | Password=s3cret;\"x\""},
                  {"Files", "Url=ftp.example.com | Username=bob | Password=files"},
                  {"Home Net", "Network Name=Home Net | Password=wireless"},
              }));
    EXPECT_TRUE(keyring_.stop());
}

// The same keyring locked: the sheet says so before anything is imported, and Import makes the items with empty
// passwords and says how many.
TEST_F(KeyChainWindowKeyringTest, ALockedKeyringIsToldAndGivesEmptyPasswords) {
    keyring_.lock();
    {
        KeyChainWindowController* window = open();
        ASSERT_TRUE(window);
        ASSERT_EQ(window->outlineView()->topLevelItemCount(), 3) << window->messageLabel()->text().toStdString();
        EXPECT_TRUE(window->messageLabel()->isVisible());
        EXPECT_TRUE(window->messageLabel()->text().contains(QStringLiteral("locked keyring")));
        for (int g = 0; g < 3; ++g)
            clickGroup(window, g);
        click(window->importButton());
        ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !manager().sheet(); }, 10000));
    }
    const QList<CatICPtr> categories = keyringCategories();
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(keyringWindowItems(categories.first()),
              (std::map<std::string, std::string>{
                  {"Example", "Url=https://example.com/login | Username=alice | Password="},
                  {"Files", "Url=ftp.example.com | Username=bob | Password="},
                  {"Home Net", "Network Name=Home Net | Password="},
              }));
    EXPECT_TRUE(alertText().contains(QStringLiteral("3 of them have an empty password"))) << alertText().toStdString();
    EXPECT_TRUE(keyring_.stop());
}

} // namespace
