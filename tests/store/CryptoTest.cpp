/*
 * Checks the cryptographic layer from the cipher upwards: key preparation, PBKDF2, digests,
 * Base64, text encryption, replacing a key, wiping memory and the built-in settings. Most tests
 * send a table of cases through one loop and name the current row in the trace, so a failure
 * points at its case. The helpers below supply repeatable plaintext and a sealed copy of it. Tests
 * that touch the device identifier or the device keys open a temporary home first, before the code
 * under test can read or create anything there.
 */
#include "TestFiles.h"
#include "common/TestSupport.h"

#include "platform/UserDefaults.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/Encryption.h"
#include "store/crypto/SecureBytes.h"
#include "store/resources/BuiltInSettings.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

// The period 251 is prime, so the repetition does not line up with 16-byte blocks or 256 KiB
// chunks: byte 251 is 0 again, but byte 256 is 5. Swapped or repeated blocks would therefore show.
// The buffer may start uninitialised because the loop writes every byte.
QByteArray pattern(qsizetype n) {
    QByteArray data(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        data[i] = static_cast<char>(i % 251);
    return data;
}

// The cipher works in place, so the argument is taken by value and the caller keeps its plaintext.
// EXPECT is used because ASSERT does not compile in a function that returns a value.
QByteArray encrypted(QByteArray data, QByteArrayView key) {
    EXPECT_TRUE(Crypto::encryptWithBinaryKey(data, key));
    return data;
}

QString sha256Hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// 32 ASCII characters, so the same bytes can serve as a binary key and as a legacy text key.
const QByteArray key32 = QByteArrayLiteral("0123456789abcdef0123456789abcdef");

} // namespace

// Known answers made with the openssl command (AES-256-CBC, zero IV, PKCS#7) over bytes i % 251, including the
// chunk boundaries of 256 KiB.
TEST(CryptoTest, CipherMatchesKnownAnswersAndRoundTrips) {
    struct Case {
        qsizetype size;
        // Padding adds between 1 and 16 bytes: 15 bytes grow to 16, but 16 grow to 32 because a
        // full block gets a whole block of padding. In the same way 262144 and 262145 bytes both
        // end at 262160.
        qsizetype encryptedSize;
        const char* sha256;
    };
    const Case cases[] = {
        {0, 16, "9f73ad18488eaae95c08610f6285e71d47e9ad2530b18cabdf0746d4d82be3e8"},
        {1, 16, "ba1381a8ab7712afd48a9ed2c5bc80e81ddc6ce2765f976fc836f1089169947b"},
        {15, 16, "a4c21a5fe58633b004811ed42407212c0a9581938cbabbfb72a8584b16589385"},
        {16, 32, "46bf76c333fadcf777cfda61a2bce03b33cad090e3e0656d4efcf05b16cfe878"},
        {17, 32, "c6f03ff06383b16b762e7f0d3df5f0effd03e0a5adf877c40ea0193e9da26dc4"},
        {262144, 262160, "77c51c5eccb65b17f999627702f217735de701ec9528e91661ecb174e15e0670"},
        {262145, 262160, "a638182244f35e2837143ac3084a08ccaba3ee9f58fefce3525927a996eb8813"},
        {524288, 524304, "a9012cdc75c65c229e5de950115d585d836782ab4be1d52b0ade3388222b9317"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray plain = pattern(c.size);
        // Shares its bytes with plain until the cipher writes to it. The encryption must not reach
        // plain, or the comparison at the end would prove nothing.
        QByteArray data = plain;
        ASSERT_TRUE(Crypto::encryptWithBinaryKey(data, key32));
        EXPECT_EQ(data.size(), c.encryptedSize);
        // Comparing digests keeps up to half a megabyte of expected ciphertext out of the source.
        // If this fails while the round trip passes, the format has changed and data sealed
        // earlier can no longer be opened.
        EXPECT_EQ(sha256Hex(data), QLatin1String(c.sha256));
        // With a fixed IV the same input gives the same bytes, so the copying and the in-place
        // variants can be compared directly.
        EXPECT_EQ(Crypto::encryptedCopy(plain, key32), data);
        const std::optional<SecureBytes> copy = Crypto::decryptedCopy(data, key32);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->equals(plain));
        ASSERT_TRUE(Crypto::decryptWithBinaryKey(data, key32));
        EXPECT_EQ(data, plain);
    }
}

// The key preparation is not visible from outside, so two keys count as the same when they seal
// one plaintext to identical bytes. Keys of up to 32 bytes are filled up with zeros; longer ones
// are cut to 32 bytes and have byte 0 set to zero.
TEST(CryptoTest, KeyBytesRule) {
    const QByteArray key30 = key32.left(30);
    const QByteArray key40 = key32 + QByteArrayLiteral("XYZWVUTS");
    QByteArray key40FirstZero = key32;
    key40FirstZero[0] = '\0';
    // Differs from key40 in byte 0, which is '#' instead of '0', and in what follows byte 31.
    // Bytes 1 to 31 agree, and they alone decide the result for a long key.
    QByteArray key40OtherTail = QByteArrayLiteral("#") + key32.mid(1) + QByteArrayLiteral("other tail");
    const QByteArray key36 = QByteArrayLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    // The expected effective key for the 36-byte case: the first 32 bytes with byte 0 zeroed. At
    // exactly 32 bytes this key is used as it stands.
    QByteArray key36Rule = key36.left(32);
    key36Rule[0] = '\0';

    struct Case {
        const char* name;
        QByteArray a;
        QByteArray b;
        bool same;
    };
    const Case cases[] = {
        {"30 bytes are zero-padded", key30, key30 + QByteArray(2, '\0'), true},
        {"32 bytes are used as they are", key32, key32, true},
        {"40 bytes: first 32 with byte 0 zeroed", key40, key40FirstZero, true},
        {"40 bytes: byte 0 and bytes past 32 have no effect", key40, key40OtherTail, true},
        {"36-byte legacy data key follows the same rule", key36, key36Rule, true},
        {"40 bytes differ from their first 32 unchanged", key40, key32, false},
        {"empty key is the all-zero key", QByteArray(), QByteArray(32, '\0'), true},
    };
    const QByteArray plain = pattern(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encrypted(plain, c.a) == encrypted(plain, c.b), c.same);
    }
}

// Text keys follow another rule than binary keys once they are too long, so data sealed with one
// kind has to be opened with the same kind. The limit counts UTF-8 bytes, not characters: 11
// characters of three bytes each already exceed 32.
TEST(CryptoTest, LegacyTextKeys) {
    const QString ascii32 = QString::fromLatin1(key32);
    struct Case {
        const char* name;
        QString text;
        QByteArray equivalentBinaryKey;
    };
    const Case cases[] = {
        {"32 ASCII characters are the key", ascii32, key32},
        {"short text is zero-padded", QStringLiteral("short"), QByteArrayLiteral("short")},
        {"36 characters give the all-zero key", QStringLiteral("5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30"),
         QByteArray(32, '\0')},
        {"11 three-byte characters (33 bytes) give the all-zero key", QString(11, QChar(0x20AC)), QByteArray(32, '\0')},
        {"no text gives the all-zero key", QString(), QByteArray(32, '\0')},
    };
    const QByteArray plain = pattern(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data = plain;
        ASSERT_TRUE(Crypto::DEPRECATED_encryptWithKey(data, c.text));
        // A round trip alone would pass with any key rule that both directions share. Comparing
        // with the binary key pins down which bytes are really used.
        EXPECT_EQ(data, encrypted(plain, c.equivalentBinaryKey));
        ASSERT_TRUE(Crypto::DEPRECATED_decryptWithKey(data, c.text));
        EXPECT_EQ(data, plain);
    }
}

// A failed padding check is a wrong key: the call fails and clears the buffer; it never answers an empty
// success. The data keys, which are text, are also caught by the UTF-8 test when the padding happens to pass.
TEST(CryptoTest, WrongKeyIsRefused) {
    // This text is 32 bytes long, so sealing adds a whole padding block and gives 48 bytes.
    const QByteArray dataKey = QByteArrayLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7");
    const QByteArray sealedKey = encrypted(dataKey, key32);
    // The sealed form of nothing is one block of padding. It is the case where a failed call that
    // returned an empty buffer could be mistaken for a success.
    const QByteArray sealedEmpty = encrypted(QByteArray(), key32);
    for (int i = 0; i < 300; ++i) {
        QByteArray wrong = key32;
        // The counter goes into the last two key bytes, low byte last: 258 gives 2 in byte 31 and
        // 1 in byte 30. That makes 300 different keys.
        wrong[31] = static_cast<char>(i);
        wrong[30] = static_cast<char>(i >> 8);
        if (wrong == key32)
            continue;
        QByteArray data = sealedKey;
        const bool ok = Crypto::decryptWithBinaryKey(data, wrong);
        // Roughly one wrong key in 256 gives valid padding by chance, so a success cannot be ruled
        // out over 300 tries. In that case the result must fail the UTF-8 test or have another
        // length.
        if (ok)
            EXPECT_FALSE(DataKeyFactory::isDataConsistent(data) && data.size() == dataKey.size());
        else
            EXPECT_TRUE(data.isEmpty());
        // The first operand has to come first: it stops the evaluation before an empty optional is
        // dereferenced.
        EXPECT_FALSE(Crypto::decryptedCopy(sealedKey, wrong) &&
                     DataKeyFactory::isDataConsistent(Crypto::decryptedCopy(sealedKey, wrong)->view()));

        QByteArray empty = sealedEmpty;
        const bool emptyOk = Crypto::decryptWithBinaryKey(empty, wrong);
        // An empty result needs a whole block of correct padding, sixteen bytes of value 16, which
        // a wrong key has practically no chance of producing.
        EXPECT_FALSE(emptyOk && empty.isEmpty());
    }
    // 25 bytes cannot be made of whole 16-byte blocks. The call refuses them and clears the
    // buffer, just as for failed padding.
    QByteArray notBlocks = QByteArrayLiteral("not a multiple of sixteen");
    EXPECT_FALSE(Crypto::decryptWithBinaryKey(notBlocks, key32));
    EXPECT_TRUE(notBlocks.isEmpty());
}

// The identifier chooses the key. A null one means no encryption and counts as success, an unknown
// one is an error, and the configuration identifier leads to a built-in key.
TEST(CryptoTest, DeviceKeyVariants) {
    testsupport::ScopedHome home;
    // Drops the shared factory after the home has changed, so it does not carry over state from a
    // test that ran before.
    DataKeyFactory::resetSharedInstance();
    const QByteArray plain = pattern(20);

    QByteArray clear = plain;
    EXPECT_TRUE(Crypto::encrypWithDeviceIDIfNecessary(clear, QString()));
    EXPECT_EQ(clear, plain);

    QByteArray unknown = plain;
    EXPECT_FALSE(
        Crypto::encrypWithDeviceIDIfNecessary(unknown, QStringLiteral("5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30")));
    // A failed encryption leaves the plaintext as it was, whereas a failed decryption clears its
    // buffer. Callers have to look at the result, since the data gives no sign of the failure.
    EXPECT_EQ(unknown, plain);

    // The configuration device reference works while the safe is locked.
    QByteArray configuration = plain;
    ASSERT_TRUE(Crypto::encrypWithDeviceIDIfNecessary(configuration, DataKeyFactory::ConfigurationDeviceID));
    // The built-in key has 30 characters, so it falls under the zero-padding rule for short keys.
    EXPECT_EQ(configuration, encrypted(plain, BuiltInSettings::configurationDeviceKey().toUtf8()));
    ASSERT_TRUE(Crypto::decryptWithDeviceIDIfNecessary(configuration, DataKeyFactory::ConfigurationDeviceID));
    EXPECT_EQ(configuration, plain);
}

// RFC 6070 vectors for PBKDF2-HMAC-SHA1 (the 16,777,216-iteration one is left out for time).
TEST(CryptoTest, Pbkdf2MatchesRfc6070) {
    struct Case {
        // Password and salt are byte arrays so that the last row can hold zero bytes. Its explicit
        // length of 9 keeps "pass\0word" whole, where a plain C string would end after 4.
        QByteArray password;
        QByteArray salt;
        int iterations;
        int length;
        const char* hex;
    };
    const Case cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.constData());
        QByteArray out(c.length, '\0');
        // The lengths are passed separately, so zero bytes inside the password and salt count. As
        // with the OpenSSL function of this name, 1 means success.
        EXPECT_EQ(quivern::PKCS5_PBKDF2_HMAC_SHA1(c.password.constData(), static_cast<int>(c.password.size()),
                                                  reinterpret_cast<const unsigned char*>(c.salt.constData()),
                                                  static_cast<int>(c.salt.size()), c.iterations, c.length,
                                                  reinterpret_cast<unsigned char*>(out.data())),
                  1);
        EXPECT_EQ(out.toHex(), QByteArray(c.hex));
    }

    // -1 reads the password up to its zero byte; a key length of 0 writes nothing.
    unsigned char out[20] = {};
    quivern::PKCS5_PBKDF2_HMAC_SHA1("password", -1, reinterpret_cast<const unsigned char*>("salt"), 4, 1, 20, out);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), 20).toHex(), "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6");
    // Filled with a known value, so a write would be noticed although the requested length is 0.
    // The call still reports success.
    unsigned char untouched[4] = {7, 7, 7, 7};
    EXPECT_EQ(quivern::PKCS5_PBKDF2_HMAC_SHA1("password", -1, reinterpret_cast<const unsigned char*>("salt"), 4, 1, 0,
                                              untouched),
              1);
    EXPECT_EQ(untouched[0], 7);

    // The 32-byte derivation of the safe: block 1, then 12 bytes of block 2.
    const SecureBytes key = CryptoHelper::hmaSH1Salt(QStringLiteral("salt"), 2, QStringLiteral("password"));
    QByteArray reference(32, '\0');
    quivern::PKCS5_PBKDF2_HMAC_SHA1("password", 8, reinterpret_cast<const unsigned char*>("salt"), 4, 2, 32,
                                    reinterpret_cast<unsigned char*>(reference.data()));
    EXPECT_EQ(key.size(), 32u);
    EXPECT_TRUE(key.equals(reference));
}

TEST(CryptoTest, Digests) {
    const QString salt = BuiltInSettings::sha256Salt();
    // The null string stands for missing input, and the umlauts show that the text is turned into
    // UTF-8 before hashing.
    for (const QString& text : {QString(), QStringLiteral("secret"), QStringLiteral("Grüße")}) {
        SCOPED_TRACE(text.toStdString());
        // The digest covers the text, a hyphen and the built-in salt, written in lower-case
        // hexadecimal. A null text therefore still hashes the hyphen and the salt.
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash((text + QLatin1Char('-') + salt).toUtf8(), QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(CryptoHelper::sha256(text), expected);
        // Takes the text alone, without hyphen or salt, and answers in upper case. Stored values
        // are compared as text, so the case of the letters is part of the result.
        EXPECT_EQ(
            CryptoHelper::md5(text),
            QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex()).toUpper());
    }
    EXPECT_EQ(CryptoHelper::md5(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    // The published SHA-256 answer for "abc" shows that sha2 adds no salt, unlike sha256 above.
    EXPECT_EQ(CryptoHelper::sha2("abc")->toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CryptoTest, IdentifiersAndDeviceIdentifier) {
    testsupport::ScopedHome home;
    // Upper-case digits without braces. QUuid's own toString() gives lower case inside braces,
    // which this pattern would refuse.
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(form.match(CryptoHelper::getUUID()).hasMatch());
    EXPECT_NE(CryptoHelper::getUUID(), CryptoHelper::getUUID());

    // Made once, even when many threads ask for it at the same time.
    std::vector<QString> seen(8);
    std::vector<std::thread> threads;
    // Nothing in this test has asked for the device identifier yet, so the threads may compete to
    // create it in the new home.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[static_cast<size_t>(i)] = CryptoHelper::getDeviceID(); });
    // The results may be read only after the joins; before that a thread could still be writing
    // its element.
    for (auto& thread : threads)
        thread.join();
    const QString id = CryptoHelper::getDeviceID();
    EXPECT_TRUE(form.match(id).hasMatch());
    for (const QString& value : seen)
        EXPECT_EQ(value, id);
    // The identifier is also in the defaults, which is what lets a later start find the same one.
    EXPECT_EQ(UserDefaults::sharedInstance().stringForKey(QStringLiteral("DEVICE_UUID")), id);
}

TEST(CryptoTest, Base64) {
    const QByteArray data = pattern(200);
    const QString oneLine = CryptoHelper::DEPRECATED_base64EncodeData(data);
    EXPECT_FALSE(oneLine.contains(QLatin1Char('\n')));
    QString broken;
    // 200 bytes give 268 characters, so this makes four full lines and a last one of 12, each
    // ended by a carriage return and a line feed.
    for (qsizetype i = 0; i < oneLine.size(); i += 64)
        broken += oneLine.mid(i, 64) + QStringLiteral("\r\n");

    struct Case {
        const char* name;
        QString text;
        // An empty array is a valid result and nullopt a refusal. That is why empty text and a
        // null string are separate rows with different answers.
        std::optional<QByteArray> expected;
    };
    const Case cases[] = {
        {"one line", oneLine, data},
        {"lines of 64 characters", broken, data},
        {"blanks and padding anywhere", QStringLiteral(" Zm9v\tYmE=\n"), QByteArray("fooba")},
        {"without padding", QStringLiteral("Zm9vYg"), QByteArray("foob")},
        {"empty text", QStringLiteral(""), QByteArray()},
        {"character outside the alphabet", QStringLiteral("Zm9v*mFy"), std::nullopt},
        {"final group of one character", QStringLiteral("Zm9vY"), std::nullopt},
        {"no text", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding skips blanks and does without padding, but "Zm9vY" is refused: its last group
        // has a single character, and those 6 bits cannot fill a byte.
        EXPECT_EQ(CryptoHelper::DEPRECATED_base64DecodeString(c.text), c.expected);
    }
}

TEST(CryptoTest, TextEncryption) {
    const QString key = QStringLiteral("legacy key");
    const QString secret = QStringLiteral("Grüße 1234");
    const QString sealed = CryptoHelper::encryptString(secret, key);
    EXPECT_EQ(CryptoHelper::DEPRECATED_decryptString(sealed, key), secret);
    // The key and IV are fixed, so this wrong key gives the same outcome on every run and the
    // check does not hang on chance.
    EXPECT_EQ(CryptoHelper::DEPRECATED_decryptString(sealed, QStringLiteral("other key")), std::nullopt);
    EXPECT_EQ(CryptoHelper::DEPRECATED_decryptString(QStringLiteral("*"), key), std::nullopt);

    // Builds the sealed text by hand, as UTF-8, then cipher, then Base64, to show the layers that
    // decryptString undoes. This variant takes a binary key, not a text key.
    QByteArray binary = secret.toUtf8();
    ASSERT_TRUE(Crypto::encryptWithBinaryKey(binary, key32));
    EXPECT_EQ(CryptoHelper::decryptString(CryptoHelper::DEPRECATED_base64EncodeData(binary), key32), secret);
}

// Data keys are text, so bytes that are not valid UTF-8 reveal a wrong key. The test has to be
// strict: a decoder that swaps bad bytes for replacement characters would accept anything.
TEST(CryptoTest, WrongKeyTestIsStrictUtf8) {
    struct Case {
        QByteArray bytes;
        bool valid;
    };
    // In the third row the literal is split after \x9f, because a hexadecimal escape takes in all
    // the hexadecimal digits that follow it, and the next letter is an e.
    const Case cases[] = {
        {"", true},
        {"0A1B2C3D-4E5F", true},
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x94\x91",
         true},
        {"\xc3", false},             // truncated
        {"\xc0\xaf", false},         // overlong
        {"\xed\xa0\x80", false},     // surrogate
        {"\xf4\x90\x80\x80", false}, // past U+10FFFF
        {"\xff", false},
        {"ok\x80", false},
    };
    for (const Case& c : cases) {
        // Traced in hexadecimal, as several rows are not printable text.
        SCOPED_TRACE(c.bytes.toHex().constData());
        EXPECT_EQ(DataKeyFactory::isDataConsistent(c.bytes), c.valid);
    }
}

TEST(CryptoTest, ReencryptionAndWiping) {
    const QByteArray oldKey = key32;
    const QByteArray newKey = QByteArrayLiteral("another key of thirty-two bytes!");
    const QByteArray stored = encrypted(QByteArrayLiteral("value"), oldKey);

    // The value is opened with the old key and sealed with the new one. The result is an optional,
    // so a value that could not be moved is not mistaken for a new one to store.
    const std::optional<QByteArray> moved = Encryption::reencryptStoredValue(stored, oldKey, newKey);
    ASSERT_TRUE(moved);
    QByteArray check = *moved;
    ASSERT_TRUE(Crypto::decryptWithBinaryKey(check, newKey));
    EXPECT_EQ(check, "value");

    EXPECT_FALSE(Encryption::reencryptStoredValue(stored, newKey, oldKey));                          // wrong old key
    EXPECT_FALSE(Encryption::reencryptStoredValue(encrypted(QByteArray(), oldKey), oldKey, newKey)); // empty text
    EXPECT_FALSE(Encryption::reencryptStoredValue(QByteArray(), oldKey, newKey));
    // This variant has no optional to return and reports failure as an empty array, so its callers
    // have to test for that before storing anything.
    EXPECT_TRUE(Encryption::reencryptDataWithOldKey(QByteArray(), oldKey, newKey).isEmpty());

    QByteArray secret("secret bytes"); // a buffer of its own (literals are static data, left alone)
    // Shares the buffer of secret. Wiping has to write through that shared buffer: a normal write
    // would detach first and leave the 12 original bytes in memory.
    const QByteArray sharer = secret;
    Encryption::wipeMemory(secret);
    EXPECT_EQ(secret, QByteArray(12, '\0'));
    EXPECT_EQ(sharer, QByteArray(12, '\0'));
}

// Secret bytes are duplicated only by an explicit clone and otherwise handed over by moving, which
// keeps the number of copies in memory under control.
TEST(CryptoTest, SecureBytesAreNeverShared) {
    SecureBytes original(QByteArrayView("key material"));
    SecureBytes copy = original.clone();
    // Different addresses prove separate buffers, so wiping one of the two does not destroy the
    // other.
    EXPECT_NE(copy.data(), original.data());
    EXPECT_TRUE(copy == original);
    SecureBytes moved = std::move(original);
    EXPECT_TRUE(original.isEmpty()); // NOLINT(bugprone-use-after-move): moving empties the source
    EXPECT_TRUE(moved.equals("key material"));
    moved.truncate(3);
    EXPECT_TRUE(moved.equals("key"));
    moved.wipe();
    EXPECT_TRUE(moved.isEmpty());
    // Checked when compiling: were SecureBytes to become copyable, this file would no longer
    // build.
    static_assert(!std::is_copy_constructible_v<SecureBytes>);
    static_assert(!std::is_copy_assignable_v<SecureBytes>);
}

// Checks the shape of the settings, not their content, so the values do not have to be repeated
// here.
TEST(CryptoTest, BuiltInSettingsHaveTheirForms) {
    struct Case {
        const char* name;
        QString value;
        const char* form;
    };
    // Length matters because of the key rule: the decoy key looks like a UUID but ends in 8
    // digits, which makes exactly 32 characters. The backup salt ends in 11 digits, so a general
    // UUID check would not accept it.
    const Case cases[] = {
        {"configuration device key", BuiltInSettings::configurationDeviceKey(), "^[a-z0-9]{30}$"},
        {"SHA-256 salt", BuiltInSettings::sha256Salt(),
         "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"},
        {"first question key", BuiltInSettings::firstQuestionKey(), "^[a-z0-9]{35}$"},
        {"decoy key", BuiltInSettings::decoyKey(), "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{8}$"},
        {"archive password", BuiltInSettings::archivePassword(), "^[A-Za-z0-9]{128}$"},
        {"backup salt", BuiltInSettings::backupSalt(),
         "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{11}$"},
        {"legacy fallback key", BuiltInSettings::legacyFallbackKey(), "^[A-Za-z0-9]{32}$"},
        {"emergency backup password", BuiltInSettings::emergencyBackupPassword(), "^[A-Za-z0-9]{32}$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(QRegularExpression(QLatin1String(c.form)).match(c.value).hasMatch()) << c.value.toStdString();
    }
    // Two names for one value: changing the first question key also changes the salt of the cloud
    // keys.
    EXPECT_EQ(BuiltInSettings::cloudKeySalt(), BuiltInSettings::firstQuestionKey());
    QString error;
    EXPECT_TRUE(BuiltInSettings::check(&error)) << error.toStdString();
}

// A settings file that lacks a value, or holds an empty one, fails the start-up check and names what is missing.
TEST(CryptoTest, IncompleteBuiltInSettingsRefuseToStart) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("builtin.ini"));
    QFile shipped(QStringLiteral(QUIVERN_SOURCE_DIR "/resources/settings/builtin.ini"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray complete = shipped.readAll();
    // The undamaged copy has to pass first. Otherwise the refusals below might come from the
    // copying or the path and not from the damage.
    ASSERT_TRUE(testfiles::writeFile(path, complete));
    QString error;
    EXPECT_TRUE(BuiltInSettings::checkFile(path, &error)) << error.toStdString();

    QByteArray damaged;
    // Removes the decoy_key line and leaves backup_salt present but empty, so one file covers both
    // kinds of damage. The other lines are copied as they are.
    for (const QByteArray& line : complete.split('\n')) {
        if (line.startsWith("decoy_key="))
            continue;
        damaged += (line.startsWith("backup_salt=") ? QByteArray("backup_salt=") : line) + '\n';
    }
    ASSERT_TRUE(testfiles::writeFile(path, damaged));
    EXPECT_FALSE(BuiltInSettings::checkFile(path, &error));
    // Both names must appear in one message, so the check may not stop at the first value it
    // misses.
    EXPECT_TRUE(error.contains(QStringLiteral("decoy_key"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("backup_salt"))) << error.toStdString();
    // A file that does not exist fails the check as well; it is not taken for one with nothing to
    // complain about.
    EXPECT_FALSE(BuiltInSettings::checkFile(dir.filePath(QStringLiteral("missing.ini")), &error));
}
