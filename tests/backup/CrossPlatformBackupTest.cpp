/*
 * Runs whole backups and restores against a store on disk and checks the archive, the restored
 * records, the keys file, the progress values and the alerts. A typical test fills the local
 * store, writes an archive with backUp, reads it back with restore and then looks in the import
 * store, not the local one. The tests of conflicting and of new keys feed restore an archive built
 * by hand instead. The archive limits are shared state behind a static function, so the two table
 * tests that lower them reset them before each case and after the last. The file name test at the
 * end needs no store.
 */
#include "BackupFixture.h"

#include "backup/BackupEntryNames.h"
#include "platform/PropertyList.h"
#include "store/ExternalTools.h"
#include "store/crypto/Crypto.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/resources/BuiltInSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using backuptest::fileBytes;
using backuptest::Outcome;

namespace {

// A space and a letter outside ASCII, so that writing and restoring must derive the same key from
// more than plain ASCII text.
const QString kBackupPassword = QStringLiteral("backup pass wörd");
// The leading slash lets both names be appended directly to the paths from categoryFolder and
// itemFolder.
const QString kCategoryInfo = QStringLiteral("/category-info.plist");
const QString kItemInfo = QStringLiteral("/item-info.plist");

class CrossPlatformBackupTest : public BackupFixture {
protected:
    // A category with two web accounts in the local store.
    void fillSafe() {
        category_ = makeCategory(QStringLiteral("Bank"));
        makeCommittedItem(category_, QStringLiteral("first secret"));
        makeCommittedItem(category_, QStringLiteral("second secret"));
        const QString device = CryptoHelper::getDeviceID();
        ASSERT_TRUE(category_->writeCategoryFile());
        // Puts this device's key file into the store's key folder. The entry
        // contextKeys/<device>.plist in the archive comes from it, and the test with two stores
        // needs it as the earlier of its two files.
        ASSERT_EQ(local_->writeKeyFileWithDataKey(DataKeyFactory::sharedInstance().getDataKeyForDevice(device).value(),
                                                  device, QStringLiteral("Mac"), QStringLiteral("Mac"),
                                                  QStringLiteral("Mac")),
                  ContextObject::KeyFileWrite::Written);
    }
    // A committed web account with a title.
    ItemICPtr titledItem(const CatICPtr& category, const QString& title) {
        // The title is set after makeCommittedItem, so it needs a commit of its own. The && chain
        // stops at the first step that fails, and a null item is reported there without being
        // used. EXPECT does not leave the function, so the item is returned in either case.
        ItemICPtr item = makeCommittedItem(category, QStringLiteral("secret of ") + title);
        EXPECT_TRUE(item && item->setTitle(title) && item->commitChangesWithChangeNotification(false));
        return item;
    }
    [[nodiscard]] QString categoryFolder(const CatICPtr& category) const {
        return FileStructure::URLForCategoryDir(category->catID().value(), local_->contextRootDirectoryPath());
    }
    [[nodiscard]] static QString itemFolder(const ItemICPtr& item) { return item->urlForItemDir(); }
    // Hidden files count too, so a leftover whose name starts with a dot would also be noticed.
    // The result holds bare names, not paths, and a folder that does not exist gives an empty
    // list.
    [[nodiscard]] QStringList filesIn(const QString& directory) const {
        return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // A backup archive written by hand with the given keys.plist content.
    QString handMadeBackup(const QVariantMap& keys) {
        // Builds a small archive with one category, no items and no contextKeys entries. The
        // caller decides what keys.plist says: it maps a device ID to that device's data key,
        // encrypted with the key derived from the backup password. The zip itself is locked with
        // the built-in archive password, as in a written backup.
        const QString path = home_->filePath(QStringLiteral("hand.qvbx"));
        ZipArchive zip;
        EXPECT_TRUE(zip.createZipFile(path, BuiltInSettings::archivePassword()));
        const QString category =
            QStringLiteral("RootUserDocument/c_%1/category-info.plist").arg(CryptoHelper::getUUID());
        EXPECT_TRUE(
            zip.addDataToZip(PropertyList::toXml(QVariantMap{{QStringLiteral("class"), QStringLiteral("CATEGORY")},
                                                             {QStringLiteral("NAME"), QStringLiteral("X")}})
                                 .value(),
                             category));
        // Added last, the place that keys.plist also has in a written backup.
        EXPECT_TRUE(zip.addDataToZip(PropertyList::toXml(keys).value(), QStringLiteral("keys.plist")));
        EXPECT_TRUE(zip.closeZipFile());
        return path;
    }

    // Set by fillSafe; tests that do not call it must not use this member.
    CatICPtr category_;
};

TEST_F(CrossPlatformBackupTest, BackupRestoresIntoTheImportStoreAndOpensWithUnzip) {
    fillSafe();
    // Taken before the backup and compared after the restore, so a change made by either of them
    // would show.
    const QByteArray keysBefore = fileBytes(EncFileManagement::fileAppKeys());
    Outcome written;
    const ImportExportResult backup = backUp(kBackupPassword, written);
    ASSERT_TRUE(backup.success) << backup.error.toStdString();
    // The 2 is the number of items that fillSafe commits; the category is not counted.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_\\(2_items\\)\\.qvbx$"))
                    .match(QFileInfo(backup.path).fileName())
                    .hasMatch())
        << backup.path.toStdString();
    EXPECT_EQ(UserDefaults::sharedInstance().stringForKey(QStringLiteral("lastBackupName")),
              QFileInfo(backup.path).fileName());
    // Only the finished archive is left in the folder, and progress ends at 1.
    EXPECT_EQ(filesIn(EncFileManagement::dirBackup()), QStringList{QFileInfo(backup.path).fileName()});
    // Stops the test here when no progress was reported, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(written.progress.empty());
    EXPECT_DOUBLE_EQ(written.progress.back(), 1.0);

    // Every entry is a name a backup may hold, keys.plist last.
    ZipArchive reader;
    // The zip opens with the built-in password, not with the user's. The user's password matters
    // only for the keys inside keys.plist.
    ASSERT_TRUE(reader.unzipOpenFile(backup.path, BuiltInSettings::archivePassword()));
    const QStringList names = reader.entryNames();
    reader.unzipCloseFile();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last(), QStringLiteral("keys.plist"));
    for (const QString& name : names)
        EXPECT_TRUE(BackupEntryNames::isCrossPlatformBackupEntry(name)) << name.toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("contextKeys/%1.plist").arg(CryptoHelper::getDeviceID())));

    // An independent reader must accept the archive as well. With -t, unzip decrypts and checks
    // each entry without writing files, and exit code 0 means that it found no error. Where the
    // tool is not available, this check is skipped and the test goes on.
    if (externaltools::available(QStringLiteral("unzip"))) {
        const auto tested =
            externaltools::run(QStringLiteral("unzip"), {QStringLiteral("-P"), BuiltInSettings::archivePassword(),
                                                         QStringLiteral("-t"), backup.path});
        EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
    }

    Outcome read;
    const ImportExportResult restored = restore(backup.path, kBackupPassword, read);
    ASSERT_TRUE(restored.success) << restored.error.toStdString();
    // The doubles are compared exactly, so restore has to report these very values, in this order
    // and without extra steps. With a wrong password the list ends after 0.5.
    EXPECT_EQ(read.progress, (std::vector<double>{0.1, 0.5, 0.8, 1.0}));
    EXPECT_EQ(restored.path, ImportExportUtil::crossPlateformDirStructure());
    // The same device key again: the keys file keeps its content.
    EXPECT_EQ(fileBytes(EncFileManagement::fileAppKeys()), keysBefore);
    const auto categories = importedRecords(QStringLiteral("CATEGORY"));
    // Must hold before first() is called below, which needs a list that is not empty.
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories.first()->stringValue(QStringLiteral("categoryId")), category_->catID().value());
    EXPECT_EQ(importedRecords(QStringLiteral("ITEM")).size(), 2);
    // Besides the records, the device's key file must have reached the key folder of the import
    // store.
    const auto store = ContextObjectFactory::fileContextImportBackup();
    EXPECT_TRUE(QFileInfo::exists(
        QDir(store->dataKeyDirectory()).filePath(CryptoHelper::getDeviceID() + QStringLiteral(".plist"))));
}

TEST_F(CrossPlatformBackupTest, TheLaterOfTwoStoresKeyFilesForOneDeviceIsRestored) {
    fillSafe();
    const QString device = CryptoHelper::getDeviceID();
    const QString fileName = device + QStringLiteral(".plist");
    // A second store whose key folder holds another file for the same device.
    const QString second = home_->filePath(QStringLiteral("second"));
    ASSERT_TRUE(QDir().mkpath(second + QStringLiteral("/RootUserDocument")));
    ASSERT_TRUE(QDir().mkpath(second + QStringLiteral("/contextKeys")));
    // The extra "from" entry makes this file differ from the one fillSafe wrote for the same
    // device, so the last check can tell which of the two was restored.
    const QByteArray laterContent = PropertyList::toXml(QVariantMap{{QStringLiteral("device_UUID"), device},
                                                                    {QStringLiteral("from"), QStringLiteral("second")}})
                                        .value();
    ASSERT_TRUE(testsupport::writeBytes(second + QStringLiteral("/contextKeys/") + fileName, laterContent));
    ASSERT_TRUE(QFileInfo::exists(QDir(local_->dataKeyDirectory()).filePath(fileName)));

    Outcome written;
    // Each pair is a store's document root and its key folder. The order of the pairs decides the
    // outcome: the key file of the store listed last is the one left after a restore. The 2 only
    // goes into the file name, and the lambda that returns false means the backup is never
    // cancelled.
    ImportExportUtil::createCrossPlateformBackupOfStores(
        {{local_->contextRootDirectoryPath(), local_->dataKeyDirectory()},
         {second + QStringLiteral("/RootUserDocument"), second + QStringLiteral("/contextKeys")}},
        ImportExportUtil::backupFileName(QDateTime::currentDateTime(), 2), kBackupPassword, [] { return false; },
        written.progressBlock(), written.completion());
    ASSERT_TRUE(written.wait());
    ASSERT_TRUE(written.result->success);
    ZipArchive reader;
    ASSERT_TRUE(reader.unzipOpenFile(written.result->path, BuiltInSettings::archivePassword()));
    // The archive keeps both files under one and the same entry name. Nothing is merged or dropped
    // while writing; the choice between them falls in the restore.
    EXPECT_EQ(reader.entryNames().count(QStringLiteral("contextKeys/") + fileName), 2);
    reader.unzipCloseFile();

    Outcome read;
    ASSERT_TRUE(restore(written.result->path, kBackupPassword, read).success);
    const auto store = ContextObjectFactory::fileContextImportBackup();
    EXPECT_EQ(fileBytes(QDir(store->dataKeyDirectory()).filePath(fileName)), laterContent);
}

TEST_F(CrossPlatformBackupTest, AWrongPasswordChangesNoKeysFile) {
    fillSafe();
    Outcome written;
    const ImportExportResult backup = backUp(kBackupPassword, written);
    ASSERT_TRUE(backup.success);
    const QByteArray keysBefore = fileBytes(EncFileManagement::fileAppKeys());
    // Without this, two empty reads would compare equal below and the test would prove nothing.
    ASSERT_FALSE(keysBefore.isEmpty());

    Outcome read;
    const ImportExportResult restored = restore(backup.path, QStringLiteral("not the password"), read);
    EXPECT_FALSE(restored.success);
    EXPECT_FALSE(restored.error.isEmpty());
    // The archive still opens, since its zip password does not depend on the user's. The restore
    // gets as far as 0.5 and stops there, without reaching 0.8.
    EXPECT_EQ(read.progress, (std::vector<double>{0.1, 0.5}));
    EXPECT_EQ(fileBytes(EncFileManagement::fileAppKeys()), keysBefore);
    // Whatever had been unpacked by then, nothing may stay behind in the restore folder.
    EXPECT_EQ(FileInformation::sizeInBytes(ImportExportUtil::crossPlateformDirRestore()), 0);
    // A wrong password is the user's answer, not a fault: the caller says so, no alert here.
    EXPECT_TRUE(alerts_->messages().isEmpty());
}

TEST_F(CrossPlatformBackupTest, AKeyConflictFailsTheRestoreAndReplacesNothing) {
    const QString device = CryptoHelper::getDeviceID();
    const SecureBytes backupKey = ImportExportUtil::backupEncryptionKeyWithPassword(kBackupPassword);
    // A 32-byte key that stands in the archive under this device's own ID but differs from the key
    // the device already has. It is encrypted with the right backup password, so the restore must
    // fail because of the conflict and not because of the password.
    const QByteArray otherKey("0123456789ABCDEF0123456789ABCDEF");
    const QString path = handMadeBackup({{device, Crypto::encryptedCopy(otherKey, backupKey.view())}});
    const QByteArray keysBefore = fileBytes(EncFileManagement::fileAppKeys());
    // The key is held in the keys file and in memory, so both copies are recorded here and
    // compared after the restore.
    const SecureBytes keyBefore = DataKeyFactory::sharedInstance().getDataKeyForDevice(device).value();

    Outcome read;
    const ImportExportResult restored = restore(path, kBackupPassword, read);
    EXPECT_FALSE(restored.success);
    EXPECT_TRUE(restored.error.contains(device)) << restored.error.toStdString();
    EXPECT_EQ(fileBytes(EncFileManagement::fileAppKeys()), keysBefore);
    EXPECT_TRUE(DataKeyFactory::sharedInstance().getDataKeyForDevice(device).value() == keyBefore);
    // Unlike a wrong password, a key conflict raises an alert, and it names the device concerned.
    ASSERT_EQ(alerts_->messages().size(), 1);
    EXPECT_TRUE(alerts_->messages().first().contains(device));
    // The category in the archive was not restored either: the import store has no document root.
    EXPECT_FALSE(QFileInfo::exists(ContextObjectFactory::fileContextImportBackup()->contextRootDirectoryPath()));
}

TEST_F(CrossPlatformBackupTest, KeysOfANewDeviceAreAddedAndLoaded) {
    // A fresh UUID, so no key is known for this device and the one from the archive has nothing to
    // conflict with.
    const QString device = CryptoHelper::getUUID();
    const QByteArray key("FEDCBA9876543210FEDCBA9876543210");
    const SecureBytes backupKey = ImportExportUtil::backupEncryptionKeyWithPassword(kBackupPassword);
    const QString path = handMadeBackup({{device, Crypto::encryptedCopy(key, backupKey.view())}});
    Outcome read;
    EXPECT_TRUE(restore(path, kBackupPassword, read).success);
    const auto loaded = DataKeyFactory::sharedInstance().getDataKeyForDevice(device);
    ASSERT_TRUE(loaded);
    // The loaded key must equal the plain bytes from above, which shows that it was decrypted on
    // the way in and not stored as it stood in the archive.
    EXPECT_TRUE(loaded->equals(key));
    // Adding a key must not push out the one this device already had.
    EXPECT_TRUE(DataKeyFactory::sharedInstance().getDataKeyForDevice(CryptoHelper::getDeviceID()));
}

TEST_F(CrossPlatformBackupTest, WithoutKeysNothingIsWritten) {
    fillSafe();
    // Stands for a backup made earlier, which a failing run must leave in the folder.
    const QString marker = QDir(EncFileManagement::dirBackup()).filePath(QStringLiteral("earlier.qvbx"));
    ASSERT_TRUE(testsupport::writeBytes(marker, "earlier backup"));
    // With the data keys gone from memory there is nothing to put into keys.plist, so the backup
    // has to stop before it writes an archive.
    DataKeyFactory::sharedInstance().removeDataKeyFromMemory();

    Outcome written;
    // Set inside the completion callback and read right after the call, with no waiting in
    // between. The test passes only if this failure is reported before the function returns.
    bool completedAtOnce = false;
    ImportExportUtil::createCrossPlateformBackupWithUserPassword(
        kBackupPassword, [] { return false; }, written.progressBlock(),
        [&](const ImportExportResult& result) {
            completedAtOnce = true;
            written.result = result;
        });
    EXPECT_TRUE(completedAtOnce);
    EXPECT_FALSE(written.result->success);
    EXPECT_EQ(alerts_->messages(), QStringList{QStringLiteral("Keys cannot be exported for backup")});
    EXPECT_EQ(filesIn(EncFileManagement::dirBackup()), QStringList{QStringLiteral("earlier.qvbx")});
}

TEST_F(CrossPlatformBackupTest, ACancelledBackupLeavesNoFile) {
    fillSafe();
    Outcome written;
    // Counts how often the backup asks whether to stop. The first two calls get false and the
    // third gets true, so the backup has to ask at least three times to be cancelled here.
    int asked = 0;
    // Answers yes once the work has begun.
    const ImportExportResult backup = backUp(kBackupPassword, written, [&asked] { return ++asked > 2; });
    EXPECT_FALSE(backup.success);
    EXPECT_TRUE(backup.cancelled);
    EXPECT_TRUE(filesIn(EncFileManagement::dirBackup()).isEmpty());
    // Cancelling is the user's own choice, so it comes back in the result and raises no alert.
    EXPECT_TRUE(alerts_->messages().isEmpty());
}

TEST_F(CrossPlatformBackupTest, AFileThatCannotBeReadFailsTheBackupAndIsShown) {
    // The path exists only on systems with a Linux-style /proc. Taking away read permission would
    // not replace it, because root may read such files all the same.
    if (!QFileInfo::exists(QStringLiteral("/proc/self/mem")))
        GTEST_SKIP() << "needs a file that cannot be read, also by root";
    fillSafe();
    // The alert must name the item by this title and its category, not by a path.
    const ItemICPtr item = titledItem(category_, QStringLiteral("Passport"));
    // Reading this document fails at its first byte, whoever reads it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), itemFolder(item) + QStringLiteral("/file")));
    Outcome written;
    const ImportExportResult backup = backUp(kBackupPassword, written);
    EXPECT_FALSE(backup.success);
    // A read error must stay distinct from a cancelled run, which also ends without success but
    // shows no alert.
    EXPECT_FALSE(backup.cancelled);
    EXPECT_TRUE(filesIn(EncFileManagement::dirBackup()).isEmpty());
    ASSERT_EQ(alerts_->messages().size(), 1);
    EXPECT_EQ(alerts_->messages().first(),
              QStringLiteral("The backup could not be written: the attached document of the item \"Passport\" in the "
                             "category \"Bank\" cannot be read from the disk."));
}

// What a restore would refuse is left out of the backup, each thing named in plain words: the backup that is
// written restores, with everything else.
TEST_F(CrossPlatformBackupTest, WhatARestoreWouldRefuseIsLeftOutAndTold) {
    struct Case {
        const char* label;
        // Damages the "Work" category (item "Intranet") or the "Bank" item "Passport" of a fresh pair of categories.
        std::function<void(const CatICPtr& work, const ItemICPtr& passport)> damage;
        // The text expected after the bullet in the notice.
        const char* leftOut;
        // Titles of the items that must come back. Their order here is free, since both lists are
        // sorted before they are compared.
        QStringList restored;
    };
    // ASSERT_ macros return from the function they stand in, so a failure ends this lambda and not
    // the test around it. They also need a function that returns void.
    const auto remove = [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); };
    // The tags are never closed, so the file is there but cannot be parsed. That is a different
    // case from a missing file and has its own wording in the notice.
    const auto garble = [](const QString& path) { ASSERT_TRUE(testsupport::writeBytes(path, "<plist><dict>")); };
    // The extent of the loss depends on what is damaged. Without a usable category description the
    // items inside go too, so "Intranet" is missing. Without a usable item description only that
    // item goes. A document that is too large is left out alone, and its item "Passport" still
    // comes back.
    const std::vector<Case> cases = {
        {"a category without its description file",
         [&](const CatICPtr& work, const ItemICPtr&) { remove(categoryFolder(work) + kCategoryInfo); },
         "the category \"Work\" (with its item) has lost its description file",
         {QStringLiteral("Gmail"), QStringLiteral("Passport")}},
        {"a damaged category description",
         [&](const CatICPtr& work, const ItemICPtr&) { garble(categoryFolder(work) + kCategoryInfo); },
         "the category \"Work\" (with its item) has a damaged description file",
         {QStringLiteral("Gmail"), QStringLiteral("Passport")}},
        {"an item without its description file",
         [&](const CatICPtr&, const ItemICPtr& passport) { remove(itemFolder(passport) + kItemInfo); },
         "an item in the category \"Bank\" has lost its description file",
         {QStringLiteral("Gmail"), QStringLiteral("Intranet")}},
        {"a damaged item description",
         [&](const CatICPtr&, const ItemICPtr& passport) { garble(itemFolder(passport) + kItemInfo); },
         "an item in the category \"Bank\" has a damaged description file",
         {QStringLiteral("Gmail"), QStringLiteral("Intranet")}},
        // The bound is lowered from 2 GiB for the test.
        {"a document larger than an entry may be",
         [](const CatICPtr&, const ItemICPtr& passport) {
             // 32 * 1024 is 32768 bytes and the document has 40 * 1024 = 40960, so it is over the
             // bound. The notice shows these as 32.0 KB and 40.0 KB, counting 1024 bytes to a KB.
             ImportExportUtil::archiveCaps().backup.maxEntrySize = 32 * 1024;
             ASSERT_TRUE(
                 testsupport::writeBytes(itemFolder(passport) + QStringLiteral("/file"), QByteArray(40 * 1024, 'x')));
         },
         "the attached document of the item \"Passport\" in the category \"Bank\" is larger than a backup can "
         "hold (40.0 KB; at most 32.0 KB)",
         {QStringLiteral("Gmail"), QStringLiteral("Passport"), QStringLiteral("Intranet")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The limits are shared, so a case must not inherit what an earlier one lowered.
        ImportExportUtil::archiveCaps() = ImportExportUtil::ArchiveCaps{};
        const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
        titledItem(bank, QStringLiteral("Gmail"));
        const ItemICPtr passport = titledItem(bank, QStringLiteral("Passport"));
        const CatICPtr work = makeCategory(QStringLiteral("Work"));
        titledItem(work, QStringLiteral("Intranet"));
        c.damage(work, passport);

        Outcome written;
        const ImportExportResult backup = backUp(kBackupPassword, written);
        ASSERT_TRUE(backup.success) << backup.error.toStdString();
        // The whole notice is compared, not a part of it, so a second thing left out by mistake
        // would fail the case.
        EXPECT_EQ(backup.notice, QStringLiteral("Left out of the backup, because a restore could not take them "
                                                "back:\n• ") +
                                     QString::fromUtf8(c.leftOut));
        EXPECT_TRUE(alerts_->messages().isEmpty()) << "the caller tells what was left out";

        Outcome read;
        const ImportExportResult restored = restore(backup.path, kBackupPassword, read);
        ASSERT_TRUE(restored.success) << restored.error.toStdString();
        QStringList titles;
        // The titles are stored encrypted, so finding them again also shows that the restored
        // records can be read with the keys at hand. A title that cannot be decrypted becomes an
        // empty string and fails the comparison below.
        for (const ManagedObjectPtr& record : importedRecords(QStringLiteral("ITEM")))
            titles << record->decryptedText(QStringLiteral("ENC_ITEM_NAME")).value_or(QString());
        titles.sort();
        QStringList expected = c.restored;
        expected.sort();
        EXPECT_EQ(titles, expected);
        // Each case restores into the same import store, so its context is released before the
        // next round.
        ContextManagement::sharedInstance().releaseMOCForType(ContextObjectFactory::fileContextImportBackup());
        // The next case starts from an empty tree.
        ASSERT_TRUE(QDir(local_->contextRootDirectoryPath()).removeRecursively());
    }
    ImportExportUtil::archiveCaps() = ImportExportUtil::ArchiveCaps{};
}

// A backup a restore would refuse whole is not written at all, and the one alert says why in plain words.
TEST_F(CrossPlatformBackupTest, ABackupARestoreWouldRefuseIsNotWritten) {
    using Caps = ImportExportUtil::ArchiveCaps;
    struct Case {
        const char* label;
        // Sets up the safe for the case and may lower limits. It gets a reference to the limits in
        // use, so a change counts for the backup that follows.
        std::function<void(Caps&)> prepare;
        // Searched for inside the error, so it may be just a part of the message.
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no category at all", [](Caps&) {}, "there is nothing to back up: the safe holds no category."},
        {"only categories that cannot come back",
         [this](Caps&) {
             const CatICPtr work = makeCategory(QStringLiteral("Work"));
             titledItem(work, QStringLiteral("Intranet"));
             ASSERT_TRUE(QFile::remove(categoryFolder(work) + kCategoryInfo));
         },
         "none of the safe's categories could be restored from it:\n• the category \"Work\" (with its item) has lost "
         "its description file"},
        {"more files than an archive may hold",
         [this](Caps& caps) {
             const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
             titledItem(bank, QStringLiteral("Gmail"));
             titledItem(bank, QStringLiteral("Passport"));
             // The category and its two items need three description files, and keys.plist makes
             // four entries, one more than the 3 allowed.
             caps.backup.maxEntries = 3;
         },
         "the safe holds more than one backup can"},
        // Written, the document would pack into far less than a restore accepts (the allowance lowered for the test).
        {"a file a restore would take for a forged one",
         [this](Caps& caps) {
             const ItemICPtr scan = titledItem(makeCategory(QStringLiteral("Bank")), QStringLiteral("Scan"));
             ASSERT_TRUE(
                 testsupport::writeBytes(itemFolder(scan) + QStringLiteral("/file"), QByteArray(1 << 20, '\0')));
             // The document is 1 << 20 = 1048576 zero bytes, which compress to almost nothing, and
             // the allowance is now 65536 bytes, a sixteenth of its size.
             caps.backup.expansionAllowance = 64 * 1024;
         },
         "the attached document of the item \"Scan\" in the category \"Bank\" packs into far less than its size, "
         "which a restore refuses as a damaged file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImportExportUtil::archiveCaps() = Caps{};
        // Clears what the previous case left, before prepare builds its own content. The first
        // case prepares nothing and relies on this for an empty safe.
        ASSERT_TRUE(QDir(local_->contextRootDirectoryPath()).removeRecursively());
        c.prepare(ImportExportUtil::archiveCaps());
        // Alerts pile up over the cases, so each case expects exactly one more than before instead
        // of a total of one.
        const qsizetype alertsBefore = alerts_->messages().size();
        Outcome written;
        const ImportExportResult backup = backUp(kBackupPassword, written);
        EXPECT_FALSE(backup.success);
        EXPECT_TRUE(backup.error.contains(QString::fromUtf8(c.reason))) << backup.error.toStdString();
        ASSERT_EQ(alerts_->messages().size(), alertsBefore + 1);
        const QString shown = alerts_->messages().last();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("The backup could not be written: "))) << shown.toStdString();
        // Folder prefixes and file names of the store mean nothing to the user, so the alert may
        // not contain them.
        for (const char* internal : {"RootUserDocument", "c_", "i_", ".plist"})
            EXPECT_FALSE(shown.contains(QLatin1String(internal))) << shown.toStdString();
        EXPECT_TRUE(filesIn(EncFileManagement::dirBackup()).isEmpty());
    }
    ImportExportUtil::archiveCaps() = Caps{};
}

TEST(BackupFileName, NamesCarryTheLocalTimeAndTheItemCount) {
    // Month, day, minute and second have one digit, so the expected names also show the padding
    // with zeros: 3 becomes 03 and 9 becomes 09.
    const QDateTime when(QDate(2015, 3, 2), QTime(14, 5, 9));
    struct Case {
        qint64 items;
        const char* backup;
        const char* package;
    };
    // A backup name joins date and time with an underscore, a sharing name with a space, and the
    // suffixes differ. The counts show that zero is written out and that 12345 gets no thousands
    // separator.
    for (const Case& c :
         {Case{3, "2015-03-02_14-05-09_(3_items).qvbx", "2015-03-02 14-05-09_(3_items).qvis"},
          Case{0, "2015-03-02_14-05-09_(0_items).qvbx", "2015-03-02 14-05-09_(0_items).qvis"},
          Case{12345, "2015-03-02_14-05-09_(12345_items).qvbx", "2015-03-02 14-05-09_(12345_items).qvis"}}) {
        EXPECT_EQ(ImportExportUtil::backupFileName(when, c.items), QLatin1String(c.backup));
        EXPECT_EQ(ImportExportUtil::sharingFileName(when, c.items), QLatin1String(c.package));
    }
    // A time given in another zone is named in local time.
    EXPECT_EQ(ImportExportUtil::backupFileName(when.toUTC(), 1), QStringLiteral("2015-03-02_14-05-09_(1_items).qvbx"));
}

} // namespace
