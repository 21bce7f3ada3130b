/*
 * Merges tables of device keys into a keys file sealed under a master key and checks what the file
 * holds afterwards. SetUp saves two devices in a temporary home; a test then merges its own table,
 * which mixes known and new devices, and looks at the file again, either as decoded keys or as raw
 * bytes. A merge either adds what is new or reports the conflicting devices and leaves the file
 * alone.
 */
#include "common/TestSupport.h"
#include "platform/PropertyList.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/KeysFile.h"
#include "store/errors/Error.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QByteArray kMaster("M0123456789abcdef0123456789abcde");
const QString kDevice = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString kOther = QStringLiteral("66666666-7777-4888-9999-AAAAAAAAAAAA");
const QString kNew = QStringLiteral("BBBBBBBB-CCCC-4DDD-8EEE-FFFFFFFFFFFF");

DataKeyTable table(std::initializer_list<std::pair<QString, QByteArray>> entries) {
    DataKeyTable result;
    for (const auto& [device, key] : entries)
        result.emplace(device, SecureBytes(key));
    return result;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class KeyMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = home_->filePath(QStringLiteral("keys"));
        ASSERT_TRUE(DataKeyFactory::sharedInstance().saveDataKeys(
            table({{kDevice, "DEVICE-KEY-0123456789abcdef01234"}, {kOther, "OTHER-KEY-0123456789abcdef012345"}}),
            kMaster, path_));
    }
    const DataKeyFactory& factory() const { return DataKeyFactory::sharedInstance(); }

    std::unique_ptr<testsupport::ScopedHome> home_ = std::make_unique<testsupport::ScopedHome>();
    QString path_;
};

// The known device comes again with the very key it has in the file, which is no conflict; the
// file grows from two entries to three.
TEST_F(KeyMergeTest, NewDevicesAreAddedAndKnownKeysKept) {
    QStringList conflicts;
    ASSERT_TRUE(factory().mergeDataKeyAtPathKeepingExistingKeys(
        path_, kMaster, table({{kDevice, "DEVICE-KEY-0123456789abcdef01234"}, {kNew, "NEW-KEY"}}), &conflicts));
    EXPECT_TRUE(conflicts.isEmpty());
    const auto keys = factory().getDataKeysFromFileAtPath(path_, kMaster);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->size(), 3u);
    EXPECT_TRUE(keys->at(kNew).equals("NEW-KEY"));
    EXPECT_TRUE(keys->at(kOther).equals("OTHER-KEY-0123456789abcdef012345"));
}

TEST_F(KeyMergeTest, ADifferentOrUnreadableKeyIsAConflictAndNothingIsWritten) {
    // The other device's entry becomes unreadable under the master key.
    QVariantMap raw = KeysFile::readRaw(path_);
    raw.insert(kNew, QByteArray(48, 'x'));
    ASSERT_TRUE(PropertyList::writeFile(path_, raw));
    // Taken after the entry was spoiled, so the comparison at the end covers the merge alone.
    const QByteArray before = bytesOf(path_);

    QStringList conflicts;
    Error error;
    EXPECT_FALSE(factory().mergeDataKeyAtPathKeepingExistingKeys(
        path_, kMaster,
        table({{kDevice, "ANOTHER-KEY-0123456789abcdef0123"},
               {kNew, "NEW-KEY"},
               {kOther, "OTHER-KEY-0123456789abcdef012345"},
               {QStringLiteral("CCCCCCCC-DDDD-4EEE-8FFF-000000000000"), "FRESH"}}),
        &conflicts, &error));
    // The order of the reported devices is left open; sorted, the id starting with 1 comes before
    // the one starting with B. The matching key and the fresh device are not listed, yet the fresh
    // one is not written either.
    conflicts.sort();
    EXPECT_EQ(conflicts, (QStringList{kDevice, kNew}));
    EXPECT_EQ(error.code(), 10);
    EXPECT_EQ(bytesOf(path_), before);
}

} // namespace
