#include "StoreFixture.h"

#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/ManagedObjectContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <thread>

namespace {

class ContextManagementTest : public StoreFixture {
protected:
    ContextManagement& registry() { return ContextManagement::sharedInstance(); }

    // The store is looked up by name on each try, because it may be missing from the registry
    // while another thread works or after a failed open. False means that the wait ran out.
    bool waitStarted(const QString& name) {
        return testsupport::waitUntil([&] {
            const auto store = registry().fileContextWithName(name);
            return store && registry().isStartedForType(store);
        });
    }

    // Keeps the order of the list, which several tests compare as well as its content.
    static QStringList names(const QList<ContextObjectPtr>& stores) {
        QStringList out;
        for (const auto& store : stores)
            out << store->name();
        return out;
    }

    // A file that cannot be opened reads as empty, so a comparison with expected content fails
    // instead of the helper.
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Creates missing parent folders and replaces earlier content, since WriteOnly truncates. The
    // file closes when the function returns, so the bytes are written before the next step reads
    // them.
    static void writeAll(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(ContextManagementTest, LocalStoreComesFirstAndInternalStoresStayHidden) {
    struct Upgrades : StoreServices {
        // The stub is handed over to StoreServices, so it reports through a pointer to the test's
        // own list.
        QStringList* upgraded;
        explicit Upgrades(QStringList* u) : upgraded(u) {}
        void runUpgradesAfterOpening(const std::shared_ptr<ContextObject>& store) override {
            upgraded->append(store->name());
        }
    };
    QStringList upgraded;
    StoreServices::setInstance(std::make_unique<Upgrades>(&upgraded));
    ASSERT_TRUE(registry().configManagedObjectContext());
    // Requested before the local store and first by name, so neither the order of opening nor of
    // names can explain why "FileContextDefault" leads the list below.
    ASSERT_TRUE(registry().useriCloudManagedObjectContextWithName(QStringLiteral("A"))); // sorts before "Default"
    ASSERT_TRUE(registry().userLocalManagedObjectContext());
    ASSERT_TRUE(registry().userSmartViewsManagedObjectContext());
    ASSERT_TRUE(registry().userFakeLocalManagedObjectContext());
    ASSERT_TRUE(registry().userTestLocalManagedObjectContext());

    // Opened in the background: registered at once, shown only once started.
    EXPECT_TRUE(registry().fileContextWithName(QStringLiteral("FileContextDefault")));
    EXPECT_FALSE(names(registry().userAvailableFileContext()).contains(QStringLiteral("FileContextDefault")));

    // The test store is left out because it opens at once and needs no wait, yet its upgrade is
    // expected below with the others.
    for (const char* name : {"FileContextA", "FileContextDefault", "FileContextSmartViews", "FileContextFake"})
        ASSERT_TRUE(waitStarted(QLatin1String(name))) << name;
    EXPECT_EQ(names(registry().userAvailableFileContext()),
              (QStringList{QStringLiteral("FileContextDefault"), QStringLiteral("FileContextA")}));
    // Every started store ran its upgrades, except the configuration store.
    upgraded.sort();
    EXPECT_EQ(upgraded, (QStringList{QStringLiteral("FileContextA"), QStringLiteral("FileContextDefault"),
                                     QStringLiteral("FileContextFake"), QStringLiteral("FileContextSmartViews"),
                                     QStringLiteral("FileContextTest")}));
    EXPECT_EQ(names(registry().userAvailableFileContextWithConfig()).last(), QStringLiteral("FileContextConfig"));
    EXPECT_TRUE(ContextManagement::isAtLeastOneSharedAndSynchronizedContext());
    EXPECT_EQ(registry().fileContextWithDisplayName(QStringLiteral("Local"))->name(),
              QStringLiteral("FileContextDefault"));

    // While this state is on, the fake store is the only one listed, although the others stay
    // open. It is switched off again because the checks below use the real stores.
    registry().setFakeSafeState(true);
    EXPECT_EQ(names(registry().userAvailableFileContext()), QStringList{QStringLiteral("FileContextFake")});
    registry().setFakeSafeState(false);

    // Opening again gives the same context; a watched store got its file queue when it started.
    const auto local = registry().fileContextWithName(QStringLiteral("FileContextDefault"));
    EXPECT_EQ(registry().userLocalManagedObjectContext(), local->moc());
    EXPECT_TRUE(local->presentedItemOperationQueue());
    EXPECT_EQ(registry().contextForManagedObjectContext(local->moc()), local);
    // An unknown context gives a placeholder store, not null, so its name can be read without a
    // check.
    EXPECT_EQ(registry().contextForManagedObjectContext(nullptr)->name(), QStringLiteral("FileContextError"));
}

// The decision rests on the DBVersion default compared with the bundled version, not on the
// content of the files. The different byte strings written here therefore show whether a copy took
// place.
TEST_F(ContextManagementTest, ConfigurationDatabaseIsReplacedWhenItsVersionChanges) {
    const QString bundle = home_->filePath(QStringLiteral("bundle/QuiVernHD.sqlite"));
    const QString installed = ContextObjectFactory::fileContextConfig()->dataBasePath();
    UserDefaults& defaults = UserDefaults::sharedInstance();
    writeAll(bundle, "shipped v1");

    registry().setBundledConfigDatabase(bundle, QStringLiteral("1"));
    ASSERT_TRUE(registry().initConfigStoreAtPath(installed));
    EXPECT_EQ(readAll(installed), QByteArray("shipped v1"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("DBVersion")), QStringLiteral("1"));

    // Same version: the installed file is kept byte for byte.
    writeAll(installed, "changed by use");
    ASSERT_TRUE(registry().initConfigStoreAtPath(installed));
    EXPECT_EQ(readAll(installed), QByteArray("changed by use"));

    // New version, or no recorded version: replaced, with the old journal dropped.
    writeAll(installed + QStringLiteral("-wal"), "stale journal");
    writeAll(bundle, "shipped v2");
    registry().setBundledConfigDatabase(bundle, QStringLiteral("2"));
    ASSERT_TRUE(registry().initConfigStoreAtPath(installed));
    EXPECT_EQ(readAll(installed), QByteArray("shipped v2"));
    EXPECT_FALSE(QFileInfo::exists(installed + QStringLiteral("-wal")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("DBVersion")), QStringLiteral("2"));
    // The bundled version is still "2", so only the missing record can cause the replacement
    // checked next.
    defaults.removeObjectForKey(QStringLiteral("DBVersion"));
    writeAll(installed, "changed by use");
    ASSERT_TRUE(registry().initConfigStoreAtPath(installed));
    EXPECT_EQ(readAll(installed), QByteArray("shipped v2"));

    // A copy that cannot be made leaves the installed database and its version as they were.
    writeAll(installed, "changed by use");
    const QString unreadable = home_->filePath(QStringLiteral("bundle/dir.sqlite"));
    // A directory at the source path exists but cannot be read as a file, so the copy fails
    // whatever rights the user running the tests has.
    QDir().mkpath(unreadable);
    registry().setBundledConfigDatabase(unreadable, QStringLiteral("3"));
    EXPECT_FALSE(registry().initConfigStoreAtPath(installed));
    EXPECT_EQ(readAll(installed), QByteArray("changed by use"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("DBVersion")), QStringLiteral("2"));
    // Only the database itself may remain in the folder: a failed attempt must not leave a partial
    // copy beside it.
    EXPECT_TRUE(QDir(QFileInfo(installed).absolutePath()).entryList(QDir::Files).size() == 1);
}

TEST_F(ContextManagementTest, ClosedStoreIsForgottenAndRefreshIsPosted) {
    ASSERT_TRUE(registry().userLocalManagedObjectContext());
    ASSERT_TRUE(waitStarted(QStringLiteral("FileContextDefault")));
    const auto local = registry().fileContextWithName(QStringLiteral("FileContextDefault"));
    const auto firstContext = local->moc();

    QList<Notification> posted;
    auto observer = NotificationCenter::defaultCenter().addObserver(QStringLiteral("REFRESH_DB"),
                                                                    [&](const Notification& n) { posted.append(n); });
    // The notification is posted before the call returns, as the count is checked without
    // processing events. Its object is the registry, not the closed store.
    local->releaseMoc();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().object.value<QObject*>(), &registry());
    EXPECT_FALSE(registry().fileContextWithName(QStringLiteral("FileContextDefault")));
    EXPECT_FALSE(local->moc());
    EXPECT_FALSE(local->presentedItemOperationQueue());
    EXPECT_TRUE(registry().userAvailableFileContext().isEmpty());

    // Closing what is not open does nothing; a closed store opens again with a new context.
    local->releaseMoc();
    EXPECT_EQ(posted.size(), 1);
    ASSERT_TRUE(registry().userLocalManagedObjectContext());
    ASSERT_TRUE(waitStarted(QStringLiteral("FileContextDefault")));
    EXPECT_NE(registry().fileContextWithName(QStringLiteral("FileContextDefault"))->moc(), firstContext);

    // Forgetting a store removes its files and its salt default too.
    const auto smart = ContextObjectFactory::fileContextSmartViews();
    smart->persistContextSalt();
    ASSERT_TRUE(QFileInfo(smart->directoryPath()).isDir());
    smart->removeAllContextFilesData();
    EXPECT_FALSE(QFileInfo::exists(smart->directoryPath()));
    EXPECT_FALSE(QFileInfo::exists(smart->cacheDirectoryPath()));
    EXPECT_FALSE(UserDefaults::sharedInstance().contains(ContextObject::saltDefaultsKey(smart->name())));
}

// Covers both ways a failed open is reported. A store added at once returns no context, while one
// added in the background first hands out a context and fails later through storeFailed. In both
// cases the registry must not keep the store.
TEST_F(ContextManagementTest, StoreWhoseDatabaseCannotBeAddedIsNotStarted) {
    QSignalSpy failures(&registry(), &ContextManagement::storeFailed);

    // Added at once.
    const auto test = ContextObjectFactory::fileContextTest();
    // SQLite cannot open a directory as a database, which makes the failure certain without
    // touching file permissions.
    QDir().mkpath(test->dataBasePath()); // a directory where the database should be
    EXPECT_FALSE(registry().userTestLocalManagedObjectContext());
    EXPECT_FALSE(registry().fileContextWithName(test->name()));
    EXPECT_FALSE(registry().isStartedForType(test));
    EXPECT_EQ(failures.size(), 1);

    // Added in the background: registered meanwhile, then forgotten; the next request starts from scratch.
    const auto local = ContextObjectFactory::fileContextDefault();
    QDir().mkpath(local->dataBasePath());
    ASSERT_TRUE(registry().userLocalManagedObjectContext());
    EXPECT_TRUE(registry().fileContextWithName(local->name()));
    // The count is cumulative: one failure from the test store above and one from this background
    // open.
    ASSERT_TRUE(testsupport::waitUntil([&] { return failures.size() == 2; }));
    EXPECT_FALSE(registry().fileContextWithName(local->name()));
    EXPECT_TRUE(registry().userAvailableFileContext().isEmpty());

    // With the obstacle gone the same request succeeds, so the earlier failure left nothing behind
    // that blocks the name.
    QDir(local->dataBasePath()).removeRecursively();
    ASSERT_TRUE(registry().userLocalManagedObjectContext());
    EXPECT_TRUE(waitStarted(local->name()));
}

// Files of this process that lie under `directory` (open database connections show here).
QStringList contextManagementOpenFilesUnder(const QString& directory) {
    QStringList found;
    // On Linux each entry here is a link named after a descriptor and pointing to the file it
    // holds open.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        // The slash keeps out siblings: for "/a/b" it accepts "/a/b/x" but not "/a/bc/x". A file
        // deleted while open still matches, because Linux only adds " (deleted)" to the end of the
        // target.
        if (target.startsWith(directory + QLatin1Char('/')))
            found.append(target);
    }
    return found;
}

TEST_F(ContextManagementTest, RemovingAStoreWhileItOpensLeavesNoConnectionOrFileBehind) {
    const QString name = QStringLiteral("FileContextDefault");
    // `opened` tells the test that the background open has reached the hook, and `proceed` holds
    // it there until the test lets it go on.
    QSemaphore opened;
    QSemaphore proceed;
    // Clears the hook on every way out, including a failed ASSERT. Declared after the semaphores,
    // it is destroyed before them, so the hook is gone before what it refers to.
    struct HookReset {
        ~HookReset() { ContextManagement::setBackgroundOpenHookForTesting({}); }
    } hookReset;
    ContextManagement::setBackgroundOpenHookForTesting([&](const QString& opening) {
        // Opens of other stores pass straight through and are not held up.
        if (opening != name)
            return;
        opened.release();
        proceed.acquire();
    });

    // The open has made its database file and holds it, but has not finished yet.
    ASSERT_TRUE(registry().userLocalManagedObjectContext());
    // Blocks for up to 10 seconds without processing events, which works because the hook runs on
    // another thread.
    ASSERT_TRUE(opened.tryAcquire(1, 10000));
    const auto local = registry().fileContextWithName(name);
    ASSERT_TRUE(local);
    // Taken as an absolute path while the folder still exists, to match the absolute targets
    // listed under /proc.
    const QString directory = QFileInfo(local->directoryPath()).absoluteFilePath();
    ASSERT_TRUE(QFileInfo::exists(local->dataBasePath()));
    ASSERT_FALSE(contextManagementOpenFilesUnder(directory).isEmpty());

    // The open goes on only once the removal returned, or after a while when the removal waits for it.
    QSemaphore removalReturned;
    // Allows for two kinds of removal. If it returns without waiting for the open, the semaphore
    // is released below and the open then continues. If it waits for the open, nobody releases the
    // semaphore, so after 1.5 seconds the open is let go anyway and the two cannot block each
    // other for ever.
    std::thread releaser([&] {
        (void)removalReturned.tryAcquire(1, 1500);
        proceed.release();
    });
    local->removeAllContextFilesData();
    // Both values are read before removalReturned is released, so they show the state the removal
    // itself left and not what the open does afterwards.
    const QStringList leftOpen = contextManagementOpenFilesUnder(directory);
    const bool folderLeft = QFileInfo::exists(directory);
    removalReturned.release();
    releaser.join();
    EXPECT_TRUE(leftOpen.isEmpty()) << leftOpen.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(folderLeft);

    // Once the open's thread is done, nothing came back and the store stays closed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(directory));
    EXPECT_TRUE(contextManagementOpenFilesUnder(directory).isEmpty());
    EXPECT_FALSE(registry().fileContextWithName(name));
    EXPECT_TRUE(registry().userAvailableFileContext().isEmpty());

    // Opened again, the store starts afresh in a new folder.
    ContextManagement::setBackgroundOpenHookForTesting({});
    ASSERT_TRUE(registry().userLocalManagedObjectContext());
    ASSERT_TRUE(waitStarted(name));
    EXPECT_EQ(registry().fileContextWithName(name)->itemCount(), 0);
}

TEST_F(ContextManagementTest, IdsWithQuotesAndPercentAreStoredAndFound) {
    ASSERT_TRUE(registry().userLocalManagedObjectContext());
    ASSERT_TRUE(waitStarted(QStringLiteral("FileContextDefault")));
    const auto local = registry().fileContextWithName(QStringLiteral("FileContextDefault"));
    // Quotes would end a literal if the id were pasted into a query, and % and _ are wildcards in
    // a LIKE pattern. As a pattern "%" would match all four records, so exactly one hit shows a
    // plain comparison.
    const QStringList ids = {QStringLiteral("O'Brien \"quoted\""), QStringLiteral("100%_off"),
                             QStringLiteral("x' OR '1'='1"), QStringLiteral("%")};
    for (const QString& id : ids) {
        auto category = local->moc()->insertNewObject(QStringLiteral("CATEGORY"));
        ASSERT_TRUE(category);
        ASSERT_TRUE(category->setValue(QStringLiteral("categoryId"), id));
    }
    // Saved and closed before the search, so the records must come back from the file and not from
    // objects still held by the old context.
    ASSERT_TRUE(registry().flushUnsavedChangesInMoc(local->moc()));
    local->releaseMoc();

    // Opened again from its file: each id finds exactly its own record.
    ASSERT_TRUE(registry().userLocalManagedObjectContext());
    ASSERT_TRUE(waitStarted(QStringLiteral("FileContextDefault")));
    const auto reopened = registry().fileContextWithName(QStringLiteral("FileContextDefault"));
    for (const QString& id : ids) {
        const auto found = reopened->moc()->executeFetchRequest(
            FetchRequest{QStringLiteral("CATEGORY"), Predicate::equal(QStringLiteral("categoryId"), id), {}, 0, 0});
        ASSERT_TRUE(found) << id.toStdString();
        ASSERT_EQ(found->size(), 1) << id.toStdString();
        EXPECT_EQ(found->first()->value(QStringLiteral("categoryId")).toString(), id);
    }
    // Four categories are stored, yet the count is 0: categories do not count as items.
    EXPECT_EQ(reopened->itemCount(), 0);
}

TEST_F(ContextManagementTest, BackgroundOpenAnnouncesItselfOnlyWhileTheSafeIsOpen) {
    int refreshes = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(QStringLiteral("REFRESH_DB"),
                                                                    [&](const Notification&) { ++refreshes; });
    // No passcode has been set at this point, so the safe is not open and this store has to start
    // silently.
    ASSERT_TRUE(registry().userSmartViewsManagedObjectContext());
    ASSERT_TRUE(waitStarted(QStringLiteral("FileContextSmartViews")));
    EXPECT_EQ(refreshes, 0);

    ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(QStringLiteral("pass"), PasswordClass::WexDot,
                                                                          QString(), QString(), QString(), QString()));
    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(QStringLiteral("pass")));
    ASSERT_TRUE(registry().userLocalManagedObjectContext());
    ASSERT_TRUE(waitStarted(QStringLiteral("FileContextDefault")));
    // Exactly one refresh, from the local store: neither the log in nor the store started earlier
    // adds another.
    EXPECT_EQ(refreshes, 1);
    // A store registered at the time of the log in derived its master key then.
    EXPECT_TRUE(registry().fileContextWithName(QStringLiteral("FileContextSmartViews"))->hasMasterKey());
}

TEST_F(ContextManagementTest, TemporaryStackForAStoreThatIsNotOpen) {
    const auto scratch = ContextObjectFactory::fileContextExportBackup();
    int calls = 0;
    // For a store that is not open, the task gets a context made for this call, and it runs before
    // executeTask() returns, since `calls` is checked straight away. The store does not enter the
    // registry.
    registry().executeTask(
        [&](bool ok, const std::shared_ptr<ManagedObjectContext>& context) {
            ++calls;
            ASSERT_TRUE(ok);
            ASSERT_TRUE(context);
            context->insertNewObject(QStringLiteral("ITEM"));
            EXPECT_EQ(context->save(), ManagedObjectContext::SaveResult::Saved);
        },
        scratch);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(registry().fileContextWithName(scratch->name()));

    ASSERT_TRUE(registry().managedObjectContextForType(scratch, true));
    // The item saved through the temporary context is found here, so both contexts work on the
    // same database file.
    EXPECT_EQ(registry().fileContextWithName(scratch->name())->itemCount(), 1);
    // Once the store is open the task is still called, but with false and no context, so a caller
    // has to test `ok` before using the context.
    registry().executeTask(
        [&](bool ok, const std::shared_ptr<ManagedObjectContext>& context) {
            ++calls;
            EXPECT_FALSE(ok);
            EXPECT_FALSE(context);
        },
        scratch);
    EXPECT_EQ(calls, 2);
}

TEST_F(ContextManagementTest, EraseAllKeepsNothingLocal) {
    ASSERT_TRUE(registry().userLocalManagedObjectContext());
    ASSERT_TRUE(waitStarted(QStringLiteral("FileContextDefault")));
    const auto local = registry().fileContextWithName(QStringLiteral("FileContextDefault"));
    // Makes sure there is a salt default to erase, without which the last check would prove
    // nothing.
    local->persistContextSalt();
    ContextManagement::removeAllInformation();
    EXPECT_FALSE(registry().fileContextWithName(QStringLiteral("FileContextDefault")));
    EXPECT_FALSE(QFileInfo::exists(Paths::dataRoot()));
    EXPECT_FALSE(QFileInfo::exists(Paths::cacheLocation()));
    // `local` still holds the store object after the registry has forgotten it, so its name can be
    // read here.
    EXPECT_FALSE(UserDefaults::sharedInstance().contains(ContextObject::saltDefaultsKey(local->name())));
}

// Which cloud stores open depends on what the defaults and the services report, so the test first
// launches with nothing recorded and then adds an account of each kind.
TEST_F(ContextManagementTest, KnownCloudStoresOpenAtLaunch) {
    struct Linked : StoreServices {
        QByteArray currentUbiquityToken() const override { return "T0"; }
        bool isLinkedToDropbox() const override { return true; }
        QString linkedDropboxUserName() const override { return QStringLiteral("ann"); }
    };
    StoreServices::setInstance(std::make_unique<Linked>());
    UserDefaults& defaults = UserDefaults::sharedInstance();

    // Passing false must not take up the current token: no iCloud store is known yet, so none
    // opens. No Dropbox account is recorded either.
    registry().launchAllAvailableiCloudFileContextsWithUpgrade(false);
    registry().launchAllAvailableDropboxFileContexts();
    EXPECT_FALSE(registry().fileContextWithName(QStringLiteral("FileContextiCloud0")));

    // With true the current token is taken up: it is saved as the last one seen, and a store is
    // opened for it and entered in the map of known tokens.
    registry().launchAllAvailableiCloudFileContextsWithUpgrade(true);
    EXPECT_EQ(defaults.dataForKey(QStringLiteral("ubiquityToken")), QByteArray("T0"));
    ASSERT_TRUE(waitStarted(QStringLiteral("FileContextiCloud0")));
    EXPECT_TRUE(defaults.dictionaryForKey(QStringLiteral("iCloudUbiquityTokens"))
                    .contains(QStringLiteral("FileContextiCloud0")));

    // Maps each account id to a user name; the id becomes the end of the store's name, as in
    // "FileContextDropboxacc1".
    defaults.setValue(
        QStringLiteral("DropboxAccountIDS"),
        QVariantMap{{QStringLiteral("acc1"), QStringLiteral("ann")}, {QStringLiteral("acc2"), QStringLiteral("bob")}});
    // The stub reports "ann", the user of acc1, while this default names acc2. The check below
    // finds acc2 in synchronisation, so the default decides and not the user name.
    defaults.setValue(QStringLiteral("lastDropboxIDLinked"), QStringLiteral("acc2"));
    registry().launchAllAvailableDropboxFileContexts();
    ASSERT_TRUE(waitStarted(QStringLiteral("FileContextDropboxacc1")));
    ASSERT_TRUE(waitStarted(QStringLiteral("FileContextDropboxacc2")));
    // Only the store of the linked account is in synchronisation.
    EXPECT_FALSE(registry().fileContextWithName(QStringLiteral("FileContextDropboxacc1"))->isInSynch());
    EXPECT_TRUE(registry().fileContextWithName(QStringLiteral("FileContextDropboxacc2"))->isInSynch());
    // The iCloud store started first but comes last: without a local store the list follows the
    // names.
    EXPECT_EQ(names(registry().userAvailableFileContext()),
              (QStringList{QStringLiteral("FileContextDropboxacc1"), QStringLiteral("FileContextDropboxacc2"),
                           QStringLiteral("FileContextiCloud0")}));
}

// Stands in for an iCloud account whose token and container the test changes between calls. Each
// recorded lookup is kept as path, bar and token, so an empty path with an empty token reads "|".
class FakeICloud : public StoreServices {
public:
    QByteArray token;
    QString container;
    QStringList recorded;
    QByteArray currentUbiquityToken() const override { return token; }
    QString lookUpICloudContainer() const override { return container; }
    void recordICloudContainer(const QString& path, const QByteArray& t) override {
        recorded << path + QLatin1Char('|') + QString::fromLatin1(t);
    }
    // Writes the same default the test reads at its end, so a switch-off requested by the registry
    // becomes visible there.
    void deactivateICloud() override {
        UserDefaults::sharedInstance().setValue(QStringLiteral("iCloudActivated"), false);
    }
};

// Keeps only the titles: the test needs to know that a warning was shown, not its text.
class WarningRecorder : public ShellServices {
public:
    QStringList titles;
    void displayWarningWithTitle(const QString& title, const QString&) override { titles << title; }
};

TEST_F(ContextManagementTest, ICloudContainerLookup) {
    auto cloud = std::make_unique<FakeICloud>();
    // Ownership moves to StoreServices on the next line, so this pointer is the test's only way to
    // change the fake, and it is valid only while that instance stays installed.
    FakeICloud* fake = cloud.get();
    StoreServices::setInstance(std::move(cloud));
    auto shell = std::make_shared<WarningRecorder>();
    ShellServices::setInstance(shell);
    UserDefaults& defaults = UserDefaults::sharedInstance();

    // No account: nothing known, completed at once.
    QStringList completed;
    const auto record = [&](const QString& path) { completed << path; };
    ContextManagement::getICloudURLwithCompletion(record);
    // Checked without processing events, so with no account the callback has already run, with an
    // empty path, when the call returns.
    EXPECT_EQ(completed, QStringList{QString()});
    EXPECT_EQ(fake->recorded, QStringList{QStringLiteral("|")});

    // An account: looked up in the background, recorded and completed on the main thread.
    fake->token = "T1";
    fake->container = home_->filePath(QStringLiteral("cloud"));
    ContextManagement::getICloudURLwithCompletion(record);
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed.size() == 2; }));
    EXPECT_EQ(completed.last(), fake->container);
    EXPECT_EQ(fake->recorded.last(), fake->container + QStringLiteral("|T1"));

    // The setting off: nothing at all. On without a container: switched off with a warning, never completed.
    ContextManagement::startAsynchiCloudContextWithCompletion(record);
    testsupport::processEventsFor(std::chrono::milliseconds(30));
    EXPECT_EQ(completed.size(), 2);
    defaults.setValue(QStringLiteral("iCloudActivated"), true);
    ContextManagement::startAsynchiCloudContextWithCompletion(record);
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed.size() == 3; }));
    // The token stays "T1", so there is still an account but its container cannot be found. That
    // is the case that leads to the warning.
    fake->container.clear();
    ContextManagement::startAsynchiCloudContextWithCompletion(record);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shell->titles.isEmpty(); }));
    // The warning marks the end of the lookup, so a count still at 3 shows that the callback was
    // left out and not merely late.
    EXPECT_EQ(completed.size(), 3);
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("iCloudActivated")));
    EXPECT_FALSE(ContextManagement::isIcloudContextAvailableForUse());
}

} // namespace
