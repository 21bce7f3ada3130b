// Reads the files written by tests/fixtures/backup/make_backup_fixtures.py (the constants below are its own).
#include "BackupFixture.h"

#include "store/crypto/Crypto.h"
#include "store/files/FileStructure.h"

#include <QDir>
#include <QFileInfo>

using backuptest::fileBytes;
using backuptest::Outcome;

namespace {

const QString kBackupPassword = QStringLiteral("fixture backup 2024");
const QString kDevice = QStringLiteral("6F9A2C41-7B3E-4D58-A1C9-2E8F0B7D4A63");
const QByteArray kDataKey("9C4E1A7B-2D3F-4E50-8A6B-1C2D3E4F");
const QString kCategory = QStringLiteral("2B7E1516-28AE-4D2A-ABF7-158809CF4F3C");
const QString kWindowsCategory = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
const QString kWindowsItem = QStringLiteral("0c6f1ae2-5d4b-4c3a-9f8e-7d6c5b4a3f21");
const QString kWindowsShortItem = QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d");
const QString kShortItemId = QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5");
const QString kShareSalt = QStringLiteral("D3B07384-D113-4EC4-9C2B-6A1F4E2B8C70");
const QString kAccessKey = QStringLiteral("482916");
const QString kSharedItem = QStringLiteral("C4CA4238-A0B9-4382-8DCC-509A6F75849B");

using GeneratedFixturesTest = BackupFixture;

TEST_F(GeneratedFixturesTest, CrossPlatformBackupOpensWithItsPassword) {
    Outcome read;
    const ImportExportResult result = restore(fixture(QStringLiteral("backup.qvbx")), kBackupPassword, read);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    const auto key = DataKeyFactory::sharedInstance().getDataKeyForDevice(kDevice);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->equals(kDataKey));
    const auto categories = importedRecords(QStringLiteral("CATEGORY"));
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories.first()->stringValue(QStringLiteral("categoryId")), kCategory);
    EXPECT_EQ(importedRecords(QStringLiteral("ITEM")).size(), 2);
    const auto store = ContextObjectFactory::fileContextImportBackup();
    EXPECT_TRUE(QFileInfo::exists(QDir(store->dataKeyDirectory()).filePath(kDevice + QStringLiteral(".plist"))));
}

TEST_F(GeneratedFixturesTest, WindowsBackupComesOutUpperCase) {
    Outcome read;
    const ImportExportResult result = restore(fixture(QStringLiteral("windows.qvbz")), kBackupPassword, read, true);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    const QString tree = ContextObjectFactory::fileContextImportBackup()->contextRootDirectoryPath();
    const QString category = tree + QStringLiteral("/c_") + kWindowsCategory.toUpper();
    ASSERT_EQ(QDir(tree).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("c_") + kWindowsCategory.toUpper()});
    // The entry named with backslashes landed as the category's information file.
    const auto categoryInfo = FileStructure::readDict(category + QStringLiteral("/category-info.plist"));
    ASSERT_TRUE(categoryInfo);
    EXPECT_EQ(categoryInfo->value(QStringLiteral("categoryId")).toString(), kWindowsCategory.toUpper());

    struct Case {
        QString directory;
        QString itemId;
        QString creationId;
    };
    for (const Case& c : {Case{kWindowsItem, kWindowsItem.toUpper(), kWindowsItem.toUpper()},
                          // Not 36 characters: the information file stays as it is, the folder is renamed.
                          Case{kWindowsShortItem, kShortItemId, kShortItemId}}) {
        SCOPED_TRACE(c.directory.toStdString());
        const auto info = FileStructure::readDict(category + QStringLiteral("/i_") + c.directory.toUpper() +
                                                  QStringLiteral("/item-info.plist"));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->value(QStringLiteral("ITEM_ID")).toString(), c.itemId);
        EXPECT_EQ(info->value(QStringLiteral("itemIdAtCreation")).toString(), c.creationId);
    }
    QStringList ids;
    for (const auto& item : importedRecords(QStringLiteral("ITEM")))
        ids << item->stringValue(QStringLiteral("ITEM_ID"));
    ids.sort();
    EXPECT_EQ(ids, (QStringList{kWindowsItem.toUpper(), kWindowsShortItem.toUpper()}));
}

TEST_F(GeneratedFixturesTest, SharingPackageOpensWithItsAccessKeyOnly) {
    const QByteArray package = fileBytes(fixture(QStringLiteral("items.qvis")));
    ASSERT_FALSE(package.isEmpty());

    Outcome wrong;
    ImportExportUtil::restoreSharingFromData(package, kShareSalt, QStringLiteral("482917"), nullptr,
                                             wrong.progressBlock(), wrong.completion());
    ASSERT_TRUE(wrong.wait());
    EXPECT_FALSE(wrong.result->success);
    EXPECT_TRUE(wrong.progress.empty());
    EXPECT_TRUE(importedRecords(QStringLiteral("ITEM")).isEmpty());

    Outcome right;
    ImportExportUtil::restoreSharingFromData(package, kShareSalt, kAccessKey, nullptr, right.progressBlock(),
                                             right.completion());
    ASSERT_TRUE(right.wait());
    ASSERT_TRUE(right.result->success) << right.result->error.toStdString();
    EXPECT_EQ(right.progress, (std::vector<double>{0.1, 1.0 / 4.0, 2.0 / 4.0}));

    const auto categories = importedRecords(QStringLiteral("CATEGORY"));
    ASSERT_EQ(categories.size(), 1);
    const auto items = importedRecords(QStringLiteral("ITEM"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->stringValue(QStringLiteral("ITEM_ID")), kSharedItem);
    EXPECT_EQ(items.first()->stringValue(QStringLiteral("ENCRYPT_DEVICE")), CryptoHelper::getDeviceID());

    // The files now open with this device's key.
    const SecureBytes deviceKey =
        DataKeyFactory::sharedInstance().getDataKeyForDevice(CryptoHelper::getDeviceID()).value();
    const QString itemDir = FileStructure::URLForItemParentDirectoryForItemID(
        kSharedItem, categories.first()->stringValue(QStringLiteral("categoryId")),
        ContextObjectFactory::fileContextImportBackup()->contextRootDirectoryPath());
    QByteArray icon = fileBytes(itemDir + QStringLiteral("/icon"));
    ASSERT_TRUE(Crypto::decryptWithBinaryKey(icon, deviceKey.view()));
    EXPECT_EQ(icon, QByteArray("icon bytes of the shared item"));
    const auto info = FileStructure::readDict(itemDir + QStringLiteral("/item-info.plist"));
    ASSERT_TRUE(info);
    const QVariantList values = info->value(QStringLiteral("FIELD_VALUES")).toList();
    ASSERT_EQ(values.size(), 1);
    QByteArray secret = values.first().toMap().value(QStringLiteral("ENC_FIELD_VALUE")).toByteArray();
    ASSERT_TRUE(Crypto::decryptWithBinaryKey(secret, deviceKey.view()));
    EXPECT_EQ(secret, QByteArray("shared secret value"));
    EXPECT_EQ(values.first().toMap().value(QStringLiteral("ORDER")).toInt(), 3);
}

} // namespace
