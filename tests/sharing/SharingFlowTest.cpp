/*
 * Follows a share from one safe into another: a fixture packs real items, a backend process stores
 * the package and writes the mails, and the tests feed the link found in those mails to an
 * importing SharingItems. The work is asynchronous, so send, import and saveInto each start a
 * step, wait, and read its outcome from the recorded notifications or a callback. An import counts
 * on the server only once saveInto has stored the items, so a share is spent by import followed by
 * saveInto. Settings, packager and alerts are reached through process-wide instances, so the
 * backend address has to be set after the backend starts and again after a second home is built.
 */
#include "BackendProcess.h"
#include "SharingTestDoubles.h"
#include "model/ModelFixture.h"

#include "model/categories/CurrentCategoryManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "sharing/SharingItems.h"
#include "sharing/SharingLink.h"
#include "sharing/SharingNotifications.h"
#include "sharing/SharingPreview.h"
#include "sharing/SharingSettings.h"
#include "store/crypto/CryptoHelper.h"
#include "store/files/EncFileManagement.h"

#include <QDir>
#include <QRegularExpression>

#include <optional>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

// A string and not a number, because the leading zero is part of the key.
const QString kKey = QStringLiteral("012345");

// Markup characters and a non-ASCII letter: if any step between the two safes escaped or
// re-encoded the value, the comparison at the receiver would fail.
const QString kSecret = QStringLiteral("s3cret <&> ü");

// Another home with a safe of its own (its own device and data key): where a receiver imports a share.
class OtherHome : public ModelFixture {
public:
    // The test framework calls SetUp only on the fixture it runs. This object is a plain local
    // inside a test, so its constructor has to do it, and from then on CryptoHelper answers with
    // this home's device.
    OtherHome() { ModelFixture::SetUp(); }
    // The framework declares this pure virtual; the empty body is what allows the class to be
    // created as a local.
    void TestBody() override {}
    using ModelFixture::makeCategory;
};

// The password and title of an item, as its owner reads them.
QStringList valuesOf(const ItemICPtr& item) {
    // A missing title becomes an empty string and a password that cannot be read becomes a visible
    // marker, so a failed decryption shows up as a readable mismatch in the comparison.
    return {item->title().value_or(QString()),
            item->getValueForFieldName(QStringLiteral("Password")).value_or(QStringLiteral("(unreadable)"))};
}

// Real items of a real safe; the backend a real quivern-backend on 127.0.0.1; the real package.
class SharingFlowTest : public ModelFixture {
protected:
    // The base class comes first, since the category and item need its safe. A failed assertion in
    // here also keeps the test body from running, so the tests can rely on item_ being filled in
    // and committed.
    void SetUp() override {
        ModelFixture::SetUp();
        SharingPackager::setInstance(packager_);
        SharingAlerts::setInstance(alerts_);
        // An empty name means no filter: this one observer collects the sharing notifications as
        // well as REFRESH_DB.
        observer_ =
            NotificationCenter::defaultCenter().addObserver(QString(), [this](const Notification& n) { posted_ << n; });
        category_ = makeCategory(QStringLiteral("Work"));
        item_ = makeWebAccount(category_);
        ASSERT_TRUE(item_ && item_->setTitle(QStringLiteral("Bank")));
        // The value comes first and the field name second; both are strings, so swapped arguments
        // would still compile.
        ASSERT_TRUE(item_->setValueForFieldName(kSecret, QStringLiteral("Password")));
        ASSERT_TRUE(item_->commitChangesWithChangeNotification(false));
        save();
    }

    // The observer goes first because its callback writes into this fixture. Passing nullptr then
    // takes the doubles out of the process-wide slots, so the next test does not meet them.
    void TearDown() override {
        observer_.reset();
        SharingPackager::setInstance(nullptr);
        SharingAlerts::setInstance(nullptr);
    }

    // Needs a running backend, whose address it reads, and writes to the settings of the home that
    // is current at the call. The markup in the profile name is there to show where the mail
    // escapes it and where it does not.
    static void configure(const BackendProcess& backend) {
        UserDefaults& defaults = UserDefaults::sharedInstance();
        EXPECT_TRUE(defaults.setValue(SharingSettings::backendAddress, backend.address().toString()));
        EXPECT_TRUE(defaults.setValue(SharingSettings::profileName, QStringLiteral("Bob <b>")));
        EXPECT_TRUE(defaults.setValue(SharingSettings::profileMail, QStringLiteral("bob@example.org")));
    }

    // Sees only what arrived since posted_ was last cleared, which send and import do at their
    // start.
    [[nodiscard]] bool wasPosted(const QString& name) const {
        return std::any_of(posted_.begin(), posted_.end(), [&](const Notification& n) { return n.name == name; });
    }

    // Sends the items (the fixture's item by default); answers whether the share succeeded (waits for either
    // outcome).
    bool send(const QStringList& receivers, QList<double>* progress = nullptr, QList<ItemICPtr> items = {}) {
        // An empty list stands for the fixture's item, so this helper cannot be used to send no
        // items at all.
        if (items.isEmpty())
            items = {item_};
        // Without this, the outcome of an earlier send would satisfy the wait below at once and be
        // returned as the result of this one.
        posted_.clear();
        SharingItems sender;
        sender.sendWithValidMail(receivers, items, kKey, QStringLiteral("Hi <b>Ann</b>\nsee you"),
                                 [progress](double p) {
                                     if (progress)
                                         *progress << p;
                                 });
        // The wait ends on either outcome, so an expected failure does not cost the full twenty
        // seconds. A timeout is recorded as a test failure of its own, so a caller that expects
        // false cannot mistake silence for a refusal. The sender is a local and stays alive until
        // the wait is over.
        EXPECT_TRUE(waitUntil(
            [&] {
                return wasPosted(SharingNotifications::itemsSuccessfullyShared) ||
                       wasPosted(SharingNotifications::errorWhileSharingItems);
            },
            std::chrono::seconds(20)));
        return wasPosted(SharingNotifications::itemsSuccessfullyShared);
    }

    // Imports the share named by `link` as its receiver; answers the notification that ended the import.
    QString import(SharingItems& receiver, const QUrl& link, const QString& key) {
        posted_.clear();
        // The link has to be handed over first: the call after it takes only the key and works on
        // the pending import set here.
        EXPECT_TRUE(receiver.setPendingImportFromLink(link));
        receiver.importItemWithPassword(key, {});
        // An import ends in one of these three. Other notifications may be posted on the way and
        // are passed over.
        const QStringList endings = {SharingNotifications::sharingItemsSuccessfullyImported,
                                     SharingNotifications::wrongPasswordSharingItems,
                                     SharingNotifications::errorWhileImportingSharingItems};
        QString ending;
        EXPECT_TRUE(waitUntil(
            [&] {
                // There is no early exit, so if several endings have arrived the latest one is
                // answered. After a timeout the answer is an empty string, which equals none of
                // them.
                for (const Notification& n : posted_)
                    if (endings.contains(n.name))
                        ending = n.name;
                return !ending.isEmpty();
            },
            std::chrono::seconds(20)));
        return ending;
    }

    // Moves what the receiver restored into the category; answers whether every item was saved there (which is
    // when the server learns of the import).
    static bool saveInto(SharingItems& receiver, const CatICPtr& category) {
        // The optional keeps "no answer yet" apart from "answered no": a callback with false sets
        // a value, ends the wait immediately and is returned as false. A timeout returns false
        // too, but also fails the test.
        std::optional<bool> saved;
        receiver.importInCategory(category, [&saved](bool ok) { saved = ok; });
        EXPECT_TRUE(waitUntil([&] { return saved.has_value(); }, std::chrono::seconds(20)));
        return saved.value_or(false);
    }

    // The import link of a mail, as the receiver's desktop hands it over.
    static QUrl linkOf(const OutboxMail& mail) {
        // The body quotes its attributes with single quotes, so the capture runs up to the next
        // one. The footer's link starts with https and does not match. If nothing matches, the
        // capture is empty and so is the URL.
        static const QRegularExpression href(QStringLiteral("href='(quivern://[^']*)'"));
        return QUrl(href.match(mail.html).captured(1));
    }

    // The fixture keeps its own handle on the installed packager, to read what an import handed to
    // it and to enlarge packages through padding.
    std::shared_ptr<ObservedPackager> packager_ = std::make_shared<ObservedPackager>();
    std::shared_ptr<RecordingAlerts> alerts_ = std::make_shared<RecordingAlerts>();
    NotificationObserver observer_;
    // Filled by the observer and emptied by send and import, so it describes the latest operation.
    // A test that looks at a later step clears it itself.
    QList<Notification> posted_;
    CatICPtr category_;
    ItemICPtr item_;
};

// One share is used throughout, because each step depends on the server state the one before left:
// a wrong try, an import without saving, an import with saving, then the refusal.
TEST_F(SharingFlowTest, SendFromOneHomeImportInAnotherThenTheShareIsGone) {
    BackendProcess backend;
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    configure(backend);

    QList<double> progress;
    ASSERT_TRUE(send({QStringLiteral("ann+work@example.org")}, &progress)) << alerts_->messages.join('|').toStdString();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_LT(progress.first(), 0.1) << "packing reports its own progress";
    EXPECT_TRUE(progress.contains(0.1)) << "a written package is a tenth of the way";
    EXPECT_TRUE(progress.contains(0.8) && progress.contains(0.9));
    EXPECT_EQ(progress.last(), 1.0);
    // Equal neighbours pass, so a repeated 0.1 is fine; only a step backwards, such as 0.8
    // followed by 0.1, fails.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Success carries the access key as its object. The loop is sure to meet that notification,
    // since send returned true because it was posted.
    for (const Notification& n : posted_) {
        if (n.name == SharingNotifications::itemsSuccessfullyShared) {
            EXPECT_EQ(n.object.toString(), kKey);
        }
    }

    EXPECT_TRUE(QDir(EncFileManagement::dirBackup()).entryList({QStringLiteral("*.qvis")}).isEmpty())
        << "the written package does not stay on disk";

    // The backend wrote one mail, to the receiver, with the share's id and the address put into the link.
    const QStringList mails = backend.mails();
    // Fatal on purpose: the next line takes the first mail and needs the list not to be empty.
    ASSERT_EQ(mails.size(), 1);
    const OutboxMail mail = OutboxMail::read(mails.first());
    EXPECT_EQ(mail.to, QStringLiteral("ann+work@example.org"));
    EXPECT_EQ(mail.replyTo, QStringLiteral("bob@example.org"));
    // The subject is plain text, so the name keeps its angle brackets here, while the HTML body
    // must show the same kind of characters escaped.
    EXPECT_EQ(mail.subject, QStringLiteral("Bob <b> wants to securely share \"Bank\" with you"));
    EXPECT_EQ(mail.inlineImage, QByteArray::fromBase64(SharingPreview::genericStackJpegBase64()))
        << "the mail shows the generic picture, never the cards";
    EXPECT_TRUE(mail.html.contains(QStringLiteral("Hi &lt;b&gt;Ann&lt;/b&gt;<br>see you")));
    const std::optional<SharingLink> link = SharingLink::parse(linkOf(mail));
    ASSERT_TRUE(link) << mail.html.toStdString();
    // A plus in a query can be read as a space, so this address shows that it survives the way
    // into the link and out again.
    EXPECT_EQ(link->mail, QStringLiteral("ann+work@example.org"));
    EXPECT_TRUE(link->accessKey.isEmpty()) << "the default level keeps the key out of the mail";

    // The receiver's own home, with a safe under another device key, knows only the backend's address.
    const QString senderDevice = CryptoHelper::getDeviceID();
    OtherHome receiverHome;
    ASSERT_NE(CryptoHelper::getDeviceID(), senderDevice);
    // Set directly and not through configure, which would also give the receiver a sender's name
    // and mail address.
    UserDefaults::sharedInstance().setValue(SharingSettings::backendAddress, backend.address().toString());
    SharingItems receiver;
    // A wrong key is refused by the server, which tells how many tries the share still allows.
    EXPECT_EQ(import(receiver, linkOf(mail), QStringLiteral("999999")),
              SharingNotifications::wrongPasswordSharingItems);
    // One wrong try is used up and nine are left, so the share started with ten.
    EXPECT_EQ(posted_.last().object.toInt(), 9);
    // A wrong key is reported by its notification alone; the other import errors in these tests
    // also raise an alert.
    EXPECT_TRUE(alerts_->titles.isEmpty());
    EXPECT_TRUE(packager_->lastPackage.isEmpty()) << "nothing is downloaded for a wrong key";
    EXPECT_TRUE(SharingPackagerQVIS::itemsWaitingInImportStore().isEmpty()) << "a wrong key opens nothing";
    EXPECT_FALSE(receiver.keptSenderRequestObject.contains(QStringLiteral("senderMail")))
        << "without the key, the record shows no more than the mail did";

    EXPECT_EQ(import(receiver, linkOf(mail), kKey), SharingNotifications::sharingItemsSuccessfullyImported);
    EXPECT_EQ(receiver.keptSenderRequestObject.value(QStringLiteral("senderName")).toString(),
              QStringLiteral("Bob <b>"));
    // Level 1 is the one that leaves the key out of the mail, in line with the link checked above.
    EXPECT_EQ(receiver.keptSenderRequestObject.value(QStringLiteral("security")).toInt(), 1);
    EXPECT_EQ(packager_->lastSalt.size(), 36);
    ASSERT_EQ(receiver.restoredItems().size(), 1);
    const ItemICPtr received = receiver.restoredItems().first();
    EXPECT_EQ(valuesOf(received), (QStringList{QStringLiteral("Bank"), kSecret}));
    EXPECT_EQ(received->deviceID(), CryptoHelper::getDeviceID()) << "sealed again under the receiver's key";

    // Opened but not saved, the share is not spent: its link imports again. Once its items are saved, its only
    // receiver has it and the share destroyed itself.
    EXPECT_EQ(import(receiver, linkOf(mail), kKey), SharingNotifications::sharingItemsSuccessfullyImported);
    ASSERT_TRUE(saveInto(receiver, receiverHome.makeCategory(QStringLiteral("Inbox"))));
    // Remembered before clearing, to show that the earlier imports did fill this buffer; otherwise
    // finding it empty after the refusal would prove nothing.
    const qsizetype downloadsBefore = packager_->lastPackage.size();
    packager_->lastPackage.clear();
    EXPECT_EQ(import(receiver, linkOf(mail), kKey), SharingNotifications::errorWhileImportingSharingItems);
    EXPECT_EQ(alerts_->messages.last(),
              QStringLiteral("Items have already been downloaded or were destructed and are not available anymore."));
    EXPECT_TRUE(packager_->lastPackage.isEmpty()) << "nothing was downloaded";
    EXPECT_GT(downloadsBefore, 0);
}

TEST_F(SharingFlowTest, OnlyReceiversReadAndConfirmAndTheLastOneDestroysTheShare) {
    BackendProcess backend;
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    configure(backend);
    // As the sharing sheet does: the entry is checked first, which trims it and drops the repeat.
    const std::optional<QStringList> receivers = SharingItems::checkReceiversMails(
        {QStringLiteral("ann@example.org"), QStringLiteral(" cy@example.org\n"), QStringLiteral("ann@example.org")},
        QStringLiteral("bob@example.org"), false);
    ASSERT_TRUE(receivers);
    ASSERT_TRUE(send(*receivers));
    ASSERT_EQ(backend.mails().size(), 2) << "one mail per receiver";
    QUrl annLink;
    QUrl cyLink;
    // The links are sorted out by recipient, so the order in which the mails are listed does not
    // matter. The conditional yields the variable itself, and the assignment goes to whichever one
    // it picked.
    for (const QString& path : backend.mails()) {
        const OutboxMail mail = OutboxMail::read(path);
        (mail.to == QLatin1String("ann@example.org") ? annLink : cyLink) = linkOf(mail);
    }
    // Both links name the same share and differ only in the address, so either one can supply the
    // id.
    const QString objectId = SharingLink::parse(annLink)->objectId;

    // An address that is not a receiver can neither import nor confirm.
    SharingItems stranger;
    QUrl strangerLink = annLink;
    // Two places look like markers to arg, %1 and %40. It fills the lowest-numbered one, so the id
    // replaces %1 and %40 stays as the encoded at sign.
    strangerLink.setQuery(QStringLiteral("objectId=%1&mail=eve%40example.org").arg(objectId));
    // The key is the right one, so the address alone is the reason for the refusal.
    EXPECT_EQ(import(stranger, strangerLink, kKey), SharingNotifications::errorWhileImportingSharingItems);
    EXPECT_EQ(alerts_->messages.last(), QStringLiteral("This share does not exist or is not addressed to you."));
    QString confirmError;
    // Calls the server function directly, past the import logic of SharingItems, so the refusal
    // has to come from the server. A success would leave the error empty and the wait would time
    // out.
    stranger.backend().callFunction(
        QStringLiteral("confirmImport"),
        {{QStringLiteral("objectID"), objectId}, {QStringLiteral("mail"), QStringLiteral("eve@example.org")}},
        [&](const QJsonValue&, const QString& error) { confirmError = error; });
    ASSERT_TRUE(waitUntil([&] { return !confirmError.isEmpty(); }));
    EXPECT_EQ(confirmError, QStringLiteral("This share does not exist or is not addressed to you."));

    // The first receiver's import leaves the share for the second; a repeated import is counted once.
    const CatICPtr inbox = makeCategory(QStringLiteral("Inbox"));
    SharingItems ann;
    EXPECT_EQ(import(ann, annLink, kKey), SharingNotifications::sharingItemsSuccessfullyImported);
    EXPECT_TRUE(saveInto(ann, inbox));
    EXPECT_EQ(import(ann, annLink, kKey), SharingNotifications::sharingItemsSuccessfullyImported);
    EXPECT_TRUE(ann.keptSenderRequestObject.value(QStringLiteral("alreadyImported")).toBool());
    // This is the second confirmation from the same address. If confirmations were counted and not
    // receivers, two of two would be reached here and the next import, the first by the other
    // receiver, would already be refused.
    EXPECT_TRUE(saveInto(ann, inbox));
    SharingItems cy;
    EXPECT_EQ(import(cy, cyLink, kKey), SharingNotifications::sharingItemsSuccessfullyImported);
    EXPECT_TRUE(saveInto(cy, inbox));
    // Both receivers have now saved, so even an address that was allowed to repeat its import
    // before is turned away.
    EXPECT_EQ(import(ann, annLink, kKey), SharingNotifications::errorWhileImportingSharingItems);
}

TEST_F(SharingFlowTest, AnExpiredShareIsRefusedByTheServer) {
    // Outlives both backend processes: the second one finds the share that the first one stored
    // here.
    QTemporaryDir data;
    QUrl link;
    {
        // The inner scope ends this process before another is started on the same data.
        BackendProcess backend({}, data.path());
        ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
        configure(backend);
        // Set before sending, as the lifetime belongs to the share. Ten minutes are 600 seconds;
        // the later clock is 660 seconds ahead, one minute past the end.
        UserDefaults::sharedInstance().setValue(SharingSettings::available, 10);
        ASSERT_TRUE(send({QStringLiteral("ann@example.org")}));
        link = linkOf(OutboxMail::read(backend.mails().first()));
    }
    // Eleven minutes later by the server's clock.
    BackendProcess later({QStringLiteral("--clock-offset"), QStringLiteral("660")}, data.path());
    ASSERT_TRUE(later.isRunning()) << later.errorOutput().toStdString();
    // The address is taken from the new process. The old link still serves, because it holds the
    // share's id and the receiver but no server address.
    configure(later);
    SharingItems receiver;
    EXPECT_EQ(import(receiver, link, kKey), SharingNotifications::errorWhileImportingSharingItems);
    EXPECT_EQ(alerts_->titles.last(), QStringLiteral("Unable to import the shared Items"));
    EXPECT_EQ(alerts_->messages.last(), QStringLiteral("This share has expired and is no longer available."));
    EXPECT_TRUE(packager_->lastPackage.isEmpty());
    EXPECT_TRUE(QDir(data.filePath(QStringLiteral("files"))).isEmpty()) << "the expired package was deleted";
}

TEST_F(SharingFlowTest, SendingErrorsEndWithTheAlertAndNeverWithSuccess) {
    // The first send uses up the hour's allowance. The cases further down must therefore fail with
    // a message of their own and not with the one about too many requests.
    BackendProcess backend({QStringLiteral("--mails-per-hour"), QStringLiteral("1")});
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    configure(backend);

    // The second receiver's mail is refused: the share is an error even though the first mail went out.
    EXPECT_FALSE(send({QStringLiteral("ann@example.org"), QStringLiteral("cy@example.org")}));
    EXPECT_EQ(alerts_->titles.last(), QStringLiteral("Error while sharing your items"));
    EXPECT_EQ(alerts_->messages.last(), QStringLiteral("Too many requests. Please try again later."));
    EXPECT_EQ(backend.mails().size(), 1);

    // An item sealed under a device key this safe does not hold cannot be packed.
    const ItemICPtr foreign = makeWebAccount(category_);
    ASSERT_TRUE(foreign);
    foreign->setDeviceID(CryptoHelper::getUUID());
    // The rows run in order on the same fixture, so what one arranges stays in force for the next.
    // An empty item list means the fixture's item.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QList<ItemICPtr> items;
        QString message;
    };
    // The padding in the second row equals the cap of 10485760 bytes, so whatever the package
    // itself adds puts it over.
    const Case cases[] = {
        {"package not written",
         [] {},
         {foreign},
         QStringLiteral("Unexpected Error while creating an archive of the items")},
        {"package over the size cap",
         [this] { packager_->padding = 10485760; },
         {},
         QStringLiteral("The items are larger than a share may hold (10485760 bytes).")},
        {"no backend configured",
         [this] {
             // Undoes the row before; otherwise this package would still be too large when the
             // missing address is to be reported.
             packager_->padding = 0;
             UserDefaults::sharedInstance().removeObjectForKey(SharingSettings::backendAddress);
         },
         {},
         QStringLiteral("Sharing is not configured: the address of the sharing service is missing in the settings.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_FALSE(send({QStringLiteral("dan@example.org")}, nullptr, c.items));
        // The recorded alerts are not cleared between rows, but each row expects a different text,
        // so a message left over from the previous row cannot pass.
        EXPECT_EQ(alerts_->messages.last(), c.message);
    }
}

TEST_F(SharingFlowTest, RestoredItemsMoveIntoTheChosenCategoryAndThePendingImportEnds) {
    BackendProcess backend;
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    configure(backend);
    const ItemICPtr second = makeWebAccount(category_);
    ASSERT_TRUE(second && second->setTitle(QStringLiteral("Mail")));
    ASSERT_TRUE(second->setValueForFieldName(QStringLiteral("another"), QStringLiteral("Password")));
    ASSERT_TRUE(second->commitChangesWithChangeNotification(false));
    ASSERT_TRUE(send({QStringLiteral("ann@example.org")}, nullptr, {item_, second}));
    const QUrl link = linkOf(OutboxMail::read(backend.mails().first()));

    OtherHome receiverHome;
    UserDefaults::sharedInstance().setValue(SharingSettings::backendAddress, backend.address().toString());
    const CatICPtr inbox = receiverHome.makeCategory(QStringLiteral("Inbox"), 3.0);
    SharingItems receiver;
    ASSERT_EQ(import(receiver, link, kKey), SharingNotifications::sharingItemsSuccessfullyImported);
    ASSERT_EQ(receiver.restoredItems().size(), 2);

    // The import has filled the list already; clearing it ensures that the refresh seen below
    // comes from saving into the category.
    posted_.clear();
    ASSERT_TRUE(saveInto(receiver, inbox));
    EXPECT_TRUE(wasPosted(Notifications::REFRESH_DB));
    // All three must be empty together, as they describe the pending import that saving has
    // completed.
    EXPECT_FALSE(receiver.itemSharedId || receiver.itemSharedMail || receiver.itemSharedPIN);
    EXPECT_TRUE(receiver.restoredItems().isEmpty());
    EXPECT_EQ(CurrentCategoryManager::sharedInstance().currentCategoryIC(), inbox);
    QList<QStringList> values;
    for (const ItemICPtr& item : inbox->itemICInCategory())
        values << valuesOf(item);
    // Sorting takes the order inside the category out of the comparison: the lists compare by
    // title first, which puts Bank before Mail.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (QList<QStringList>{{QStringLiteral("Bank"), kSecret},
                                          {QStringLiteral("Mail"), QStringLiteral("another")}}));
    EXPECT_TRUE(QDir(EncFileManagement::dirRestoreBackup()).isEmpty()) << "nothing of the package is left behind";
    EXPECT_TRUE(alerts_->titles.isEmpty());
}

} // namespace
