/*
 * These tests cover the file that holds one data key per device, each encrypted under a master
 * key: creating, reading, merging, adding, re-encrypting, failed saves and the older text form. A
 * typical test saves a table, runs one operation on the file, then checks the error code and
 * either reads the keys back or compares the file's bytes with those from before. The key factory
 * and the master key manager are shared instances, so they are reset around each test, and the
 * files live in a temporary home. The DEVICE_UUID setting matters throughout, because this
 * device's entry decides whether a master key opens the file.
 */
#include "common/FileHelpers.h"
#include "common/TestSupport.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/DataKeyManagement.h"
#include "store/crypto/KeysFile.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/crypto/PasswordUtility.h"
#include "store/files/EncFileManagement.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace {

// The values of tests/fixtures/keys/make_keys_fixture.py.
const QString fixturePasscode = QStringLiteral("correct horse 1234");
// These identifiers must agree with the entries in the stored fixture. Their last four characters,
// 6E30 and 89AB, return in the status text checked by the last test.
const QString fixtureDevice = QStringLiteral("5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30");
const QString fixtureOtherDevice = QStringLiteral("C0FFEE00-1234-4ABC-9DEF-0123456789AB");
// Both keys are text in a shortened UUID layout: 28 hexadecimal digits and four hyphens, 32 bytes
// in all.
const QByteArray fixtureDeviceKey = QByteArrayLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7");
const QByteArray fixtureOtherKey = QByteArrayLiteral("FEDCBA98-7654-3210-FEDC-BA987654");

// The macro has to expand to a string literal, which the compiler joins to the rest. The path
// therefore does not depend on the working directory.
QString fixtureDirectory() {
    return QStringLiteral(QUIVERN_SOURCE_DIR "/tests/fixtures/keys");
}

// A file that cannot be opened gives an empty array, just like an empty file. Tests that care
// about the difference check for existence separately.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Elements of an initializer_list are const, so the keys are copied into SecureBytes and the
// callers' constants stay usable.
DataKeyTable table(std::initializer_list<std::pair<QString, QByteArray>> entries) {
    DataKeyTable result;
    for (const auto& [device, key] : entries)
        result.emplace(device, SecureBytes(key));
    return result;
}

class KeysFileTest : public ::testing::Test {
protected:
    // The temporary home is a member and so exists before this runs. The path of the keys file is
    // asked for here, not in an initialiser, so that it is taken once everything else is in place.
    void SetUp() override {
        DataKeyFactory::resetSharedInstance();
        MasterKeyManagement::resetSharedInstance();
        // Makes fixtureDevice the identifier of "this device" for the code under test.
        UserDefaults::sharedInstance().setValue(QStringLiteral("DEVICE_UUID"), fixtureDevice);
        path = EncFileManagement::fileAppKeys();
    }
    void TearDown() override {
        // One test installs a writer that always fails. Left in place, it would make the saves of
        // later tests fail too.
        KeysFile::setContentWriterForTesting(nullptr);
        DataKeyFactory::resetSharedInstance();
        MasterKeyManagement::resetSharedInstance();
    }
    // Dereferences the result without a check, so the passcode must not be empty: key generation
    // returns no value for an empty one.
    [[nodiscard]] SecureBytes masterFor(const QString& passcode) const {
        return *MasterKeyManagement::generateKeyDataWithPassword(passcode, QStringLiteral("LongPasswordController"));
    }
    [[nodiscard]] static DataKeyFactory& factory() { return DataKeyFactory::sharedInstance(); }

    testsupport::ScopedHome home;
    QString path;
    // Ready-made keys of 32 bytes, for tests where deriving a key from a passcode is beside the
    // point.
    const QByteArray master = QByteArrayLiteral("master key of exactly 32 bytes!!");
    const QByteArray otherMaster = QByteArrayLiteral("another master key, also 32 b!!!");
};

} // namespace

// A keys file made without our code (Python's standard library and the openssl command) opens with the right
// passcode and this device's identifier, and not with a wrong passcode.
TEST_F(KeysFileTest, IndependentFixtureOpensWithTheRightPasscodeOnly) {
    const QString fixture = QDir(fixtureDirectory()).filePath(QStringLiteral("keys.plist"));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Regeneration needs both tools. Where one is missing the stored fixture is still tested, only
    // not compared with a new one.
    if (!python.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        const QString regenerated = home.filePath(QStringLiteral("regenerated.plist"));
        QProcess script;
        script.start(python, {QDir(fixtureDirectory()).filePath(QStringLiteral("make_keys_fixture.py")), regenerated});
        ASSERT_TRUE(script.waitForFinished(60000));
        ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        // The comparison is byte for byte, so the script must give the same output on each run,
        // without random or time-dependent parts.
        EXPECT_EQ(fileBytes(regenerated), fileBytes(fixture));
    }
    // QFile::copy does not overwrite, so this relies on the fresh home having no keys file yet.
    ASSERT_TRUE(QFile::copy(fixture, path));

    // The view points into a temporary key, which lives until the end of the full expression and
    // thus outlasts the call.
    const std::optional<DataKeyTable> keys =
        factory().getDataKeysFromFileAtPath(path, masterFor(fixturePasscode).view());
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 2u);
    EXPECT_TRUE(keys->at(fixtureDevice).equals(fixtureDeviceKey));
    EXPECT_TRUE(keys->at(fixtureOtherDevice).equals(fixtureOtherKey));

    // The file was opened above with a key derived for LongPasswordController; accepting it here
    // as FourDigitController shows that both kinds derive the same key.
    EXPECT_TRUE(PasswordUtility::isPasswordGood(fixturePasscode, QStringLiteral("FourDigitController")));
    // The first passcode differs in its last digit only. A null and an empty string are both
    // tried, since QString tells them apart.
    for (const QString& wrong : {QStringLiteral("correct horse 1235"), QString(), QStringLiteral("")}) {
        SCOPED_TRACE(wrong.toStdString());
        EXPECT_FALSE(PasswordUtility::isPasswordGood(wrong, QStringLiteral("LongPasswordController")));
    }
    // The WexDot kind derives with 100 iterations, so the same passcode gives another key.
    EXPECT_FALSE(PasswordUtility::isPasswordGoodNewGeneration(fixturePasscode, MasterKeyManagement::WexDotKind));

    // The load call below receives only the passcode, so the kind is put into the settings first.
    UserDefaults::sharedInstance().setValue(QStringLiteral("PASSWORD_TYPE"), QStringLiteral("LongPasswordController"));
    MasterKeyManagement::sharedInstance().loadMasterKeyWithUserPassword(fixturePasscode);
    ASSERT_TRUE(factory().loadDataKeyAtPath(path, MasterKeyManagement::sharedInstance().masterKey()->view()));
    EXPECT_TRUE(factory().getDataKeyForDevice(fixtureOtherDevice)->equals(fixtureOtherKey));
    EXPECT_TRUE(MasterKeyManagement::sharedInstance().unloadMasterKeyFromMemory());
    EXPECT_FALSE(MasterKeyManagement::sharedInstance().hasMasterKey());
    // Unloading the master key must take the data keys out of reach as well, although they were
    // loaded by a separate call.
    EXPECT_FALSE(factory().getDataKeyForDevice(fixtureOtherDevice));
}

TEST_F(KeysFileTest, IterationCounts) {
    EXPECT_EQ(MasterKeyManagement::iterationsNbForPasswordType(QStringLiteral("Wex-DotViewController")), 100);
    EXPECT_EQ(MasterKeyManagement::iterationsNbForPasswordType(QStringLiteral("FourDigitController")), 10000);
    // An empty kind falls back to the higher count, so only the Wex-Dot kind gets 100 iterations
    // among those checked here.
    EXPECT_EQ(MasterKeyManagement::iterationsNbForPasswordType(QString()), 10000);
    EXPECT_FALSE(MasterKeyManagement::generateKeyDataWithPassword(QString(), QString()));
}

TEST_F(KeysFileTest, CreateReadAndOlderTextValues) {
    const SecureBytes fresh = DataKeyFactory::generateRandomKey();
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_TRUE(CryptoHelper::getUUID().size() == 36 && DataKeyFactory::isDataConsistent(fresh.view()));

    ASSERT_TRUE(factory().saveDataKeys(table({{fixtureDevice, fresh.view().toByteArray()}}), master, path));
    // In Qt's permission bits the last two hexadecimal digits stand for group and others, so the
    // mask picks out exactly those.
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0); // nobody but the owner
    QVariantMap raw = KeysFile::readRaw(path);
    ASSERT_EQ(raw.size(), 1);
    // A 32-byte key takes 48 bytes once encrypted, 16 more than the key itself.
    EXPECT_EQ(raw.value(fixtureDevice).toByteArray().size(), 48);
    EXPECT_TRUE(DataKeyFactory::isDataKeyVersion3OrMoreAtPath(path));

    // An entry of the older form (Base64 text of the encrypted key text) reads as the text's UTF-8 bytes.
    QByteArray sealed = QByteArrayLiteral("OLD-TEXT-KEY");
    // Encrypts in place: the variable holds the plain text before the call and the encrypted bytes
    // after it.
    ASSERT_TRUE(Crypto::encryptWithBinaryKey(sealed, master));
    raw.insert(fixtureOtherDevice, CryptoHelper::DEPRECATED_base64EncodeData(sealed));
    // A number is neither of the two stored forms, and the count of two keys below shows that the
    // reader passes over it.
    raw.insert(QStringLiteral("ignored"), 42);
    ASSERT_TRUE(PropertyList::writeFile(path, raw));
    // One text entry among binary ones is enough for the file to count as older.
    EXPECT_FALSE(DataKeyFactory::isDataKeyVersion3OrMoreAtPath(path));

    const std::optional<DataKeyTable> keys = factory().getDataKeysFromFileAtPath(path, master);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->size(), 2u);
    EXPECT_TRUE(keys->at(fixtureDevice) == fresh);
    EXPECT_TRUE(keys->at(fixtureOtherDevice).equals("OLD-TEXT-KEY"));

    // Missing file: empty; no master key: nothing.
    EXPECT_TRUE(factory().getDataKeysFromFileAtPath(home.filePath(QStringLiteral("none")), master)->empty());
    EXPECT_FALSE(factory().getDataKeysFromFileAtPath(path, QByteArrayView()));

    Error error;
    // A missing master key and an empty table are refused with different codes, 6 here and 7
    // below, so a caller can tell them apart.
    EXPECT_FALSE(factory().saveDataKeys(table({{fixtureDevice, "k"}}), QByteArrayView(), path, &error));
    EXPECT_EQ(error.code(), 6);
    EXPECT_FALSE(factory().saveDataKeys(DataKeyTable{}, master, path, &error));
    EXPECT_EQ(error.code(), 7);

    const QString emptyDictionary = home.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(PropertyList::writeFile(emptyDictionary, QVariantMap()));
    // A file without entries has no text entry and counts as current, whereas a missing file does
    // not.
    EXPECT_TRUE(DataKeyFactory::isDataKeyVersion3OrMoreAtPath(emptyDictionary));
    EXPECT_FALSE(DataKeyFactory::isDataKeyVersion3OrMoreAtPath(home.filePath(QStringLiteral("none"))));
}

// This device's entry decides: a damaged entry of another device is skipped (and kept as it is when the file is
// rewritten); a damaged entry of this device, or a wrong master key, opens nothing.
TEST_F(KeysFileTest, DamagedEntries) {
    ASSERT_TRUE(factory().saveDataKeys(
        table({{fixtureDevice, fixtureDeviceKey}, {fixtureOtherDevice, fixtureOtherKey}}), master, path));
    // Changes one byte inside the encrypted value. XOR with a non-zero number always alters the
    // byte, and index 20 lies well within the 48 bytes of these entries.
    const auto damage = [this](const QString& device) {
        QVariantMap raw = KeysFile::readRaw(path);
        QByteArray bytes = raw.value(device).toByteArray();
        bytes[20] = static_cast<char>(bytes[20] ^ 0x5a);
        raw.insert(device, bytes);
        ASSERT_TRUE(PropertyList::writeFile(path, raw));
    };

    damage(fixtureOtherDevice);
    // Taken before the file is rewritten, to show later that an entry which cannot be decrypted is
    // carried over unchanged.
    const QByteArray damagedBytes = KeysFile::readRaw(path).value(fixtureOtherDevice).toByteArray();
    std::optional<DataKeyTable> keys = factory().getDataKeysFromFileAtPath(path, master);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->size(), 1u);
    EXPECT_TRUE(keys->at(fixtureDevice).equals(fixtureDeviceKey));
    // Nothing is returned rather than an empty table: under the wrong key this device's own entry
    // does not open.
    EXPECT_FALSE(factory().getDataKeysFromFileAtPath(path, otherMaster));

    const QString third = QStringLiteral("11111111-2222-4333-8444-555555555555");
    ASSERT_TRUE(factory().addDataKey("THIRD-KEY", third, path, master));
    EXPECT_EQ(KeysFile::readRaw(path).value(fixtureOtherDevice).toByteArray(), damagedBytes);
    // Two keys can be read, this device's and the third one. The damaged entry is still in the
    // file but is not counted.
    EXPECT_EQ(factory().getDataKeysFromFileAtPath(path, master)->size(), 2u);

    damage(fixtureDevice);
    EXPECT_FALSE(factory().getDataKeysFromFileAtPath(path, master));
}

TEST_F(KeysFileTest, Merge) {
    ASSERT_TRUE(
        factory().saveDataKeys(table({{fixtureDevice, fixtureDeviceKey}, {fixtureOtherDevice, "OLD"}}), master, path));
    const QByteArray before = fileBytes(path);

    Error error;
    EXPECT_FALSE(factory().mergeDataKeyAtPath(path, master, DataKeyTable{}, &error));
    // The master key is checked against the existing content before anything is written; otherwise
    // the file would end up with entries under two different keys.
    EXPECT_FALSE(factory().mergeDataKeyAtPath(path, otherMaster, table({{fixtureOtherDevice, "NEW"}}), &error));
    EXPECT_EQ(fileBytes(path), before); // byte for byte
    EXPECT_FALSE(factory().mergeDataKeyAtPath(path, QByteArrayView(), table({{fixtureOtherDevice, "NEW"}}), &error));
    EXPECT_EQ(error.code(), 6);
    // One empty key refuses the whole merge, with code 11, and the file stays untouched.
    EXPECT_FALSE(factory().mergeDataKeyAtPath(path, master, table({{fixtureOtherDevice, ""}}), &error));
    EXPECT_EQ(error.code(), 11);
    EXPECT_EQ(fileBytes(path), before);

    const QString added = QStringLiteral("22222222-3333-4444-8555-666666666666");
    // Covers the three possible cases at once: an equal key stays, a different one is replaced,
    // and an unknown device is added, giving three entries. Unlike addDataKey, a merge may
    // overwrite an existing key.
    ASSERT_TRUE(factory().mergeDataKeyAtPath(
        path, master, table({{fixtureDevice, fixtureDeviceKey}, {fixtureOtherDevice, "NEW"}, {added, "ADDED"}}),
        &error));
    std::optional<DataKeyTable> keys = factory().getDataKeysFromFileAtPath(path, master);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->size(), 3u);
    EXPECT_TRUE(keys->at(fixtureOtherDevice).equals("NEW"));
    EXPECT_TRUE(keys->at(added).equals("ADDED"));

    // From another keys file under its own master key, and into a missing target.
    const QString source = home.filePath(QStringLiteral("source-keys"));
    ASSERT_TRUE(factory().saveDataKeys(table({{fixtureOtherDevice, "FROM-SOURCE"}}), otherMaster, source));
    // The source is opened with its own master key and its entries are encrypted again under the
    // target's. It has no entry for this device and can be read all the same.
    ASSERT_TRUE(factory().mergeDataKeyAtPath(path, master, source, otherMaster));
    EXPECT_TRUE(factory().getDataKeysFromFileAtPath(path, master)->at(fixtureOtherDevice).equals("FROM-SOURCE"));
    const QString target = home.filePath(QStringLiteral("new-target"));
    ASSERT_TRUE(factory().mergeDataKeyAtPath(target, master, source, otherMaster));
    // The missing target is created with the merged key alone; no entry for this device is added
    // on its own.
    EXPECT_EQ(factory().getDataKeysFromFileAtPath(target, master)->size(), 1u);
    EXPECT_FALSE(factory().mergeDataKeyAtPath(path, master, source, master)); // source key wrong
}

TEST_F(KeysFileTest, AddOneKey) {
    struct Case {
        const char* name;
        QByteArray key;
        QString device;
        int code;
    };
    Error error;
    // Adding needs a keys file that already exists and opens. A merge, by contrast, creates a
    // missing target.
    EXPECT_FALSE(factory().addDataKey("KEY", fixtureDevice, path, master, &error));
    EXPECT_EQ(error.code(), 20);
    EXPECT_FALSE(QFile::exists(path)); // nothing created

    ASSERT_TRUE(factory().saveDataKeys(table({{fixtureDevice, fixtureDeviceKey}}), master, path));
    // The last case offers a different key for a device that already has one. Adding refuses this,
    // so an existing key cannot be replaced by accident.
    const Case refused[] = {
        {"empty key", QByteArray(), fixtureOtherDevice, 12},
        {"empty device", "KEY", QString(), 13},
        {"conflicting key", "OTHER", fixtureDevice, 10},
    };
    const QByteArray before = fileBytes(path);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that a code left over from the previous one cannot satisfy the
        // checks.
        error = Error();
        EXPECT_FALSE(factory().addDataKey(c.key, c.device, path, master, &error));
        EXPECT_EQ(error.domain(), QStringLiteral("BVErrorDomain"));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(fileBytes(path), before);
    }
    EXPECT_FALSE(factory().addDataKey("KEY", fixtureOtherDevice, path, otherMaster, &error));
    // A wrong master key gives the same code as a missing file: in both cases the present keys
    // cannot be read.
    EXPECT_EQ(error.code(), 20);

    EXPECT_TRUE(factory().addDataKey(fixtureDeviceKey, fixtureDevice, path, master)); // equal key: rewritten
    EXPECT_TRUE(factory().addDataKey(fixtureOtherKey, fixtureOtherDevice, path, master));
    EXPECT_EQ(factory().getDataKeysFromFileAtPath(path, master)->size(), 2u);
}

// Writes are serialised: keys added at the same time from several threads are all kept.
TEST_F(KeysFileTest, ConcurrentAddsLoseNothing) {
    // The file has to exist first, because adding to a missing one is refused.
    ASSERT_TRUE(factory().saveDataKeys(table({{fixtureDevice, fixtureDeviceKey}}), master, path));
    std::vector<QString> devices;
    for (int i = 0; i < 12; ++i)
        devices.push_back(CryptoHelper::getUUID());
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // The device is captured by value since the loop moves on while the thread runs. The other
    // captures are references, which stay valid because all threads are joined before the test
    // ends.
    for (const QString& device : devices)
        threads.emplace_back([&, device] {
            // Each add reads the file, changes the table and writes it back. If two threads did
            // this at once, the later write would drop the key of the earlier one. The key is the
            // first 32 characters of the device's identifier.
            if (!factory().addDataKey(device.left(32).toUtf8(), device, path, master))
                ++failures;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    const std::optional<DataKeyTable> keys = factory().getDataKeysFromFileAtPath(path, master);
    ASSERT_TRUE(keys);
    // Twelve added devices and the one saved at the start make 13.
    EXPECT_EQ(keys->size(), devices.size() + 1);
}

TEST_F(KeysFileTest, ReencryptUnderANewPasscode) {
    const SecureBytes oldKey = masterFor(QStringLiteral("old passcode"));
    const SecureBytes newKey = masterFor(QStringLiteral("new passcode"));
    ASSERT_TRUE(factory().saveDataKeys(table({{fixtureDevice, fixtureDeviceKey}}), oldKey.view(), path));

    Error error;
    // A missing old key gives code 11, while one that does not open the file gives 7 below;
    // neither touches the file.
    EXPECT_FALSE(factory().changeDataKeyEncryptionAtPath(path, QByteArrayView(), newKey.view(), &error));
    EXPECT_EQ(error.code(), 11);
    const QByteArray before = fileBytes(path);
    EXPECT_FALSE(factory().changeDataKeyEncryptionAtPath(path, otherMaster, newKey.view(), &error));
    EXPECT_EQ(error.code(), 7);
    EXPECT_EQ(fileBytes(path), before);

    ASSERT_TRUE(factory().changeDataKeyEncryptionAtPath(path, oldKey.view(), newKey.view(), &error));
    // The passcode check takes no path. It finds the file because path is the application's own
    // keys file.
    EXPECT_TRUE(PasswordUtility::isPasswordGoodNewGeneration(QStringLiteral("new passcode"),
                                                             QStringLiteral("LongPasswordController")));
    EXPECT_FALSE(PasswordUtility::isPasswordGoodNewGeneration(QStringLiteral("old passcode"),
                                                              QStringLiteral("LongPasswordController")));
    EXPECT_TRUE(factory().getDataKeysFromFileAtPath(path, newKey.view())->at(fixtureDevice).equals(fixtureDeviceKey));
}

// A save that fails half-way keeps the previous file as it was; without a previous file it is code 9.
TEST_F(KeysFileTest, InterruptedSaveKeepsTheOldFile) {
    ASSERT_TRUE(factory().saveDataKeys(table({{fixtureDevice, fixtureDeviceKey}}), master, path));
    const QByteArray before = fileBytes(path);
    // Stands in for a write that breaks off: half of the content lands in a file next to the
    // target, a reason is given, and the result is false. The target itself is never touched.
    KeysFile::setContentWriterForTesting([](const QString& target, const QByteArray& content, QString* reason) {
        QFile partial(target + QStringLiteral(".partial"));
        if (partial.open(QIODevice::WriteOnly))
            partial.write(content.left(content.size() / 2));
        *reason = QStringLiteral("disk full");
        return false;
    });

    Error error;
    EXPECT_FALSE(factory().addDataKey(fixtureOtherKey, fixtureOtherDevice, path, master, &error));
    // Code 8 is the failure with a previous file still in place. The message names the path, so
    // the user can be told which file it concerns.
    EXPECT_EQ(error.code(), 8);
    EXPECT_TRUE(error.userInfo().value(QStringLiteral("errorMessage")).toString().contains(path));
    EXPECT_EQ(fileBytes(path), before);
    // No working file may be left beside the keys after a failure.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("~temp")));

    const QString fresh = home.filePath(QStringLiteral("fresh/keys"));
    EXPECT_FALSE(factory().saveDataKeys(table({{fixtureDevice, fixtureDeviceKey}}), master, fresh, &error));
    EXPECT_EQ(error.code(), 9);
}

// A disk that fills up during the save: the save fails and the previous keys stay byte for byte.
TEST_F(KeysFileTest, FullDiskKeepsTheOldFile) {
    ASSERT_TRUE(factory().saveDataKeys(table({{fixtureDevice, fixtureDeviceKey}}), master, path));
    const QByteArray before = fileBytes(path);
    // Forty keys of 48 encrypted bytes are 1,920 bytes before any markup, far more than the 256
    // bytes allowed beyond the old file with its single entry. The numbering pads to twelve
    // digits, so 7 becomes 000000000007.
    DataKeyTable many;
    for (int i = 0; i < 40; ++i)
        many.emplace(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                     SecureBytes(fixtureOtherKey));
    // Declared outside the block so that the limit is lifted before the assertions run. The
    // initial true makes the test fail if the save never assigns a result.
    bool saved = true;
    {
        // Room for a copy of the old file, not for the new content (still well under a write buffer).
        const testsupport::FileSizeLimit limit(static_cast<rlim_t>(before.size()) + 256);
        saved = factory().saveDataKeys(many, master, path);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("~temp")));
}

TEST_F(KeysFileTest, ReadOnlyDirectoryGivesCodeNine) {
    // Root ignores permission bits: /proc refuses new files to everyone.
    QString directory = QStringLiteral("/proc");
    // For an ordinary user a directory that can be read and entered but not written does the same
    // job.
    if (::geteuid() != 0) {
        directory = home.filePath(QStringLiteral("readonly"));
        ASSERT_TRUE(QDir().mkpath(directory));
        ASSERT_TRUE(QFile::setPermissions(directory, QFile::ReadOwner | QFile::ExeOwner));
    }
    // The process number keeps test programs running side by side from using the same name.
    const QString target = QDir(directory).filePath(QStringLiteral("quivern-keys-%1").arg(::getpid()));
    Error error;
    EXPECT_FALSE(factory().saveDataKeys(table({{fixtureDevice, fixtureDeviceKey}}), master, target, &error));
    EXPECT_EQ(error.domain(), QStringLiteral("BVErrorDomain"));
    EXPECT_EQ(error.code(), 9);
    EXPECT_FALSE(QFile::exists(target));
    // Write permission is given back so that the temporary home can be removed afterwards.
    if (directory != QLatin1String("/proc"))
        QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(KeysFileTest, LegacyFiles) {
    const QString legacyMaster = MasterKeyManagement::DEPRECATED_generateKeyWithPassword(QStringLiteral("old"));
    // Equal counts of characters and UTF-8 bytes mean that the generated key is plain ASCII.
    EXPECT_EQ(legacyMaster.size(), 32);
    EXPECT_EQ(legacyMaster.toUtf8().size(), 32); // kept within the text-key limit: never the all-zero key
    const SecureBytes legacyKey = DataKeyManagement::DEPRECATED_generateRandomKey();
    EXPECT_EQ(legacyKey.size(), 36u);

    ASSERT_TRUE(DataKeyManagement::DEPRECATED_saveDataKeys(
        table({{fixtureDevice, legacyKey.view().toByteArray()}, {fixtureOtherDevice, "SECOND"}}), legacyMaster, path));
    // The older form stores text where the current one stores bytes, and it is by this type that
    // the two are told apart.
    EXPECT_EQ(KeysFile::readRaw(path).value(fixtureDevice).typeId(), QMetaType::QString);
    std::optional<DataKeyTable> keys = DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(path, legacyMaster);
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->at(fixtureDevice) == legacyKey);
    EXPECT_FALSE(DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(path, QStringLiteral("wrong legacy key")));
    EXPECT_FALSE(DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(path, QString()));

    // Values broken into lines of 64 characters read the same.
    QVariantMap raw = KeysFile::readRaw(path);
    QString text = raw.value(fixtureDevice).toString();
    // The step is 64 characters plus the two just inserted, and the size is read again on each
    // turn. A text of 150 characters gets breaks at 64 and 130, leaving lines of 64, 64 and 22.
    for (qsizetype i = 64; i < text.size(); i += 66)
        text.insert(i, QStringLiteral("\r\n"));
    raw.insert(fixtureDevice, text);
    ASSERT_TRUE(PropertyList::writeFile(path, raw));
    EXPECT_TRUE(DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(path, legacyMaster)->at(fixtureDevice) ==
                legacyKey);

    // A legacy key of more than 32 UTF-8 bytes is the all-zero key: any other such key reads the file.
    const QString longKey = QString(40, QLatin1Char('a'));
    const QString fixtureLegacy = home.filePath(QStringLiteral("long"));
    ASSERT_TRUE(DataKeyManagement::DEPRECATED_saveDataKeys(table({{fixtureDevice, "K"}}), longKey, fixtureLegacy));
    EXPECT_TRUE(DataKeyManagement::DEPRECATED_getDataKeysFromFileAtPath(fixtureLegacy, QString(33, QLatin1Char('z'))));

    // The legacy check applies until the file is converted.
    EXPECT_TRUE(PasswordUtility::isPasswordGood(QStringLiteral("old"), QString()));
    // The file still holds text entries, so the older derivation is used. It takes the passcode
    // alone, which is why the kind may be empty.
    EXPECT_FALSE(PasswordUtility::isPasswordGood(QStringLiteral("other"), QString()));
    const SecureBytes newMaster = masterFor(QStringLiteral("new"));
    Error error;
    EXPECT_FALSE(
        factory().changeDataKeyEncryptionAtPathFromOldStringMasterKey(path, QString(), newMaster.view(), &error));
    EXPECT_EQ(error.code(), 11);
    // Converts the file in place: entries are opened with the text key and written back as bytes
    // under the new master key. From here on, the passcode check follows the current derivation
    // and needs the kind.
    ASSERT_TRUE(factory().changeDataKeyEncryptionAtPathFromOldStringMasterKey(path, legacyMaster, newMaster.view()));
    EXPECT_TRUE(DataKeyFactory::isDataKeyVersion3OrMoreAtPath(path));
    EXPECT_TRUE(PasswordUtility::isPasswordGood(QStringLiteral("new"), QStringLiteral("LongPasswordController")));
    // Only the encryption changes. The data key itself must survive, or whatever was encrypted
    // with it could no longer be read.
    EXPECT_TRUE(factory().getDataKeysFromFileAtPath(path, newMaster.view())->at(fixtureDevice) == legacyKey);

    // Merging a legacy source into a current file.
    const QString legacySource = home.filePath(QStringLiteral("legacy-source"));
    ASSERT_TRUE(DataKeyManagement::DEPRECATED_saveDataKeys(table({{fixtureOtherDevice, "FROM-LEGACY"}}), legacyMaster,
                                                           legacySource));
    // The two files use different kinds of master key, text for the source and bytes for the
    // target. The other device's earlier value "SECOND" is replaced.
    ASSERT_TRUE(
        factory().mergeDataKeyAtPathProtectedWithOldStringKey(path, newMaster.view(), legacySource, legacyMaster));
    EXPECT_TRUE(
        factory().getDataKeysFromFileAtPath(path, newMaster.view())->at(fixtureOtherDevice).equals("FROM-LEGACY"));
}

TEST_F(KeysFileTest, KeyExchangeAndStatus) {
    ASSERT_TRUE(factory().saveDataKeys(
        table({{fixtureDevice, fixtureDeviceKey}, {fixtureOtherDevice, fixtureOtherKey}}), master, path));
    // The export works from the keys in memory, so they have to be loaded first.
    ASSERT_TRUE(factory().loadDataKeyAtPath(path, master));
    const QVariantMap exported = factory().exportCurrentInMemoryKeysWithEncryptionKey(otherMaster);
    EXPECT_EQ(exported.size(), 2);
    QVariantMap withJunk = exported;
    // The junk entry has the length of an encrypted 32-byte key and is still left out of the
    // result, without making the whole call fail.
    withJunk.insert(QStringLiteral("junk"), QByteArray(48, 'x'));
    const DataKeyTable back = DataKeyFactory::decryptKeys(withJunk, otherMaster);
    EXPECT_EQ(back.size(), 2u);
    EXPECT_TRUE(back.at(fixtureOtherDevice).equals(fixtureOtherKey));
    // The status shows only the last four characters of each identifier, followed by the number of
    // keys held.
    EXPECT_EQ(factory().keyStatus(), QStringLiteral("2 keys for deviceID ( XXX_6E30  XXX_89AB )\n2 local keys"));

    // The provider is asked when the path is requested, so the switch to the other file takes
    // effect at once. Resetting the factory in TearDown keeps it from reaching other tests.
    factory().setFakeSafeStateProvider([] { return true; });
    EXPECT_EQ(factory().fileCurrentAppKeys(), EncFileManagement::fileAppFakeKeys());
}
