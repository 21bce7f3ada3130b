/*
 * Packs items for sharing and reads the package back, checking the round trip and the ways it must
 * fail. pack() and unpack() wrap the ImportExportUtil calls: an Outcome collects the progress and
 * the result, and the result is read after its wait(). Both directions use the same salt, so the
 * access key alone decides whether the receiver arrives at the sender's sharing key. Sender and
 * receiver share one store, and importedRecords() picks out what was received.
 */
#include "BackupFixture.h"

#include "backup/BackupEntryNames.h"
#include "platform/PropertyList.h"
#include "store/crypto/Crypto.h"
#include "store/resources/BuiltInSettings.h"

#include <QDir>
#include <QFileInfo>

using backuptest::fileBytes;
using backuptest::Outcome;

namespace {

const QString kSalt = QStringLiteral("0E7A51C2-8B3D-4F6A-9C21-7D5E3B1A0F48");
const QString kAccessKey = QStringLiteral("123456");

class SharingPackageTest : public BackupFixture {
protected:
    // A run that does not finish fails the EXPECT and yields a default result; the fatal ASSERT
    // macros cannot be used in a function that returns a value.
    ImportExportResult pack(
        const QList<ItemICPtr>& items, Outcome& run,
        const ImportExportUtil::CancelBlock& cancel = [] { return false; }) {
        ImportExportUtil::prepareSharingForItems(items, kSalt, kAccessKey, cancel, run.progressBlock(),
                                                 run.completion());
        EXPECT_TRUE(run.wait());
        return run.result.value_or(ImportExportResult{});
    }
    ImportExportResult unpack(const QByteArray& package, const QString& accessKey, Outcome& run) {
        ImportExportUtil::restoreSharingFromData(package, kSalt, accessKey, nullptr, run.progressBlock(),
                                                 run.completion());
        EXPECT_TRUE(run.wait());
        return run.result.value_or(ImportExportResult{});
    }
    // A package whose "key.plist" seals the given bytes as the item key.
    QByteArray packageSealing(const QByteArray& itemKey) {
        const QString path = home_->filePath(CryptoHelper::getUUID() + QStringLiteral(".qvis"));
        // Derived from the salt and access key that unpack() is given as well, so the entry can be
        // unsealed and it is the item key itself that gets judged.
        const SecureBytes shareKey = ImportExportUtil::sharingEncryptionKeyWithSalt(kSalt, kAccessKey);
        ZipArchive zip;
        EXPECT_TRUE(zip.createZipFile(path, BuiltInSettings::archivePassword()));
        EXPECT_TRUE(zip.addDataToZip(
            PropertyList::toXml(QVariantMap{{QStringLiteral("key"), Crypto::encryptedCopy(itemKey, shareKey.view())}})
                .value(),
            QStringLiteral("key.plist")));
        // Closing writes the zip's central directory; bytes read before this would not be a
        // complete archive.
        EXPECT_TRUE(zip.closeZipFile());
        return fileBytes(path);
    }
};

TEST_F(SharingPackageTest, ItemsTravelToANewCategoryUnderThisDevicesKey) {
    const CatICPtr category = makeCategory(QStringLiteral("Shared"));
    const ItemICPtr first = makeCommittedItem(category, QStringLiteral("first secret"));
    const ItemICPtr second = makeCommittedItem(category, QStringLiteral("second secret"));
    ASSERT_TRUE(first && second);

    Outcome packed;
    const ImportExportResult package = pack({first, second}, packed);
    ASSERT_TRUE(package.success) << package.error.toStdString();
    EXPECT_TRUE(QFileInfo(package.path).fileName().endsWith(QStringLiteral("_(2_items).qvis")));
    // Hidden entries are listed too, so a working file or folder left beside the package would
    // fail this.
    EXPECT_EQ(QDir(EncFileManagement::dirBackup()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(package.path).fileName()});
    ASSERT_GE(packed.progress.size(), 3u);
    // Two items make three steps, one for each item and one to finish: 1/3, 2/3, then 1.
    EXPECT_DOUBLE_EQ(packed.progress[0], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(packed.progress[1], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(packed.progress.back(), 1.0);

    ZipArchive reader;
    ASSERT_TRUE(reader.unzipOpenFile(package.path, BuiltInSettings::archivePassword()));
    const QStringList names = reader.entryNames();
    reader.unzipCloseFile();
    EXPECT_EQ(names.last(), QStringLiteral("key.plist"));
    for (const QString& name : names)
        EXPECT_TRUE(BackupEntryNames::isSharingPackageEntry(name)) << name.toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("RootUserDocument/i_%1/item-info.plist").arg(first->itemID())));

    Outcome read;
    const ImportExportResult received = unpack(fileBytes(package.path), kAccessKey, read);
    ASSERT_TRUE(received.success) << received.error.toStdString();
    const auto categories = importedRecords(QStringLiteral("CATEGORY"));
    // The sender's category name "Shared" does not travel: both items arrive in one category with
    // the translated default name.
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories.first()->stringValue(QStringLiteral("NAME")),
              LocaleManager::translate(QStringLiteral("New Category")));
    const auto items = importedRecords(QStringLiteral("ITEM"));
    ASSERT_EQ(items.size(), 2);
    for (const auto& item : items) {
        const ItemICPtr controller = ItemInterationController::ItemInterationControllerWithItem(item);
        // The received items belong to this device, and reading the password back shows that they
        // can be decrypted here. Either secret is accepted, so the order of the records does not
        // matter.
        EXPECT_EQ(controller->deviceID(), CryptoHelper::getDeviceID());
        const QString password = controller->getValueForFieldName(QStringLiteral("Password")).value_or(QString());
        EXPECT_TRUE(password == QStringLiteral("first secret") || password == QStringLiteral("second secret"))
            << password.toStdString();
    }
}

TEST_F(SharingPackageTest, AWrongAccessKeyOrAnItemKeyThatIsNoUuidOpensNothing) {
    const CatICPtr category = makeCategory(QStringLiteral("Shared"));
    Outcome packed;
    const ImportExportResult package = pack({makeCommittedItem(category, QStringLiteral("s"))}, packed);
    ASSERT_TRUE(package.success);

    struct Case {
        const char* label;
        QByteArray package;
        QString accessKey;
    };
    // The first case has an intact package but the wrong sharing key, the two middle ones have the
    // right sharing key but seal something that is no UUID, and the last is no zip at all. The
    // explicit length of 4 keeps the zero byte inside the third case's key; without it the key
    // would end after two bytes.
    for (const Case& c : {Case{"wrong access key", fileBytes(package.path), QStringLiteral("654321")},
                          Case{"item key is text but no UUID", packageSealing("not a uuid at all"), kAccessKey},
                          Case{"item key is not text", packageSealing(QByteArray("\xff\xfe\x00\x01", 4)), kAccessKey},
                          Case{"not a package", QByteArray("garbage"), kAccessKey}}) {
        SCOPED_TRACE(c.label);
        Outcome read;
        const ImportExportResult received = unpack(c.package, c.accessKey, read);
        EXPECT_FALSE(received.success);
        EXPECT_FALSE(received.error.isEmpty());
        // No progress was reported, so the package is refused before any item counts as read.
        EXPECT_TRUE(read.progress.empty());
        EXPECT_TRUE(importedRecords(QStringLiteral("ITEM")).isEmpty());
    }
}

TEST_F(SharingPackageTest, AnItemWhoseDeviceKeyIsMissingIsRefusedAtOnce) {
    const CatICPtr category = makeCategory(QStringLiteral("Shared"));
    const ItemICPtr item = makeCommittedItem(category, QStringLiteral("s"));
    // A fresh UUID names a device for which no key is held, so there is nothing to open the item
    // with.
    item->setDeviceID(CryptoHelper::getUUID());
    bool completed = false;
    ImportExportUtil::prepareSharingForItems({item}, kSalt, kAccessKey, nullptr, nullptr,
                                             [&completed](const ImportExportResult& result) {
                                                 completed = true;
                                                 EXPECT_FALSE(result.success);
                                             });
    // Checked without waiting: the refusal must reach the callback before prepareSharingForItems()
    // returns.
    EXPECT_TRUE(completed);
    EXPECT_EQ(alerts_->messages(), QStringList{QStringLiteral("Sharing keys cannot be empty")});
}

TEST_F(SharingPackageTest, ACancelledPackageLeavesNothingBehind) {
    const CatICPtr category = makeCategory(QStringLiteral("Shared"));
    Outcome packed;
    const ImportExportResult package =
        pack({makeCommittedItem(category, QStringLiteral("s"))}, packed, [] { return true; });
    // The block asks for a cancel from its first call. The result is unsuccessful but also flagged
    // as cancelled, which sets it apart from an error, and no alert is shown.
    EXPECT_FALSE(package.success);
    EXPECT_TRUE(package.cancelled);
    EXPECT_TRUE(QDir(EncFileManagement::dirBackup()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(alerts_->messages().isEmpty());
}

} // namespace
