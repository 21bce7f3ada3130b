/*
 * Builds password-protected archives in the layouts of older backups out of a one-item local
 * store, restores them into the import store and appends that to the local store. The helpers form
 * a chain: keysFile writes the keys under one key form, universalBackup and databaseBackup pack
 * them with the database and item files, restoreOlder unpacks the archive, and appendImported adds
 * the result to the local store. Restored keys stay in the result until the append receives them.
 * The last test needs no store and checks which entry names each layout accepts.
 */
#include "BackupFixture.h"

#include "backup/BackupEntryNames.h"
#include "model/services/ModelServicesProvider.h"
#include "store/crypto/DataKeyManagement.h"
#include "store/files/FileStructure.h"
#include "store/resources/BuiltInSettings.h"

#include <QDir>
#include <QFileInfo>

using backuptest::fileBytes;
using backuptest::Outcome;

namespace {

const QString kPassword = QStringLiteral("older backup password");

// Backups of the older kinds are made here from the local store, as older versions wrote them.
class UniversalBackupTest : public BackupFixture {
protected:
    // What the keys file is sealed with: the SHA-256 digest of the password passed as text, the
    // UTF-8 bytes of that same digest text, or a built-in key that does not depend on the
    // password.
    enum class KeyForm { DigestText, DigestBytes, Fallback };

    void SetUp() override {
        BackupFixture::SetUp();
        const CatICPtr category = makeCategory(QStringLiteral("Older"));
        ASSERT_TRUE(category->writeCategoryFile());
        // Later counts build on this one category and one item: 1 in the import store after
        // restoring a backup made from here, 2 in the local store once that is appended.
        makeCommittedItem(category, QStringLiteral("older secret"));
    }

    // The keys of this device under one of the older key forms.
    QString keysFile(KeyForm form) {
        // The form's number is part of the name (older-keys-0 to older-keys-2), so the forms do
        // not share a file; removing an old one first makes each call start from nothing.
        const QString path = home_->filePath(QStringLiteral("older-keys-%1").arg(int(form)));
        QFile::remove(path);
        DataKeyTable keys;
        keys.emplace(device_, SecureBytes(QByteArray("0123456789abcdefOLDERKEY01234567")));
        const QString digest = CryptoHelper::sha256(kPassword);
        switch (form) {
        case KeyForm::DigestText:
            EXPECT_TRUE(DataKeyManagement::DEPRECATED_saveDataKeys(keys, digest, path));
            break;
        case KeyForm::DigestBytes:
            // This form goes through the current saving call, which is given bytes, so the digest
            // text is converted first; the two other forms use the deprecated call.
            EXPECT_TRUE(
                DataKeyFactory::sharedInstance().saveDataKeys(keys, SecureBytes::fromUtf8(digest).view(), path));
            break;
        case KeyForm::Fallback:
            EXPECT_TRUE(DataKeyManagement::DEPRECATED_saveDataKeys(keys, BuiltInSettings::legacyFallbackKey(), path));
            break;
        }
        return path;
    }

    // The local store's folder under "FileStructure", its database where `databaseFolder` says, and the keys.
    QString universalBackup(KeyForm form, const QString& databaseFolder = QString(),
                            const QByteArray& database = QByteArray()) {
        // The name is fixed, so each call replaces the archive of the call before, and a path
        // returned earlier then leads to the new one.
        const QString path = home_->filePath(QStringLiteral("older.qvbu"));
        QFile::remove(path);
        ZipArchive zip;
        EXPECT_TRUE(zip.createZipFile(path, kPassword));
        EXPECT_TRUE(zip.addContentOfDirectory(local_->contextRootDirectoryPath(),
                                              QStringLiteral("FileStructure/RootUserDocument"), {}, nullptr, nullptr, 0,
                                              0));
        // The folder goes in front of the file name unchanged and must bring its own slash:
        // "icloudDB.nosync/" gives FileStructure/icloudDB.nosync/UserQuiVern.sqlite, an empty one
        // FileStructure/UserQuiVern.sqlite.
        const QString databaseName = QStringLiteral("FileStructure/%1UserQuiVern.sqlite").arg(databaseFolder);
        // No bytes given means the store's real database, so an empty database cannot be asked for
        // this way.
        if (database.isEmpty())
            EXPECT_TRUE(zip.addFileToZip(local_->dataBasePath(), databaseName));
        else
            EXPECT_TRUE(zip.addDataToZip(database, databaseName));
        EXPECT_TRUE(zip.addFileToZip(keysFile(form), QStringLiteral("keys")));
        EXPECT_TRUE(zip.closeZipFile());
        return path;
    }

    // A database backup of the local store: its database, the keys, and the item's files under the older flat
    // names, with one entry of no known form.
    struct DatabaseBackup {
        QString path;
        QString itemId;
        QString categoryId;
    };
    // Fatal assertions cannot be used in a helper that returns a value, so a store without items
    // is reported and an empty path handed back; callers have to check the path.
    DatabaseBackup databaseBackup() {
        DatabaseBackup made;
        // A query without a result counts as an empty list and ends in the same early return.
        const auto items = ContextManagement::itemInManagedObject(moc_).value_or(QList<ManagedObjectPtr>());
        EXPECT_EQ(items.size(), 1);
        if (items.isEmpty())
            return made;
        made.itemId = items.first()->stringValue(QStringLiteral("ITEM_ID"));
        made.categoryId = items.first()->stringValue(QStringLiteral("CAT_NAME"));
        // The folder depends on the item's id and its category; the test builds the same path
        // under the import store's root to find the restored files.
        const QString itemDir = FileStructure::URLForItemParentDirectoryForItemID(made.itemId, made.categoryId,
                                                                                  local_->contextRootDirectoryPath());
        made.path = home_->filePath(QStringLiteral("older.qvbk"));
        QFile::remove(made.path);
        ZipArchive zip;
        EXPECT_TRUE(zip.createZipFile(made.path, kPassword));
        EXPECT_TRUE(zip.addFileToZip(local_->dataBasePath(), QStringLiteral("UserQuiVern.sqlite")));
        EXPECT_TRUE(zip.addFileToZip(keysFile(KeyForm::Fallback), QStringLiteral("keys")));
        // The flat names carry a role and the item id with ~ between them. The restore turns
        // FILE_INFO into item-info.plist and IMPORTED_FILE into file, both in the item's folder.
        EXPECT_TRUE(
            zip.addFileToZip(itemDir + QStringLiteral("/item-info.plist"), QStringLiteral("FILE_INFO~") + made.itemId));
        EXPECT_TRUE(zip.addDataToZip("document bytes", QStringLiteral("IMPORTED_FILE~") + made.itemId));
        // Three parts do not fit the pattern of a role and an id, so the restore must pass over
        // this entry without failing.
        EXPECT_TRUE(zip.addDataToZip("stray", QStringLiteral("A~B~C")));
        EXPECT_TRUE(zip.closeZipFile());
        return made;
    }

    // Appends what the import store holds to the local store with the keys the restore held back.
    bool appendImported(const ImportExportResult& restored) {
        ModelServicesProvider::install();
        // Empty until the callback has run, which keeps no answer apart from an answer of false.
        std::optional<std::pair<bool, QString>> appended;
        // The keys go in as a plain pointer, so the caller's result has to outlive the wait below.
        ImportExportUtil::importInAppendModeFromBackupContext(
            ContextObjectFactory::fileContextImportBackup(), local_,
            [&appended](bool ok, const QStringList&, const QString& error) { appended = std::make_pair(ok, error); },
            restored.keys.get());
        EXPECT_TRUE(testsupport::waitUntil([&appended] { return appended.has_value(); }, std::chrono::seconds(30)));
        ModelServicesProvider::uninstall();
        EXPECT_TRUE(appended && appended->first) << (appended ? appended->second.toStdString() : std::string());
        return appended && appended->first;
    }

    // Runs a restore to its end and leaves the reported steps in run for the caller. If there is
    // no result after the wait, a default one is returned, so the caller's checks go on instead of
    // reading an empty optional.
    ImportExportResult restoreOlder(const QString& path, const QString& password, Outcome& run) {
        ImportExportUtil::restoreBackupFromPath(path, ContextObjectFactory::fileContextImportBackup(), password,
                                                nullptr, nullptr, run.progressBlock(), run.completion());
        EXPECT_TRUE(run.wait());
        return run.result.value_or(ImportExportResult{});
    }

    // The single device in the older keys files; tests look its key up again in the restored table
    // or, after an append, through the key factory.
    const QString device_ = QStringLiteral("0D1E2F30-4152-4637-8899-AABBCCDDEEFF");
};

TEST_F(UniversalBackupTest, EachOlderKeyFormOpensTheBackup) {
    // Fallback has to come last: the alerts are counted over the whole test, and its one alert
    // would break the zero expected for the other forms.
    for (const KeyForm form : {KeyForm::DigestText, KeyForm::DigestBytes, KeyForm::Fallback}) {
        SCOPED_TRACE(int(form));
        Outcome read;
        const ImportExportResult result = restoreOlder(universalBackup(form), kPassword, read);
        ASSERT_TRUE(result.success) << result.error.toStdString();
        EXPECT_EQ(read.progress, (std::vector<double>{0.1, 0.8, 1.0}));
        // Keys that only the built-in fallback key opens were never protected by the password: the user is told.
        EXPECT_EQ(result.notice.contains(QStringLiteral("not protected by its password")), form == KeyForm::Fallback);
        EXPECT_EQ(alerts_->messages().size(), form == KeyForm::Fallback ? 1 : 0);
        ASSERT_TRUE(result.keys);
        EXPECT_TRUE(result.keys->at(device_).equals("0123456789abcdefOLDERKEY01234567"));
        EXPECT_EQ(importedRecords(QStringLiteral("CATEGORY")).size(), 1);
        EXPECT_EQ(importedRecords(QStringLiteral("ITEM")).size(), 1);
        // The next round restores into the same import store, so its context is released first.
        ContextManagement::sharedInstance().releaseMOCForType(ContextObjectFactory::fileContextImportBackup());
    }
}

// The backup is a copy of the local store, yet its category and item are added beside the ones
// they were copied from: 1 + 1 = 2 of each.
TEST_F(UniversalBackupTest, AUniversalBackupIsAppendedWithItsKeys) {
    Outcome read;
    const ImportExportResult result = restoreOlder(universalBackup(KeyForm::DigestText), kPassword, read);
    ASSERT_TRUE(result.success && result.keys);
    ASSERT_TRUE(appendImported(result));
    EXPECT_EQ(ContextManagement::categoryCountInManagedContext(moc_), 2);
    EXPECT_EQ(ContextManagement::itemCountInManagedContext(moc_), 2);
    EXPECT_TRUE(DataKeyFactory::sharedInstance().getDataKeyForDevice(device_));
}

// The archive holds the database one folder deeper; after the restore it must be at the top of the
// import store and no longer in the subfolder.
TEST_F(UniversalBackupTest, ADatabaseInTheCloudFolderMovesUp) {
    Outcome read;
    ASSERT_TRUE(restoreOlder(universalBackup(KeyForm::DigestBytes, QStringLiteral("icloudDB.nosync/")), kPassword, read)
                    .success);
    const QString directory = ContextObjectFactory::fileContextImportBackup()->directoryPath();
    EXPECT_TRUE(QFileInfo::exists(directory + QStringLiteral("/UserQuiVern.sqlite")));
    EXPECT_FALSE(QFileInfo::exists(directory + QStringLiteral("/icloudDB.nosync/UserQuiVern.sqlite")));
}

TEST_F(UniversalBackupTest, AWrongPasswordOrADamagedDatabaseOpensNothing) {
    // Compared byte for byte after each refused restore, which must also leave the import store
    // without a database file.
    const QByteArray keysBefore = fileBytes(EncFileManagement::fileAppKeys());
    struct Case {
        const char* label;
        QString path;
        QString password;
    };
    QByteArray damaged = fileBytes(local_->dataBasePath());
    damaged.replace(200, 4000, QByteArray(4000, '\x5a'));
    for (const Case& c :
         {Case{"wrong password", universalBackup(KeyForm::DigestBytes), QStringLiteral("wrong")},
          Case{"damaged database", universalBackup(KeyForm::DigestBytes, QString(), damaged), kPassword},
          Case{"not a database", universalBackup(KeyForm::DigestBytes, QString(), "just text"), kPassword}}) {
        SCOPED_TRACE(c.label);
        Outcome read;
        const ImportExportResult result = restoreOlder(c.path, c.password, read);
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(QFileInfo::exists(ContextObjectFactory::fileContextImportBackup()->dataBasePath()));
        EXPECT_EQ(fileBytes(EncFileManagement::fileAppKeys()), keysBefore);
    }
}

TEST_F(UniversalBackupTest, ADatabaseBackupComesBackIntoTheTree) {
    const DatabaseBackup backup = databaseBackup();
    ASSERT_FALSE(backup.path.isEmpty());
    const QString& itemId = backup.itemId;
    const QString& categoryId = backup.categoryId;
    Outcome read;
    const ImportExportResult result = restoreOlder(backup.path, kPassword, read);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    ASSERT_TRUE(result.keys);
    EXPECT_EQ(result.keys->count(device_), 1u);
    ASSERT_FALSE(read.progress.empty());
    // Just the two ends of the progress are fixed here, unlike the exact three steps expected of
    // the universal kind.
    EXPECT_EQ(read.progress.front(), 0.0);
    EXPECT_DOUBLE_EQ(read.progress.back(), 1.0);

    const auto store = ContextObjectFactory::fileContextImportBackup();
    const QString restored =
        FileStructure::URLForItemParentDirectoryForItemID(itemId, categoryId, store->contextRootDirectoryPath());
    // A file that cannot be read gives an empty map and so an empty id, which fails the comparison
    // instead of stopping the test.
    EXPECT_EQ(FileStructure::readDict(restored + QStringLiteral("/item-info.plist"))
                  .value_or(QVariantMap())
                  .value(QStringLiteral("ITEM_ID"))
                  .toString(),
              itemId);
    EXPECT_EQ(fileBytes(restored + QStringLiteral("/file")), QByteArray("document bytes"));
    // Leftovers to look for at the top of the import store: names such as the role in front of ~,
    // and the stray entry both by its first part and by its whole name.
    for (const char* gone : {"UNZIPPED_FILE", "FILE_INFO", "IMPORTED_FILE", "A", "A~B~C"})
        EXPECT_FALSE(QFileInfo::exists(store->directoryPath() + QLatin1Char('/') + QLatin1String(gone))) << gone;
    EXPECT_EQ(importedRecords(QStringLiteral("ITEM")).size(), 1);
}

// Every kind of backup is read into the import store, its keys held back, and then appended to the local store.
// The backups of the current kind and of the older ones are made from the local store (one category, one item);
// the Windows one is the generated fixture (one category, two items).
struct BackupKind {
    // Serves three uses: backupOfKind chooses by it, the path must end with it, and it becomes the
    // last part of the test's name.
    const char* extension;
    int items;
};

class EveryBackupKindTest : public UniversalBackupTest, public ::testing::WithParamInterface<BackupKind> {
protected:
    // A kind that is not matched falls through to the current backup, so a mistyped extension
    // yields a file with another ending and stops at the test's check of the path.
    QString backupOfKind(const QString& kind) {
        if (kind == QLatin1String("qvbu"))
            return universalBackup(KeyForm::DigestText);
        if (kind == QLatin1String("qvbk"))
            return databaseBackup().path;
        if (kind == QLatin1String("qvbz"))
            return fixture(QStringLiteral("windows.qvbz"));
        Outcome written;
        const ImportExportResult made = backUp(kPassword, written);
        EXPECT_TRUE(made.success) << made.error.toStdString();
        return made.path;
    }
};

TEST_P(EveryBackupKindTest, IsRestoredAndAppended) {
    const QString kind = QString::fromLatin1(GetParam().extension);
    const QString path = backupOfKind(kind);
    ASSERT_TRUE(path.endsWith(QLatin1Char('.') + kind)) << path.toStdString();
    // The fixture was packed in advance under its own password; the other three kinds are packed
    // during the test with this file's password.
    const QString password = kind == QLatin1String("qvbz") ? QStringLiteral("fixture backup 2024") : kPassword;
    const QByteArray keysBefore = fileBytes(DataKeyFactory::sharedInstance().fileCurrentAppKeys());
    Outcome read;
    const ImportExportResult result = restoreOlder(path, password, read);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    ASSERT_TRUE(result.keys);
    EXPECT_EQ(fileBytes(DataKeyFactory::sharedInstance().fileCurrentAppKeys()), keysBefore)
        << "the keys wait for the user's choice";
    EXPECT_EQ(importedRecords(QStringLiteral("CATEGORY")).size(), 1);
    EXPECT_EQ(importedRecords(QStringLiteral("ITEM")).size(), GetParam().items);
    ContextManagement::sharedInstance().releaseMOCForType(ContextObjectFactory::fileContextImportBackup());

    ASSERT_TRUE(appendImported(result));
    EXPECT_EQ(ContextManagement::categoryCountInManagedContext(moc_), 2);
    // The local item plus those of the backup: 1 + 2 = 3 for the Windows fixture, 1 + 1 = 2 for
    // the others.
    EXPECT_EQ(ContextManagement::itemCountInManagedContext(moc_), 1 + GetParam().items);
    // Goes through the whole restored table and not just device_, because the fixture and the
    // current kind bring devices of their own.
    for (const auto& [device, key] : *result.keys)
        EXPECT_TRUE(DataKeyFactory::sharedInstance().getDataKeyForDevice(device)) << device.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryBackupKindTest,
                         ::testing::Values(BackupKind{"qvbx", 1}, BackupKind{"qvbz", 2}, BackupKind{"qvbu", 1},
                                           BackupKind{"qvbk", 1}),
                         [](const ::testing::TestParamInfo<BackupKind>& info) {
                             // The extension alone tells the instances apart in the test names, so
                             // it must be unique and made of letters, digits or underscores.
                             return std::string(info.param.extension);
                         });

TEST(UniversalBackupEntries, OnlyTheStoreFolderAndTheKeysAreRead) {
    struct Case {
        const char* name;
        bool read;
    };
    // Near misses stand beside accepted names: keys passes and keys.plist does not, the database
    // passes and its journal does not, so neither a matching beginning nor the right folder is
    // enough.
    for (const Case& c :
         {Case{"keys", true}, Case{"FileStructure/UserQuiVern.sqlite", true},
          Case{"FileStructure/icloudDB.nosync/UserQuiVern.sqlite", true},
          Case{"FileStructure/RootUserDocument/c_ALLCAT/category-info.plist", true},
          Case{"FileStructure/contextKeys/0D1E2F30-4152-4637-8899-AABBCCDDEEFF.plist", true},
          Case{"FileStructure/keys.plist", false}, Case{"FileStructure/UserQuiVern.sqlite-journal", false},
          Case{"FileStructure/contextInformation.nosync/context-info.plist", false}, Case{"keys.plist", false},
          Case{"other", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackupEntryNames::isUniversalBackupEntry(QString::fromUtf8(c.name)), c.read);
    }
    const QString id = QStringLiteral("0D1E2F30-4152-4637-8899-AABBCCDDEEFF");
    // The flat layout accepts its two fixed names, or a known role, one ~ and an id. Something
    // other than an id such as x, an unknown role, or a third part after a good id is refused.
    for (const auto& [name, read] :
         {std::pair{QStringLiteral("UserQuiVern.sqlite"), true}, std::pair{QStringLiteral("keys"), true},
          std::pair{QStringLiteral("IMPORTED_FILE2~") + id, true}, std::pair{QStringLiteral("FILE_INFO~x"), false},
          std::pair{QStringLiteral("A~B~C"), false}, std::pair{QStringLiteral("OTHER~") + id, false},
          std::pair{QStringLiteral("FILE_INFO~") + id + QStringLiteral("~x"), false}}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(BackupEntryNames::isDatabaseBackupEntry(name), read);
    }
}

} // namespace
