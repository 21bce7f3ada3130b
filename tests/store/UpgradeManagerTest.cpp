/*
 * Runs the UpgradeManager steps on file stores and checks what they leave on disk, in the managed
 * objects and in the user defaults. Progress of a store is read from its property file, while
 * application-wide steps record theirs in UserDefaults, so the tests prepare one of the two, run a
 * step and look at the same place again. The base fixture fills the shared data key table. Two
 * fixtures build on it: one writes items encrypted under an older key form, the other lays files
 * out in the older folders. Both open the managed object context before an upgrade runs, because
 * the upgrades work on its records. Failure cases matter as much as success: a step that fails
 * must leave the old data readable and stay due.
 */
#include "StoreFixture.h"

#include "platform/FileCoordinator.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyManagement.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/crypto/PasswordUtility.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/ManagedObject.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/upgrades/UpgradeManager.h"

#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class UpgradeManagerTest : public StoreFixture {
protected:
    UserDefaults& defaults() { return UserDefaults::sharedInstance(); }

    // Loads the given device keys into the table, as an open safe has them.
    void loadKeys(const std::map<QString, QByteArray>& keys) {
        // The table is not set directly: it goes through a file, saved and then loaded under the
        // same master key, so the shared factory ends up holding exactly the given devices' keys.
        // A later call in the same test writes the same path again with a new table.
        DataKeyTable table;
        for (const auto& [device, key] : keys)
            table.emplace(device, SecureBytes(QByteArrayView(key)));
        const SecureBytes master(QByteArrayView("0123456789abcdef0123456789abcdef"));
        const QString path = home_->filePath(QStringLiteral("test-keys"));
        // A failed ASSERT in a helper returns from the helper only. The calling test goes on, and
        // then fails at its first use of a key.
        ASSERT_TRUE(DataKeyFactory::sharedInstance().saveDataKeys(table, master.view(), path));
        ASSERT_TRUE(DataKeyFactory::sharedInstance().loadDataKeyAtPath(path, master.view()));
    }
};

// A step has three states in the store's file: an absent key means not due, false means due, true
// means done. A new store has no keys at all, so nothing is due for it.
TEST_F(UpgradeManagerTest, StoreKeysAreDueOnlyWhenPresentAndFalse) {
    const ContextObjectPtr store = ContextObjectFactory::fileContextDefault();
    ASSERT_TRUE(store);
    EXPECT_TRUE(UpgradeManager::propertyOfContext(store).isEmpty());
    // With false as the second argument the answer follows the flag in the store's file. With true
    // it follows the data key in memory, as the test of the two key forms shows with a null store.
    EXPECT_FALSE(UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(store, false));

    // The rows cover the three states. In the last one CryptoV3Upgrade is true, so the crypto step
    // is not due, while CategoryInfoMissing is false, so the category step is: the two flags are
    // judged independently.
    const struct {
        QVariantMap file;
        bool cryptoDue;
        bool categoryDue;
    } cases[] = {
        {{{"timeStamp", QDateTime::currentDateTimeUtc()}}, false, false},
        {{{"CryptoV3Upgrade", false}}, true, false},
        {{{"CryptoV3Upgrade", true}, {"CategoryInfoMissing", false}}, false, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(UpgradeManager::savePropertyOfContext(store, c.file));
        EXPECT_EQ(UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(store, false), c.cryptoDue);
        EXPECT_EQ(UpgradeManager::needUpgradeCategoryInfoMissingForContext(store), c.categoryDue);
    }

    // Done once, the key reads true and the other keys stay.
    ASSERT_TRUE(UpgradeManager::setUpgradeDoneForKey(UpgradeManager::CategoryInfoMissing, store));
    const QVariantMap after = UpgradeManager::propertyOfContext(store);
    // The map saved by the last row held CryptoV3Upgrade true and CategoryInfoMissing false.
    // Marking one step must read, change and write back the whole map, or the other step would
    // lose its state.
    EXPECT_EQ(after.value("CategoryInfoMissing"), QVariant(true));
    EXPECT_EQ(after.value("CryptoV3Upgrade"), QVariant(true));
    EXPECT_FALSE(UpgradeManager::needUpgradeCategoryInfoMissingForContext(store));

    // A damaged file reads as no keys.
    QFile damaged(store->contextInfoPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a property list");
    damaged.close();
    EXPECT_TRUE(UpgradeManager::propertyOfContext(store).isEmpty());
    // With the file unreadable the flag counts as absent, so the step is not due. A null store
    // gives the same empty map instead of a crash.
    EXPECT_FALSE(UpgradeManager::needUpgradeForKey(UpgradeManager::CryptoV3Upgrade, store));
    EXPECT_TRUE(UpgradeManager::propertyOfContext(nullptr).isEmpty());
}

// A stored data key can be turned into two 32-byte encryption keys, and they differ only when the
// text is longer than 32 characters. That difference is what makes re-encryption necessary: data
// written under one form cannot be read under the other.
TEST_F(UpgradeManagerTest, TheTwoFormsOfADataKey) {
    const QString device = CryptoHelper::getDeviceID();
    const QByteArray legacy = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"; // 36 characters
    const QByteArray current = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7";    // 32 characters
    loadKeys({{device, legacy}, {QStringLiteral("OTHER"), current}});

    const auto newForm = UpgradeManager::anewKeyForDeviceID(device);
    const auto oldForm = UpgradeManager::oldKeyForDeviceID(device);
    ASSERT_TRUE(newForm && oldForm);
    // The new form takes the first 32 of the 36 characters and zeroes the first byte. Here those
    // 32 characters happen to equal the text of the current key, so the leading zero is the only
    // thing that sets the two results apart.
    QByteArray expectedNew = legacy.left(32);
    expectedNew[0] = '\0';
    EXPECT_TRUE(newForm->equals(expectedNew));
    EXPECT_TRUE(oldForm->equals(QByteArray(32, '\0'))); // too long to be the older text key
    // No store is needed for this question: the 36-character key of this device is enough to make
    // the step due.
    EXPECT_TRUE(UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(nullptr, true));

    // A key of exactly 32 characters passes through both forms unchanged, first byte included, so
    // nothing has to be encrypted again. An unknown device yields no key at all, not a zeroed one.
    const auto same = UpgradeManager::anewKeyForDeviceID(QStringLiteral("OTHER"));
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->equals(current));
    EXPECT_TRUE(*same == *UpgradeManager::oldKeyForDeviceID(QStringLiteral("OTHER")));
    EXPECT_FALSE(UpgradeManager::anewKeyForDeviceID(QStringLiteral("UNKNOWN")));

    // The buffer has room for 32 key bytes and a terminating zero. The text abc fills 3 bytes and
    // the other 30 are zero, which the comparison over all 33 bytes checks.
    SecureBytes text(33);
    UpgradeManager::dataKeyUsingGetCStringForDevice(QByteArrayView("abc"), text.data());
    EXPECT_TRUE(text.equals(QByteArray("abc") + QByteArray(30, '\0')));
    // The bytes ff fe are not valid UTF-8. The buffer still holds abc from the call before, so
    // this also shows that a failed conversion clears it and leaves no remains of another key.
    UpgradeManager::dataKeyUsingGetCStringForDevice(QByteArrayView("\xff\xfe"), text.data());
    EXPECT_TRUE(text.equals(QByteArray(33, '\0')));

    // Same device, now with a 32-character key: the answer turns to false, which shows that it is
    // taken from the loaded table and not remembered from the earlier call.
    loadKeys({{device, current}});
    EXPECT_FALSE(UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(nullptr, true));
}

// The keys file is first written in the older way, under a master key derived from the passcode.
// The wrong passcode is tried before the right one because a successful upgrade ends the need for
// it, and the refusal could then no longer be observed.
TEST_F(UpgradeManagerTest, TheKeysFileMovesToTheCurrentMasterKeyOnlyWithTheRightPasscode) {
    const QString passcode = QStringLiteral("correct horse");
    DataKeyTable keys;
    keys.emplace(CryptoHelper::getDeviceID(), DataKeyManagement::DEPRECATED_generateRandomKey());
    // The keys directory has to exist before the file is saved into it.
    QDir().mkpath(EncFileManagement::dirKeys());
    ASSERT_TRUE(DataKeyManagement::DEPRECATED_saveDataKeys(
        keys, MasterKeyManagement::DEPRECATED_generateKeyWithPassword(passcode), EncFileManagement::fileAppKeys()));
    const ContextObjectPtr store = ContextObjectFactory::fileContextDefault();
    ASSERT_TRUE(UpgradeManager::needUpgradeCryptoToVersion3ForContext(store));

    QFile file(EncFileManagement::fileAppKeys());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is kept for a byte comparison. These keys open the user's data, so an attempt
    // with a wrong passcode must not rewrite them even slightly.
    const QByteArray before = file.readAll();
    file.close();
    EXPECT_FALSE(UpgradeManager::upgradeCryptoManagementToVersion3ForContext(store, QStringLiteral("wrong")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    EXPECT_TRUE(UpgradeManager::upgradeMasterKeyManagementToVersion3WithPassword(passcode, store));
    EXPECT_FALSE(UpgradeManager::needUpgradeCryptoToVersion3ForContext(store));
    // Moving the keys file is only half of the step: the passcode must also pass the check of the
    // new generation, or the user could not get in again with it.
    EXPECT_TRUE(PasswordUtility::isPasswordGoodNewGeneration(passcode, PasswordClass::mainPassword()->passwordType()));
}

// A first set-up has nothing old to convert, so the steps listed here are marked done at once and
// the given version is recorded as the last one before the upgrade.
TEST_F(UpgradeManagerTest, ApplicationFlags) {
    EXPECT_TRUE(UpgradeManager::needMavericksSecurityQuestionUpgrade());
    UpgradeManager::markUpgradesDoneAtFirstSetUp(QStringLiteral("1.0"));
    EXPECT_FALSE(UpgradeManager::needMavericksSecurityQuestionUpgrade());
    for (const QString& key :
         {UpgradeManager::securityQuestionIsUpgraded, UpgradeManager::securityQuestionMavericksUpgradeDone,
          UpgradeManager::dropboxAccountManagementUpgrade})
        EXPECT_TRUE(defaults().boolForKey(key)) << key.toStdString();
    EXPECT_EQ(defaults().stringForKey(UpgradeManager::lastVersionBeforeUpgrade), QStringLiteral("1.0"));
    // The built-in smart views are still to be made.
    EXPECT_FALSE(defaults().contains(UpgradeManager::smartViewsUpgrade));
}

// Without a linked account there is no identifier to name the new folder after. The step then does
// nothing and leaves its flag unset, so that a later run can try again.
TEST_F(UpgradeManagerTest, ASingleDropboxStoreWithoutALinkedAccountIsKeptAndRetried) {
    const ContextObjectPtr local = ContextObjectFactory::fileContextDefault();
    // The single Dropbox store is a sibling of the local store's folder, so its path is found
    // through the parent of that folder.
    const QString legacy = QFileInfo(local->directoryPath()).dir().filePath(QStringLiteral("FileContextDropbox"));
    ASSERT_TRUE(QDir().mkpath(legacy));
    UpgradeManager::upgradeDropboxAccountsManagement();
    // The key must be absent, not merely false: nothing at all has been recorded about this step.
    EXPECT_FALSE(defaults().contains(UpgradeManager::dropboxAccountManagementUpgrade));
    EXPECT_TRUE(QFileInfo(legacy).isDir());

    // Once the folder is gone there is nothing left to convert. The step completes without an
    // account and records no account list.
    ASSERT_TRUE(QDir(legacy).removeRecursively());
    UpgradeManager::upgradeDropboxAccountsManagement();
    EXPECT_TRUE(defaults().boolForKey(UpgradeManager::dropboxAccountManagementUpgrade));
    EXPECT_FALSE(defaults().contains("DropboxAccountIDS"));
}

TEST_F(UpgradeManagerTest, ASingleDropboxStoreBecomesTheStoreOfTheLinkedAccount) {
    // Supplies the identifier of the linked account, which becomes the suffix of the store's
    // folder and the key in the account list.
    struct Linked : SyncServices {
        [[nodiscard]] QString linkedUserID() const override { return QStringLiteral("acct42"); }
    };
    // Supplies the user name, which is stored as the value beside the identifier acct42.
    struct Named : StoreServices {
        [[nodiscard]] QString linkedDropboxUserName() const override { return QStringLiteral("ann"); }
    };
    SyncServices::setInstance(std::make_shared<Linked>());
    StoreServices::setInstance(std::make_unique<Named>());
    const ContextObjectPtr local = ContextObjectFactory::fileContextDefault();
    const QString legacy = QFileInfo(local->directoryPath()).dir().filePath(QStringLiteral("FileContextDropbox"));
    // The account's folder is the old name with the identifier appended: FileContextDropbox
    // becomes FileContextDropboxacct42.
    const QString target = legacy + QStringLiteral("acct42");
    // A file that cannot be opened reads as empty, so a missing file fails the comparisons below,
    // which expect text.
    const auto readFile = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto writeFile = [](const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };

    // The rule behind the rows is that the rename may replace empty folders but never a file. A
    // folder holding only contextKeys/.pending counts as occupied, although QDir listings leave
    // hidden files out unless they are asked for.
    const struct {
        const char* name;
        const char* fileAtTarget; // nullptr: the target holds no file
        bool targetFolders;
        bool moved;
    } cases[] = {
        {"nothing at the target", nullptr, false, true},
        {"empty folders left by an earlier attempt", nullptr, true, true},
        {"data of the account at the target", "UserQuiVern.sqlite", true, false},
        {"only a hidden file at the target", "contextKeys/.pending", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)QDir(legacy).removeRecursively();
        (void)QDir(target).removeRecursively();
        // The rounds share one set of defaults. Without this the flag set by the first row would
        // make the step look done in the second before it had run.
        for (const char* key : {"dropboxAccountManagementUpgrade", "DropboxAccountIDS", "lastDropboxIDLinked"})
            (void)defaults().removeObjectForKey(QString::fromLatin1(key));
        writeFile(QDir(legacy).filePath(QStringLiteral("UserQuiVern.sqlite")), "single store");
        // An empty subfolder is what distinguishes the second row from the first: the target
        // exists, yet holds no file anywhere below it.
        if (c.targetFolders) {
            ASSERT_TRUE(QDir().mkpath(QDir(target).filePath(QStringLiteral("contextKeys"))));
        }
        if (c.fileAtTarget) {
            writeFile(QDir(target).filePath(QString::fromLatin1(c.fileAtTarget)), "account store");
        }

        UpgradeManager::upgradeDropboxAccountsManagement();

        // Flag and folder must agree: after a move the flag is set and the old folder is gone,
        // otherwise the flag is unset and the old folder remains.
        EXPECT_EQ(defaults().boolForKey(UpgradeManager::dropboxAccountManagementUpgrade), c.moved);
        EXPECT_EQ(QFileInfo::exists(legacy), !c.moved);
        // In the refused case neither side may lose data. Both rows that are not moved name a file
        // at the target, so fileAtTarget is not null here.
        if (!c.moved) {
            EXPECT_FALSE(defaults().contains(QStringLiteral("DropboxAccountIDS")));
            EXPECT_EQ(readFile(QDir(target).filePath(QString::fromLatin1(c.fileAtTarget))),
                      QByteArray("account store"));
            continue;
        }
        EXPECT_EQ(defaults().stringForKey(QStringLiteral("lastDropboxIDLinked")), QStringLiteral("acct42"));
        EXPECT_EQ(defaults().dictionaryForKey(QStringLiteral("DropboxAccountIDS")),
                  (QVariantMap{{QStringLiteral("acct42"), QStringLiteral("ann")}}));
        // The account's store is the renamed one, with its data, and carries no first use: it was synchronised
        // before under the single name.
        const ContextObjectPtr store = ContextObjectFactory::fileContextDropboxWithAccountID(QStringLiteral("acct42"));
        ASSERT_TRUE(store);
        // Canonical paths are compared because the same folder may be reached through a symbolic
        // link.
        EXPECT_EQ(QDir(store->directoryPath()).canonicalPath(), QDir(target).canonicalPath());
        EXPECT_EQ(readFile(QDir(target).filePath(QStringLiteral("UserQuiVern.sqlite"))), QByteArray("single store"));
        EXPECT_FALSE(store->isInFirstUse());
    }
}

// Items of the local store written under the older form of their device's 36-character data key.
class ItemReencryptionTest : public UpgradeManagerTest {
protected:
    // The order matters: both key forms are derived from the loaded table, so the keys come first.
    // The flag is written last, as false, which makes the re-encryption due.
    void SetUp() override {
        loadKeys({{device, legacyKey}});
        store = ContextObjectFactory::fileContextDefault();
        ASSERT_TRUE(ContextManagement::sharedInstance().managedObjectContextForType(store, true));
        oldKey = *UpgradeManager::oldKeyForDeviceID(device);
        newKey = *UpgradeManager::anewKeyForDeviceID(device);
        ASSERT_TRUE(UpgradeManager::savePropertyOfContext(store, {{"CryptoV3Upgrade", false}}));
    }
    // The interruption hook is shared by the whole process. Left in place it would stop an upgrade
    // in a later test, and call a lambda whose captured counter no longer exists.
    void TearDown() override { UpgradeManager::setInterruptionAfterSaveForTests(nullptr); }

    // In these tests type 1 is the information file, 2 the icon and 3 the document. The path
    // depends on both the item's and the category's identifier, so those must be set before it is
    // asked for.
    QString path(const ManagedObjectPtr& item, int type) const {
        return FileStructure::URLForItem(item->stringValue("ITEM_ID"), item->stringValue("CAT_NAME"), type,
                                         store->contextRootDirectoryPath(), store->contextCacheRootDirectoryPath());
    }
    // Builds one item with four encrypted parts, all under the older key form: the title and a
    // field value in the database, the icon and the document on disk. Each part carries its own
    // prefix before the title, so that mixed-up contents would show.
    ManagedObjectPtr makeItem(const QString& title) {
        const auto moc = store->moc();
        ManagedObjectPtr item = moc->insertNewObject("ITEM");
        EXPECT_TRUE(item->setValue("ITEM_ID", CryptoHelper::getUUID()));
        EXPECT_TRUE(item->setValue("CAT_NAME", CryptoHelper::getUUID()));
        // Names the device whose data key the item was encrypted with, and so which key the
        // upgrade has to look up.
        EXPECT_TRUE(item->setValue("ENCRYPT_DEVICE", device));
        EXPECT_TRUE(item->setValue("ENC_ITEM_NAME", Crypto::encryptedCopy(title.toUtf8(), oldKey.view())));
        ManagedObjectPtr field = moc->insertNewObject("FIELD_VALUE");
        EXPECT_TRUE(
            field->setValue("ENC_STRING_CONTENT", Crypto::encryptedCopy("secret " + title.toUtf8(), oldKey.view())));
        EXPECT_TRUE(item->addObject("FIELD_VALUES", field));
        EXPECT_NE(moc->save(), ManagedObjectContext::SaveResult::Failed);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path(item, 1)).path()));
        // The information file starts with the identifier only. Finding ENC_ITEM_NAME in it later
        // therefore proves that the upgrade wrote it anew.
        EXPECT_TRUE(FileStructure::writeDictToFile(path(item, 1), {{"ITEM_ID", item->stringValue("ITEM_ID")}}));
        EXPECT_TRUE(FileStructure::writeDataAtomically(path(item, 2),
                                                       Crypto::encryptedCopy("icon " + title.toUtf8(), oldKey.view())));
        EXPECT_TRUE(FileStructure::writeDataAtomically(
            path(item, 3), Crypto::encryptedCopy("document " + title.toUtf8(), oldKey.view())));
        return item;
    }
    // Getting bytes back from the decryption is not enough, they must also pass the consistency
    // check. Data encrypted twice would still be ciphertext after this single decryption and could
    // not equal the expected text.
    QByteArray readWithNewKey(const QByteArray& stored) const {
        const auto clear = Crypto::decryptedCopy(stored, newKey.view());
        return clear && DataKeyFactory::isDataConsistent(clear->view()) ? clear->view().toByteArray()
                                                                        : QByteArray("<unreadable>");
    }
    // Every value and file reads with the current key exactly once, and no half-done file is left.
    void expectReadableOnce(const ManagedObjectPtr& item, const QString& title) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(readWithNewKey(item->value("ENC_ITEM_NAME").toByteArray()), title.toUtf8());
        EXPECT_EQ(readWithNewKey(item->objects("FIELD_VALUES").first()->value("ENC_STRING_CONTENT").toByteArray()),
                  "secret " + title.toUtf8());
        EXPECT_EQ(readWithNewKey(*FileStructure::readData(path(item, 2))), "icon " + title.toUtf8());
        EXPECT_EQ(readWithNewKey(*FileStructure::readData(path(item, 3))), "document " + title.toUtf8());
        const auto info = FileStructure::readDict(path(item, 1));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->value("ITEM_ID").toString(), item->stringValue("ITEM_ID"));
        EXPECT_TRUE(info->contains("ENC_ITEM_NAME"));
        // The upgrade's working files end in .v3upgrade. One left here would mean that a file had
        // not reached its final place.
        const QStringList leftovers = QDir(QFileInfo(path(item, 1)).path()).entryList({"*.v3upgrade"}, QDir::Files);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(",").toStdString();
    }

    const QString device = CryptoHelper::getDeviceID();
    // At 36 characters the two forms differ: the older one is 32 zero bytes, the new one the first
    // 32 characters with the first byte zeroed. With a 32-character key they would be equal and
    // the tests could not tell converted data from unconverted.
    const QByteArray legacyKey = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    ContextObjectPtr store;
    SecureBytes oldKey;
    SecureBytes newKey;
};

// The dangerous moment is between the database save and the placing of the files, when one item is
// half under each key. The next run has to finish that item without encrypting its converted
// values again, and then do the other one.
TEST_F(ItemReencryptionTest, AnInterruptedRunIsFinishedByTheNextWithoutEncryptingTwice) {
    const ManagedObjectPtr first = makeItem("First");
    const ManagedObjectPtr second = makeItem("Second");
    ASSERT_TRUE(UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(store, false));

    // The first item's database save happens, then the run stops before its files are in place.
    int saves = 0;
    // The hook is asked after a save and returning true stops the run. The counter makes it true
    // for the first save only.
    UpgradeManager::setInterruptionAfterSaveForTests([&saves] { return ++saves == 1; });
    EXPECT_FALSE(UpgradeManager::upgradeItemEncryptionToVersion3ForContext(store));
    // The flag must stay false after an interruption, since it alone brings the next run about.
    EXPECT_TRUE(UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(store, false));

    UpgradeManager::setInterruptionAfterSaveForTests(nullptr);
    EXPECT_TRUE(UpgradeManager::upgradeItemEncryptionToVersion3ForContext(store));
    EXPECT_FALSE(UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(store, false));
    expectReadableOnce(first, "First");
    expectReadableOnce(second, "Second");

    // Run again (its flag cleared by hand): nothing is encrypted a second time.
    ASSERT_TRUE(UpgradeManager::savePropertyOfContext(store, {{"CryptoV3Upgrade", false}}));
    // Now every part is already under the new key although the flag says otherwise. The step must
    // recognise this from the data itself and still report success.
    EXPECT_TRUE(UpgradeManager::upgradeItemEncryptionToVersion3ForContext(store));
    expectReadableOnce(first, "First");
    expectReadableOnce(second, "Second");
}

// An item is converted as a whole or not at all. The document is checked last among its parts
// here, so the title and the icon, which do read with the older key, must not be left converted.
TEST_F(ItemReencryptionTest, AFileThatDoesNotReadWithTheOlderKeyLeavesTheItemAsItWas) {
    const ManagedObjectPtr item = makeItem("Broken");
    const QByteArray storedTitle = item->value("ENC_ITEM_NAME").toByteArray();
    // Content under the new key stands for a file that the older key cannot open.
    ASSERT_TRUE(FileStructure::writeDataAtomically(path(item, 3), Crypto::encryptedCopy("other", newKey.view())));

    EXPECT_FALSE(UpgradeManager::upgradeItemEncryptionToVersion3ForContext(store));
    EXPECT_TRUE(UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(store, false));
    EXPECT_EQ(item->value("ENC_ITEM_NAME").toByteArray(), storedTitle);
    // Pending changes would be written by the next save of this context, whoever asks for it, and
    // would put new-key values beside old-key files.
    EXPECT_FALSE(store->moc()->hasChanges());
    const auto icon = Crypto::decryptedCopy(*FileStructure::readData(path(item, 2)), oldKey.view());
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->equals("icon Broken"));
    EXPECT_TRUE(QDir(QFileInfo(path(item, 1)).path()).entryList({"*.v3upgrade"}, QDir::Files).isEmpty());
}

// A store whose files are still in the older per-type folders.
class LayoutMigrationTest : public UpgradeManagerTest {
protected:
    // Collects the critical messages so that a test can count and read them. It writes through a
    // pointer into the fixture's list because the object itself is handed over to ShellServices.
    struct Messages : ShellServices {
        QStringList* shown;
        explicit Messages(QStringList* out) : shown(out) {}
        void displayCriticalWithTitle(const QString&, const QString& message) override { *shown << message; }
    };

    // Creates two items in one category with three files each in the older folders. A file's
    // content is its title and type, as in one-1 or two-3, so a file that lands in the wrong place
    // is noticed.
    void SetUp() override {
        ShellServices::setInstance(std::make_shared<Messages>(&messages));
        store = ContextObjectFactory::fileContextDefault();
        ASSERT_TRUE(ContextManagement::sharedInstance().managedObjectContextForType(store, true));
        category = store->moc()->insertNewObject("CATEGORY");
        ASSERT_TRUE(category->setValue("categoryId", CryptoHelper::getUUID()));
        for (const QString title : {"one", "two"}) {
            ManagedObjectPtr item = store->moc()->insertNewObject("ITEM");
            ASSERT_TRUE(item->setValue("ITEM_ID", CryptoHelper::getUUID()));
            // Despite its name, CAT_NAME holds the category's identifier, and the new path is
            // built from it.
            ASSERT_TRUE(item->setValue("CAT_NAME", category->stringValue("categoryId")));
            items << item;
            for (int type : {1, 2, 3})
                writeOld(item, type, title.toUtf8() + "-" + QByteArray::number(type));
        }
        ASSERT_NE(store->moc()->save(), ManagedObjectContext::SaveResult::Failed);
        // The store has no timeStamp yet, which is what makes the migration due. The tests rely on
        // this starting point.
        ASSERT_TRUE(UpgradeManager::contextNeedUpgrade(store));
    }

    QString oldPath(const ManagedObjectPtr& item, int type) const {
        return EncFileManagement::sharedInstance().DEPRECATED_getPathForItem(
            item->stringValue("ITEM_ID"), type, store->directoryPath(), store->cacheDirectoryPath(), true);
    }
    QString newPath(const ManagedObjectPtr& item, int type) const {
        return FileStructure::URLForItem(item->stringValue("ITEM_ID"), item->stringValue("CAT_NAME"), type,
                                         store->contextRootDirectoryPath(), store->contextCacheRootDirectoryPath());
    }
    void writeOld(const ManagedObjectPtr& item, int type, const QByteArray& content) {
        ASSERT_TRUE(FileStructure::writeDataAtomically(oldPath(item, type), content));
    }
    // A missing file gives a marker text, so it cannot be confused with an empty one.
    QByteArray read(const QString& path) const { return FileStructure::readData(path).value_or("<missing>"); }

    ContextObjectPtr store;
    ManagedObjectPtr category;
    QList<ManagedObjectPtr> items;
    QStringList messages;
};

// With the delete option true the files are moved: afterwards the tree holds them, the older
// folders are gone, and the only key in the store's file is timeStamp, which marks the migration
// as done.
TEST_F(LayoutMigrationTest, EveryFileMovesIntoTheTreeAndTheEmptiedFoldersGo) {
    ASSERT_TRUE(UpgradeManager::upgradeContextToNewDataStructureWithDeleteOption(store, true));
    EXPECT_FALSE(UpgradeManager::contextNeedUpgrade(store));
    EXPECT_EQ(UpgradeManager::propertyOfContext(store).keys(), QStringList{"timeStamp"});
    EXPECT_TRUE(QFileInfo::exists(FileStructure::URLForCategoryInfo(category->stringValue("categoryId"), *store)));
    for (const QString& title : {QStringLiteral("one"), QStringLiteral("two")}) {
        const ManagedObjectPtr item = items[title == "one" ? 0 : 1];
        // The information file is written from the record; the older one is dropped.
        EXPECT_EQ(FileStructure::readDict(newPath(item, 1))->value("ITEM_ID"), item->stringValue("ITEM_ID"));
        EXPECT_EQ(read(newPath(item, 2)), title.toUtf8() + "-2");
        EXPECT_EQ(read(newPath(item, 3)), title.toUtf8() + "-3");
    }
    // The folders can go only once they are empty, so their absence also shows that both items
    // were moved completely.
    for (const QString folder : {"FILE_INFO", "CUSTOM_BACKGROUND", "IMPORTED_FILE"})
        EXPECT_FALSE(QFileInfo::exists(store->directoryPath() + "/" + folder)) << folder.toStdString();
    EXPECT_TRUE(messages.isEmpty());
}

// Whoever watches a store's tree hears of every file the migration brings into it.
TEST_F(LayoutMigrationTest, AWatchedStoreHearsOfTheMovedFiles) {
    // Notes the path of each file reported as new below the watched root. The callbacks run on the
    // presenter's own queue, so the list is guarded by a mutex.
    struct Presenter : FilePresenter {
        QString root;
        OperationQueue queue{QStringLiteral("migration-presenter")};
        std::mutex mutex;
        QStringList appeared;
        QString presentedItemPath() const override { return root; }
        // The accessor is const but has to hand out a queue that can be changed, and the queue is
        // a member of this object.
        OperationQueue* presentedItemOperationQueue() const override { return const_cast<OperationQueue*>(&queue); }
        void presentedSubitemDidChange(const QString&) override {}
        void presentedSubitemDidAppear(const QString& path) override {
            const std::lock_guard lock(mutex);
            appeared << path;
        }
    } presenter;
    // Paths are compared as text, so both the root and the expected paths are cleaned to the same
    // form.
    presenter.root = QDir::cleanPath(store->contextRootDirectoryPath());
    ASSERT_TRUE(store->synchronized());
    FileCoordinator::sharedInstance().addFilePresenter(&presenter);
    const bool migrated = UpgradeManager::upgradeContextToNewDataStructureWithDeleteOption(store, true);
    // Notifications still waiting in the queue are let through before the presenter is removed and
    // its list read.
    presenter.queue.waitUntilAllOperationsAreFinished();
    FileCoordinator::sharedInstance().removeFilePresenter(&presenter);
    // Checked only now on purpose: a failed ASSERT leaves the test at once, and the coordinator
    // would keep a pointer to a presenter that no longer exists.
    ASSERT_TRUE(migrated);
    for (const ManagedObjectPtr& item : items) {
        for (int type : {1, 3})
            EXPECT_TRUE(presenter.appeared.contains(QDir::cleanPath(newPath(item, type)))) << type;
    }
}

// With the delete option false the same file must be readable in both places, with the same
// content.
TEST_F(LayoutMigrationTest, CopyingKeepsTheOlderFolders) {
    ASSERT_TRUE(UpgradeManager::upgradeContextToNewDataStructureWithDeleteOption(store, false));
    EXPECT_EQ(read(newPath(items[0], 3)), "one-3");
    EXPECT_EQ(read(oldPath(items[0], 3)), "one-3");
}

// One failing item must not hold up the others, yet the store as a whole stays unmigrated. The
// later run then has to cope with a first item that is already in the tree.
TEST_F(LayoutMigrationTest, AFailedItemKeepsItsFilesAndTheMigrationRunsAgain) {
    // Something in the way of the second item's directory in the tree.
    const QString blocked = QFileInfo(newPath(items[1], 1)).path();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(blocked).path()));
    // A regular file stands where the directory of the second item should be, so that directory
    // cannot be created. Only its parent is made beforehand.
    ASSERT_TRUE(FileStructure::writeDataAtomically(blocked, "not a directory"));

    EXPECT_FALSE(UpgradeManager::upgradeContextToNewDataStructureWithDeleteOption(store, true));
    EXPECT_TRUE(UpgradeManager::contextNeedUpgrade(store));
    ASSERT_EQ(messages.size(), 1);
    // The message starts with the number of items that failed, here 1 of 2.
    EXPECT_TRUE(messages.first().startsWith("1 ")) << messages.first().toStdString();
    EXPECT_EQ(read(newPath(items[0], 3)), "one-3");
    // All three older files of the failed item must survive, even though deleting was asked for.
    for (int type : {1, 2, 3})
        EXPECT_EQ(read(oldPath(items[1], type)), "two-" + QByteArray::number(type));

    ASSERT_TRUE(QFile::remove(blocked));
    // With the obstacle gone only the second item is left to move. The older folders disappear
    // now, since nothing in them is needed any more.
    ASSERT_TRUE(UpgradeManager::upgradeContextToNewDataStructureWithDeleteOption(store, true));
    EXPECT_FALSE(UpgradeManager::contextNeedUpgrade(store));
    EXPECT_EQ(read(newPath(items[1], 2)), "two-2");
    EXPECT_EQ(read(newPath(items[1], 3)), "two-3");
    EXPECT_FALSE(QFileInfo::exists(store->directoryPath() + "/IMPORTED_FILE"));
}

// The false flag makes the step due. It writes the category's information file from the record and
// then marks itself done.
TEST_F(LayoutMigrationTest, MissingCategoryFilesAreWrittenOnce) {
    ASSERT_TRUE(UpgradeManager::savePropertyOfContext(store, {{"CategoryInfoMissing", false}}));
    ASSERT_TRUE(UpgradeManager::needUpgradeCategoryInfoMissingForContext(store));
    const QString info = FileStructure::URLForCategoryInfo(category->stringValue("categoryId"), *store);
    ASSERT_FALSE(QFileInfo::exists(info));
    EXPECT_TRUE(UpgradeManager::upgradeCategoryInfoMissingForContext(store));
    EXPECT_EQ(FileStructure::readDict(info)->value("categoryId"), category->stringValue("categoryId"));
    EXPECT_FALSE(UpgradeManager::needUpgradeCategoryInfoMissingForContext(store));
}

// Migrating an iCloud store that holds data means the user's other devices must migrate theirs too: the flag that
// says so is raised then, and only then.
TEST_F(UpgradeManagerTest, MigratingAnICloudStoreWithDataAsksToWarnOfTheOtherDevices) {
    // The two rounds use different store names, so the category of one cannot turn up in the
    // other. The flag is removed first because the defaults are shared between them.
    for (const bool withData : {false, true}) {
        SCOPED_TRACE(withData ? "with a category" : "empty");
        (void)defaults().removeObjectForKey(QStringLiteral("NeedWarningUserOfUpgradingOtherDevice"));
        const ContextObjectPtr store = ContextObjectFactory::fileContextiCloudWithName(
            withData ? QStringLiteral("iCloud1") : QStringLiteral("iCloud2"));
        ASSERT_TRUE(store);
        ASSERT_TRUE(ContextManagement::sharedInstance().managedObjectContextForType(store, true));
        if (withData) {
            const ManagedObjectPtr category = store->moc()->insertNewObject("CATEGORY");
            ASSERT_TRUE(category->setValue("categoryId", CryptoHelper::getUUID()));
            ASSERT_NE(store->moc()->save(), ManagedObjectContext::SaveResult::Failed);
        }
        ASSERT_TRUE(UpgradeManager::upgradeContextToNewDataStructureWithDeleteOption(store, true));
        // An absent key reads as false, so the empty store passes when the flag was never written.
        EXPECT_EQ(defaults().boolForKey(QStringLiteral("NeedWarningUserOfUpgradingOtherDevice")), withData);
    }
}

// A store without records has nothing to move, but it still needs its timeStamp, or it would count
// as unmigrated at each later opening. No warning about other devices is due for it.
TEST_F(UpgradeManagerTest, ANewEmptyStoreIsMarkedMigratedWhenItFirstOpens) {
    const ContextObjectPtr store = ContextObjectFactory::fileContextDefault();
    ASSERT_TRUE(ContextManagement::sharedInstance().managedObjectContextForType(store, true));
    ASSERT_TRUE(UpgradeManager::contextNeedUpgrade(store));
    UpgradeManager::runUpgradesAfterOpening(store);
    EXPECT_FALSE(UpgradeManager::contextNeedUpgrade(store));
    EXPECT_EQ(UpgradeManager::propertyOfContext(store).keys(), QStringList{"timeStamp"});
    EXPECT_FALSE(defaults().contains("NeedWarningUserOfUpgradingOtherDevice"));
}

} // namespace
