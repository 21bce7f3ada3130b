/*
 * Fills a store with key records and checks which of them the upgrade step turns into key files in
 * the iCloud container. The fixture installs a global sync facade that already knows the
 * container, then opens the store. The test saves its records, places one key file beforehand,
 * runs the extraction and reads the resulting files back. Of several records for one device the
 * newest counts, and a file already there is left alone.
 */
#include "store/StoreFixture.h"

#include "store/files/FileStructure.h"
#include "store/records/ManagedObject.h"
#include "store/records/ManagedObjectContext.h"
#include "store/services/SyncBridge.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/upgrades/UpgradeManager.h"
#include "sync/ManualExecutor.h"
#include "sync/SyncContext.h"
#include "sync/SyncFacade.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// The key records of an older iCloud store become key files in the container through the synchronisation facade.
class iCloudKeyExtractionTest : public StoreFixture {
protected:
    void SetUp() override {
        SyncContext::Options options;
        options.executor = std::make_shared<ManualExecutor>();
        facade_ = std::make_shared<SyncFacade>(std::make_shared<SyncContext>(std::move(options)));
        container_ = home_->filePath(QStringLiteral("Container"));
        ASSERT_TRUE(QDir().mkpath(container_));
        facade_->recordICloudContainer(container_, "TOKEN");
        // Installed before the store is opened, with the container already recorded, so code that
        // asks for the facade from here on finds both. TearDown() takes it out again because it is
        // shared by the whole process.
        SyncFacade::install(facade_);
        store_ = ContextObjectFactory::fileContextDefault();
        ASSERT_TRUE(ContextManagement::sharedInstance().managedObjectContextForType(store_, true));
    }
    void TearDown() override { SyncFacade::uninstall(); }

    // Only inserts the record; the caller has to save the context afterwards. `updated` is in
    // seconds, and its size decides which of two records for one device is newer.
    void addRecord(const QString& device, const QByteArray& key, qint64 updated) {
        const ManagedObjectPtr record = store_->moc()->insertNewObject(QStringLiteral("KEYS"));
        ASSERT_TRUE(record->setValue(QStringLiteral("device_UUID"), device));
        ASSERT_TRUE(record->setValue(QStringLiteral("enc_key"), key));
        ASSERT_TRUE(record->setValue(QStringLiteral("device_type"), QStringLiteral("iPhone")));
        ASSERT_TRUE(record->setValue(QStringLiteral("device_userInterfaceIdiom"), QStringLiteral("iPhone")));
        ASSERT_TRUE(record->setValue(QStringLiteral("lastUpdated"), QDateTime::fromSecsSinceEpoch(updated, Qt::UTC)));
    }
    QString keyFile(const QString& device) const {
        return container_ + QStringLiteral("/iCloudKeys/") + device + ".plist";
    }

    std::shared_ptr<SyncFacade> facade_;
    QString container_;
    ContextObjectPtr store_;
};

TEST_F(iCloudKeyExtractionTest, NewestRecordPerDeviceAndNothingOverwritten) {
    const QString first = QStringLiteral("11111111-2222-3333-4444-555555555555");
    const QString second = QStringLiteral("66666666-7777-8888-9999-AAAAAAAAAAAA");
    const QString present = QStringLiteral("BBBBBBBB-CCCC-DDDD-EEEE-FFFFFFFFFFFF");
    // Two records for one device: 200 is later than 100, so "newer" must end up in the file.
    addRecord(first, "older", 100);
    addRecord(first, "newer", 200);
    addRecord(second, "second", 150);
    addRecord(present, "from the record", 300);
    // Joined to the keys folder, this identifier would climb two levels, from Container/iCloudKeys
    // up to the home, and name outside.plist there. The last check looks for exactly that file.
    addRecord(QStringLiteral("../../outside"), "hostile", 400);
    addRecord(QString(), "nameless", 500);
    ASSERT_NE(store_->moc()->save(), ManagedObjectContext::SaveResult::Failed);
    ASSERT_TRUE(QDir().mkpath(container_ + QStringLiteral("/iCloudKeys")));
    // This file exists before the extraction and must keep its content, even though the record for
    // the same device carries a key of its own.
    ASSERT_TRUE(FileStructure::writeDictToFile(keyFile(present), {{QStringLiteral("enc_key"), QByteArray("kept")}}));

    ASSERT_TRUE(UpgradeManager::extractKeyFromContext(store_));

    // A file that cannot be read gives "<missing>", while a readable one without the key gives
    // empty bytes, so the two failures look different.
    const auto encKey = [this](const QString& device) {
        const std::optional<QVariantMap> info = FileStructure::readDict(keyFile(device));
        return info ? info->value(QStringLiteral("enc_key")).toByteArray() : QByteArray("<missing>");
    };
    EXPECT_EQ(encKey(first), QByteArray("newer"));
    EXPECT_EQ(encKey(second), QByteArray("second"));
    EXPECT_EQ(encKey(present), QByteArray("kept"));
    EXPECT_EQ(FileStructure::readDict(keyFile(first))->value(QStringLiteral("device_userInterfaceIdiom")).toString(),
              QStringLiteral("iPhone"));
    // The three files belong to `first`, `second` and `present`; two records for `first` still
    // make one file.
    EXPECT_EQ(QDir(container_ + QStringLiteral("/iCloudKeys")).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(QFileInfo::exists(home_->filePath(QStringLiteral("outside.plist"))));
}

} // namespace
