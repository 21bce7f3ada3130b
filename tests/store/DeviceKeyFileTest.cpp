/*
 * Exercises the key files a store keeps for its devices: a data key is encrypted under a master
 * key derived from passcode, salt and iteration count, saved in a property list named after the
 * device, and opened again with the passcode. Tests that write through the store first call
 * openLocal() and setUpAndLogIn(), since the writer aborts without a master key. Key files and the
 * central keys in DataKeyFactory are separate places, and the import and alignment tests check how
 * one affects the other. Some writes run on the store's operation queue, so that queue is drained
 * before the files are read.
 */
#include "WatchFixture.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/util/iOSMacDevice.h"

#include <QFile>
#include <QSysInfo>

namespace {

class DeviceKeyFileTest : public WatchFixture {
protected:
    // A file that cannot be opened gives empty bytes, the same result as an empty file.
    static QByteArray fileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Dereferences the lookup without a check, so the central keys must already hold a key for
    // this device. Call it after setUpAndLogIn().
    SecureBytes deviceKey() {
        return *DataKeyFactory::sharedInstance().getDataKeyForDevice(CryptoHelper::getDeviceID());
    }
};

TEST_F(DeviceKeyFileTest, WrittenOnceReadBackAndNotRewrittenWhenNothingChanged) {
    const ContextObjectPtr store = openLocal();
    setUpAndLogIn();
    const QString device = CryptoHelper::getDeviceID();
    const SecureBytes key = deviceKey();
    const QString path = store->keyFilePathForDeviceID(device);
    ASSERT_EQ(path, store->dataKeyDirectory() + QStringLiteral("/") + device + QStringLiteral(".plist"));
    // The write starts with no persisted salt, and the salt found in the file must still be the
    // one the store holds in memory.
    UserDefaults::sharedInstance().removeObjectForKey(ContextObject::saltDefaultsKey(store->name()));

    ASSERT_EQ(store->writeKeyFileWithDataKey(key, device, QStringLiteral("Mac"), QStringLiteral("Mac"),
                                             QStringLiteral("Mac")),
              ContextObject::KeyFileWrite::Written);
    const std::optional<QVariantMap> info = store->getEncryptedKeyFileForDeviceID(device);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value(QStringLiteral("device_UUID")).toString(), device);
    EXPECT_EQ(info->value(QStringLiteral("salt")).toByteArray(), store->salt());
    EXPECT_EQ(info->value(QStringLiteral("iter_cnt")).toInt(), 10000);
    for (const char* text : {"device_type", "device_description", "device_userInterfaceIdiom"})
        EXPECT_EQ(info->value(QLatin1String(text)).toString(), QStringLiteral("Mac")) << text;
    EXPECT_EQ(info->value(QStringLiteral("enc_key")).toByteArray().size(), 48);
    EXPECT_TRUE(info->value(QStringLiteral("lastUpdated")).toDateTime().isValid());

    // Read back with the passcode; a wrong passcode opens nothing.
    const std::optional<SecureBytes> read = store->dataKeyForDeviceID(device, passcode_, PasswordClass::LongPassword);
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == key);
    EXPECT_FALSE(store->dataKeyForDeviceID(device, QStringLiteral("wrong"), PasswordClass::LongPassword));

    // The same key again: the file is left exactly as it was, and the salt is still persisted.
    const QByteArray before = fileBytes(path);
    // Removing the entry again shows that the second call persists the salt itself, even though it
    // leaves the file alone.
    UserDefaults::sharedInstance().removeObjectForKey(ContextObject::saltDefaultsKey(store->name()));
    EXPECT_EQ(store->writeKeyFileWithDataKey(key, device, QStringLiteral("Mac"), QStringLiteral("Mac"),
                                             QStringLiteral("Mac")),
              ContextObject::KeyFileWrite::Unchanged);
    // Comparing raw bytes also covers lastUpdated and the encrypted key, so a rewrite that carried
    // the same key but a fresh time would be noticed.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(UserDefaults::sharedInstance().dataForKey(ContextObject::saltDefaultsKey(store->name())), store->salt());

    // A file another system wrote with its own device texts gets this installation's texts, which peers read as
    // a Mac described by this computer's name, and keeps its device.
    QVariantMap peer = *info;
    for (const char* text : {"device_type", "device_description", "device_userInterfaceIdiom"})
        peer.insert(QLatin1String(text), QStringLiteral("iPad"));
    peer.insert(QStringLiteral("device_UUID"), device);
    // Written directly to the path, bypassing the store's writer. The salt, count and encrypted
    // key are the ones from before, so only the device texts differ from what the store would
    // write.
    ASSERT_TRUE(FileStructure::writeDictToFile(path, peer));
    EXPECT_TRUE(store->addKeyInContextWithDataKey(key, device));
    // The call above only queues the write. Without draining the queue, the next read could still
    // see the peer's texts.
    store->presentedItemOperationQueue()->waitUntilAllOperationsAreFinished();
    const std::optional<QVariantMap> rewritten = store->getEncryptedKeyFileForDeviceID(device);
    ASSERT_TRUE(rewritten);
    for (const char* text : {"device_type", "device_userInterfaceIdiom"})
        EXPECT_EQ(rewritten->value(QLatin1String(text)).toString(), QStringLiteral("Mac")) << text;
    EXPECT_EQ(rewritten->value(QStringLiteral("device_description")).toString(),
              iOSMacDevice::deviceDescForHostName(QSysInfo::machineHostName()));
    EXPECT_EQ(rewritten->value(QStringLiteral("device_UUID")).toString(), device);
}

// A person with two computers is asked for the passcode of one of them by its name: each computer describes
// itself by its host name in its key files, and only a computer without a usable name is a "Mac".
TEST(DeviceDescriptionTest, IsTheComputersHostName) {
    // Surrounding spaces are trimmed but the domain part stays. An empty name and both localhost
    // forms say nothing about the computer and give the fallback.
    const struct {
        const char* hostName;
        const char* description;
    } cases[] = {
        {"annas-laptop", "annas-laptop"},
        {"  studio.example.org ", "studio.example.org"},
        {"", "Mac"},
        {"localhost", "Mac"},
        {"localhost.localdomain", "Mac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iOSMacDevice::deviceDescForHostName(QLatin1String(c.hostName)), QLatin1String(c.description))
            << c.hostName;
    EXPECT_EQ(iOSMacDevice::deviceDesc(), iOSMacDevice::deviceDescForHostName(QSysInfo::machineHostName()));
    // The result depends on the machine running the test. With an empty name or one starting with
    // localhost, the fallback can be the correct answer, so the check applies only to other names.
    if (!QSysInfo::machineHostName().isEmpty() && !QSysInfo::machineHostName().startsWith(QLatin1String("localhost"))) {
        EXPECT_NE(iOSMacDevice::deviceDesc(), QStringLiteral("Mac"));
    }
}

TEST_F(DeviceKeyFileTest, WriterStopsWithoutKeyDeviceOrMasterKey) {
    const ContextObjectPtr store = openLocal();
    setUpAndLogIn();
    const SecureBytes key = deviceKey();
    const QString device = CryptoHelper::getDeviceID();
    // Fixes the three device texts so that the key and the device identifier are the only inputs
    // that vary between the calls.
    const auto write = [&](const SecureBytes& k, const QString& d) {
        return store->writeKeyFileWithDataKey(k, d, QStringLiteral("Mac"), QStringLiteral("Mac"),
                                              QStringLiteral("Mac"));
    };
    EXPECT_EQ(write(SecureBytes(), device), ContextObject::KeyFileWrite::Aborted);
    EXPECT_EQ(write(key, QString()), ContextObject::KeyFileWrite::Aborted);
    // An identifier that is not a UUID never names a file.
    for (const QString& hostile : {QStringLiteral("../../keys"), QStringLiteral("a/b"), QStringLiteral("TYYU-JWB")})
        EXPECT_EQ(write(key, hostile), ContextObject::KeyFileWrite::Aborted) << hostile.toStdString();
    // Logging out comes after the other refusals because it takes away the master key. Done
    // earlier, it would make every write abort and hide whether the empty key or the bad
    // identifier was the cause.
    ASSERT_TRUE(AuthenticationManagement::logOut());
    EXPECT_EQ(write(key, device), ContextObject::KeyFileWrite::Aborted);
    // The empty key and the logged-out write both named this device, and neither may leave a file
    // behind.
    EXPECT_FALSE(QFileInfo::exists(store->keyFilePathForDeviceID(device)));
}

// How a key dictionary opens: its own salt and count, the kind's count when it has none, the older cloud key
// without a salt (whatever its count says).
TEST_F(DeviceKeyFileTest, ReaderFallsBackWithoutCountOrSalt) {
    const QString passcode = QStringLiteral("1234");
    const QByteArray salt = QByteArrayLiteral("4C1C5C3E-1111-2222-3333-444455556666");
    const SecureBytes key = DataKeyFactory::generateRandomKey();
    // Encrypts the key under a master key derived with the given count. The count is passed
    // separately from the one stored in a case's dictionary, so a case can claim a count other
    // than the one really used.
    const auto withStoreKey = [&](int iterations) {
        return Crypto::encryptedCopy(
            key.view(), ContextObject::generateContextMasterKeyWithUserPassword(passcode, salt, iterations)->view());
    };
    // Makes its own copy of the key bytes, because the call below encrypts the array in place and
    // the original key is needed for the comparison at the end.
    QByteArray legacy(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
    ASSERT_TRUE(Crypto::DEPRECATED_encryptWithKey(
        legacy, SyncBridge::instance()->generateiCloudMasterKeyWithPassword(passcode, PasswordClass::FourDigit)));

    // One key dictionary, the password kind it is read with, and whether it must open. The name
    // only labels a failure.
    struct Case {
        const char* name;
        QVariantMap info;
        QString kind;
        bool opens;
    };
    // The two cases with a salt but no count hold equivalent data and differ only in kind:
    // FourDigit falls back to 10000 and opens, while WexDot does not. In the wrapping case the
    // stored count is 4294967396, which cut to 32 bits becomes 100, exactly the count the key was
    // encrypted with. Narrowing the number before checking it would therefore open the file, so
    // the check has to see the full value. The zero, huge and non-numeric cases also hold a key
    // made with 100, which must not be tried as a default when the stored count is unusable.
    const std::vector<Case> cases = {
        {"salt and count",
         {{"salt", salt}, {"iter_cnt", 100}, {"enc_key", withStoreKey(100)}},
         PasswordClass::FourDigit,
         true},
        {"no count: the kind's", {{"salt", salt}, {"enc_key", withStoreKey(10000)}}, PasswordClass::FourDigit, true},
        {"no count, WexDot kind", {{"salt", salt}, {"enc_key", withStoreKey(10000)}}, PasswordClass::WexDot, false},
        {"no salt: older cloud key", {{"iter_cnt", 100}, {"enc_key", legacy}}, PasswordClass::FourDigit, true},
        {"no enc_key", {{"salt", salt}, {"iter_cnt", 100}}, PasswordClass::FourDigit, false},
        {"count of zero",
         {{"salt", salt}, {"iter_cnt", 0}, {"enc_key", withStoreKey(100)}},
         PasswordClass::FourDigit,
         false},
        {"the long count",
         {{"salt", salt}, {"iter_cnt", 10000}, {"enc_key", withStoreKey(10000)}},
         PasswordClass::FourDigit,
         true},
        // Any other count is refused before any key is derived, even when it would open the file: a peer must
        // not choose how long each passcode attempt takes.
        {"a count no device writes",
         {{"salt", salt}, {"iter_cnt", 101}, {"enc_key", withStoreKey(101)}},
         PasswordClass::FourDigit,
         false},
        {"a count that wraps to a valid one",
         {{"salt", salt}, {"iter_cnt", (qint64(1) << 32) + 100}, {"enc_key", withStoreKey(100)}},
         PasswordClass::FourDigit,
         false},
        {"a huge count",
         {{"salt", salt}, {"iter_cnt", 2147483647}, {"enc_key", withStoreKey(100)}},
         PasswordClass::FourDigit,
         false},
        {"a count that is not a number",
         {{"salt", salt}, {"iter_cnt", QStringLiteral("many")}, {"enc_key", withStoreKey(100)}},
         PasswordClass::FourDigit,
         false},
    };
    for (const Case& c : cases) {
        const std::optional<SecureBytes> read = ContextObject::dataKeyForKeyInfo(c.info, passcode, c.kind);
        EXPECT_EQ(read.has_value(), c.opens) << c.name;
        // Guards the dereference: if a case that should open did not, the expectation above has
        // already recorded it and the loop goes on to the next case.
        if (read && c.opens) {
            EXPECT_TRUE(*read == key) << c.name;
        }
    }
}

TEST_F(DeviceKeyFileTest, AlignmentAfterPasscodeChangeRewritesKnownDevicesOnly) {
    const ContextObjectPtr store = openLocal();
    setUpAndLogIn();
    const QString device = CryptoHelper::getDeviceID();
    const SecureBytes key = deviceKey();
    ASSERT_EQ(store->writeKeyFileWithDataKey(key, device, "Mac", "Mac", "Mac"), ContextObject::KeyFileWrite::Written);
    // A device the central table does not know.
    const QString stranger = newId();
    const SecureBytes strangerKey = DataKeyFactory::generateRandomKey();
    // Written while the old passcode is current. The file is valid and opens with that passcode,
    // so the only thing that sets it apart is that the central keys lack its device.
    ASSERT_EQ(store->writeKeyFileWithDataKey(strangerKey, stranger, "Mac", "Mac", "Mac"),
              ContextObject::KeyFileWrite::Written);
    const QByteArray strangerBefore = fileBytes(store->keyFilePathForDeviceID(stranger));

    const QString changed = QStringLiteral("battery staple");
    // The master key changes first, because alignment encrypts the files under whichever master
    // key is current when it runs.
    store->updateMasterKeyForPassword(changed);
    // Holds -1 until the completion runs, then 1 for success or 0 for failure, so the wait can
    // tell a failure from no answer yet. It is atomic because the completion may run on another
    // thread.
    std::atomic<int> result{-1};
    store->alignAllContextReadableItemsDataKeyToCurrentMasterKeyWithCompletion([&](bool ok) { result = ok ? 1 : 0; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result != -1; }));
    // The completion alone is not taken as proof that the queued file work has ended, so the queue
    // is drained before the files are read.
    store->presentedItemOperationQueue()->waitUntilAllOperationsAreFinished();
    // Skipping the unknown device does not count as a failure.
    EXPECT_EQ(result, 1);

    EXPECT_TRUE(store->dataKeyForDeviceID(device, changed, PasswordClass::LongPassword));
    EXPECT_FALSE(store->dataKeyForDeviceID(device, passcode_, PasswordClass::LongPassword));
    EXPECT_EQ(fileBytes(store->keyFilePathForDeviceID(stranger)), strangerBefore);
    // The skipped file still opens with the old passcode. Its key is not in the central keys, so
    // the file must be left intact for a later import with that passcode.
    EXPECT_TRUE(store->dataKeyForDeviceID(stranger, passcode_, PasswordClass::LongPassword));
}

TEST_F(DeviceKeyFileTest, ImportBringsAnotherDevicesKeyIntoTheCentralKeys) {
    const ContextObjectPtr store = openLocal();
    setUpAndLogIn();
    const QString other = newId();
    const SecureBytes otherKey = DataKeyFactory::generateRandomKey();
    ASSERT_EQ(store->writeKeyFileWithDataKey(otherKey, other, "Android", "Pixel", "Android"),
              ContextObject::KeyFileWrite::Written);
    // Writing a key file does not add its device to the central keys. This makes sure that the key
    // found later came from the import.
    ASSERT_FALSE(DataKeyFactory::sharedInstance().getDataKeyForDevice(other));

    // Empty means the completion has not run yet, which keeps that state apart from a reported
    // false.
    std::optional<bool> imported;
    int kept = 0;
    store->importContextKeysWithPassword(passcode_, PasswordClass::LongPassword,
                                         [&](bool ok, const QList<QVariantMap>& infos) {
                                             imported = ok;
                                             kept = int(infos.size());
                                         });
    ASSERT_TRUE(testsupport::waitUntil([&] { return imported.has_value(); }));
    EXPECT_TRUE(*imported);
    // The store holds one key file, the one written above, so one dictionary is handed to the
    // completion.
    EXPECT_EQ(kept, 1);
    const std::optional<SecureBytes> central = DataKeyFactory::sharedInstance().getDataKeyForDevice(other);
    ASSERT_TRUE(central);
    EXPECT_TRUE(*central == otherKey);

    // A wrong passcode opens no file: the import completes with false.
    imported.reset();
    // The result was cleared first. Otherwise the wait below would be satisfied at once by the
    // value of the earlier import.
    store->importAllContextKeysCorrespondingToPassword(QStringLiteral("wrong"), PasswordClass::LongPassword,
                                                       [&](bool ok, const QList<QVariantMap>&) { imported = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return imported.has_value(); }));
    EXPECT_FALSE(*imported);
}

// Writers of one file may run together on the store's queue: the last complete file wins and still opens.
TEST_F(DeviceKeyFileTest, ConcurrentWritersLeaveOneWholeFile) {
    const ContextObjectPtr store = openLocal();
    setUpAndLogIn();
    const QString device = newId();
    const SecureBytes key = DataKeyFactory::generateRandomKey();
    // The description alternates between "Mac 0" and "Mac 1", so neighbouring writes differ in
    // content and a write that follows the other text cannot be skipped as unchanged. The key
    // stays the same throughout, which makes the final check independent of which writer finishes
    // last.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(store->addKeyInContextWithDataKey(key, device, QStringLiteral("Mac"),
                                                      QStringLiteral("Mac %1").arg(i % 2), QStringLiteral("Mac")));
    store->presentedItemOperationQueue()->waitUntilAllOperationsAreFinished();
    // A file mixed from two writers would fail to parse or to decrypt, so getting the exact key
    // back shows that one complete file remained.
    const std::optional<SecureBytes> read = store->dataKeyForDeviceID(device, passcode_, PasswordClass::LongPassword);
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == key);
}

} // namespace
