/*
 * Covers the store object itself: the names and paths derived from a display name, the source of
 * its salt, the master key that goes with the salt, and what starting or stopping synchronisation
 * changes. Stores come straight from ContextObject::contextWithName, or from the factory where a
 * special kind is needed. Saved salts and the temporary key pairs are state outside the store
 * object, so in the salt test a pair or a saved value has to be in place before the store that
 * should pick it up is built.
 */
#include "StoreFixture.h"

#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextObject.h"

#include <QDir>
#include <QFileInfo>

namespace {

class ContextObjectTest : public StoreFixture {};

// The name is FileContext plus the display name with its blanks removed: "My  Safe Store " loses
// four of them and gives FileContextMySafeStore. The display name itself is kept exactly as it was
// passed in.
TEST_F(ContextObjectTest, NameDropsEveryBlankAndNamesTheSaltDefault) {
    const struct {
        QString displayName;
        QString name;
    } cases[] = {
        {QStringLiteral("Default"), QStringLiteral("FileContextDefault")},
        {QStringLiteral("My  Safe Store "), QStringLiteral("FileContextMySafeStore")},
        {QStringLiteral(" iCloud0"), QStringLiteral("FileContextiCloud0")},
    };
    for (const auto& c : cases) {
        const auto store = ContextObject::contextWithName(c.displayName);
        EXPECT_EQ(store->name(), c.name);
        EXPECT_EQ(store->displayName(), c.displayName);
        // Name and suffix are joined without a separator, for example FileContextDefaultsalt.
        // Renaming a store would therefore lose sight of its saved salt.
        EXPECT_EQ(ContextObject::saltDefaultsKey(store->name()), c.name + QStringLiteral("salt"));
        EXPECT_TRUE(store->directoryPath().endsWith(QStringLiteral("/UserContext/") + c.name));
        EXPECT_EQ(store->dataBasePath(), store->directoryPath() + QStringLiteral("/UserQuiVern.sqlite"));
        EXPECT_EQ(store->contextInfoPath(),
                  store->directoryPath() + QStringLiteral("/contextInformation.nosync/context-info.plist"));
        // Stores made this way are watched but not shared between devices, whatever their name.
        // Even " iCloud0" is not shared here, while the factory's iCloud store is.
        EXPECT_TRUE(store->synchronized());
        EXPECT_FALSE(store->shareAcrossMultipleDevice());
    }
}

// Walks through the sources of a salt from the weakest to the strongest: a new UUID, then the
// temporary pair of the store's kind, then a saved value.
TEST_F(ContextObjectTest, SaltRules) {
    // No stored salt and no temporary pair: a new UUID text, not written anywhere.
    const auto fresh = ContextObject::contextWithName(QStringLiteral("SmartViews"));
    // 32 hexadecimal digits and 4 hyphens make 36 characters.
    EXPECT_EQ(fresh->salt().size(), 36);
    EXPECT_FALSE(UserDefaults::sharedInstance().contains(ContextObject::saltDefaultsKey(fresh->name())));
    // As the first salt was not saved, a second store of the same name makes up its own. A caller
    // that needs the salt again has to persist it.
    EXPECT_NE(ContextObject::contextWithName(QStringLiteral("SmartViews"))->salt(), fresh->salt());

    // The temporary pair of a cloud kind is shared by every store of that kind.
    ContextObjectFactory::generateTempMasterKeyAndSaltForContextName(ContextObjectFactory::dropboxPrefix(),
                                                                     QStringLiteral("pass"));
    const QByteArray tempSalt = ContextObjectFactory::tempSaltForContextName(ContextObjectFactory::dropboxPrefix());
    ASSERT_EQ(tempSalt.size(), 36);
    // The kind is recognised from the start of the name, so both accounts take the Dropbox pair
    // although no pair was made for either identifier.
    const auto first = ContextObject::contextWithName(QStringLiteral("DropboxA1"));
    const auto second = ContextObject::contextWithName(QStringLiteral("DropboxB2"));
    EXPECT_EQ(first->salt(), tempSalt);
    EXPECT_EQ(second->salt(), tempSalt);
    ASSERT_TRUE(first->masterKey() && second->masterKey());
    EXPECT_TRUE(*first->masterKey() == *second->masterKey());
    EXPECT_EQ(first->masterKey()->size(), 32u);
    // The iCloud kind has no pair yet.
    EXPECT_NE(ContextObject::contextWithName(QStringLiteral("iCloud3"))->salt(), tempSalt);

    // A stored salt wins over the pair and brings no temporary key.
    first->persistContextSalt();
    // Saved under the key that the next store's name will lead to, before that store is built.
    UserDefaults::sharedInstance().setValue(ContextObject::saltDefaultsKey(QStringLiteral("FileContextDropboxC3")),
                                            QByteArray("stored-salt"));
    const auto stored = ContextObject::contextWithName(QStringLiteral("DropboxC3"));
    EXPECT_EQ(stored->salt(), QByteArray("stored-salt"));
    // The temporary key goes with the temporary salt, so a store with a saved salt of its own
    // starts without a key and has to load one from the password.
    EXPECT_FALSE(stored->hasMasterKey());

    // Two log ins without log out keep the first pair.
    ContextObjectFactory::generateTempMasterKeyAndSaltForContextName(ContextObjectFactory::dropboxPrefix(),
                                                                     QStringLiteral("other"));
    EXPECT_EQ(ContextObjectFactory::tempSaltForContextName(ContextObjectFactory::dropboxPrefix()), tempSalt);
    ContextObjectFactory::removeAllTempMasterKeyAndSalt();
    EXPECT_FALSE(ContextObjectFactory::tempMasterKeyForContextName(ContextObjectFactory::dropboxPrefix()));
}

// The setters keep the given names, but the getters hide them until setIsInSynch(true): the icon
// falls back to PageControlDot and the tag to a null string.
TEST_F(ContextObjectTest, SynchronisationNamesShowOnlyWhileInSynch) {
    const auto store = ContextObject::contextWithName(QStringLiteral("iCloud0"));
    store->setPageControllerIconName(QStringLiteral("PageControlCloud"));
    store->setSyncTagName(QStringLiteral("iCloudSyncTag"));
    EXPECT_EQ(store->pageControllerIconName(), QStringLiteral("PageControlDot"));
    EXPECT_TRUE(store->syncTagName().isNull());
    store->setIsInSynch(true);
    EXPECT_EQ(store->pageControllerIconName(), QStringLiteral("PageControlCloud"));
    EXPECT_EQ(store->syncTagName(), QStringLiteral("iCloudSyncTag"));

    // The long form takes the name as given, without building it from a display name, and uses the
    // directory it is handed. Account values that were not supplied read back as null strings.
    const auto full = ContextObject::contextWithName(
        QStringLiteral("FileContextX"), QString(), home_->path(), home_->filePath(QStringLiteral("x")), QString(),
        QString(), QString(), true, ContextManagement::userModelName(), QByteArray(), false);
    EXPECT_EQ(full->pageControllerIconName(), QStringLiteral("PageControlDot"));
    EXPECT_TRUE(full->accountID().isNull());
    EXPECT_TRUE(full->accountName().isNull());
    EXPECT_EQ(full->contextRootDirectoryPath(), home_->filePath(QStringLiteral("x/RootUserDocument")));
}

// Reading the root path has a side effect: it creates the folder. The restore store is the
// exception, so asking for its path must leave the disk as it was.
TEST_F(ContextObjectTest, TreeRootIsCreatedOnReadingExceptForTheRestoreStore) {
    const auto local = ContextObject::contextWithName(QStringLiteral("Default"));
    // Must be checked before the getters below run, since they create the folders. Building the
    // object alone writes nothing here.
    EXPECT_FALSE(QFileInfo::exists(local->directoryPath()));
    EXPECT_TRUE(QFileInfo(local->contextRootDirectoryPath()).isDir());
    EXPECT_TRUE(QFileInfo(local->contextCacheRootDirectoryPath()).isDir());

    const auto restore = ContextObjectFactory::fileContextImportBackup();
    const QString root = restore->contextRootDirectoryPath();
    EXPECT_FALSE(QFileInfo::exists(root));

    const QString cache = local->cacheDirectoryPath();
    // Setting the directory is the first half of a move; the update call then derives the
    // dependent paths again. The key folder follows to the new place, while the cache keeps its
    // old path.
    local->setDirectoryPath(home_->filePath(QStringLiteral("moved")));
    local->updateAllPathDependingOnContextDirectoryPath();
    EXPECT_EQ(local->cacheDirectoryPath(), cache);
    EXPECT_EQ(local->dataKeyDirectory(), home_->filePath(QStringLiteral("moved/contextKeys")));
    EXPECT_TRUE(local->contextCacheRootDirectoryPath().startsWith(cache));
}

// The path is cut after the component that equals the store's name, and the rest comes back with
// its leading slash. A path without such a component is returned unchanged.
TEST_F(ContextObjectTest, RelativePathTakesTheStoreNameOnlyAsAWholeComponent) {
    const auto store1 = ContextObject::contextWithName(QStringLiteral("iCloud1"));
    const QString dir1 = store1->directoryPath();
    // FileContextiCloud10 begins with FileContextiCloud1, so a plain text search would cut inside
    // the name and leave a rest that starts with "0/RootUserDocument".
    const QString dir10 = ContextObject::contextWithName(QStringLiteral("iCloud10"))->directoryPath();
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {dir1 + QStringLiteral("/RootUserDocument/c_A/category-info.plist"),
         QStringLiteral("/RootUserDocument/c_A/category-info.plist")},
        {dir1 + QStringLiteral("/contextKeys/D.plist"), QStringLiteral("/contextKeys/D.plist")},
        // A store whose name starts with this store's name is not this store.
        {dir10 + QStringLiteral("/RootUserDocument/c_A/icon"), dir10 + QStringLiteral("/RootUserDocument/c_A/icon")},
        {QStringLiteral("/elsewhere/FileContextiCloud1x/c_A"), QStringLiteral("/elsewhere/FileContextiCloud1x/c_A")},
        // The cache tree of the store is cut the same way.
        {store1->cacheDirectoryPath() + QStringLiteral("/RootUserDocument/c_A/i_B/iconThumbnail"),
         QStringLiteral("/RootUserDocument/c_A/i_B/iconThumbnail")},
        {QStringLiteral("/no/store/here"), QStringLiteral("/no/store/here")},
        {dir1, QString()},
    };
    // For the store's own folder nothing remains after the cut. Qt compares null and empty strings
    // as equal, so either one satisfies that row.
    for (const auto& c : cases)
        EXPECT_EQ(store1->contextRelativePathForFile(c.path), c.expected) << c.path.toStdString();
}

TEST_F(ContextObjectTest, MasterKeyFollowsTheSaltAndIsWipedOnUnload) {
    const auto store = ContextObject::contextWithName(QStringLiteral("SmartViews"));
    // The key may still be in the making when this returns, yet masterKey() called right after has
    // to deliver the finished one.
    store->loadContextMasterKeyInMemoryWithUserPassword(QStringLiteral("secret"));
    const std::optional<SecureBytes> key = store->masterKey();
    ASSERT_TRUE(key);
    ASSERT_EQ(key->size(), 32u);
    // Deriving the key directly from the same password and salt must give equal bytes. The value
    // 10000 has to agree with what the store uses, or the same password would lead to another key.
    EXPECT_TRUE(*key == *ContextObject::generateContextMasterKeyWithUserPassword(QStringLiteral("secret"),
                                                                                 store->salt(), 10000));
    store->updateMasterKeyForPassword(QStringLiteral("other"));
    EXPECT_FALSE(*store->masterKey() == *key);
    store->unloadContextMasterKeyFromMemory();
    EXPECT_FALSE(store->hasMasterKey());
    // Unloading while the key is still being derived leaves no key behind.
    store->loadContextMasterKeyInMemoryWithUserPassword(QStringLiteral("secret"));
    store->unloadContextMasterKeyFromMemory();
    EXPECT_FALSE(store->hasMasterKey());

    // The configuration store has an empty salt, and loading a password into it leaves it without
    // a key.
    const auto config = ContextObjectFactory::fileContextConfig();
    config->loadContextMasterKeyInMemoryWithUserPassword(QStringLiteral("secret"));
    EXPECT_FALSE(config->hasMasterKey());
}

TEST_F(ContextObjectTest, StatisticsForTheUser) {
    ContextManagement& registry = ContextManagement::sharedInstance();
    const auto store = ContextObjectFactory::fileContextTest();
    ASSERT_TRUE(registry.managedObjectContextForType(store, true));
    // Two new records are saved before the statistics are read, which gives the title "2 items" in
    // the first entry.
    store->moc()->insertNewObject(QStringLiteral("ITEM"));
    store->moc()->insertNewObject(QStringLiteral("ITEM"));
    ASSERT_TRUE(registry.flushUnsavedChangesInMoc(store->moc()));
    const QList<QVariantMap> info = store->contextStatisticInfo();
    // Fatal, because the entries are then read by position: count, size, date. Only the beginnings
    // of the last two titles are compared, as the size and time vary from run to run.
    ASSERT_EQ(info.size(), 3);
    EXPECT_EQ(info[0].value(QStringLiteral("title")).toString(), QStringLiteral("2 items"));
    EXPECT_TRUE(info[1].value(QStringLiteral("title")).toString().startsWith(QStringLiteral("Size: ")));
    EXPECT_TRUE(info[2].value(QStringLiteral("title")).toString().startsWith(QStringLiteral("Modified on: ")));
}

TEST_F(ContextObjectTest, FileQueueExistsOnlyForAWatchedStoreInSynchronisation) {
    const auto store = ContextObject::contextWithName(QStringLiteral("SmartViews"));
    // Without a queue the operation is refused and the caller learns it from the result, so it
    // must not count on the work being done.
    EXPECT_FALSE(store->addFileOperation([] {}));
    store->startSynchronization();
    ASSERT_NE(store->presentedItemOperationQueue(), nullptr);
    EXPECT_EQ(store->presentedItemOperationQueue()->name(), QStringLiteral("FileContextSmartViewsFileAccess"));
    EXPECT_EQ(store->presentedItemOperationQueue()->maxConcurrentOperationCount(), 100);
    // Stopping takes the queue away again, so a caller has to test the pointer whenever it asks
    // for the queue.
    store->stopSynchronization();
    EXPECT_EQ(store->presentedItemOperationQueue(), nullptr);

    const auto config = ContextObjectFactory::fileContextConfig();
    // Starting has no effect on the queue here, because the configuration store is not a watched
    // one.
    config->startSynchronization();
    EXPECT_EQ(config->presentedItemOperationQueue(), nullptr);
}

} // namespace
