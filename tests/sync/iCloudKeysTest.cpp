/*
 * Checks how a passcode becomes the cloud key, then the key files, device images and container
 * identity around it. The expected key comes from a separate OpenSSL computation, so a mistake in
 * the application's derivation cannot hide in the expectation. The key-file and image tests call
 * static functions on a dictionary or on a path under a scoped home and need no device. Only the
 * last test builds one, because its token, path and failed start depend on folders being chosen,
 * forgotten, replaced and deleted in that order.
 */
#include "iCloudDevice.h"

#include "store/crypto/Crypto.h"
#include "store/files/FileStructure.h"
#include "store/resources/BuiltInSettings.h"
#include "store/stores/ContextObject.h"
#include "sync/icloud/iCloudSynchronisationManager.h"

#include <openssl/evp.h>

namespace {

// The older cloud key computed here without the application's helpers: PBKDF2-HMAC-SHA1 of the passcode with the
// built-in cloud salt, 32 bytes, each read as a 7-bit character.
QString referenceCloudKey(const QString& password, int iterations) {
    // Lengths below count UTF-8 bytes, not characters: "pässcode" has 8 characters but gives 9
    // bytes, because ä takes two.
    const QByteArray pass = password.toUtf8();
    const QByteArray salt = BuiltInSettings::cloudKeySalt().toUtf8();
    unsigned char out[32];
    // OpenSSL returns 1 on success. A fatal ASSERT cannot be used here, since it returns without a
    // value and this function returns a QString.
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                                int(salt.size()), iterations, EVP_sha1(), 32, out),
              1);
    QString text;
    // Clearing the top bit keeps each character in 0 to 127, so 0xE1 becomes 0x61, the letter a.
    // One character is added per byte, zero included, so the text is 32 long.
    for (unsigned char byte : out)
        text += QChar(char16_t(byte & 0x7F));
    return text;
}

TEST(iCloudKeys, CloudMasterKeyVectors) {
    const struct {
        const char* kind;
        int iterations;
    } rows[] = {{"Wex-DotViewController", 100}, {"LongPasswordViewController", 10000}, {"", 10000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        const QString kind = QString::fromLatin1(row.kind);
        EXPECT_EQ(iCloudKeyManagement::iterationsNbForPasswordType(kind), row.iterations);
        // The ä makes the vector sensitive to encoding: a Latin-1 conversion would feed PBKDF2 8
        // bytes and yield another key.
        EXPECT_EQ(iCloudKeyManagement::generateiCloudMasterKeyWithPassword(QStringLiteral("pässcode"), kind),
                  referenceCloudKey(QStringLiteral("pässcode"), row.iterations));
    }
}

// A key file of the older scheme (no salt) opens with the cloud key of its passcode kind, and only with it.
TEST(iCloudKeys, LegacyKeyFileOpensWithTheCloudKey) {
    const QByteArray dataKey("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    // Encryption works in place, so a copy is passed and dataKey stays plain for the comparison
    // below.
    QByteArray encrypted = dataKey;
    ASSERT_TRUE(Crypto::DEPRECATED_encryptWithKey(
        encrypted, iCloudKeyManagement::generateiCloudMasterKeyWithPassword(QStringLiteral("1234"),
                                                                            QStringLiteral("Wex-DotViewController"))));
    // The stored count of 10000 differs from the 100 that this kind uses. Deriving with the stored
    // value would give another key, so the file opens only when the count comes from the kind.
    const QVariantMap keyInfo{{QStringLiteral("device_UUID"), QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")},
                              {QStringLiteral("enc_key"), encrypted},
                              {QStringLiteral("iter_cnt"), 10000}};

    const std::optional<SecureBytes> opened =
        ContextObject::dataKeyForKeyInfo(keyInfo, QStringLiteral("1234"), QStringLiteral("Wex-DotViewController"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(opened->data()), qsizetype(opened->size())), dataKey);
    // Kind and passcode are varied one at a time, so each is shown to matter by itself.
    EXPECT_FALSE(ContextObject::dataKeyForKeyInfo(keyInfo, QStringLiteral("1234"), QStringLiteral("Other")));
    EXPECT_FALSE(
        ContextObject::dataKeyForKeyInfo(keyInfo, QStringLiteral("4321"), QStringLiteral("Wex-DotViewController")));
}

TEST(iCloudKeys, KeyFileWriterWritesOnlyChanges) {
    testsupport::ScopedHome home;
    const QString path = home.filePath(QStringLiteral("iCloudKeys/DEVICE.plist"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // The path and the two middle strings stay fixed, so calls differ only in key, device id and
    // idiom. The result tells whether the file was written.
    const auto push = [&](const QByteArray& key, const QString& id, const QString& idiom) {
        return iCloudSynchronisationManager::pushInAtURL(path, key, id, QString(), QString(), idiom);
    };

    // Without a device id nothing is written, even though a key is given.
    EXPECT_FALSE(push("key", QString(), QStringLiteral("Mac")));
    EXPECT_FALSE(QFileInfo::exists(path));

    // A new file is written even with empty device facts, and names its device.
    ASSERT_TRUE(push("key", QStringLiteral("DEVICE"), QString()));
    const std::optional<QVariantMap> written = FileStructure::coordonateReadDict(path);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->value(QStringLiteral("device_UUID")).toString(), QStringLiteral("DEVICE"));
    EXPECT_EQ(written->value(QStringLiteral("enc_key")).toByteArray(), QByteArray("key"));
    EXPECT_TRUE(written->contains(QStringLiteral("lastUpdated")));

    // Nothing changed: the file, its bytes and its time stay as they are.
    {
        // Giving the file a known time makes a rewrite visible, since a fresh write would carry
        // the current time. Qt sets file times only on an open file.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(at(0), QFileDevice::FileModificationTime));
    }
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Key, id and idiom equal those of the first write; a newer lastUpdated alone must not count
    // as a change.
    EXPECT_FALSE(push("key", QStringLiteral("DEVICE"), QString()));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(QFileInfo(path).lastModified(), at(0));

    // Each differing fact counts; the device named at creation stays.
    EXPECT_TRUE(push("key", QStringLiteral("OTHER"), QStringLiteral("Mac")));
    // The previous push already stored the idiom, so only the key differs here.
    EXPECT_TRUE(push("new key", QStringLiteral("OTHER"), QStringLiteral("Mac")));
    EXPECT_EQ(FileStructure::coordonateReadDict(path)->value(QStringLiteral("device_UUID")).toString(),
              QStringLiteral("DEVICE"));
}

TEST(iCloudKeys, DeviceImageByIdiom) {
    // Matching is case-sensitive: "Android" has an image, while "android" gives an empty string.
    const struct {
        QVariant idiom;
        const char* image;
    } rows[] = {
        {QStringLiteral("iPad"), "IconSectionCategory_iPad-dark.png"},
        {QStringLiteral("iPhone"), "IconSectionCategory_iPhone-dark.png"},
        {QStringLiteral("Mac"), "IconSectionCategory_Mac-dark.png"},
        {QStringLiteral("Android"), "IconSectionCategory_Android-dark.png"},
        {QStringLiteral("android"), ""},
        {QVariant(), ""},
    };
    for (const auto& row : rows) {
        QVariantMap keyInfo;
        // An invalid QVariant stands for a missing entry, so the last row tests an empty
        // dictionary.
        if (row.idiom.isValid())
            keyInfo.insert(QStringLiteral("device_userInterfaceIdiom"), row.idiom);
        EXPECT_EQ(iCloudSynchronisationManager::imageForKeyInfo(keyInfo), QString::fromLatin1(row.image));
    }
}

// The container is a folder with its marker: the token is the marker's id, stable across choosing it again, and
// the lookup finds nothing while the folder is away.
TEST_F(iCloudFixture, ContainerTokenFollowsTheFolder) {
    iCloudTestDevice device(home_.path(), QStringLiteral("A"));
    EXPECT_TRUE(device.keys().identityToken().isEmpty());
    EXPECT_TRUE(device.keys().lookUpContainer().isEmpty());
    device.choose(container_);
    const QByteArray token = device.keys().identityToken();
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(device.keys().lookUpContainer(), QDir::cleanPath(container_));

    device.keys().forgetContainer();
    device.choose(container_);
    EXPECT_EQ(device.keys().identityToken(), token);
    const QString other = home_.filePath(QStringLiteral("Other"));
    device.choose(other);
    EXPECT_NE(device.keys().identityToken(), token);

    ASSERT_TRUE(QDir(other).removeRecursively());
    bool failed = false;
    // The flag is read straight after the call with no event processing between, so the failure
    // callback has to run before the start returns.
    device.mirror().startiCloudWithSuccessBlock({}, [&failed] { failed = true; });
    EXPECT_TRUE(failed);
    EXPECT_TRUE(device.keys().iCloudPath().isEmpty());
    EXPECT_TRUE(device.keys().ubiquityToken().isEmpty());
}

} // namespace
