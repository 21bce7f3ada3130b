/*
 * These tests check how files that appear, change or vanish in a store's directory tree become
 * category and item records, and which notifications follow. The store works asynchronously: a
 * test writes or removes files, waits until a record or notification shows up, then lets the store
 * settle before checking exact counts or that nothing more happened. The login state decides the
 * outcome: changes are announced while unlocked, held back after a log out, and applied mostly in
 * silence before the first unlock. The remaining tests cover path classification, identifiers,
 * duplicates, moves and the rebuild of the whole database.
 */
#include "WatchFixture.h"

#include "store/files/FileOperations.h"

#include <QTemporaryDir>

namespace {

// Adds to the watching fixture a ready-made tree outside the store and a way to bring it in as a
// single change.
class IncomingChangesTest : public WatchFixture {
protected:
    // A category with two items, the first with a picture and a document, built outside the store.
    struct Fixture {
        // The initialisers draw new identifiers for each Fixture, so two trees never share a
        // directory name by design of the test data.
        QString categoryId = CryptoHelper::getUUID();
        QString first = CryptoHelper::getUUID();
        QString second = CryptoHelper::getUUID();
        QString directory; // the fixture's "c_" directory
    };
    // Uses EXPECT rather than ASSERT because the fatal form can only be used in functions
    // returning void. After a failure the function therefore carries on and still returns the
    // identifiers.
    Fixture makeTree(const QString& parent) {
        Fixture f;
        f.directory = parent + QStringLiteral("/c_") + f.categoryId;
        const QString first = f.directory + QStringLiteral("/i_") + f.first;
        // mkpath creates missing parents as well, so this call also makes the category directory
        // that receives category-info.plist below.
        EXPECT_TRUE(QDir().mkpath(first));
        EXPECT_TRUE(QDir().mkpath(f.directory + QStringLiteral("/i_") + f.second));
        EXPECT_TRUE(FileStructure::writeDictToFile(f.directory + QStringLiteral("/category-info.plist"),
                                                   categoryInfo(f.categoryId, QStringLiteral("Bank"))));
        QVariantMap info = itemInfo(f.first);
        info.insert(QStringLiteral("HAS_CUSTOM_BACKGROUND"), true);
        info.insert(QStringLiteral("ENC_FILE_NAME"), QByteArray("encrypted name"));
        EXPECT_TRUE(FileStructure::writeDictToFile(first + QStringLiteral("/item-info.plist"), info));
        EXPECT_TRUE(FileStructure::writeDataAtomically(first + QStringLiteral("/icon"), "icon bytes"));
        EXPECT_TRUE(FileStructure::writeDataAtomically(first + QStringLiteral("/file"), "document bytes"));
        EXPECT_TRUE(FileStructure::writeDictToFile(
            f.directory + QStringLiteral("/i_") + f.second + QStringLiteral("/item-info.plist"), itemInfo(f.second)));
        return f;
    }
    // Drops a directory into the store's tree the way synchronisation does: one coordinated copy.
    static bool drop(const QString& from, const QString& to) {
        // The copy uses the two paths handed to the callback, not the outer ones, so that it acts
        // on whatever locations the coordinator grants. Its result becomes the result of the drop.
        return FileCoordinator::sharedInstance().coordinateCopying(
            from, to, [](const QString& a, const QString& b) { return FileOperations::copyWithoutReplacing(a, b); });
    }
    QTemporaryDir outside_;
};

TEST_F(IncomingChangesTest, DroppedTreeBecomesRecordsThenFollowsItsFiles) {
    const ContextObjectPtr store = openLocal();
    setUpAndLogIn();
    const Fixture f = makeTree(outside_.path());
    // Created after the login and before the drop: login notifications stay out of the counts, and
    // none caused by the drop can be missed.
    NotificationRecorder recorder;
    ASSERT_TRUE(drop(f.directory, categoryDir(store, f.categoryId)));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return categoryWithID(store, f.categoryId) && itemWithID(store, f.first) && itemWithID(store, f.second);
    }));
    // The wait ends as soon as the three records exist, which may be before the last notification
    // has been delivered. Settling makes the exact counts below meaningful.
    settle(store);
    EXPECT_EQ(categoryWithID(store, f.categoryId)->stringValue(QStringLiteral("NAME")), QStringLiteral("Bank"));
    // CAT_NAME holds the identifier of the category, not its displayed name "Bank".
    EXPECT_EQ(itemWithID(store, f.first)->stringValue(QStringLiteral("CAT_NAME")), f.categoryId);
    ASSERT_GE(recorder.count(Notifications::changeOnCategory), 1);
    const Notification category = recorder.named(Notifications::changeOnCategory).front();
    EXPECT_EQ(category.userInfo.value(Notifications::Key::catList).toStringList(), QStringList{f.categoryId});
    EXPECT_EQ(category.userInfo.value(Notifications::Key::changeType).toString(), Notifications::ChangeType::update);
    // The dropped items have four files between them, three in the first and one in the second,
    // yet each item is announced once and not once per file.
    EXPECT_EQ(recorder.count(Notifications::changeOnItem), 2);
    EXPECT_EQ(recorder.count(Notifications::triggerKVOOnItem), 2);
    for (const Notification& n : recorder.named(Notifications::changeOnItem))
        EXPECT_EQ(n.userInfo.value(Notifications::Key::itemChangeType).toString(),
                  Notifications::ItemChangeType::itemChangeUpdateiCloud);

    // A new document alone: same record, announced again, pictures marked stale.
    recorder.received.clear();
    // Cleared together with the recorder, so that what is found below comes from the document
    // write alone and not from the drop.
    model_->deprecated.clear();
    const QString firstDir = itemDir(store, f.categoryId, f.first);
    ASSERT_TRUE(writeBytes(firstDir + QStringLiteral("/file"), "new document bytes"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.count(Notifications::triggerKVOOnItem) == 1; }));
    // Checked without a wait of its own, so this notification has to be out by the time
    // triggerKVOOnItem has been received.
    EXPECT_EQ(recorder.count(Notifications::changeOnItem), 1);
    EXPECT_EQ(model_->deprecated, QStringList{f.first});

    // A changed information file updates the record.
    ASSERT_TRUE(writeInfo(firstDir + QStringLiteral("/item-info.plist"), itemInfo(f.first, QStringLiteral("Y"))));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return itemWithID(store, f.first)->stringValue(QStringLiteral("IS_FAVORITE")) == QStringLiteral("Y"); }));

    // The same information written again changes nothing and announces nothing.
    settle(store);
    // Cleared only after settling, because late notifications of the favourite change would
    // otherwise look like the result of the next write.
    recorder.received.clear();
    const QString secondDir = itemDir(store, f.categoryId, f.second);
    ASSERT_TRUE(writeInfo(secondDir + QStringLiteral("/item-info.plist"), itemInfo(f.second)));
    // There is no event to wait for when nothing should happen. Without settling, the check for an
    // empty list could pass before the store had looked at the file.
    settle(store);
    EXPECT_TRUE(recorder.received.empty());

    // Deleting an item's picture alone is ignored; deleting its information file deletes the item.
    removeCoordinated(firstDir + QStringLiteral("/icon"));
    // Only the information file goes; the item's directory stays behind. That is enough to delete
    // the record.
    removeCoordinated(secondDir + QStringLiteral("/item-info.plist"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !itemWithID(store, f.second); }));
    settle(store);
    EXPECT_TRUE(itemWithID(store, f.first));
    const auto deletions = recorder.named(Notifications::changeOnItem);
    // A single notification means that the removed picture caused none. This is fatal on failure
    // because the next line reads the first element.
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_EQ(deletions[0].userInfo.value(Notifications::Key::itemChangeType).toString(),
              Notifications::ItemChangeType::itemChangeDeleteiCloud);

    // Deleting the category directory deletes the category with its items.
    removeCoordinated(categoryDir(store, f.categoryId));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !categoryWithID(store, f.categoryId); }));
    // Checked directly after the category is gone, so the items must disappear no later than their
    // category.
    EXPECT_FALSE(itemWithID(store, f.first));
}

// Locked after a log out: the queue waits, nothing is read or announced; the next unlock applies and announces.
TEST_F(IncomingChangesTest, ChangesWhileLockedWaitForTheNextUnlock) {
    const ContextObjectPtr store = openLocal();
    setUpAndLogIn();
    const QString categoryId = newId();
    const QString itemId = newId();
    ASSERT_TRUE(writeInfo(categoryDir(store, categoryId) + QStringLiteral("/category-info.plist"),
                          categoryInfo(categoryId, QStringLiteral("Cards"))));
    // The category is in place before the log out, so the item written later is the only change
    // that has to wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return categoryWithID(store, categoryId) != nullptr; }));
    settle(store);

    // The recorder starts after this call, so notifications sent by the log out itself are not
    // counted.
    ASSERT_TRUE(AuthenticationManagement::logOut());
    NotificationRecorder recorder;
    ASSERT_TRUE(writeInfo(itemDir(store, categoryId, itemId) + QStringLiteral("/item-info.plist"), itemInfo(itemId)));
    // Runs the event loop for a fixed time to give the store a chance to react wrongly; a
    // condition cannot be awaited when the expected result is no change.
    testsupport::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(itemWithID(store, itemId));
    EXPECT_TRUE(recorder.received.empty());

    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(passcode_));
    // The file is not written again after the unlock, so the record can only come from the change
    // made while locked. One notification of each kind shows that it is applied once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.count(Notifications::triggerKVOOnItem) == 1; }));
    EXPECT_TRUE(itemWithID(store, itemId));
    EXPECT_EQ(recorder.count(Notifications::changeOnItem), 1);
}

// Between launch and the first unlock the queue runs: files are applied silently, except that a deletion is
// still announced so that no view keeps a deleted item.
TEST_F(IncomingChangesTest, BeforeTheFirstUnlockChangesApplySilently) {
    const ContextObjectPtr store = openLocal();
    // There is no login in this test, which is what puts the store in the state before the first
    // unlock.
    NotificationRecorder recorder;
    const QString categoryId = newId();
    const QString itemId = newId();
    ASSERT_TRUE(writeInfo(categoryDir(store, categoryId) + QStringLiteral("/category-info.plist"),
                          categoryInfo(categoryId, QStringLiteral("Notes"))));
    ASSERT_TRUE(writeInfo(itemDir(store, categoryId, itemId) + QStringLiteral("/item-info.plist"), itemInfo(itemId)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return itemWithID(store, itemId) != nullptr; }));
    settle(store);
    EXPECT_TRUE(recorder.received.empty());

    // Here the whole item directory is removed rather than its information file; both ways delete
    // the record.
    removeCoordinated(itemDir(store, categoryId, itemId));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.count(Notifications::changeOnItem) == 1; }));
    EXPECT_FALSE(itemWithID(store, itemId));
    // The deletion sends changeOnItem alone, without the second notification that accompanies
    // changes made while unlocked.
    EXPECT_EQ(recorder.count(Notifications::triggerKVOOnItem), 0);
}

// Only the tree's own form is read: "c_"/"i_" with a UUID and the known file names.
TEST_F(IncomingChangesTest, PathsAreClassifiedOnlyInTheTreesForm) {
    const ContextObjectPtr store = openLocal();
    const QString root = store->contextRootDirectoryPath();
    // The category is written in upper case and the item in lower case on purpose: both are
    // accepted, and the checks at the end show which spelling is returned.
    const QString cat = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    const QString item = QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    using K = ContextObject::TreeLocation;
    struct Case {
        QString path;
        K::Kind kind;
    };
    // None of these paths is created on disk, so the result follows from the text. A known name
    // one level too deep gives None, as does a parent reference in place of an identifier.
    // FAVORITECAT is accepted as a category although it is no UUID. The last case begins with the
    // root's characters but names a sibling directory, so comparing the prefix without a separator
    // would let it in.
    const std::vector<Case> cases = {
        {root + "/c_" + cat, K::CategoryDirectory},
        {root + "/c_" + cat + "/category-info.plist", K::CategoryInfo},
        {root + "/c_" + cat + "/categoryIcon", K::CategoryIcon},
        {root + "/c_" + cat + "/i_" + item, K::ItemDirectory},
        {root + "/c_" + cat + "/i_" + item + "/item-info.plist", K::ItemInfo},
        {root + "/c_" + cat + "/i_" + item + "/icon", K::ItemIcon},
        {root + "/c_" + cat + "/i_" + item + "/file2", K::ItemFile},
        {root + "/c_" + cat + "/i_" + item + "/notes.txt", K::None},
        {root + "/c_" + cat + "/i_" + item + "/file/deeper", K::None},
        {root + "/c_" + cat + "/readme", K::None},
        {root + "/c_", K::None},
        {root + "/c_not-a-uuid/category-info.plist", K::None},
        {root + "/c_FAVORITECAT/category-info.plist", K::CategoryInfo},
        {root + "/c_ALLCARDS/i_ALLCARDS/item-info.plist", K::None},
        {root + "/c_" + cat + "/i_../item-info.plist", K::None},
        {root + "/c_" + cat + "/../../contextKeys/x.plist", K::None},
        {store->dataKeyDirectory() + "/" + cat + ".plist", K::None},
        {root + "x/c_" + cat, K::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store->classifyTreePath(c.path).kind, c.kind) << c.path.toStdString();
    // A path to any known file of an item has to give both identifiers, since they are what leads
    // from a changed file to its record. The item's comes back in upper case.
    const K location = store->classifyTreePath(root + "/c_" + cat + "/i_" + item + "/icon");
    EXPECT_EQ(location.itemId, item.toUpper());
    EXPECT_EQ(location.categoryId, cat);
}

// The directory names the record: a lower-case or disagreeing identifier in the file takes the directory's, and
// a directory named in lower case gives the upper-case identifier.
TEST_F(IncomingChangesTest, IdentifiersComeFromTheDirectoryUpperCase) {
    const ContextObjectPtr store = openLocal();
    const QString categoryId = newId();
    ASSERT_TRUE(writeInfo(categoryDir(store, categoryId) + QStringLiteral("/category-info.plist"),
                          categoryInfo(categoryId.toLower(), QStringLiteral("Mixed"))));
    const QString lowerInFile = newId();
    const QString lowerDirectory = newId();
    const QString disagreeing = newId();
    ASSERT_TRUE(writeInfo(itemDir(store, categoryId, lowerInFile) + QStringLiteral("/item-info.plist"),
                          itemInfo(lowerInFile.toLower())));
    // The path is put together by hand because the directory name itself must be in lower case
    // here, while the file inside carries the usual spelling.
    ASSERT_TRUE(writeInfo(categoryDir(store, categoryId) + QStringLiteral("/i_") + lowerDirectory.toLower() +
                              QStringLiteral("/item-info.plist"),
                          itemInfo(lowerDirectory)));
    ASSERT_TRUE(
        writeInfo(itemDir(store, categoryId, disagreeing) + QStringLiteral("/item-info.plist"), itemInfo(newId())));
    // The third lookup uses the directory's identifier, although the file in that directory names
    // a different, freshly made one.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return itemWithID(store, lowerInFile) && itemWithID(store, lowerDirectory) && itemWithID(store, disagreeing);
    }));
    settle(store);
    EXPECT_TRUE(categoryWithID(store, categoryId));
    // The lookups alone would not notice extra records. The totals show that no second record was
    // made under a lower-case or disagreeing identifier.
    EXPECT_EQ(fetch(store, QStringLiteral("ITEM")).size(), 3);
    EXPECT_EQ(fetch(store, QStringLiteral("CATEGORY")).size(), 1);
}

// Two records with one identifier: the file updates the first of them instead of making a third.
TEST_F(IncomingChangesTest, DuplicateIdentifiersUpdateTheFirstRecord) {
    const ContextObjectPtr store = openLocal();
    const QString categoryId = newId();
    const QString itemId = newId();
    // Keeps hold of the record inserted first, so that the test can tell which of the two equal
    // identifiers was updated.
    ManagedObjectPtr first;
    for (int i = 0; i < 2; ++i) {
        ManagedObjectPtr record = store->moc()->insertNewObject(QStringLiteral("ITEM"));
        record->setValue(QStringLiteral("ITEM_ID"), itemId);
        record->setValue(QStringLiteral("CAT_NAME"), categoryId);
        if (!first)
            first = record;
    }
    // Both records are saved before the file appears, so the store meets an existing duplicate
    // when it looks for the identifier.
    ASSERT_TRUE(ContextManagement::saveDBForMOC(store->moc()));
    ASSERT_TRUE(writeInfo(itemDir(store, categoryId, itemId) + QStringLiteral("/item-info.plist"),
                          itemInfo(itemId, QStringLiteral("Y"))));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return first->stringValue(QStringLiteral("IS_FAVORITE")) == QStringLiteral("Y"); }));
    settle(store);
    EXPECT_EQ(fetch(store, QStringLiteral("ITEM")).size(), 2);
}

// A peer moves an item: the new directory arrives, then the old one goes. The item stays, in its new category.
TEST_F(IncomingChangesTest, AnItemMovedBetweenCategoriesIsNotDeleted) {
    const ContextObjectPtr store = openLocal();
    const QString from = newId();
    const QString to = newId();
    const QString itemId = newId();
    // No category-info.plist is written for either category in this test; an item's own directory
    // is enough to create its record.
    ASSERT_TRUE(writeInfo(itemDir(store, from, itemId) + QStringLiteral("/item-info.plist"), itemInfo(itemId)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return itemWithID(store, itemId) != nullptr; }));
    ASSERT_TRUE(writeInfo(itemDir(store, to, itemId) + QStringLiteral("/item-info.plist"), itemInfo(itemId)));
    // The lambda uses the record without checking it first, so it relies on the item existing
    // throughout the move rather than being deleted and made again.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return itemWithID(store, itemId)->stringValue(QStringLiteral("CAT_NAME")) == to; }));
    // The removed path names the old category while the record already names the new one. A
    // deletion that looked at the item identifier alone would lose the moved item.
    removeCoordinated(itemDir(store, from, itemId));
    settle(store);
    ASSERT_TRUE(itemWithID(store, itemId));
    EXPECT_EQ(itemWithID(store, itemId)->stringValue(QStringLiteral("CAT_NAME")), to);
}

// The whole database brought in line with the tree: what the tree has is created, what it lacks is deleted.
TEST_F(IncomingChangesTest, WholeTreeRebuild) {
    const ContextObjectPtr store = openLocal();
    const Fixture f = makeTree(outside_.path());
    store->unregisterFilePresenter(); // files put in place without the store hearing of them
    // Copied directly instead of through drop, so no coordination takes place and the rebuild has
    // to find the files by itself.
    ASSERT_TRUE(FileOperations::copyWithoutReplacing(f.directory, categoryDir(store, f.categoryId)));
    // This category has a record but no directory, which makes it the one the rebuild must delete.
    ManagedObjectPtr stale = store->moc()->insertNewObject(QStringLiteral("CATEGORY"));
    const QString staleId = newId();
    stale->setValue(QStringLiteral("categoryId"), staleId);
    ASSERT_TRUE(ContextManagement::saveDBForMOC(store->moc()));

    // A true result means that the work was started; the records follow later, hence the wait.
    ASSERT_TRUE(store->startSynchCategoriesAndItems());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return itemWithID(store, f.first) && itemWithID(store, f.second) && !categoryWithID(store, staleId); }));
    EXPECT_TRUE(categoryWithID(store, f.categoryId));

    // A tree that cannot be read leaves the database untouched.
    ASSERT_TRUE(FileOperations::remove(store->contextRootDirectoryPath()));
    // If an unreadable root were treated as an empty tree, the rebuild would delete every record.
    // The call therefore has to fail before it compares anything.
    EXPECT_FALSE(store->startSynchCategoriesAndItems());
    settle(store);
    EXPECT_TRUE(categoryWithID(store, f.categoryId));
}

} // namespace
