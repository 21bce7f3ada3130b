/*
 * Builds the application's stores through ContextObjectFactory and checks what they look like,
 * when two calls share one object, and which account names, tokens and first-use marks end up in
 * UserDefaults. A fake cloud service is installed before the tests run, and a test changes the
 * linked account by writing to its fields. Stores are first built by the factory and then opened
 * through ContextManagement, because several factory answers change once a store is open. The last
 * test runs the emergency backup against local writer and message services and then looks at the
 * files left on disk.
 */
#include "StoreFixture.h"

#include "common/TestSupport.h"
#include "platform/UserDefaults.h"
#include "store/crypto/CryptoHelper.h"
#include "store/files/EncFileManagement.h"
#include "store/services/BackupWriterService.h"
#include "store/services/ShellServices.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Answers are read from the public fields at the moment of the call, so a test that writes a new
// token changes what the next query returns without installing another service.
class FakeCloud : public StoreServices {
public:
    QByteArray token = QByteArray("token-A");
    QString dropboxUser = QStringLiteral("ann@example.org");
    QByteArray currentUbiquityToken() const override { return token; }
    QString linkedDropboxUserName() const override { return dropboxUser; }
};

class ContextObjectFactoryTest : public StoreFixture {
protected:
    // Not owned: SetUp moves the object into StoreServices, so this pointer is good only while
    // that instance stays installed.
    FakeCloud* cloud_ = nullptr;
    void SetUp() override {
        auto cloud = std::make_unique<FakeCloud>();
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        cloud_ = cloud.get();
        StoreServices::setInstance(std::move(cloud));
    }
};

// Pins each factory method to one table row. The stores are built while the array is being
// initialised, so they exist side by side before the first check runs.
TEST_F(ContextObjectFactoryTest, EveryKindHasItsRow) {
    // The device identifier is text while salt() gives bytes, hence the conversion before
    // comparing.
    const QByteArray device = CryptoHelper::getDeviceID().toUtf8();
    const struct {
        ContextObjectPtr store;
        QString name;
        QString databaseFile;
        QString model;
        bool watched;
        bool shared;
        // Two flags instead of one, because a row may set neither: the smart views, iCloud and
        // Dropbox stores have a salt that is not compared here.
        bool deviceSalt;
        bool noSalt;
    } rows[] = {
        {ContextObjectFactory::fileContextConfig(), QStringLiteral("FileContextConfig"),
         QStringLiteral("ConfigData/QuiVernHD.sqlite"), ContextManagement::configModelName(), false, false, false,
         true},
        {ContextObjectFactory::fileContextDefault(), QStringLiteral("FileContextDefault"),
         QStringLiteral("FileContextDefault/UserQuiVern.sqlite"), ContextManagement::userModelName(), true, false, true,
         false},
        {ContextObjectFactory::fileContextFake(), QStringLiteral("FileContextFake"),
         QStringLiteral("FileContextFake/UserQuiVern.sqlite"), ContextManagement::userModelName(), true, false, true,
         false},
        {ContextObjectFactory::fileContextSmartViews(), QStringLiteral("FileContextSmartViews"),
         QStringLiteral("FileContextSmartViews/UserQuiVern.sqlite"), ContextManagement::userModelName(), true, false,
         false, false},
        {ContextObjectFactory::fileContextiCloudWithName(QStringLiteral("iCloud0")),
         QStringLiteral("FileContextiCloud0"), QStringLiteral("FileContextiCloud0/UserQuiVern.sqlite"),
         ContextManagement::userModelName(), true, true, false, false},
        {ContextObjectFactory::fileContextDropboxWithAccountID(QStringLiteral("12345")),
         QStringLiteral("FileContextDropbox12345"), QStringLiteral("FileContextDropbox12345/UserQuiVern.sqlite"),
         ContextManagement::userModelName(), true, true, false, false},
        {ContextObjectFactory::fileContextImportBackup(), QStringLiteral("FileContextImportBackup"),
         QStringLiteral("RESTORE/FileContextImportBackup/UserQuiVern.sqlite"), ContextManagement::userModelName(),
         false, false, false, true},
        {ContextObjectFactory::fileContextExportBackup(), QStringLiteral("FileContextExportBackup"),
         QStringLiteral("BACKUP/FileContextExportBackup/UserQuiVern.sqlite"), ContextManagement::userModelName(), false,
         false, false, true},
        {ContextObjectFactory::fileContextTest(), QStringLiteral("FileContextTest"),
         QStringLiteral("TEST/Private Documents/FileContextTest/UserQuiVern.sqlite"),
         ContextManagement::userModelName(), false, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        // A fatal check, as the lines after it dereference the store.
        ASSERT_TRUE(row.store);
        EXPECT_EQ(row.store->name(), row.name);
        // Only the end of the path is compared, since the part before it depends on the home
        // folder of the run. The added slash makes the first folder match as a whole: a folder
        // called XFileContextDefault would not pass for FileContextDefault.
        EXPECT_TRUE(row.store->dataBasePath().endsWith(QLatin1Char('/') + row.databaseFile))
            << row.store->dataBasePath().toStdString();
        EXPECT_EQ(row.store->managedObjectModel(), row.model);
        EXPECT_EQ(row.store->synchronized(), row.watched);
        EXPECT_EQ(row.store->shareAcrossMultipleDevice(), row.shared);
        if (row.deviceSalt) {
            EXPECT_EQ(row.store->salt(), device);
        }
        if (row.noSalt) {
            EXPECT_TRUE(row.store->salt().isEmpty());
        }
        // Building a watched store through the factory must already have created its key folder.
        // For the other stores the table makes no demand on the disk.
        if (row.watched) {
            EXPECT_TRUE(QFileInfo(row.store->dataKeyDirectory()).isDir());
        }
    }
    EXPECT_EQ(ContextObjectFactory::fileContextDefault()->displayName(), QStringLiteral("Local"));
    EXPECT_EQ(ContextObjectFactory::fileContextFake()->displayName(), QStringLiteral("Decoy Safe"));
    EXPECT_TRUE(ContextObjectFactory::fileContextConfig()->dataKeyDirectory().isEmpty());
    EXPECT_TRUE(
        ContextObjectFactory::fileContextTest()->cacheDirectoryPath().endsWith(QStringLiteral("/FileContextTest")));
    EXPECT_TRUE(
        ContextObjectFactory::fileContextTest()->dataKeyUniqueFile().endsWith(QStringLiteral("contextKeys/testkeys")));
    EXPECT_TRUE(
        ContextObjectFactory::fileContextExportBackup()->dataKeyUniqueFile().endsWith(QStringLiteral("BACKUP/keys")));
}

// While a store is not registered, the factory makes a new object per call, so the pointers differ
// and the names agree. Opening the local context registers the default store, and from then on
// both calls return the same pointer.
TEST_F(ContextObjectFactoryTest, UnregisteredStoresAreBuiltAgainRegisteredOnesAreShared) {
    const auto a = ContextObjectFactory::fileContextDefault();
    const auto b = ContextObjectFactory::fileContextDefault();
    EXPECT_NE(a, b);
    EXPECT_EQ(a->name(), b->name());
    ASSERT_TRUE(ContextManagement::sharedInstance().userLocalManagedObjectContext());
    EXPECT_EQ(ContextObjectFactory::fileContextDefault(), ContextObjectFactory::fileContextDefault());

    // The error store cannot become a registered one: opening it yields no context, and a lookup
    // by its name still finds nothing afterwards.
    const auto e1 = ContextObjectFactory::fileContextError();
    const auto e2 = ContextObjectFactory::fileContextError();
    EXPECT_NE(e1, e2);
    EXPECT_EQ(e1->name(), QStringLiteral("FileContextError"));
    EXPECT_FALSE(ContextManagement::sharedInstance().managedObjectContextForType(e1, true));
    EXPECT_FALSE(ContextManagement::sharedInstance().fileContextWithName(QStringLiteral("FileContextError")));
}

TEST_F(ContextObjectFactoryTest, DropboxAccountsTableAndFirstUse) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // The table maps an account identifier to a user name. Seeding it makes "known" look like an
    // account that was used before.
    defaults.setValue(QStringLiteral("DropboxAccountIDS"),
                      QVariantMap{{QStringLiteral("known"), QStringLiteral("bob")}});

    const auto known = ContextObjectFactory::fileContextDropboxWithAccountID(QStringLiteral("known"));
    EXPECT_FALSE(known->isInFirstUse());
    EXPECT_EQ(known->accountName(), QStringLiteral("bob"));

    // An identifier missing from the table takes the first-use path: the store is marked, gets its
    // account name from the linked Dropbox user, and adds that name to the table.
    const auto fresh = ContextObjectFactory::fileContextDropboxWithAccountID(QStringLiteral("new"));
    EXPECT_TRUE(fresh->isInFirstUse());
    EXPECT_EQ(fresh->accountName(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("DropboxAccountIDS")).value(QStringLiteral("new")).toString(),
              QStringLiteral("ann@example.org"));

    // Looking a registered store up, alone or through the list of all Dropbox stores, leaves its first use as it
    // is: a later reconcile must not bring back files deleted on either side.
    ASSERT_TRUE(ContextManagement::sharedInstance().userDropboxManagedObjectContextWithAccountID(
        QStringLiteral("known"), false));
    // The registered name is the kind's prefix followed by the account identifier, so "known"
    // becomes FileContextDropboxknown.
    const auto registered =
        ContextManagement::sharedInstance().fileContextWithName(QStringLiteral("FileContextDropboxknown"));
    ASSERT_TRUE(registered);
    EXPECT_EQ(ContextObjectFactory::fileContextDropboxWithAccountID(QStringLiteral("known")), registered);
    // The two are "known" and "new". Only the first was opened, so the list also covers accounts
    // that have no registered store.
    EXPECT_EQ(ContextObjectFactory::allDropboxFileContexts().size(), 2);
    EXPECT_FALSE(registered->isInFirstUse());

    // Marked and cleared explicitly; the mark outlives the store object and the shared defaults instance.
    registered->markFirstUse();
    // The next read has to come from what was saved, not from values held in memory. The reference
    // taken at the start of the test is not used beyond this point.
    UserDefaults::resetSharedInstance();
    EXPECT_TRUE(ContextObjectFactory::fileContextDropboxWithAccountID(QStringLiteral("known"))->isInFirstUse());
    registered->clearFirstUse();
    // The marks are kept per store: clearing the one of "known" leaves the one that "new" got on
    // its first build.
    EXPECT_FALSE(registered->isInFirstUse());
    EXPECT_TRUE(fresh->isInFirstUse());

    // No identifier, or one that would leave the store directory, gives nothing.
    for (const QString& bad : {QString(), QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("..")})
        EXPECT_FALSE(ContextObjectFactory::fileContextDropboxWithAccountID(bad)) << bad.toStdString();
    EXPECT_FALSE(ContextObjectFactory::fileContextiCloudWithName(QStringLiteral("../iCloud0")));
}

// The token is recorded when a store name is first built, and later builds take the recorded one,
// whatever the service reports by then.
TEST_F(ContextObjectFactoryTest, ICloudStoreKeepsTheTokenItWasFirstBuiltWith) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    const auto first = ContextObjectFactory::fileContextiCloudWithName(QStringLiteral("iCloud0"));
    EXPECT_EQ(first->ubiquityToken(), QByteArray("token-A"));
    EXPECT_EQ(first->displayName(), QStringLiteral("iCloud"));

    // The service now answers token-B, but iCloud0 already has token-A on record, so the second
    // build still gives token-A and the table keeps its single entry.
    cloud_->token = QByteArray("token-B");
    const auto again = ContextObjectFactory::fileContextiCloudWithName(QStringLiteral("iCloud0"));
    EXPECT_EQ(again->ubiquityToken(), QByteArray("token-A"));
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("iCloudUbiquityTokens")).size(), 1);

    EXPECT_FALSE(ContextObjectFactory::currentlyLinkediCloudContext()); // nothing open
    ASSERT_TRUE(ContextManagement::sharedInstance().useriCloudManagedObjectContextWithName(QStringLiteral("iCloud0")));
    // The list of available stores is filled some time after the open call. Without waiting, the
    // next check could pass merely because nothing is listed yet.
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return ContextManagement::sharedInstance().userAvailableFileContext().size() == 1; }));
    // The open store holds token-A while the service says token-B, so no store counts as linked.
    // Setting the service back to token-A makes the same lookup find it.
    EXPECT_FALSE(ContextObjectFactory::currentlyLinkediCloudContext());
    cloud_->token = QByteArray("token-A");
    const auto linked = ContextObjectFactory::currentlyLinkediCloudContext();
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->name(), QStringLiteral("FileContextiCloud0"));
}

// The emergency backup of a damaged iCloud database: the backup must reach the documents folder (beside, never over,
// a file of the user's) before the database and its cache go; a backup that fails removes nothing.
TEST_F(ContextObjectFactoryTest, TheDamagedICloudDatabaseGoesOnlyOnceItsEmergencyBackupIsSafe) {
    // Completes inside the call itself, so the outcome can be checked as soon as the backup method
    // returns. The first completion argument reports success, the second gives the archive's path.
    struct Writer : BackupWriterService {
        QString archive; // empty: the backup fails
        QString password;
        void createCrossPlatformBackup(const QString& given, const Completion& completion) override {
            password = given;
            completion(!archive.isEmpty(), archive);
        }
    };
    struct Messages : ShellServices {
        QStringList shown;
        void displayCriticalWithTitle(const QString&, const QString& message) override { shown << message; }
    };
    ASSERT_TRUE(ContextManagement::sharedInstance().useriCloudManagedObjectContextWithName(QStringLiteral("iCloud0")));
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return ContextManagement::sharedInstance().userAvailableFileContext().size() == 1; }));
    const ContextObjectPtr store = ContextObjectFactory::currentlyLinkediCloudContext();
    ASSERT_TRUE(store);
    ASSERT_TRUE(QFileInfo::exists(store->dataBasePath()));
    // The cache folder is made by hand, so that its absence later proves a removal and not that it
    // never existed.
    ASSERT_TRUE(QDir().mkpath(store->cacheDirectoryPath()));
    UserDefaults::sharedInstance().setValue(QStringLiteral("iCloudActivated"), true);

    // The failing pass has to come first: it leaves the database and cache in place, and the
    // second pass needs them there to show that they are removed.
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "backup written" : "backup failed");
        // New service objects for each pass, so the recorded password and messages start out empty
        // and exactly one message can be expected.
        auto writer = std::make_shared<Writer>();
        auto messages = std::make_shared<Messages>();
        BackupWriterService::setInstance(writer);
        ShellServices::setInstance(messages);
        const QString documents = EncFileManagement::dirPublicDocument();
        const QString name = QStringLiteral("Emergency.qvbx");
        // A user's file that bears the archive's name already sits in the documents folder, which
        // forces the backup to pick another name for its copy.
        QFile mine(QDir(documents).filePath(name));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        ASSERT_EQ(mine.write("the user's own file"), 19);
        mine.close();
        if (written) {
            // The archive lies in the backup folder under the clashing name. Its QFile closes at
            // the end of this block, so the six bytes are on disk before the backup is started.
            writer->archive = QDir(EncFileManagement::dirBackup()).filePath(name);
            QFile archive(writer->archive);
            ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
            ASSERT_EQ(archive.write("backup"), 6);
        }

        EncFileManagement::sharedInstance().createEmergencyBackupForiCloudContext();

        EXPECT_FALSE(EncFileManagement::sharedInstance().emergencyBackupInProgress());
        EXPECT_FALSE(writer->password.isEmpty());
        ASSERT_EQ(messages->shown.size(), 1);
        // Compares two booleans: the corruption message must appear when the archive was written,
        // and some other message when it was not.
        EXPECT_EQ(messages->shown.first().startsWith(QStringLiteral("Your iCloud DB has been corrupted")), written);
        // The expected value is inverted: after a failure the database is still there, after a
        // success it is gone. The cache folder follows the same rule.
        EXPECT_EQ(QFileInfo::exists(store->dataBasePath()), !written);
        EXPECT_EQ(QFileInfo::exists(store->cacheDirectoryPath()), !written);
        EXPECT_TRUE(UserDefaults::sharedInstance().boolForKey(QStringLiteral("iCloudActivated")));
        QFile kept(QDir(documents).filePath(name));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the user's own file"));
        // The copy takes " - Copy" before its extension, and it may exist only in the pass that
        // produced an archive.
        EXPECT_EQ(QFileInfo::exists(QDir(documents).filePath(QStringLiteral("Emergency - Copy.qvbx"))), written);
    }
    // Takes this test's services out again, so that tests running later do not reach its writer or
    // message list.
    BackupWriterService::setInstance(nullptr);
    ShellServices::setInstance(nullptr);
}

} // namespace
