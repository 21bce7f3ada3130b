/*
 * Checks the passcode classes for the main store, the decoy and a single category: setting,
 * changing, checking and recovering a passcode, and when it expires. Values live in the shared
 * UserDefaults, in keys files or in the attributes of the current category, and the tests look at
 * that stored state as well as at the returned results. The category tests replace the real
 * controller with one held in memory, reached through a provider function. Candidate generation
 * and selection for WexDot entries are checked on their own.
 */
#include "StoreFixture.h"

#include "platform/UserDefaults.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/files/EncFileManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassCategory.h"
#include "store/passcodes/PasswordClassFake.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/passcodes/WexDotUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace {

class PasswordClassTest : public StoreFixture {
protected:
    UserDefaults& defaults() { return UserDefaults::sharedInstance(); }
};

// Keeps the row order and adds an empty string for a row without an action, so comparing the
// result checks both the order and the number of rows.
QStringList actions(const QList<QVariantMap>& rows) {
    QStringList out;
    for (const QVariantMap& row : rows)
        out << row.value(QStringLiteral("action")).toString();
    return out;
}

TEST_F(PasswordClassTest, KindTables) {
    EXPECT_EQ(actions(PasswordClass::availablePasswordType()),
              (QStringList{PasswordClass::FourDigit, PasswordClass::LongPassword, PasswordClass::Pattern,
                           PasswordClass::Wheel, PasswordClass::WexDot}));
    EXPECT_EQ(actions(PasswordClass::availablePasswordTypeWithoutCombinationWheel()),
              (QStringList{PasswordClass::FourDigit, PasswordClass::LongPassword, PasswordClass::Pattern,
                           PasswordClass::WexDot}));
    // Taking the last row relies on the order checked above, where WexDot closes the list.
    const QVariantMap wexDot = PasswordClass::availablePasswordType().last();
    EXPECT_EQ(wexDot.value(QStringLiteral("description")).toString(), QStringLiteral("WEX-DOT"));
    EXPECT_EQ(wexDot.value(QStringLiteral("icon")).toString(), QStringLiteral("Icon_Login_WexDot.png"));
}

TEST_F(PasswordClassTest, RecoveryValuesAreKeyedThroughADerivationAndOlderValuesStillRead) {
    // The stored form holds a salt and the cipher, never the value or a key made of the answers alone.
    PasswordClassMain::save(QStringLiteral("my passcode"), QStringLiteral("Lyon-Town?"), QStringLiteral("keyPassword"));
    const QVariantMap stored = defaults().value(QStringLiteral("keyPassword")).toMap();
    EXPECT_EQ(stored.value(QStringLiteral("salt")).toString().size(), 36);
    EXPECT_FALSE(stored.value(QStringLiteral("data")).toByteArray().contains("my passcode"));
    EXPECT_EQ(PasswordClassMain::getValueWithEncryptionKey(QStringLiteral("Lyon-Town?"), QStringLiteral("keyPassword")),
              QStringLiteral("my passcode"));
    // Wrong text and an absent defaults key both give an empty optional, so a caller cannot tell
    // them apart by the result.
    EXPECT_FALSE(
        PasswordClassMain::getValueWithEncryptionKey(QStringLiteral("Paris-Town?"), QStringLiteral("keyPassword")));
    EXPECT_FALSE(PasswordClassMain::getValueWithEncryptionKey(QStringLiteral("x"), QStringLiteral("missing")));

    // Older form: the cipher under the key text's own bytes (long texts cut by the key-bytes rule).
    const QString longKey = QStringLiteral("an answer well over thirty-two bytes-and its question?");
    // keyText encrypts the value and readWith tries to read it back, with readable saying whether
    // that should work.
    const struct {
        QString keyText;
        QString readWith;
        bool readable;
    } older[] = {
        {QStringLiteral("Rex-First pet?"), QStringLiteral("Rex-First pet?"), true},
        {QStringLiteral("Rex-First pet?"), QStringLiteral("Max-First pet?"), false},
        {longKey, longKey, true},
        // The older form cannot tell apart texts that agree on bytes 2 to 32 ...
        {longKey, QStringLiteral("X") + longKey.mid(1, 31) + QStringLiteral(" anything else"), true},
    };
    // Builds the older form by hand: the buffer is encrypted in place and stored as a bare byte
    // array, whereas save stores a map with salt and data.
    for (const auto& c : older) {
        QByteArray cipher = QByteArrayLiteral("Town?");
        const SecureBytes key = SecureBytes::fromUtf8(c.keyText);
        ASSERT_TRUE(Crypto::encryptWithBinaryKey(cipher, key.view()));
        defaults().setValue(QStringLiteral("keySecondQuestion"), cipher);
        const auto read = PasswordClassMain::getValueWithEncryptionKey(c.readWith, QStringLiteral("keySecondQuestion"));
        // A failed read becomes an empty string, so the readable and unreadable rows share one
        // comparison.
        EXPECT_EQ(read.value_or(QString()), c.readable ? QStringLiteral("Town?") : QString())
            << c.readWith.toStdString();
    }
    // ... the current form can.
    PasswordClassMain::save(QStringLiteral("Town?"), longKey, QStringLiteral("keySecondQuestion"));
    EXPECT_FALSE(PasswordClassMain::getValueWithEncryptionKey(QStringLiteral("X") + longKey.mid(1, 31) +
                                                                  QStringLiteral(" anything else"),
                                                              QStringLiteral("keySecondQuestion")));
}

TEST_F(PasswordClassTest, KeysFileThatCannotBeWrittenEndsTheFirstSetUp) {
    // Stands in for the services so that an unrecoverable error is noted and control returns to
    // the test. The notes go to a list outside the object, because ownership of the recorder
    // passes to StoreServices.
    struct Recorder : StoreServices {
        QStringList* ended;
        explicit Recorder(QStringList* e) : ended(e) {}
        void terminateAfterUnrecoverableError(const QString& context) override { ended->append(context); }
    };
    QStringList ended;
    StoreServices::setInstance(std::make_unique<Recorder>(&ended));
    // A file where the keys directory should be: nothing can be written below it.
    const QString keysDir = EncFileManagement::dirKeys();
    // The directory has to go first, since a file cannot be created at a path that a directory
    // occupies.
    ASSERT_TRUE(QDir(keysDir).removeRecursively());
    QFile blocker(keysDir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The call must still return false when the error handler comes back, and must report the
    // failure exactly once.
    EXPECT_FALSE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
        QStringLiteral("pass"), PasswordClass::LongPassword, QString(), QString(), QString(), QString()));
    EXPECT_EQ(ended, QStringList{QStringLiteral("FirstInstallation")});
}

TEST_F(PasswordClassTest, SetUpWithoutQuestionsLeavesNothingToRecover) {
    PasswordClassMain main;
    main.saveUserPassword(QStringLiteral("pin"), PasswordClass::FourDigit, QString(), QString(), QString(), QString());
    EXPECT_EQ(main.passwordType(), PasswordClass::FourDigit);
    EXPECT_TRUE(PasswordClassMain::getPasswordStamp().isValid());
    // With empty questions and answers stored, no step may give out a question or a value, step 0
    // included.
    for (int step : {1, 2, 3, 4, 0})
        EXPECT_FALSE(main.getSecurityQuestion(QString(), QString(), step)) << step;
}

TEST_F(PasswordClassTest, Expiry) {
    // Taken once and passed in, so the time spent running the test cannot shift the rows that sit
    // close to a limit.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The rows fit a count of full 24-hour days that must exceed the period. With a period of 1,
    // 47 hours is one full day and still valid, while 48 hours and a second is two and expired.
    // Likewise 30 days passes the default period and 31 does not. With reminders off even 400 days
    // do not expire, and with them on an invalid stamp counts as expired.
    const struct {
        bool reminders;
        QVariant period; // invalid: none stored
        QDateTime stamp;
        bool expired;
    } cases[] = {
        {false, {}, now.addDays(-400), false},
        {true, {}, QDateTime(), true},
        {true, 1, now.addDays(-2), true},
        {true, 1, now.addSecs(-47 * 3600), false},
        {true, 1, now.addSecs(-48 * 3600 - 1), true},
        // No period chosen: the 30 days the reminder itself shows.
        {true, {}, now.addDays(-30), false},
        {true, {}, now.addDays(-31), true},
    };
    for (const auto& c : cases) {
        // All rows share the same defaults, so both settings are put in place each time. Removing
        // the period matters for the last rows, which would otherwise inherit the 1 stored before
        // them.
        defaults().setValue(QStringLiteral("isRemindPasswordActivated"), c.reminders);
        if (c.period.isValid())
            defaults().setValue(QStringLiteral("passwordChangeFrequency"), c.period);
        else
            defaults().removeObjectForKey(QStringLiteral("passwordChangeFrequency"));
        EXPECT_EQ(PasswordClassMain::isPasswordWithStampExpired(c.stamp, now), c.expired)
            << c.reminders << " " << c.period.toString().toStdString() << " " << c.stamp.secsTo(now);
    }
}

TEST_F(PasswordClassTest, WexDotLastPassingCandidateWins) {
    // The accepted list is captured by value because the check outlives this call.
    const auto oneOf = [](QStringList accepted) {
        return WexDotUtils::Check([accepted](const QString& c) { return accepted.contains(c); });
    };
    // The entry is a comma-separated list of candidates, and one passes if any check accepts it.
    // For "a,b,c" with b and c accepted the result is c, the later one. In the third row the first
    // check refuses everything, yet a still wins through the second. No checks, no match or an
    // empty entry gives an empty string.
    const struct {
        QString entry;
        QList<WexDotUtils::Check> checks;
        QString expected;
    } cases[] = {
        {QStringLiteral("a,b,c"), {oneOf({QStringLiteral("b"), QStringLiteral("c")})}, QStringLiteral("c")},
        {QStringLiteral("a,b,c"), {oneOf({QStringLiteral("a"), QStringLiteral("b")})}, QStringLiteral("b")},
        {QStringLiteral("a,b,c"), {oneOf({}), oneOf({QStringLiteral("a")})}, QStringLiteral("a")},
        {QStringLiteral("a,b,c"), {oneOf({})}, QString()},
        {QStringLiteral("a,b,c"), {}, QString()},
        {QString(), {oneOf({QStringLiteral("a")})}, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WexDotUtils::goodWexdotPasswordFromPasswords(c.entry, c.checks), c.expected) << c.entry.toStdString();

    // Offers one letter per property index. An index past the end yields an empty string, as mid
    // does.
    struct Button : WexDotButton {
        QString letters;
        explicit Button(QString l) : letters(std::move(l)) {}
        QString valueForProperty(int index) const override { return letters.mid(index, 1); }
    };
    const Button b1(QStringLiteral("abc")), b2(QStringLiteral("def")), b3(QStringLiteral("ghi")),
        b4(QStringLiteral("jkl"));
    // One letter is taken from each of four buttons with three letters, so there are 3 * 3 * 3 * 3
    // = 81 combinations. The last button changes fastest: index 1 differs only in its final
    // letter, and the first button moves from a to b at index 27, after the 27 combinations of the
    // other three. The order is worth pinning down because the selection above favours later
    // candidates.
    const QStringList all = WexDotUtils::allWexdotPasswordsToCheckWithWexdotArray({&b1, &b2, &b3, &b4});
    ASSERT_EQ(all.size(), 81);
    EXPECT_EQ(all.first(), QStringLiteral("adgj"));
    EXPECT_EQ(all.at(1), QStringLiteral("adgk"));
    EXPECT_EQ(all.at(27), QStringLiteral("bdgj"));
    EXPECT_EQ(all.last(), QStringLiteral("cfil"));
}

TEST_F(PasswordClassTest, DecoyPasscode) {
    PasswordClassFake fake;
    // An older plain copy is moved into the encrypted form on first read.
    defaults().setValue(QStringLiteral("FAKE_PASSWORD_CODE"), QStringLiteral("0000"));
    EXPECT_EQ(fake.getFakeSafePasswordCode(), QStringLiteral("0000"));
    EXPECT_FALSE(defaults().contains(QStringLiteral("FAKE_PASSWORD_CODE")));
    EXPECT_FALSE(defaults().dataForKey(QStringLiteral("Password")).contains("0000"));
    // The plain copy is gone by now, so this second read can only be answered from the encrypted
    // form.
    EXPECT_EQ(fake.getFakeSafePasswordCode(), QStringLiteral("0000"));
    EXPECT_TRUE(fake.isPasswordGood(QStringLiteral("0000"), QString()));
    EXPECT_FALSE(fake.isPasswordGood(QStringLiteral("0001"), QString()));
    EXPECT_FALSE(fake.getSecurityQuestion(QString(), QString(), 1));

    // Setting the code anew replaces the migrated one and must leave a keys file on disk.
    ASSERT_TRUE(fake.setPasswordForTheFirstTime(QStringLiteral("1111"), PasswordClass::FourDigit, QString(), QString(),
                                                QString(), QString()));
    EXPECT_TRUE(QFileInfo::exists(EncFileManagement::fileAppFakeKeys()));
    EXPECT_TRUE(fake.isFakeSafeAvailable());
    // The current code is 1111, so 9999 is refused. The change after it names 1111 as the old code
    // and succeeds, which also shows that the refused attempt left the code alone.
    EXPECT_FALSE(fake.changeCurrentPassword(QStringLiteral("9999"), QStringLiteral("2222"), PasswordClass::FourDigit,
                                            QString(), QString(), QString(), QString()));
    ASSERT_TRUE(fake.changeCurrentPassword(QStringLiteral("1111"), QStringLiteral("2222"), PasswordClass::FourDigit,
                                           QString(), QString(), QString(), QString()));
    EXPECT_TRUE(fake.isPasswordGood(QStringLiteral("2222"), QString()));

    // Removal has to clear every trace together: the keys file, the availability, the stored code
    // and the passcode type.
    fake.removeAssociatedContext();
    EXPECT_FALSE(QFileInfo::exists(EncFileManagement::fileAppFakeKeys()));
    EXPECT_FALSE(fake.isFakeSafeAvailable());
    EXPECT_FALSE(fake.getFakeSafePasswordCode());
    EXPECT_TRUE(fake.passwordType().isEmpty());
}

// A category controller that keeps its attributes in memory.
class MemoryCategory : public CategoryPasswordController {
public:
    QMap<QString, QString> attributes;
    // Attributes listed here read as absent even when they hold a value, which imitates a failed
    // decryption.
    QSet<QString> unreadable;
    QDateTime changed;
    bool doubleProtected = false;
    bool commitSucceeds = true;
    int filesWritten = 0;
    // Holds the outcome of the latest authenticatePassword call, so a wrong attempt closes the
    // category again.
    bool open = false;

    // A missing attribute and an unreadable one look the same to the caller. isDoubleProtected is
    // what still tells that a passcode exists.
    std::optional<QString> decryptedAttribute(const QString& attribute) const override {
        if (unreadable.contains(attribute) || !attributes.contains(attribute))
            return std::nullopt;
        return attributes.value(attribute);
    }
    // Empty text removes the attribute, so storing an empty question or answer erases the previous
    // one.
    void setEncryptedAttribute(const QString& attribute, const QString& text) override {
        if (text.isEmpty())
            attributes.remove(attribute);
        else
            attributes.insert(attribute, text);
    }
    void setPasswordLastChangedDate(const QDateTime& date) override { changed = date; }
    QDateTime passwordLastChangedDate() const override { return changed; }
    bool isDoubleProtected() const override { return doubleProtected; }
    bool isPasswordGood(const QString& password) override {
        const auto digest = decryptedAttribute(QStringLiteral("ENC_PASSWORD"));
        // The optional is tested before the comparison, so an absent or unreadable digest matches
        // no passcode, not even an empty one.
        return digest && *digest == CryptoHelper::md5(password);
    }
    bool authenticatePassword(const QString& password) override { return open = isPasswordGood(password); }
    void changesOccuredImpactingCatContent(bool) override {}
    bool commitChangesWithChangeNotification(bool) override { return commitSucceeds; }
    bool saveCatFile() override {
        ++filesWritten;
        return true;
    }
};

TEST_F(PasswordClassTest, CategoryPasscode) {
    auto category = std::make_shared<MemoryCategory>();
    // The provider holds its own shared pointer to the category, so the test and the passcode
    // object work on the same instance. PasswordClassCategory is given no category directly and
    // finds it through this provider.
    CategoryPasswordController::setCurrentCategoryProvider([category] { return category; });
    PasswordClassCategory passcode;
    EXPECT_FALSE(passcode.isPasswordSetup());

    ASSERT_TRUE(passcode.setPasswordForTheFirstTime(QStringLiteral("4321"), PasswordClass::FourDigit,
                                                    QStringLiteral("Q1"), QStringLiteral("A1"), QStringLiteral("Q2"),
                                                    QStringLiteral("A2")));
    EXPECT_EQ(category->filesWritten, 1);
    EXPECT_TRUE(passcode.isPasswordSetup());
    EXPECT_EQ(passcode.passwordType(), PasswordClass::FourDigit);
    // The change stamp is kept to whole seconds.
    EXPECT_EQ(passcode.getPasswordStamp().time().msec(), 0);
    EXPECT_TRUE(passcode.isPasswordGood(QStringLiteral("4321"), QString()));
    EXPECT_FALSE(passcode.isPasswordGood(QStringLiteral("1234"), QString()));
    // The questions lead to the stored digest, never to the passcode.
    const QString digest = CryptoHelper::md5(QStringLiteral("4321"));
    EXPECT_EQ(digest.size(), 32);
    // Each step needs the answer to the question before it. Step 1 gives Q1 freely, step 2 gives
    // Q2 only for A1 with its exact case, and step 3 gives the digest for A2.
    EXPECT_EQ(passcode.getSecurityQuestion(QString(), QString(), 1), QStringLiteral("Q1"));
    EXPECT_FALSE(passcode.getSecurityQuestion(QString(), QStringLiteral("a1"), 2));
    EXPECT_EQ(passcode.getSecurityQuestion(QString(), QStringLiteral("A1"), 2), QStringLiteral("Q2"));
    EXPECT_EQ(passcode.getSecurityQuestion(QString(), QStringLiteral("A2"), 3), digest);

    // The old passcode is left empty and the change still goes through. The empty questions passed
    // here replace Q1 and Q2, so step 1 has nothing to give afterwards.
    ASSERT_TRUE(passcode.changeCurrentPassword(QString(), QStringLiteral("8765"), PasswordClass::Pattern, QString(),
                                               QString(), QString(), QString()));
    // Only a matching passcode given to authenticatePassword can set this, so the category has
    // been unlocked by this point.
    EXPECT_TRUE(category->open);
    EXPECT_TRUE(passcode.isPasswordGood(QStringLiteral("8765"), QString()));
    EXPECT_FALSE(passcode.getSecurityQuestion(QString(), QString(), 1));

    // A commit that fails writes no file.
    category->commitSucceeds = false;
    EXPECT_FALSE(passcode.changeCurrentPassword(QString(), QStringLiteral("1"), PasswordClass::Pattern, QString(),
                                                QString(), QString(), QString()));
    // The first set-up and the successful change wrote one file each, so the count stays at 2 when
    // the commit fails.
    EXPECT_EQ(category->filesWritten, 2);

    // A protected category whose digest cannot be read stays locked.
    category->doubleProtected = true;
    category->unreadable.insert(QStringLiteral("ENC_PASSWORD"));
    // The protection flag alone keeps the passcode counted as set up. Otherwise an unreadable
    // digest would make the category look as if it had none.
    EXPECT_TRUE(passcode.isPasswordSetup());
    EXPECT_FALSE(passcode.isPasswordGood(QStringLiteral("1"), QString()));
    EXPECT_FALSE(passcode.isPasswordGood(QString(), QString()));

    // The provider is process-wide, so it must be cleared before the test ends, which also
    // releases its hold on the category. With no current category nothing counts as set up and
    // setting a passcode fails, even though the object tested is the same.
    CategoryPasswordController::setCurrentCategoryProvider(nullptr);
    EXPECT_FALSE(passcode.isPasswordSetup());
    EXPECT_FALSE(passcode.setPasswordForTheFirstTime(QStringLiteral("1"), PasswordClass::Pattern, QString(), QString(),
                                                     QString(), QString()));
}

} // namespace
